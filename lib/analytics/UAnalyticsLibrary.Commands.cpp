/*
 * Writes and reads the analytics messages that do not use the generic field-by-field form. The
 * configuration list, status list and camera list are packed and go through LoadPackedList. Single
 * records go through the record helpers. The three monitor lists travel as plain bytes. The event
 * message sends its type number ahead of its bytes, so the receiver can build an event of the
 * right class before decoding into it. The registration procedure is queued while the unit is
 * statically initialised.
 */
#include "lib/analytics/UAnalyticsLibrary.Commands.h"

#include <exception>
#include <stdexcept>

#include "lib/events/UEventsHelpers.h"
#include "lib/media/UPackedLists.h"
#include "lib/media/server/UServerCommandParams.h"

namespace sentrova::analytics {

using namespace sentrova::base;

namespace {

// The comma expression queues the procedure before the initializer yields true; the bool only
// exists so the call runs during static initialisation.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterAnalyticsLibraryCommands), true);

// A missing name loads an empty list. A present one must unpack (under the
// configuration lists' cap) and decode: a damaged answer must not pass for an
// empty list.
template <class TList>
bool LoadPackedList(const TCommParams& params, std::string_view name, TList& list) {
  // Unpacking and decoding may raise, and the catch turns that into false, since loads must report
  // failure only through their result.
  try {
    if (!params.ParamExists(name)) {
      // Clearing, rather than leaving the list as it is, keeps a reused message from showing
      // entries from an earlier load when the name is absent.
      list.Clear();
      return true;
    }
    return sentrova::media::ReadPackedListStrict(params, name, list, sentrova::base::kMaxConfigurationListSize);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration list and one configuration

bool TCommCommandAnalyticsConfigurationDataList::SaveParams(TCommParams& params) {
  return sentrova::media::SavePackedParam(params, "List", List);
}

bool TCommCommandAnalyticsConfigurationDataList::LoadParams(TCommParams& params) {
  return LoadPackedList(params, "List", List);
}

bool TCommCommandAnalyticsConfiguration::SaveParams(TCommParams& params) {
  // With &&, RegistrationError is written only after Data was written, so a failed Data leaves no
  // half-filled message reported as success.
  return sentrova::media::SaveRecordParam(params, "Data", Data) && SaveRegistrationResult(params);
}

bool TCommCommandAnalyticsConfiguration::LoadParams(TCommParams& params) {
  try {
    // Because && short-circuits, Data is only touched once the registration result has been read;
    // an exception from either step becomes false.
    return LoadRegistrationResult(params) && sentrova::media::LoadRecordParam(params, "Data", Data);
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Status and cameras

bool TCommCommandAnalyticsConfigurationStatus::SaveParams(TCommParams& params) {
  return sentrova::media::SavePackedParam(params, "StatusList", StatusList);
}

bool TCommCommandAnalyticsConfigurationStatus::LoadParams(TCommParams& params) {
  return LoadPackedList(params, "StatusList", StatusList);
}

bool TCommCommandAnalyticsConfigurationCameraList::SaveParams(TCommParams& params) {
  return sentrova::media::SavePackedParam(params, "Cameras", Cameras);
}

bool TCommCommandAnalyticsConfigurationCameraList::LoadParams(TCommParams& params) {
  return LoadPackedList(params, "Cameras", Cameras);
}

bool TCommCommandAnalyticsConfigurationCameraConnectionData::SaveParams(TCommParams& params) {
  return sentrova::media::SaveRecordParam(params, "Data", Data);
}

bool TCommCommandAnalyticsConfigurationCameraConnectionData::LoadParams(TCommParams& params) {
  return sentrova::media::LoadRecordParam(params, "Data", Data);
}

// ---------------------------------------------------------------------------
// Real-time monitor

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::SaveParams(TCommParams& params) {
  // The list's bytes go out as they are, without the packing used by the configuration lists, and
  // LoadRecordParam reads them back into the list on the other side.
  return sentrova::media::detail::SaveBytesParam(params, "ObjectsList", ObjectsList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList::LoadParams(TCommParams& params) {
  return sentrova::media::LoadRecordParam(params, "ObjectsList", ObjectsList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::SaveParams(TCommParams& params) {
  return sentrova::media::detail::SaveBytesParam(params, "CounterList", CounterList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList::LoadParams(TCommParams& params) {
  return sentrova::media::LoadRecordParam(params, "CounterList", CounterList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::SaveParams(TCommParams& params) {
  return sentrova::media::detail::SaveBytesParam(params, "ZoneList", ZoneList);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList::LoadParams(TCommParams& params) {
  return sentrova::media::LoadRecordParam(params, "ZoneList", ZoneList);
}

// The copy is made through the factory from the source's own type, so a fire event yields a new
// TAnalyticsEventOf<aeFire> rather than a base event.
TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent(
    const TAnalyticsEvent& event)
    : Event(CreateAnalyticsEvent(event.EventType())) {
  // A base TAnalyticsEvent answers aeNone (0), which the factory maps to nullptr, so copying one
  // ends here with the exception.
  if (Event == nullptr) throw std::invalid_argument("Invalid event type");
  Event->Assign(event, true);
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::SaveParams(TCommParams& params) {
  // A message built with the default constructor holds no event, and there is nothing to write for
  // it.
  if (Event == nullptr) return false;
  try {
    // The type is written before the bytes because the loader needs the number to choose the class
    // that will decode them.
    params.CreateIntegerParam("EventType", static_cast<std::int32_t>(Event->EventType()));
    params.CreateBytesParam("Event", Event->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent::LoadParams(TCommParams& params) {
  try {
    // When "EventType" is missing this read raises before Event is reassigned, which is why the
    // held event survives that failure.
    const std::int32_t eventType = params.ReadIntegerParam("EventType");
    // Assigning here destroys the previous event; an unknown number such as 0 or 63 leaves Event
    // null and the load fails.
    Event = CreateAnalyticsEvent(eventType);
    if (Event == nullptr) return false;
    // The result of Deserialize decides the load, so bytes that do not decode give false while the
    // new, partly filled event stays held.
    return Event->Deserialize(params.ReadBytesParam("Event", true));
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Processing networks

bool TCommCommandAnalyticsNetworkNames::SaveParams(TCommParams& params) {
  return sentrova::media::detail::SaveBytesParam(params, "Networks", Networks);
}

bool TCommCommandAnalyticsNetworkNames::LoadParams(TCommParams& params) {
  return sentrova::media::LoadRecordParam(params, "Networks", Networks);
}

void RegisterAnalyticsLibraryCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfigurationDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfiguration>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfiguration>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfigurationStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfigurationCameraList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationCameraList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetAnalyticsConfigurationRealTimeMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList>());
  // The registry builds this message empty, so LoadParams, not the constructor, has to create the
  // event from "EventType".
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationSetCounter>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAnalyticsConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetAnalyticsConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsConfigurationOptionsOK>());
}

}  // namespace sentrova::analytics

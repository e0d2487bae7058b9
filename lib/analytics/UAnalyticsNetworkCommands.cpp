/*
 * Serializes the analytics messages that have their own parameter layout and registers every
 * message class. Session creation and events share SaveTypedObject and LoadTypedObject. Each
 * writes a name, a type number and the object's bytes, and on loading it rebuilds the object from
 * a factory keyed by that number. The list messages pack their list under "List". Any exception
 * during saving or loading becomes a false result.
 */
#include "lib/analytics/UAnalyticsNetworkCommands.h"

#include <stdexcept>

#include "lib/events/UEventsHelpers.h"

namespace sentrova::analytics {

using namespace sentrova::base;

namespace {

// The comma expression gives a static bool, so registration is queued during static initialization
// of this unit. RegisterAnalyticsNetworkCommands then runs whenever the registry runs its queued
// procedures.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterAnalyticsNetworkCommands), true);

// Saves Name, the Integer typeName = number and Bytes "Data" = object's bytes.
template <class T>
bool SaveTypedObject(TCommParams& params, const std::string& name, std::string_view typeName, int number,
                     T& object) {
  // Parameters are written in a fixed order: "Name", then the type number, then "Data". Any
  // exception from the params or from Serialize is turned into false.
  try {
    params.CreateStringParam("Name", name);
    params.CreateIntegerParam(typeName, number);
    params.CreateBytesParam("Data", object.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Reads the required "Name" and Integer typeName, makes the object of that
// number with create (nullptr: false) and loads it from "Data".
template <class T, class Create>
bool LoadTypedObject(TCommParams& params, std::string& name, std::string_view typeName, std::unique_ptr<T>& object,
                     Create create) {
  try {
    // The "Name" read has no flags, and the type read below has none either. A missing key raises,
    // which the catch turns into false.
    name = params.ReadStringParam("Name");
    const std::int32_t number = params.ReadIntegerParam(typeName);
    // The previous object is released even when create returns nullptr, so a failed load leaves
    // Data empty.
    object = create(number);
    if (object == nullptr) return false;
    // The result is the object's own Deserialize outcome on the "Data" bytes.
    return object->Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Data is created from data's engine type before Assign copies into it, so the copy has the same
// concrete class as the source.
TCommCommandAnalyticsCreateSession::TCommCommandAnalyticsCreateSession(std::string name,
                                                                       const TAnalyticsEngineConfigurationData& data)
    : Name(std::move(name)), Data(CreateAnalyticsEngineConfigurationData(data.EngineType())) {
  // The constructor raises before Assign, so no half-built object is ever assigned.
  if (Data == nullptr) throw std::invalid_argument("Invalid engine type");
  Data->Assign(data);
}

bool TCommCommandAnalyticsCreateSession::SaveParams(TCommParams& params) {
  // A default-constructed command has no Data and therefore cannot be saved.
  if (Data == nullptr) return false;
  // The engine type ordinal written here is the number that LoadParams passes back to
  // CreateAnalyticsEngineConfigurationData.
  return SaveTypedObject(params, Name, "EngineType", static_cast<int>(Data->EngineType()), *Data);
}

bool TCommCommandAnalyticsCreateSession::LoadParams(TCommParams& params) {
  return LoadTypedObject(params, Name, "EngineType", Data,
                         [](int number) { return CreateAnalyticsEngineConfigurationData(number); });
}

template <class TList>
bool TCommCommandAnalyticsListOf<TList>::SaveParams(TCommParams& params) {
  try {
    // "Name" is written first, and WritePackedList then adds the packed "List" bytes.
    params.CreateStringParam("Name", Name);
    sentrova::events::WritePackedList(params, "List", List);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class TList>
bool TCommCommandAnalyticsListOf<TList>::LoadParams(TCommParams& params) {
  try {
    // The name is read with the true flag, which differs from the plain read in LoadTypedObject.
    // The return value then depends only on ReadPackedList.
    Name = params.ReadStringParam("Name", true);
    // kMaxAnalyticsListSize is passed as the limit, so an oversized packed list fails here instead
    // of being unpacked.
    return sentrova::events::ReadPackedList(params, "List", List, sentrova::base::kMaxAnalyticsListSize);
  } catch (const std::exception&) {
    return false;
  }
}

// These explicit instantiations match the extern template declarations in the header. They are the
// only place where the list SaveParams and LoadParams are compiled, for these three list types.
template class TCommCommandAnalyticsListOf<TAnalyticsObjectsList>;
template class TCommCommandAnalyticsListOf<TAnalyticsCounterList>;
template class TCommCommandAnalyticsListOf<TAnalyticsZoneList>;

// The event is created from data's own event type, so the copy keeps data's concrete class.
TCommCommandAnalyticsEvent::TCommCommandAnalyticsEvent(std::string name, const TAnalyticsEvent& data)
    : Name(std::move(name)), Data(CreateAnalyticsEvent(data.EventType())) {
  if (Data == nullptr) throw std::invalid_argument("Invalid event type");
  Data->Assign(data, true);
}

bool TCommCommandAnalyticsEvent::SaveParams(TCommParams& params) {
  if (Data == nullptr) return false;
  // The event type ordinal written here is the number that LoadParams hands to
  // CreateAnalyticsEvent.
  return SaveTypedObject(params, Name, "EventType", static_cast<int>(Data->EventType()), *Data);
}

bool TCommCommandAnalyticsEvent::LoadParams(TCommParams& params) {
  return LoadTypedObject(params, Name, "EventType", Data,
                         [](std::int32_t number) { return CreateAnalyticsEvent(number); });
}

// Each class is registered once. Any message class added to the header must also be added here, or
// the registry will not know it.
void RegisterAnalyticsNetworkCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsLoginRequired>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsLogin>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsLoginResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsPing>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsPong>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsGetServerHealth>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsServerHealth>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsGetServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSetServerConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSetServerConfigResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsResetAdminPassword>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsResetAdminPasswordResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsCreateSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsCreateSessionResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsDeleteSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsDeleteSessionResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsClearSessions>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsClearSessionsResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSessionReady>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSessionStartTimeout>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSessionInputData>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSessionInputDataResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsSessionSetCounter>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsObjectsList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsCounterList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsZoneList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAnalyticsEvent>());
}

}  // namespace sentrova::analytics

/*
 * Encodes the event-list reply and the event-notification message as command parameters, and
 * queues RegisterEventCommands with the command registry during static initialization. The list
 * travels as one compressed Bytes parameter through TPackedEvents. The notification travels as its
 * own serialized bytes. The load methods turn exceptions into false.
 */
#include "lib/events/UEventMessages.h"

#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// The comma expression makes the queueing call run while statics are initialized; the bool only
// gives that call a place to live.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterEventCommands), true);

// Read and written through ReadPackedList / WritePackedList.
struct TPackedEvents {
  // This is a reference, so loading fills the command's own array, and the wrapper must not
  // outlive it.
  TEventDataArray& Events;
  TBytes Serialize() const { return SerializeEventDataArray(Events); }
  bool Deserialize(const TBytes& data) { return DeserializeEventDataArray(Events, data); }
};

}  // namespace

bool TCommCommandEventList::SaveParams(TCommParams& params) {
  try {
    TPackedEvents packed{Events};
    WritePackedList(params, "Events", packed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandEventList::LoadParams(TCommParams& params) {
  try {
    TPackedEvents packed{Events};
    // The cap is checked on the unpacked size before the array is decoded.
    return ReadPackedList(params, "Events", packed, sentrova::base::kMaxEventListSize);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandEventNotification::SaveParams(TCommParams& params) {
  params.CreateBytesParam("Data", Data.Serialize());
  return true;
}

bool TCommCommandEventNotification::LoadParams(TCommParams& params) {
  try {
    return Data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterEventCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetEventList>());
  RegisterCommandClass(CommandClassOf<TCommCommandEventList>());
  RegisterCommandClass(CommandClassOf<TCommCommandEventNotification>());
}

}  // namespace sentrova::events

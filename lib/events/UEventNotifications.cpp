/*
 * Gives each part of a client event notification a binary form: a parameter set of named fields,
 * with nested parts stored as Bytes parameters holding their own sets. Each Deserialize first
 * resets its object to defaults and then reads inside ReadSet, so a malformed set or a missing
 * required field gives false instead of an exception. Fields read before such a failure keep their
 * new values. The six station-side blocks share SerializeBlock and DeserializeBlock, and
 * TClientEventNotificationData writes and reads all parts in a fixed order.
 */
#include "lib/events/UEventNotifications.h"

#include <stdexcept>

#include "lib/base/UCommParams.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using sentrova::base::TCommParams;

namespace {

// Runs read over the parameter set of data; false when it raises.
template <class F>
bool ReadSet(const TBytes& data, F read) {
  // Exceptions raised while parsing or inside read become false, so callers only have to test the
  // result.
  try {
    TCommParams params;
    params.Deserialize(data);
    return read(params);
  } catch (const std::exception&) {
    return false;
  }
}

// "Active", the payload, "Data".
template <class B>
TBytes SerializeBlock(const B& block, const char* payloadName = nullptr, const TBytes* payload = nullptr) {
  TCommParams params;
  params.CreateBooleanParam("Active", block.Active);
  params.CreateBytesParam("Data", block.Data.Serialize());
  // payload is dereferenced only when payloadName is given, so callers pass both or neither.
  if (payloadName != nullptr) params.CreateBytesParam(payloadName, *payload);
  return params.Serialize();
}

// "Active" required; then the payload (required or not); then "Data", whose
// read is the block's result.
template <class B>
bool DeserializeBlock(B& block, const TBytes& data, const char* payloadName = nullptr, TBytes* payload = nullptr,
                      bool payloadRequired = false) {
  // Resetting first means a block that fails part-way never mixes new fields with values left from
  // an earlier read.
  block.SetDefaults();
  return ReadSet(data, [&](const TCommParams& params) {
    block.Active = params.ReadBooleanParam("Active");
    // The second argument marks the parameter as optional. PlaySound passes payloadRequired true,
    // so a missing SoundData raises and its block reads as false.
    if (payloadName != nullptr) *payload = params.ReadBytesParam(payloadName, !payloadRequired);
    return block.Data.Deserialize(params.ReadBytesParam("Data", true));
  });
}

}  // namespace

TBytes TClientEventNotificationDataEventObject::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("QUID", QUID.ToBytes());
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateIntegerParam("ObjType", static_cast<std::int32_t>(ObjType));
  return params.Serialize();
}

bool TClientEventNotificationDataEventObject::Deserialize(const TBytes& data) {
  SetDefaults();
  return ReadSet(data, [&](const TCommParams& params) {
    QUID.FromBytes(params.ReadBytesParam("QUID"));
    Name = params.ReadStringParam("Name");
    Description = params.ReadStringParam("Description");
    // The object type is read last, and its conversion decides the result. An ordinal that
    // SystemObjectTypeFromOrdinal rejects makes the whole object fail.
    return SystemObjectTypeFromOrdinal(params.ReadIntegerParam("ObjType"), ObjType);
  });
}

void TClientEventNotificationDataEventObject::FromEventObject(const TEventIDObject& eventObject) {
  QUID = eventObject.ObjectQUID;
  Name = eventObject.ObjectName;
  ObjType = eventObject.ObjectType;
}

TBytes TClientEventNotificationDataEvent::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Data", Data.Serialize());
  params.CreateBytesParam("Obj", Obj.Serialize());
  params.CreateIntegerParam("ID", ID);
  params.CreateDateTimeParam("Timestamp", Timestamp);
  // The colour travels as its code name from the colour table, not as an ordinal.
  params.CreateStringParam("Color", EventColorToStr(Color));
  params.CreateStringParam("Msg", Msg);
  return params.Serialize();
}

bool TClientEventNotificationDataEvent::Deserialize(const TBytes& data) {
  SetDefaults();
  return ReadSet(data, [&](const TCommParams& params) {
    ID = params.ReadIntegerParam("ID");
    Timestamp = params.ReadDateTimeParam("Timestamp");
    Msg = params.ReadStringParam("Msg");
    // A missing Color falls back to the name of the default colour set by SetDefaults. Only a
    // present but unknown name fails, because StrToEventColor returns false for it.
    if (!StrToEventColor(Color, params.ReadStringParam("Color", true, EventColorToStr(Color)))) return false;
    // Data is read before Obj, and && stops at the first part that fails.
    return Data.Deserialize(params.ReadBytesParam("Data", true)) && Obj.Deserialize(params.ReadBytesParam("Obj", true));
  });
}

TBytes TClientEventNotificationDataShowObjects::Serialize() const { return SerializeBlock(*this); }
bool TClientEventNotificationDataShowObjects::Deserialize(const TBytes& data) { return DeserializeBlock(*this, data); }
TBytes TClientEventNotificationDataShowPlaybackLoop::Serialize() const { return SerializeBlock(*this); }
bool TClientEventNotificationDataShowPlaybackLoop::Deserialize(const TBytes& data) {
  return DeserializeBlock(*this, data);
}
TBytes TClientEventNotificationDataShowSnapshots::Serialize() const {
  return SerializeBlock(*this, "Snapshots", &Snapshots);
}
bool TClientEventNotificationDataShowSnapshots::Deserialize(const TBytes& data) {
  return DeserializeBlock(*this, data, "Snapshots", &Snapshots, false);
}
TBytes TClientEventNotificationDataPlaySound::Serialize() const {
  return SerializeBlock(*this, "SoundData", &SoundData);
}
bool TClientEventNotificationDataPlaySound::Deserialize(const TBytes& data) {
  return DeserializeBlock(*this, data, "SoundData", &SoundData, true);
}
TBytes TClientEventNotificationDataShowMessage::Serialize() const { return SerializeBlock(*this); }
bool TClientEventNotificationDataShowMessage::Deserialize(const TBytes& data) { return DeserializeBlock(*this, data); }
TBytes TClientEventNotificationDataRequestAck::Serialize() const { return SerializeBlock(*this); }
bool TClientEventNotificationDataRequestAck::Deserialize(const TBytes& data) { return DeserializeBlock(*this, data); }

TBytes TClientEventNotificationData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("Event", Event.Serialize());
  params.CreateBytesParam("ShowObjects", ShowObjects.Serialize());
  params.CreateBytesParam("ShowPlaybackLoop", ShowPlaybackLoop.Serialize());
  params.CreateBytesParam("ShowSnapshots", ShowSnapshots.Serialize());
  params.CreateBytesParam("PlaySound", PlaySound.Serialize());
  params.CreateBytesParam("ShowMessage", ShowMessage.Serialize());
  params.CreateBytesParam("RequestAck", RequestAck.Serialize());
  return params.Serialize();
}

bool TClientEventNotificationData::Deserialize(const TBytes& data) {
  SetDefaults();
  return ReadSet(data, [&](const TCommParams& params) {
    // Each part is read as optional, so a missing part hands empty bytes to that part's own
    // Deserialize, which decides whether that is acceptable.
    const auto part = [&](const char* name) { return params.ReadBytesParam(name, true); };
    return Event.Deserialize(part("Event")) && ShowObjects.Deserialize(part("ShowObjects")) &&
           ShowPlaybackLoop.Deserialize(part("ShowPlaybackLoop")) && ShowSnapshots.Deserialize(part("ShowSnapshots")) &&
           PlaySound.Deserialize(part("PlaySound")) && ShowMessage.Deserialize(part("ShowMessage")) &&
           RequestAck.Deserialize(part("RequestAck"));
  });
}

// Every block except PlaySound counts as visual; IsNotificationActive adds PlaySound on top of
// this.
bool TClientEventNotificationData::IsVisualNotificationActive() const {
  return ShowObjects.Active || ShowPlaybackLoop.Active || ShowSnapshots.Active || ShowMessage.Active ||
         RequestAck.Active;
}

}  // namespace sentrova::events

#pragma once
// What an operator's station is told when an event fires: the event and the
// object that raised it, and one block per station-side action (show objects,
// a playback loop, snapshots, a sound, a message, an acknowledgement request).
#include <cstdint>
#include <string>

#include "lib/events/UEventActionRecords.h"
#include "lib/events/UEventsLibrary.h"

namespace sentrova::events {

struct TClientEventNotificationDataEventObject {
  TQUID QUID;
  std::string Name;
  std::string Description;
  TSystemObjectType ObjType = TSystemObjectType::soUnknown;

  void SetDefaults() { *this = TClientEventNotificationDataEventObject{}; }
  // "QUID" 16 bytes, "Name", "Description", "ObjType"; all required.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  // Copies the QUID, name and type; the description stays.
  void FromEventObject(const TEventIDObject& eventObject);
};

struct TClientEventNotificationDataEvent {
  TEventData Data;
  TClientEventNotificationDataEventObject Obj;
  std::int32_t ID = -1;
  TDateTime Timestamp = 0;
  TEventColor Color = TEventColor::ecNone;
  std::string Msg;

  void SetDefaults() { *this = TClientEventNotificationDataEvent{}; }
  // "Data", "Obj", "ID", "Timestamp", "Color" (code), "Msg"; "ID",
  // "Timestamp" and "Msg" required, an unknown colour fails.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};

// A station-side block: "Active" (required), the payload named Payload (when
// there is one), "Data" (the action record).
template <class TAction>
struct TClientEventNotificationBlock {
  bool Active = false;
  TAction Data;
  void SetDefaults() { *this = TClientEventNotificationBlock{}; }
};

struct TClientEventNotificationDataShowObjects : TClientEventNotificationBlock<TEventActionShowObjectsData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
struct TClientEventNotificationDataShowPlaybackLoop
    : TClientEventNotificationBlock<TEventActionShowPlaybackLoopData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
struct TClientEventNotificationDataShowSnapshots : TClientEventNotificationBlock<TEventActionShowSnapshotsData> {
  TBytes Snapshots;  // optional payload
  void SetDefaults() { *this = TClientEventNotificationDataShowSnapshots{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
struct TClientEventNotificationDataPlaySound : TClientEventNotificationBlock<TEventActionPlaySoundData> {
  TBytes SoundData;  // required payload
  void SetDefaults() { *this = TClientEventNotificationDataPlaySound{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
struct TClientEventNotificationDataShowMessage : TClientEventNotificationBlock<TEventActionSendMessageData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
struct TClientEventNotificationDataRequestAck : TClientEventNotificationBlock<TEventActionRequestAcknowledgeData> {
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};

struct TClientEventNotificationData {
  TClientEventNotificationDataEvent Event;
  TClientEventNotificationDataShowObjects ShowObjects;
  TClientEventNotificationDataShowPlaybackLoop ShowPlaybackLoop;
  TClientEventNotificationDataShowSnapshots ShowSnapshots;
  TClientEventNotificationDataPlaySound PlaySound;
  TClientEventNotificationDataShowMessage ShowMessage;
  TClientEventNotificationDataRequestAck RequestAck;

  void SetDefaults() { *this = TClientEventNotificationData{}; }
  // Bytes "Event", "ShowObjects", ... "RequestAck", each part's own form.
  TBytes Serialize() const;
  // Every part is needed; the read stops at the first that fails.
  bool Deserialize(const TBytes& data);
  bool IsVisualNotificationActive() const;
  bool IsNotificationActive() const { return IsVisualNotificationActive() || PlaySound.Active; }
};

}  // namespace sentrova::events

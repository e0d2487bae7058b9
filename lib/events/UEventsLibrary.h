#pragma once
// Events: which object raised which event (the identity chain and its texts),
// the event record handed between components with its free metadata, the event
// categories and colours with their text codes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/ULatLng.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {

using sentrova::base::TDateTime;
using sentrova::base::TStringArray;

enum class TEventCategoryType : std::uint8_t {
  ecUnknown,
  ecAlarmInput,
  ecDeviceCommunication,
  ecRecording,
  ecMotionDetection,
  ecManualEvent,
  ecScheduledEvent,
  ecGlobalEvent,
  ecAnalytics,
  ecLPR,
  ecTimerEvent,
  ecAudioLevelDetection,
  ecFailover,
  ecDeviceEvent,
  ecSentrovaServer,
  ecLPRZone,
};
BOOST_DESCRIBE_ENUM(TEventCategoryType, ecUnknown, ecAlarmInput, ecDeviceCommunication, ecRecording,
                    ecMotionDetection, ecManualEvent, ecScheduledEvent, ecGlobalEvent, ecAnalytics, ecLPR,
                    ecTimerEvent, ecAudioLevelDetection, ecFailover, ecDeviceEvent, ecSentrovaServer, ecLPRZone)
// Bit n = ordinal n, two bytes.
using TEventCategoryTypes = sentrova::base::TSet<TEventCategoryType, 2>;

enum class TEventColor : std::uint8_t {
  ecNone,
  ecRed,
  ecGreen,
  ecBlue,
  ecYellow,
  ecOrange,
  ecAqua,
  ecSkyBlue,
  ecNavy,
  ecMoneyGreen,
  ecLime,
  ecOlive,
  ecTeal,
  ecFuchsia,
  ecPurple,
  ecMaroon,
  ecCream,
  ecGray,
  ecSilver,
  ecBlack,
};
BOOST_DESCRIBE_ENUM(TEventColor, ecNone, ecRed, ecGreen, ecBlue, ecYellow, ecOrange, ecAqua, ecSkyBlue, ecNavy,
                    ecMoneyGreen, ecLime, ecOlive, ecTeal, ecFuchsia, ecPurple, ecMaroon, ecCream, ecGray,
                    ecSilver, ecBlack)

// An event's type inside its category, defined by the event source; -1 = none.
using TEventType = std::int16_t;
using TEventTypeArray = std::vector<TEventType>;

// "ALARM_INPUT", "LPR", ...; empty for ecUnknown and outside the enumeration.
std::string EventCategoryTypeToStr(TEventCategoryType category);
// The category whose code equals text without regard to case; ecUnknown when none.
TEventCategoryType StrToEventCategoryType(std::string_view text);
// The code of every member in ordinal order, each followed by ",".
std::string EventCategoryTypesToStr(const TEventCategoryTypes& categories);
// The categories of the ","-separated, trimmed items; unknown items are dropped.
TEventCategoryTypes StrToEventCategoryTypes(std::string_view text);

int IndexOfEventType(const TEventTypeArray& types, TEventType eventType);
bool ContainsEventType(const TEventTypeArray& types, TEventType eventType);

std::string EventColorToStr(TEventColor color);
// True and color set when text is a colour code (any case); otherwise false and
// color untouched.
bool StrToEventColor(TEventColor& color, std::string_view text);

// The object type of the older stored numbering (0 camera, 1 I/O device, ...).
TSystemObjectType OldObjectTypeToSystemObjectType(std::int64_t number);

// The object that raised an event.
struct TEventIDObject {
  TQUID ObjectQUID;
  std::string ObjectName;
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;

  static TEventIDObject Create(const TQUID& objectQUID, std::string objectName, TSystemObjectType objectType);
  void SetData(const TQUID& objectQUID, std::string objectName, TSystemObjectType objectType);
  void SetDefaults() { *this = TEventIDObject{}; }
  // The type code followed by the QUID text, or by the name without a QUID.
  std::string GetSimpleID() const;
  // Parameter string "ID" QUID, "NO" name, "OT" type ordinal.
  std::string MakeID() const;
  // True when the name is not empty and the type is known. An older "TP" item
  // (legacy numbering) wins over "OT"; a malformed QUID reads as empty.
  bool ReadID(std::string_view id);
  // "QUID" 16 bytes, "Name", "ObjType".
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // With both QUIDs empty: names without regard to case and types; with both
  // set: QUIDs and types; one empty and one set: different.
  friend bool operator==(const TEventIDObject& a, const TEventIDObject& b);
};
BOOST_DESCRIBE_STRUCT(TEventIDObject, (), (ObjectQUID, ObjectName, ObjectType))

// The event itself.
struct TEventIDEvent {
  TQUID EventQUID;
  std::string EventName;
  TEventType EventType = -1;

  static TEventIDEvent Create(const TQUID& eventQUID, std::string eventName, TEventType eventType);
  void SetData(const TQUID& eventQUID, std::string eventName, TEventType eventType);
  // Parameter string "ID" QUID, "NO" name, "TP" type.
  std::string MakeID() const;
  // True when the type is not -1.
  bool ReadID(std::string_view id);
  friend bool operator==(const TEventIDEvent& a, const TEventIDEvent& b);
};
BOOST_DESCRIBE_STRUCT(TEventIDEvent, (), (EventQUID, EventName, EventType))

// One link of an identity chain.
struct TEventIDUnit {
  std::int8_t IDType = -1;  // -1 none, 0 object, 1 event
  std::string Data;         // the object's or event's identity text

  void Clear() { *this = TEventIDUnit{}; }
  // Parameter string "TP" IDType, "DT" Data.
  std::string Save() const;
  // True when "TP" is a number other than -1.
  bool Load(std::string_view savedData);
  bool SameEvent(const TEventIDUnit& other) const;
  // Read Data only when the unit is of that kind; otherwise false, target untouched.
  bool ReadObjectDetails(TEventIDObject& objectDetails) const;
  bool ReadEventDetails(TEventIDEvent& eventDetails) const;
};
BOOST_DESCRIBE_STRUCT(TEventIDUnit, (), (IDType, Data))

// The identity chain: an object unit followed by event units.
using TEventID = std::vector<TEventIDUnit>;

class TEventIDHelper {
 public:
  // Parameter string "CO" count, then "ID1", "ID2", ... the unit texts.
  static std::string Save(const TEventID& id);
  // Sized by "CO" (never beyond the units present); stops with false at the
  // first unit that does not load, the later units zero-filled.
  static bool Load(TEventID& id, std::string_view text);
  static void SetObject(TEventID& id, const TEventIDObject& objectID);
  static void AddEvent(TEventID& id, const TEventIDEvent& eventID);
  // The first object unit.
  static bool ReadObjectDetails(const TEventID& id, TEventIDObject& objectDetails);
  // The last event unit.
  static bool ReadEventDetails(const TEventID& id, TEventIDEvent& eventDetails);
  static bool SameEvent(const TEventID& a, const TEventID& b);

  static bool SameEventIDText(std::string_view a, std::string_view b);
  static bool ReadObjectFromEventIDText(std::string_view text, TEventIDObject& objectDetails);
  static bool ReadEventFromEventIDText(std::string_view text, TEventIDEvent& eventDetails);
};

// Free "name:value" metadata of an event, in insertion order.
class TEventMetadata {
 public:
  void Add(std::string_view name, std::string_view value);
  // Rewrites every item of that name, or appends the pair when there is none.
  void AddOrUpdate(std::string_view name, std::string_view value);
  // "TIMESTAMP" and "TIMESTAMP_UTC" ("%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d"); -1
  // stands for the current local time. The UTC value uses the offset in force
  // at the time stamp.
  void AddTimestamp(TDateTime timestamp);
  // "LATITUDE" and "LONGITUDE" in their "%.6f" text form.
  void AddCoordinates(const sentrova::base::TLatLngValues& value);
  void Clear() { items_.clear(); }
  void CopyFrom(const TEventMetadata& other) { items_ = other.items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Item index split at its first ":"; false when index is out of range.
  bool GetParam(int index, std::string& name, std::string& value) const;
  bool Exists(std::string_view name) const;
  // The value of the first item of that name; empty when none.
  std::string GetValue(std::string_view name) const;
  bool GetValue(std::string_view name, std::string& value) const;
  // The items as a parameter string.
  std::string Serialize() const;
  // Replaces the items by those of the parameter string.
  void Deserialize(std::string_view value);
  static TEventMetadata Empty() { return {}; }

  friend bool operator==(const TEventMetadata&, const TEventMetadata&) = default;

 private:
  TStringArray items_;
};

// An event as handed between components.
struct TEventData {
  TQUID EventQUID;
  std::string EventName;
  TEventType EventType = -1;
  std::string ID;  // the text of the event's identity chain
  TEventMetadata Metadata;

  // Builds a chain of the object and the event; returns a copy of the record.
  TEventData SetData(const TQUID& objectQUID, std::string_view objectName, TSystemObjectType objectType,
                     const TQUID& eventQUID, std::string_view eventName, TEventType eventType,
                     const TEventMetadata& metadata);
  static TEventData MakeEvent(const TQUID& objectQUID, std::string_view objectName, TSystemObjectType objectType,
                              const TQUID& eventQUID, std::string_view eventName, TEventType eventType,
                              const TEventMetadata& metadata);
  static TEventData Create(const TQUID& eventQUID, std::string eventName, TEventType eventType, std::string id);
  // From the chain's last event; the defaults when it has none.
  static TEventData Create(const TEventID& eventID);
  void SetDefaults() { *this = TEventData{}; }
  // Parameter string "DID", "EV", "TP", "ID" (no metadata); true when "ID" is
  // not empty. The metadata is not touched.
  std::string Save() const;
  bool Load(std::string_view savedData);
  // "DID" 16 bytes, "NAM", "TYP", "IDE", "DTA" (metadata text); "TYP" required.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  bool ReadIDObject(TEventIDObject& objectData) const;
  bool ReadIDEvent(TEventIDEvent& eventData) const;

  // Equal when the identity chains are the same; nothing else is compared.
  friend bool operator==(const TEventData& a, const TEventData& b);
};

using TEventDataArray = std::vector<TEventData>;

// "CO" count, then "REC0", "REC1", ... each event's Serialize.
TBytes SerializeEventDataArray(const TEventDataArray& events);
// Sized by "CO" (never beyond the parameters present); false at the first
// item that is missing or does not read.
bool DeserializeEventDataArray(TEventDataArray& events, const TBytes& data);
inline void ClearEventDataArray(TEventDataArray& events) { events.clear(); }
// The Bytes form of an event array in records of the parameter walker
// (lib/base/UParamRecords.h), found by argument-dependent lookup.
inline TBytes ParamValueToBytes(const TEventDataArray& events) { return SerializeEventDataArray(events); }
inline bool ParamValueFromBytes(TEventDataArray& events, const TBytes& data) {
  return DeserializeEventDataArray(events, data);
}

}  // namespace sentrova::events

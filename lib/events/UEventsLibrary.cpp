/*
 * Converts event categories, colours and object types between enumeration values and text codes,
 * and builds, parses and compares the layered identifiers that name an event. An identifier chain
 * (TEventID) is a list of units, each tagged with a type: 0 holds an object identity and 1 an
 * event identity, each written as named items joined into a param string. TEventIDHelper saves a
 * chain as a count followed by numbered units. TEventData keeps that chain text in ID beside the
 * event's QUID, name, type and metadata, and has both a param-string form and a binary
 * parameter-set form. Equality of events compares the parsed chains unit by unit.
 */
#include "lib/events/UEventsLibrary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "lib/base/UCommParams.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UNTPLibrary.h"
#include "lib/events/UTextVariables.h"

namespace sentrova::events {

using sentrova::base::GetParamItemValue;
using sentrova::base::JoinParamString;
using sentrova::base::ParamItemExists;
using sentrova::base::SplitParamString;
using sentrova::base::TCommParams;
using sentrova::base::TextEquals;

namespace {

// Position n holds the text code of the category with ordinal n. Lookups in both directions rely
// on this order, so reordering entries changes what stored texts decode to.
constexpr std::array<std::string_view, 16> kCategoryCodes = {
    "",          "ALARM_INPUT",    "DEVICE_COMMUNICATION", "RECORDING", "MOTION_DETECTION", "MANUAL_EVENT",
    "SCHEDULED_EVENT", "GLOBAL_EVENT", "ANALYTICS",         "LPR",       "TIMER",           "AUDIO_LEVEL_DETECTION",
    "FAILOVER",  "DEVICE_EVENT",   "SERVER_EVENT",         "LPR_ZONE"};

// Position n is the code name of the colour with ordinal n, used in both directions like the
// category table.
constexpr std::array<std::string_view, 20> kColorCodes = {
    "NONE", "RED",  "GREEN", "BLUE",    "YELLOW", "ORANGE", "AQUA",  "SKY_BLUE", "NAVY",   "MONEY_GREEN",
    "LIME", "OLIVE", "TEAL", "FUCHSIA", "PURPLE", "MAROON", "CREAM", "GRAY",     "SILVER", "BLACK"};

// Maps the older object-type numbering, found in "TP" items and the "Type" parameter, to current
// types: position n is old number n.
constexpr std::array<TSystemObjectType, 11> kOldObjectTypes = {
    TSystemObjectType::soCamera,         TSystemObjectType::soIODevice,
    TSystemObjectType::soSentrovaServer, TSystemObjectType::soScheduledEvent,
    TSystemObjectType::soGlobalEvent,    TSystemObjectType::soAnalyticsConfiguration,
    TSystemObjectType::soLPREvent,       TSystemObjectType::soFailoverMonitor,
    TSystemObjectType::soLPRConfiguration, TSystemObjectType::soLPRZone,
    TSystemObjectType::soLPRZoneGroup};

// The decimal value of item key, or fallback when absent, not a number or
// outside T.
template <class T>
T ItemNumber(const TStringArray& items, std::string_view key, T fallback) {
  std::int64_t value = 0;
  // ParseDecimal rejects text with trailing characters such as "12a". The bounds check then
  // rejects values outside T: for T = std::int8_t, "300" parses but is above 127, so fallback is
  // returned.
  if (!ParseDecimal(GetParamItemValue(items, key), value) || value < std::numeric_limits<T>::min() ||
      value > std::numeric_limits<T>::max())
    return fallback;
  return static_cast<T>(value);
}

// A QUID text; empty when malformed.
TQUID QUIDFromText(std::string_view text) {
  TQUID quid;
  // Text that fails to parse gives the empty QUID, which SameIdentity treats as having no QUID.
  if (!quid.FromString(text)) quid.Clear();
  return quid;
}

TQUID QUIDFromBytes(const TBytes& bytes) {
  TQUID quid;
  quid.FromBytes(bytes);
  return quid;
}

// Rule shared by object and event identities.
bool SameIdentity(const TQUID& qa, std::string_view na, const TQUID& qb, std::string_view nb) {
  // Identities match when both have QUIDs and they are equal, or when both lack one and the names
  // are equal ignoring case. One with a QUID never matches one without, even if the names agree.
  const bool emptyA = qa.IsEmpty();
  if (emptyA != qb.IsEmpty()) return false;
  return emptyA ? TextEquals(na, nb) : qa == qb;
}

}  // namespace

std::string EventCategoryTypeToStr(TEventCategoryType category) {
  const auto n = static_cast<std::size_t>(category);
  // Ordinals past the table give an empty string instead of reading beyond it.
  return n < kCategoryCodes.size() ? std::string(kCategoryCodes[n]) : std::string();
}

TEventCategoryType StrToEventCategoryType(std::string_view text) {
  // The search is linear and ignores case.
  for (std::size_t n = 0; n < kCategoryCodes.size(); ++n)
    if (TextEquals(kCategoryCodes[n], text)) return static_cast<TEventCategoryType>(n);
  return TEventCategoryType::ecUnknown;
}

std::string EventCategoryTypesToStr(const TEventCategoryTypes& categories) {
  std::string out;
  // The order follows the table, not the set. Each included code is followed by a comma, so {LPR,
  // ALARM_INPUT} gives "ALARM_INPUT,LPR,".
  for (std::size_t n = 0; n < kCategoryCodes.size(); ++n) {
    if (!categories.Contains(static_cast<TEventCategoryType>(n))) continue;
    out += kCategoryCodes[n];
    out += ',';
  }
  return out;
}

TEventCategoryTypes StrToEventCategoryTypes(std::string_view text) {
  TEventCategoryTypes result;
  for (const auto& item : sentrova::base::SplitDelimited(text, ',')) {
    const TEventCategoryType category = StrToEventCategoryType(item);
    // Unrecognised codes are dropped instead of failing the whole list.
    if (category != TEventCategoryType::ecUnknown) result.Include(category);
  }
  return result;
}

int IndexOfEventType(const TEventTypeArray& types, TEventType eventType) {
  const auto it = std::find(types.begin(), types.end(), eventType);
  // Gives the index of the first match when a type appears more than once, and -1 when it does not
  // appear.
  return it == types.end() ? -1 : static_cast<int>(it - types.begin());
}

bool ContainsEventType(const TEventTypeArray& types, TEventType eventType) {
  return IndexOfEventType(types, eventType) >= 0;
}

std::string EventColorToStr(TEventColor color) {
  const auto n = static_cast<std::size_t>(color);
  return n < kColorCodes.size() ? std::string(kColorCodes[n]) : std::string();
}

// color is written only on a match, so on false it keeps its value; the notification reader
// depends on this.
bool StrToEventColor(TEventColor& color, std::string_view text) {
  for (std::size_t n = 0; n < kColorCodes.size(); ++n) {
    if (TextEquals(kColorCodes[n], text)) {
      color = static_cast<TEventColor>(n);
      return true;
    }
  }
  return false;
}

TSystemObjectType OldObjectTypeToSystemObjectType(std::int64_t number) {
  // Negative or too large numbers give soUnknown; for example, 2 gives soSentrovaServer.
  if (number < 0 || number >= static_cast<std::int64_t>(kOldObjectTypes.size())) return TSystemObjectType::soUnknown;
  return kOldObjectTypes[static_cast<std::size_t>(number)];
}

// --- TEventIDObject ---

TEventIDObject TEventIDObject::Create(const TQUID& objectQUID, std::string objectName,
                                      TSystemObjectType objectType) {
  TEventIDObject result;
  result.SetData(objectQUID, std::move(objectName), objectType);
  return result;
}

void TEventIDObject::SetData(const TQUID& objectQUID, std::string objectName, TSystemObjectType objectType) {
  ObjectQUID = objectQUID;
  ObjectName = std::move(objectName);
  ObjectType = objectType;
}

std::string TEventIDObject::GetSimpleID() const {
  // The type's text is followed, with no separator, by the QUID text, or by the name when there is
  // no QUID.
  return SystemObjectTypeToStr(ObjectType) + (ObjectQUID.IsEmpty() ? ObjectName : ObjectQUID.ToString());
}

std::string TEventIDObject::MakeID() const {
  TStringArray items;
  sentrova::base::AddParamItem(items, "ID", ObjectQUID.ToString());
  sentrova::base::AddParamItem(items, "NO", ObjectName);
  // The type is written as the current ordinal under OT. ReadID reads a TP item instead in the
  // older numbering.
  sentrova::base::AddParamItem(items, "OT", std::to_string(static_cast<unsigned>(ObjectType)));
  return JoinParamString(items);
}

bool TEventIDObject::ReadID(std::string_view id) {
  const TStringArray items = SplitParamString(id);
  // A malformed ID item leaves the QUID empty, so comparison falls back to the name.
  ObjectQUID = QUIDFromText(GetParamItemValue(items, "ID"));
  ObjectName = GetParamItemValue(items, "NO");
  // TP takes precedence when present: "TP:1" gives soIODevice, and an unparsable TP gives -1 and
  // therefore soUnknown.
  if (ParamItemExists(items, "TP")) {
    ObjectType = OldObjectTypeToSystemObjectType(ItemNumber<std::int64_t>(items, "TP", -1));
  } else {
    // Starting from soUnknown means the return test below fails unless OT yields a known type.
    ObjectType = TSystemObjectType::soUnknown;
    SystemObjectTypeFromOrdinal(ItemNumber<std::int64_t>(items, "OT", 0), ObjectType);
  }
  // A QUID alone is not enough: the identity needs a name and a known type.
  return !ObjectName.empty() && ObjectType != TSystemObjectType::soUnknown;
}

TBytes TEventIDObject::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("QUID", ObjectQUID.ToBytes());
  params.CreateStringParam("Name", ObjectName);
  params.CreateIntegerParam("ObjType", static_cast<std::int32_t>(ObjectType));
  return params.Serialize();
}

bool TEventIDObject::Deserialize(const TBytes& data) {
  try {
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    ObjectQUID = QUIDFromBytes(params.ReadBytesParam("QUID", true));
    ObjectName = params.ReadStringParam("Name", true);
    // "Type", in the older numbering, wins over "ObjType". With neither present, the type stays at
    // its default and the read still succeeds.
    if (params.ParamExists("Type")) {
      ObjectType = OldObjectTypeToSystemObjectType(params.ReadIntegerParam("Type", true, -1));
    } else if (params.ParamExists("ObjType")) {
      // An ObjType ordinal that the enumeration does not accept fails the whole read.
      if (!SystemObjectTypeFromOrdinal(params.ReadIntegerParam("ObjType"), ObjectType)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool operator==(const TEventIDObject& a, const TEventIDObject& b) {
  // The types must match as well as the identities.
  return a.ObjectType == b.ObjectType && SameIdentity(a.ObjectQUID, a.ObjectName, b.ObjectQUID, b.ObjectName);
}

// --- TEventIDEvent ---

TEventIDEvent TEventIDEvent::Create(const TQUID& eventQUID, std::string eventName, TEventType eventType) {
  TEventIDEvent result;
  result.SetData(eventQUID, std::move(eventName), eventType);
  return result;
}

void TEventIDEvent::SetData(const TQUID& eventQUID, std::string eventName, TEventType eventType) {
  EventQUID = eventQUID;
  EventName = std::move(eventName);
  EventType = eventType;
}

std::string TEventIDEvent::MakeID() const {
  TStringArray items;
  sentrova::base::AddParamItem(items, "ID", EventQUID.ToString());
  sentrova::base::AddParamItem(items, "NO", EventName);
  sentrova::base::AddParamItem(items, "TP", std::to_string(EventType));
  return JoinParamString(items);
}

bool TEventIDEvent::ReadID(std::string_view id) {
  const TStringArray items = SplitParamString(id);
  EventQUID = QUIDFromText(GetParamItemValue(items, "ID"));
  EventName = GetParamItemValue(items, "NO");
  // -1 marks a missing, unparsable or out-of-range TP and makes the read fail.
  EventType = ItemNumber<TEventType>(items, "TP", -1);
  return EventType != -1;
}

bool operator==(const TEventIDEvent& a, const TEventIDEvent& b) {
  return a.EventType == b.EventType && SameIdentity(a.EventQUID, a.EventName, b.EventQUID, b.EventName);
}

// --- TEventIDUnit ---

std::string TEventIDUnit::Save() const {
  TStringArray items;
  sentrova::base::AddParamItem(items, "TP", std::to_string(IDType));
  sentrova::base::AddParamItem(items, "DT", Data);
  return JoinParamString(items);
}

bool TEventIDUnit::Load(std::string_view savedData) {
  const TStringArray items = SplitParamString(savedData);
  // The type is read as std::int8_t, so a TP outside that range, such as 200, reads as -1 and
  // fails.
  IDType = ItemNumber<std::int8_t>(items, "TP", -1);
  Data = GetParamItemValue(items, "DT");
  return IDType != -1;
}

bool TEventIDUnit::SameEvent(const TEventIDUnit& other) const {
  // Units compare by their parsed contents, not their text, so item order and the case of a
  // name-only identity do not matter. A unit that does not parse never matches, and types other
  // than 0 and 1 never match.
  if (IDType != other.IDType) return false;
  if (IDType == 0) {
    TEventIDObject a, b;
    return ReadObjectDetails(a) && other.ReadObjectDetails(b) && a == b;
  }
  if (IDType == 1) {
    TEventIDEvent a, b;
    return ReadEventDetails(a) && other.ReadEventDetails(b) && a == b;
  }
  return false;
}

bool TEventIDUnit::ReadObjectDetails(TEventIDObject& objectDetails) const {
  // IDType is checked first so that an event unit is never read as an object.
  return IDType == 0 && objectDetails.ReadID(Data);
}

bool TEventIDUnit::ReadEventDetails(TEventIDEvent& eventDetails) const {
  return IDType == 1 && eventDetails.ReadID(Data);
}

// --- TEventIDHelper ---

std::string TEventIDHelper::Save(const TEventID& id) {
  TStringArray items;
  // CO holds the unit count, and the units follow under ID1, ID2 and so on, numbered from 1.
  sentrova::base::AddParamItem(items, "CO", std::to_string(id.size()));
  for (std::size_t i = 0; i < id.size(); ++i)
    sentrova::base::AddParamItem(items, "ID" + std::to_string(i + 1), id[i].Save());
  return JoinParamString(items);
}

bool TEventIDHelper::Load(TEventID& id, std::string_view text) {
  const TStringArray items = SplitParamString(text);
  // No more units than there are items to read them from.
  const auto count = std::clamp<std::int64_t>(ItemNumber<std::int64_t>(items, "CO", 0), 0,
                                              static_cast<std::int64_t>(items.size()));
  // Units start as type 0 placeholders. For example, "CO:5" beside ID1 and ID2 gives three slots;
  // ID3 has no valid TP, so Load returns false and id keeps the units read so far.
  id.assign(static_cast<std::size_t>(count), TEventIDUnit{0, {}});
  for (std::size_t i = 0; i < id.size(); ++i)
    if (!id[i].Load(GetParamItemValue(items, "ID" + std::to_string(i + 1)))) return false;
  return true;
}

void TEventIDHelper::SetObject(TEventID& id, const TEventIDObject& objectID) {
  // This replaces any existing units, so it has to run before AddEvent.
  id.assign(1, TEventIDUnit{0, objectID.MakeID()});
}

void TEventIDHelper::AddEvent(TEventID& id, const TEventIDEvent& eventID) {
  id.push_back(TEventIDUnit{1, eventID.MakeID()});
}

bool TEventIDHelper::ReadObjectDetails(const TEventID& id, TEventIDObject& objectDetails) {
  // The first object unit in the chain is used.
  const auto it = std::find_if(id.begin(), id.end(), [](const TEventIDUnit& u) { return u.IDType == 0; });
  return it != id.end() && it->ReadObjectDetails(objectDetails);
}

bool TEventIDHelper::ReadEventDetails(const TEventID& id, TEventIDEvent& eventDetails) {
  // The search runs from the end, so the last event unit in the chain is used.
  const auto it = std::find_if(id.rbegin(), id.rend(), [](const TEventIDUnit& u) { return u.IDType == 1; });
  return it != id.rend() && it->ReadEventDetails(eventDetails);
}

bool TEventIDHelper::SameEvent(const TEventID& a, const TEventID& b) {
  // Chains match only at equal length, comparing unit by unit in order.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i].SameEvent(b[i])) return false;
  return true;
}

bool TEventIDHelper::SameEventIDText(std::string_view a, std::string_view b) {
  TEventID ia, ib;
  return Load(ia, a) && Load(ib, b) && SameEvent(ia, ib);
}

bool TEventIDHelper::ReadObjectFromEventIDText(std::string_view text, TEventIDObject& objectDetails) {
  TEventID id;
  // Details are read from whatever units Load produced, even when Load returned false.
  Load(id, text);
  return ReadObjectDetails(id, objectDetails);
}

bool TEventIDHelper::ReadEventFromEventIDText(std::string_view text, TEventIDEvent& eventDetails) {
  TEventID id;
  Load(id, text);
  return ReadEventDetails(id, eventDetails);
}

// --- TEventMetadata ---

void TEventMetadata::Add(std::string_view name, std::string_view value) {
  // Each item is stored as "name:value". Add never checks for an existing name, so only
  // AddOrUpdate keeps names unique.
  std::string item(name);
  item += ':';
  item += value;
  items_.push_back(std::move(item));
}

void TEventMetadata::AddOrUpdate(std::string_view name, std::string_view value) {
  if (ParamItemExists(items_, name))
    sentrova::base::SetParamItemValue(items_, name, value);
  else
    Add(name, value);
}

namespace {
std::string FormatTimestamp(TDateTime value) {
  const auto p = sentrova::base::DecodeDateTime(value);
  char buffer[64];
  // Writes a zero-padded four-digit year, two-digit fields and three-digit milliseconds; the
  // buffer easily holds this width.
  std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second, p.MSec);
  return buffer;
}
}  // namespace

void TEventMetadata::AddTimestamp(TDateTime timestamp) {
  // -1 stands for the current time.
  if (timestamp == -1) timestamp = sentrova::base::NowDateTime();
  Add("TIMESTAMP", FormatTimestamp(timestamp));
  // The UTC value is the same instant shifted by GetTimeZoneBias taken at that timestamp.
  Add("TIMESTAMP_UTC", FormatTimestamp(timestamp + GetTimeZoneBias(timestamp)));
}

void TEventMetadata::AddCoordinates(const sentrova::base::TLatLngValues& value) {
  Add("LATITUDE", value.Lat.ToString());
  Add("LONGITUDE", value.Lng.ToString());
}

bool TEventMetadata::GetParam(int index, std::string& name, std::string& value) const {
  if (index < 0 || index >= Count()) return false;
  const std::string& item = items_[static_cast<std::size_t>(index)];
  // Splits at the first colon, so "A:B:C" gives name A and value "B:C". An item without a colon
  // has the whole text as its name and an empty value.
  const auto colon = item.find(':');
  name = item.substr(0, colon);
  value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
  return true;
}

bool TEventMetadata::Exists(std::string_view name) const { return ParamItemExists(items_, name); }

std::string TEventMetadata::GetValue(std::string_view name) const { return GetParamItemValue(items_, name); }

bool TEventMetadata::GetValue(std::string_view name, std::string& value) const {
  // Exists is checked first so that an empty value can be told apart from a missing name.
  if (!Exists(name)) return false;
  value = GetValue(name);
  return true;
}

std::string TEventMetadata::Serialize() const { return JoinParamString(items_); }

void TEventMetadata::Deserialize(std::string_view value) { items_ = SplitParamString(value); }

std::string TTextVariables::ReplaceVariables(std::string_view text, const TEventMetadata& eventMetadata) {
  // Without metadata, the text is returned unchanged and no replacement pass runs.
  if (eventMetadata.Count() == 0) return std::string(text);
  return ReplaceVariables(text, [&](const std::string& name, std::string& value) {
    return eventMetadata.GetValue(name, value);
  });
}

// --- TEventData ---

TEventData TEventData::SetData(const TQUID& objectQUID, std::string_view objectName, TSystemObjectType objectType,
                               const TQUID& eventQUID, std::string_view eventName, TEventType eventType,
                               const TEventMetadata& metadata) {
  // ID becomes the saved chain of one object unit followed by one event unit. The event fields are
  // copied beside it so they can be read without parsing ID.
  TEventID chain;
  TEventIDHelper::SetObject(chain, TEventIDObject::Create(objectQUID, std::string(objectName), objectType));
  TEventIDHelper::AddEvent(chain, TEventIDEvent::Create(eventQUID, std::string(eventName), eventType));
  EventQUID = eventQUID;
  EventName = eventName;
  EventType = eventType;
  ID = TEventIDHelper::Save(chain);
  Metadata = metadata;
  // Returns a copy of the updated object, so MakeEvent can build and return one in a single step.
  return *this;
}

TEventData TEventData::MakeEvent(const TQUID& objectQUID, std::string_view objectName, TSystemObjectType objectType,
                                 const TQUID& eventQUID, std::string_view eventName, TEventType eventType,
                                 const TEventMetadata& metadata) {
  TEventData result;
  return result.SetData(objectQUID, objectName, objectType, eventQUID, eventName, eventType, metadata);
}

TEventData TEventData::Create(const TQUID& eventQUID, std::string eventName, TEventType eventType, std::string id) {
  TEventData result;
  result.EventQUID = eventQUID;
  result.EventName = std::move(eventName);
  result.EventType = eventType;
  result.ID = std::move(id);
  return result;
}

TEventData TEventData::Create(const TEventID& eventID) {
  TEventIDEvent event;
  // A chain without a readable event unit gives a default TEventData.
  if (!TEventIDHelper::ReadEventDetails(eventID, event)) return TEventData{};
  return Create(event.EventQUID, event.EventName, event.EventType, TEventIDHelper::Save(eventID));
}

std::string TEventData::Save() const {
  TStringArray items;
  sentrova::base::AddParamItem(items, "DID", EventQUID.ToString());
  sentrova::base::AddParamItem(items, "EV", EventName);
  sentrova::base::AddParamItem(items, "TP", std::to_string(EventType));
  sentrova::base::AddParamItem(items, "ID", ID);
  return JoinParamString(items);
}

bool TEventData::Load(std::string_view savedData) {
  const TStringArray items = SplitParamString(savedData);
  EventQUID = QUIDFromText(GetParamItemValue(items, "DID"));
  EventName = GetParamItemValue(items, "EV");
  EventType = ItemNumber<TEventType>(items, "TP", -1);
  ID = GetParamItemValue(items, "ID");
  // Only ID decides success; an unparsable TP still loads, with EventType -1.
  return !ID.empty();
}

TBytes TEventData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("DID", EventQUID.ToBytes());
  params.CreateStringParam("NAM", EventName);
  params.CreateIntegerParam("TYP", EventType);
  params.CreateStringParam("IDE", ID);
  params.CreateStringParam("DTA", Metadata.Serialize());
  return params.Serialize();
}

bool TEventData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    // Every field except TYP is optional.
    EventQUID = QUIDFromBytes(params.ReadBytesParam("DID", true));
    EventName = params.ReadStringParam("NAM", true);
    ID = params.ReadStringParam("IDE", true);
    Metadata.Deserialize(params.ReadStringParam("DTA", true));
    const std::int32_t type = params.ReadIntegerParam("TYP");
    // TYP is required, and a value outside TEventType fails instead of being truncated. Fields set
    // above keep their new values when this fails.
    if (type < std::numeric_limits<TEventType>::min() || type > std::numeric_limits<TEventType>::max()) return false;
    EventType = static_cast<TEventType>(type);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TEventData::ReadIDObject(TEventIDObject& objectData) const {
  return TEventIDHelper::ReadObjectFromEventIDText(ID, objectData);
}

bool TEventData::ReadIDEvent(TEventIDEvent& eventData) const {
  return TEventIDHelper::ReadEventFromEventIDText(ID, eventData);
}

// Only the ID chains are compared; QUID, name, type and metadata fields play no part.
bool operator==(const TEventData& a, const TEventData& b) { return TEventIDHelper::SameEventIDText(a.ID, b.ID); }

TBytes SerializeEventDataArray(const TEventDataArray& events) {
  TCommParams params;
  // CO comes first, then REC0, REC1 and so on, numbered from 0, unlike the ID1-based items of a
  // chain.
  params.CreateIntegerParam("CO", static_cast<std::int32_t>(events.size()));
  for (std::size_t i = 0; i < events.size(); ++i)
    params.CreateBytesParam("REC" + std::to_string(i), events[i].Serialize());
  return params.Serialize();
}

bool DeserializeEventDataArray(TEventDataArray& events, const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    // A missing CO reads as 0 and gives an empty array.
    const std::int64_t count = params.ReadIntegerParam("CO", true, 0);
    // Never more items than parameters to read them from.
    events.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, params.GetCount())), TEventData{});
    for (std::size_t i = 0; i < events.size(); ++i)
      if (!events[i].Deserialize(params.ReadBytesParam("REC" + std::to_string(i)))) return false;
    return count <= params.GetCount();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::events

/*
 * Maps each system object type to its text code and translated caption through a table indexed by
 * ordinal. It also implements the object record's binary form, a parameter set, and its short text
 * form, which is "ordinal;name" or the keyed "OT:…;ID:…;NM:…". Captions and sort keys are derived
 * from the same fields. A static TUnitProcs object hands InitializeSystemObjectFixedQUIDs to the
 * start-up machinery, so the two fixed QUIDs stay zero until that runs. Identity records compare
 * by QUID, falling back to case-insensitive names when either QUID is zero.
 */
#include "lib/events/USystemObjects.h"

#include <array>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UTextVariables.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// One table row: the code that SystemObjectTypeToStr returns and the key that
// SystemObjectTypeCaption passes to TranslateText.
struct TTypeTexts {
  const char* Code;
  const char* CaptionKey;
};

// By ordinal. The caption keys are not in ordinal order.
constexpr std::array<TTypeTexts, 29> kTypeTexts{{
    {"", ""},
    {"CAMERA", "IDS_108000"},
    {"AUDIO_OUTPUT_DEVICE_GROUP", "IDS_108001"},
    {"IO_DEVICE", "IDS_108018"},
    {"ALERT_CONTACT", "IDS_108003"},
    {"ALERT_GROUP", "IDS_108004"},
    {"USER", "IDS_108005"},
    {"USER_GROUP", "IDS_108006"},
    {"SCREEN_STYLE", "IDS_108007"},
    {"MAP", "IDS_108008"},
    {"GLOBAL_EVENT", "IDS_108009"},
    {"SCHEDULED_EVENT", "IDS_108010"},
    {"ANALYTICS_CONFIGURATION", "IDS_108011"},
    {"LPR_CONFIGURATION", "IDS_108012"},
    {"LPR_LIST", "IDS_108013"},
    {"USER_SCREEN_VIEW", "IDS_108014"},
    {"PUBLIC_SCREEN_VIEW", "IDS_108015"},
    {"LPR_EVENT", "IDS_108016"},
    {"LPR_PLATE", "IDS_108017"},
    {"WEBPAGE", "IDS_108019"},
    {"FAILOVER_MONITOR", "IDS_108020"},
    {"LPR_PLATE_CATEGORY_GROUP", "IDS_108021"},
    {"OBJECT_GROUP", "IDS_108028"},
    {"OPERATIONAL_MAP", "IDS_108023"},
    {"SERVER", "IDS_108024"},
    {"LPR_ZONE", "IDS_108025"},
    {"LPR_ZONE_GROUP", "IDS_108026"},
    {"OPERATIONAL_MAP_CUSTOM_OBJECT", "IDS_108027"},
    {"BOOKMARK_TITLE", "IDS_108029"},
}};
// Adding an enumerator without a matching row fails to compile here: soBookmarkTitle has ordinal
// 28, so the table needs 29 rows.
static_assert(kTypeTexts.size() == static_cast<std::size_t>(TSystemObjectType::soBookmarkTitle) + 1);

// A value cast from an out-of-range byte, such as 200, gets nullptr here instead of a read past
// the table.
const TTypeTexts* TextsOf(TSystemObjectType value) {
  const auto ordinal = static_cast<std::size_t>(value);
  return ordinal < kTypeTexts.size() ? &kTypeTexts[ordinal] : nullptr;
}

// A decimal number that is an ordinal of the type.
bool ParseObjectType(std::string_view text, TSystemObjectType& value) {
  std::int64_t number = 0;
  // Both steps must succeed. "22" gives soObjectGroup, while "abc" fails in ParseDecimal and
  // leaves value untouched.
  return ParseDecimal(text, number) && SystemObjectTypeFromOrdinal(number, value);
}

const TUnitProcs kSystemObjectProcs(&InitializeSystemObjectFixedQUIDs, nullptr);

}  // namespace

TQUID SystemObjectFixedQUID1;
TQUID SystemObjectFixedQUID0;

void InitializeSystemObjectFixedQUIDs() {
  SystemObjectFixedQUID1 = TQUID::CreateNew("0B13C700-0000-0000-0000-F17735000001");
  SystemObjectFixedQUID0 = TQUID::CreateNew("0B13C700-0000-0000-0000-F17735000000");
}

std::string SystemObjectTypeToStr(TSystemObjectType value) {
  const TTypeTexts* texts = TextsOf(value);
  // The soUnknown row has an empty code, so unknown and out-of-range values both yield "".
  return texts ? texts->Code : "";
}

std::string SystemObjectTypeCaption(TSystemObjectType value) {
  const TTypeTexts* texts = TextsOf(value);
  // soUnknown is excluded explicitly so that TranslateText is never called with the empty key of
  // row 0.
  if (!texts || value == TSystemObjectType::soUnknown) return {};
  return TranslateText(texts->CaptionKey);
}

bool SystemObjectTypeUsesQUID(TSystemObjectType value) {
  using enum TSystemObjectType;
  switch (value) {
    case soGlobalEvent:
    case soScheduledEvent:
    case soWebPage:
    case soObjectGroup:
    case soOperationalMap:
    case soLPRZone:
    case soLPRZoneGroup:
    case soOperationalMapCustomObj:
      return true;
    default:
      return false;
  }
}

bool SystemObjectTypeFromOrdinal(std::int64_t ordinal, TSystemObjectType& value) {
  return OrdinalToEnum(ordinal, value);
}

// ---------------------------------------------------------------------------
// TSystemObjectData

TSystemObjectData TSystemObjectData::Create(TSystemObjectType type, const TQUID& quid, std::string name,
                                            std::string description, const TQUID& group, TBytes data) {
  return {type, quid, std::move(name), std::move(description), group, std::move(data)};
}

TBytes TSystemObjectData::Serialize() const {
  TCommParams params;
  // The type travels as its ordinal, which Deserialize turns back through
  // SystemObjectTypeFromOrdinal.
  params.CreateIntegerParam("ObjectType", static_cast<std::int32_t>(ObjectType));
  params.CreateBytesParam("ObjectQUID", ObjectQUID.ToBytes());
  params.CreateStringParam("ObjectName", ObjectName);
  params.CreateStringParam("ObjectDescription", ObjectDescription);
  params.CreateBytesParam("ObjectGroup", ObjectGroup.ToBytes());
  params.CreateBytesParam("ObjectData", ObjectData);
  return params.Serialize();
}

bool TSystemObjectData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    ObjectQUID.FromBytes(params.ReadBytesParam("ObjectQUID", true));
    if (!SystemObjectTypeFromOrdinal(params.ReadIntegerParam("ObjectType"), ObjectType)) return false;
    ObjectName = params.ReadStringParam("ObjectName");
    ObjectDescription = params.ReadStringParam("ObjectDescription");
    ObjectData = params.ReadBytesParam("ObjectData");
    ObjectGroup.FromBytes(params.ReadBytesParam("ObjectGroup", true));
    return true;
  } catch (...) {
    return false;
  }
}

std::string TSystemObjectData::SaveObjectID() const {
  const std::string ordinal = std::to_string(static_cast<int>(ObjectType));
  // A camera named "Entrance" without a QUID gives "1;Entrance", which LoadObjectID reads back
  // through its two-item branch.
  if (ObjectQUID.IsEmpty()) return ordinal + ";" + ObjectName;
  return "OT:" + ordinal + ";ID:" + ObjectQUID.ToString() + ";NM:" + ObjectName;
}

bool TSystemObjectData::LoadObjectID(std::string_view data, TSystemObjectType defaultObjectStringType) {
  // Every branch, including the failing ones, starts from an empty record, so no field from an
  // earlier load survives.
  Clear();
  const TStringArray items = SplitDelimited(data, ';');
  // The item count selects the form. "Lobby" is one item and takes the default type, "1;Lobby" is
  // two items, and the keyed form has three.
  switch (items.size()) {
    case 1:
      ObjectType = defaultObjectStringType;
      ObjectName = items[0];
      return true;
    case 2:
      if (!ParseObjectType(items[0], ObjectType)) {
        Clear();
        return false;
      }
      ObjectName = items[1];
      return true;
    case 3: {
      if (!ParamItemExists(items, "OT") || !ParamItemExists(items, "ID") || !ParamItemExists(items, "NM"))
        return true;  // not the keyed form: nothing to read
      if (!ParseObjectType(GetParamItemValue(items, "OT"), ObjectType)) {
        Clear();
        return false;
      }
      ObjectName = GetParamItemValue(items, "NM");
      TQUID quid;
      // An ID that does not parse leaves ObjectQUID zero, and the load still succeeds with type
      // and name set.
      if (quid.FromString(GetParamItemValue(items, "ID"))) ObjectQUID = quid;
      return true;
    }
    default:
      return false;
  }
}

std::string TSystemObjectData::ObjectNameCaption(bool includeType) const {
  // Without a name, the result is empty even when a description exists or includeType is set.
  if (ObjectName.empty()) return {};
  std::string caption;
  if (ObjectDescription.empty()) caption = ObjectName;
  else if (TTextVariables::HasVariable(ObjectName)) caption = ObjectDescription;
  else caption = ObjectName + " (" + ObjectDescription + ")";
  // For a camera "Gate" with description "North" and includeType, the result is "[" + the camera
  // caption + "] Gate (North)".
  if (includeType) caption = "[" + SystemObjectTypeCaption(ObjectType) + "] " + caption;
  return caption;
}

std::string TSystemObjectData::ObjectQUIDOrName() const {
  return ObjectQUID.IsEmpty() ? ObjectName : ObjectQUID.ToString();
}

std::string TSystemObjectData::GetSortingIdent(TSystemObjectType objectType, const TQUID& objectQUID,
                                               std::string_view objectName) {
  std::string ident = SystemObjectTypeToStr(objectType);
  ident += objectQUID.ToString();
  // The QUID text is always appended. The name follows only for a zero QUID, so name-only objects
  // of one type sort by name after the same zero QUID text.
  if (objectQUID.IsEmpty()) ident += objectName;
  return ident;
}

// ---------------------------------------------------------------------------
// TSystemObjectID

TBytes TSystemObjectID::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TSystemObjectID::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

bool operator==(const TSystemObjectID& a, const TSystemObjectID& b) {
  // With a zero QUID on either side, an object with a QUID and a name-only object of the same name
  // compare equal.
  if (a.ObjectQUID.IsEmpty() || b.ObjectQUID.IsEmpty()) return TextEquals(a.ObjectName, b.ObjectName);
  return a.ObjectQUID == b.ObjectQUID;
}

}  // namespace sentrova::events

/*
 * Implements the plate recognition records declared in the header: how each one writes itself to
 * bytes and reads them back, how it is wrapped as a system object, how two versions are compared
 * for the audit log, and how display columns are built. Most records write a keyed TCommParams
 * set, while plates and event bridges use the generic record form. The same bytes become the data
 * of the system object through MakeSystemObject, and RecordFromSystemObject reads them back.
 * AnalyseDiff runs the generic field comparison, then adds a name-only line for arrays or category
 * lists that differ. The parameter-set readers turn any std::exception into a false result.
 */
#include "lib/plates/ULPRLibrary.Lists.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "lib/base/UFuncoes.h"
#include "lib/events/URecordDiff.h"

namespace sentrova::plates {

using sentrova::base::TDiffAnalyserUtils;
using sentrova::base::TRecordSerialization;
using sentrova::events::TRecordDiffAnalyser;
using sentrova::events::TRegistrationExtendedColumnType;
using sentrova::events::TSystemObjectType;
namespace column_helpers = sentrova::events::column_helpers;

namespace {

// A system object without ids; data only when includeData.
template <class Serializer>
TSystemObjectData MakeSystemObject(TSystemObjectType type, const std::string& name, const std::string& description,
                                   bool includeData, Serializer&& serialize) {
  // The ids and the fourth argument stay empty. serialize runs only when includeData is set, so a
  // listing without data never builds the record's bytes.
  return TSystemObjectData::Create(type, {}, name, description, {}, includeData ? serialize() : TBytes{});
}

template <class R>
bool RecordFromSystemObject(R& record, const TSystemObjectData& data) {
  // The && short-circuits, so an object with empty ObjectData returns false and leaves record
  // untouched, keeping its previous values.
  return !data.ObjectData.empty() && record.Deserialize(data.ObjectData);
}

// Appends the generic comparison's lines; true when it found a difference.
template <class R>
bool AppendRecordDiff(const R& oldRecord, const R& newRecord, std::string& diff,
                      const sentrova::base::TCommParamsDiffCallback& callback = nullptr) {
  // The lines are collected in a local string and then appended, so any text already in diff is
  // kept ahead of them.
  std::string lines;
  const bool differs = TRecordDiffAnalyser<R>::AnalyseDiff(oldRecord, newRecord, lines, callback);
  diff += lines;
  return differs;
}

// Appends a line naming the field alone when the two arrays differ.
bool AppendArrayDiff(std::string_view name, const TSerializableStringArray& oldValue,
                     const TSerializableStringArray& newValue, std::string& diff) {
  if (oldValue.IsEqual(newValue)) return false;
  // Empty old and new values, so the audit line names the changed array without listing its
  // contents.
  TDiffAnalyserUtils::AddDiffValue(std::string(name), {}, {}, diff, false);
  return true;
}

// The Integer parameter name as a value of E; fallback when it is missing, of
// another kind or no value of E.
template <class E>
E ReadEnumOrdinal(const TCommParams& params, std::string_view name, E fallback) {
  // A missing parameter yields the fallback's own ordinal. The loop then accepts the value only if
  // a described enumerator has that ordinal: a stored EventLogic of 5 matches neither enumerator
  // and returns the fallback.
  const std::int32_t ordinal = params.ReadIntegerParam(name, true, static_cast<std::int32_t>(fallback));
  for (const auto& [identifier, value] : sentrova::base::EnumIdentifiers<E>())
    if (static_cast<std::int32_t>(value) == ordinal) return value;
  return fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// Plate lists

void TLPRListData::SetDefaults() { *this = TLPRListData{}; }

TBytes TLPRListData::Serialize(bool all) const {
  TCommParams params;
  params.CreateStringParam("NA", Name);
  params.CreateStringParam("DE", Description);
  params.CreateIntegerParam("CR", Color);
  // Without all, only "NA", "DE" and "CR" are written. TLPRListDataList::Serialize(false)
  // therefore sends names, descriptions and colours without the plate and mask arrays.
  if (all) {
    params.CreateBytesParam("LP", LicensePlates.Serialize());
    params.CreateBytesParam("MA", Masks.Serialize());
  }
  return params.Serialize();
}

bool TLPRListData::Deserialize(const TBytes& data) {
  // Resetting first means any key that is not read, such as "LP" absent from a set written without
  // all, leaves the default rather than a stale value.
  SetDefaults();
  try {
    TCommParams params;
    params.Deserialize(data);
    Name = params.ReadStringParam("NA", true);
    Description = params.ReadStringParam("DE", true);
    // "CR" is read without the optional flag, so a missing colour throws and returns false, after
    // Name and Description have already been filled.
    Color = params.ReadIntegerParam("CR");
    // The ParamExists checks let a set written with all=false read back cleanly with empty arrays.
    if (params.ParamExists("LP")) LicensePlates.Deserialize(params.ReadBytesParam("LP", true));
    if (params.ParamExists("MA")) Masks.Deserialize(params.ReadBytesParam("MA", true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TSystemObjectData TLPRListData::ToSystemObject(bool includeData) const {
  // Serialize(true), so the system object always carries the plates and masks.
  return MakeSystemObject(TSystemObjectType::soLPRList, Name, Description, includeData,
                          [this] { return Serialize(true); });
}

bool TLPRListData::FromSystemObject(const TSystemObjectData& data) { return RecordFromSystemObject(*this, data); }

bool TLPRListData::AnalyseDiff(const TLPRListData& newData, std::string& diff) const {
  bool differs = AppendRecordDiff(*this, newData, diff);
  // |= rather than ||, so the array comparisons still run and append their lines after the generic
  // comparison has already found a difference.
  differs |= AppendArrayDiff("LicensePlates", LicensePlates, newData.LicensePlates, diff);
  differs |= AppendArrayDiff("Masks", Masks, newData.Masks, diff);
  return differs;
}

TLPRListDataList::TLPRListDataList(const TLPRListDataList& copyFrom) { Assign(copyFrom); }

TBytes TLPRListDataList::Serialize(bool all) {
  // All stays set after this call, so later SerializeItem calls made by the inherited Serialize
  // keep writing items the same way.
  All = all;
  return Serialize();
}

std::string TLPRListDataList::GetNames() const {
  std::string names;
  for (const auto& item : *this) {
    // Separators only go between names: items "A" and "B" give "A, B"; a single item gives just
    // its name.
    if (!names.empty()) names += ", ";
    names += item.Name;
  }
  return names;
}

// ---------------------------------------------------------------------------
// Registered plates

void TLPRPlateData::SetDefaults() {
  // now is captured once, before the reset, so the start and end of the period are taken from the
  // same instant.
  const TDateTime now = sentrova::base::NowDateTime();
  *this = TLPRPlateData{};
  // Set after the reset, which zeroes both dates.
  ExpirationStartDate = now;
  // floor strips the time of day and EncodeTime adds 23:59:59, so a plate created at 10:00 is
  // valid until the last second of that day.
  ExpirationEndDate = std::floor(now) + sentrova::base::EncodeTime(23, 59, 59, 0);
}

TBytes TLPRPlateData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRPlateData::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

TSystemObjectData TLPRPlateData::ToSystemObject(bool includeData) const {
  // The plate text is the object name and the owner is its description.
  return MakeSystemObject(TSystemObjectType::soLPRPlate, LicensePlate, Owner, includeData,
                          [this] { return Serialize(); });
}

bool TLPRPlateData::FromSystemObject(const TSystemObjectData& data) { return RecordFromSystemObject(*this, data); }

bool TLPRPlateData::AnalyseDiff(const TLPRPlateData& newData, std::string& diff) const {
  return AppendRecordDiff(*this, newData, diff);
}

void TLPRPlateData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  constexpr std::int32_t kWidth = column_helpers::kColumnWidth;
  columns.Add(rcName, LicensePlate, true, false, kWidth);
  columns.Add(rcOwner, Owner, true, false, column_helpers::kDescriptionWidth);
  column_helpers::AddText(columns, rcRemarks, Remarks);
  // When the expiration is active, the column shows "start - end" as text and carries
  // ExpirationEndDate as its number. Otherwise it shows the localized word for false with 0.
  if (ActivateExpiration)
    columns.AddFloat(rcExpiration,
                     sentrova::base::DateTimeToStr(ExpirationStartDate) + " - " +
                         sentrova::base::DateTimeToStr(ExpirationEndDate),
                     ExpirationEndDate, false, true, kWidth);
  else
    columns.AddFloat(rcExpiration, sentrova::base::BoolToLocalizedText(false), 0, false, true, kWidth);
}

TBytes TLPRPlateData::ExtendedColumns() const { return column_helpers::ColumnsOf(*this); }

// ---------------------------------------------------------------------------
// Plate categories

void TLPRPlateCategoryAdvanced::Serialize(std::string_view prefix, TCommParams& params) const {
  // The prefix is copied into a string so each key can be built by concatenation: "Advanced" gives
  // "AdvancedPlateCodeStartPos".
  const std::string p(prefix);
  params.CreateBooleanParam(p + "ActivatePlateCodeExtraction", ActivatePlateCodeExtraction);
  params.CreateIntegerParam(p + "PlateCodeStartPos", PlateCodeStartPos);
  params.CreateIntegerParam(p + "PlateCodeCharCount", PlateCodeCharCount);
}

void TLPRPlateCategoryAdvanced::Deserialize(std::string_view prefix, const TCommParams& params) {
  const std::string p(prefix);
  // A default-built instance supplies the fallbacks, so a set without these keys reads false, 1
  // and 1 rather than this object's current values.
  const TLPRPlateCategoryAdvanced defaults;
  ActivatePlateCodeExtraction =
      params.ReadBooleanParam(p + "ActivatePlateCodeExtraction", true, defaults.ActivatePlateCodeExtraction);
  PlateCodeStartPos = params.ReadIntegerParam(p + "PlateCodeStartPos", true, defaults.PlateCodeStartPos);
  PlateCodeCharCount = params.ReadIntegerParam(p + "PlateCodeCharCount", true, defaults.PlateCodeCharCount);
}

TBytes TLPRPlateCategoryData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("ID", ID);
  params.CreateStringParam("Value", Value);
  // The advanced fields go into the same flat set under prefixed keys, not as a nested block.
  Advanced.Serialize(kAdvancedPrefix, params);
  return params.Serialize();
}

bool TLPRPlateCategoryData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    // Unlike TLPRListData, nothing is reset first. A failed read leaves this category's earlier
    // values in any field not yet read.
    if (!params.Deserialize(data)) return false;
    // "ID" and "Value" are read without the optional flag, so a missing key throws and the catch
    // returns false.
    ID = params.ReadStringParam("ID");
    Value = params.ReadStringParam("Value");
    Advanced.Deserialize(kAdvancedPrefix, params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TLPRPlateCategoryGroupData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  // The count tells the reader how many blocks to look for: two categories give CategoryCount=2,
  // Category0 and Category1.
  params.CreateIntegerParam("CategoryCount", static_cast<std::int32_t>(Categories.size()));
  for (std::size_t i = 0; i < Categories.size(); ++i)
    params.CreateBytesParam("Category" + std::to_string(i), Categories[i].Serialize());
  return params.Serialize();
}

bool TLPRPlateCategoryGroupData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    Name = params.ReadStringParam("Name");
    Description = params.ReadStringParam("Description");
    // A count beyond the parameters present cannot name categories that exist.
    const std::int32_t count = std::clamp(params.ReadIntegerParam("CategoryCount", true, 0), 0, params.GetCount());
    // Every slot starts from a default category before its block is read.
    Categories.assign(static_cast<std::size_t>(count), TLPRPlateCategoryData{});
    for (std::int32_t i = 0; i < count; ++i)
      Categories[static_cast<std::size_t>(i)].Deserialize(params.ReadBytesParam("Category" + std::to_string(i), true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TSystemObjectData TLPRPlateCategoryGroupData::ToSystemObject(bool includeData) const {
  return MakeSystemObject(TSystemObjectType::soLPRPlateCategoryGroup, Name, Description, includeData,
                          [this] { return Serialize(); });
}

bool TLPRPlateCategoryGroupData::FromSystemObject(const TSystemObjectData& data) {
  return RecordFromSystemObject(*this, data);
}

namespace {

// "Count" and "Item0", "Item1", ... holding each category's set.
TBytes SerializeCategoryArray(const TLPRPlateCategoryDataArray& categories) {
  TCommParams params;
  params.CreateIntegerParam("Count", static_cast<std::int32_t>(categories.size()));
  // Used only for comparison. The keys differ from those in Serialize, but both sides are encoded
  // the same way.
  for (std::size_t i = 0; i < categories.size(); ++i)
    params.CreateBytesParam("Item" + std::to_string(i), categories[i].Serialize());
  return params.Serialize();
}

}  // namespace

bool TLPRPlateCategoryGroupData::AnalyseDiff(const TLPRPlateCategoryGroupData& newData, std::string& diff) const {
  bool differs = AppendRecordDiff(*this, newData, diff);
  // Comparing bytes flags any change in a category's ID, Value or advanced fields, and any change
  // in the count or order of categories.
  if (SerializeCategoryArray(Categories) != SerializeCategoryArray(newData.Categories)) {
    TDiffAnalyserUtils::AddDiffValue("Categories", {}, {}, diff, false);
    differs = true;
  }
  return differs;
}

// ---------------------------------------------------------------------------
// Plates imported from a file

void TLPRPlateImportFromFileData::Clear() {
  // Uses the plate's SetDefaults, so the cleared plate's validity period starts at the current
  // time.
  PlateData.SetDefaults();
  Lists.Clear();
}

TBytes TLPRPlateImportFromFileData::Serialize() const {
  TCommParams params;
  params.CreateBytesParam("PlateData", PlateData.Serialize());
  params.CreateBytesParam("Lists", Lists.Serialize());
  return params.Serialize();
}

bool TLPRPlateImportFromFileData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // A plate that fails to read stops here, and Lists is not read.
    if (!PlateData.Deserialize(params.ReadBytesParam("PlateData", true))) return false;
    return Lists.Deserialize(params.ReadBytesParam("Lists", true));
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Plate events

TBytes TLPREventBridge::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPREventBridge::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

TBytes TLPREventData::Serialize() const {
  TCommParams params;
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateBytesParam("LPRConfigurations", LPRConfigurations.Serialize());
  params.CreateBytesParam("LPRLists", LPRLists.Serialize());
  // Enumerations are written as int32 ordinals. Deserialize checks them against the described
  // enumerators through ReadEnumOrdinal.
  params.CreateIntegerParam("EventLogic", static_cast<std::int32_t>(EventLogic));
  params.CreateBooleanParam("DoNotTriggerRepeatedPlates", DoNotTriggerRepeatedPlates);
  params.CreateIntegerParam("DoNotTriggerRepeatedPlatesSeconds", DoNotTriggerRepeatedPlatesSeconds);
  params.CreateBooleanParam("TriggerOverSpeed", TriggerOverSpeed);
  params.CreateIntegerParam("TriggerOverSpeedValue", TriggerOverSpeedValue);
  params.CreateIntegerParam("PlateExpirationLogic", static_cast<std::int32_t>(PlateExpirationLogic));
  params.CreateIntegerParam("MinimumReliability", static_cast<std::int32_t>(MinimumReliability));
  params.CreateBooleanParam("Activate", Activate);
  params.CreateBytesParam("LPRBridge", LPRBridge.Serialize());
  // The schedule is stored and read back as opaque bytes, with no parsing here.
  params.CreateBytesParam("Schedule", Schedule);
  params.CreateBytesParam("EventActions", EventActions.Serialize());
  return params.Serialize();
}

bool TLPREventData::Deserialize(const TBytes& data) {
  // The reset happens before the try, so fields not reached when a read fails or throws keep their
  // defaults.
  SetDefaults();
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // Holds the default value that each read below falls back to.
    const TLPREventData defaults;
    Name = params.ReadStringParam("Name", true);
    Description = params.ReadStringParam("Description", true);
    // The nested Deserialize results are ignored, so a broken configuration, list, bridge or
    // actions block does not fail the event.
    LPRConfigurations.Deserialize(params.ReadBytesParam("LPRConfigurations", true));
    LPRLists.Deserialize(params.ReadBytesParam("LPRLists", true));
    EventLogic = ReadEnumOrdinal(params, "EventLogic", defaults.EventLogic);
    DoNotTriggerRepeatedPlates =
        params.ReadBooleanParam("DoNotTriggerRepeatedPlates", true, defaults.DoNotTriggerRepeatedPlates);
    DoNotTriggerRepeatedPlatesSeconds = params.ReadIntegerParam("DoNotTriggerRepeatedPlatesSeconds", true,
                                                                defaults.DoNotTriggerRepeatedPlatesSeconds);
    TriggerOverSpeed = params.ReadBooleanParam("TriggerOverSpeed", true, defaults.TriggerOverSpeed);
    TriggerOverSpeedValue = params.ReadIntegerParam("TriggerOverSpeedValue", true, defaults.TriggerOverSpeedValue);
    PlateExpirationLogic = ReadEnumOrdinal(params, "PlateExpirationLogic", defaults.PlateExpirationLogic);
    MinimumReliability = ReadEnumOrdinal(params, "MinimumReliability", defaults.MinimumReliability);
    Activate = params.ReadBooleanParam("Activate", true, defaults.Activate);
    LPRBridge.Deserialize(params.ReadBytesParam("LPRBridge", true));
    Schedule = params.ReadBytesParam("Schedule", true);
    EventActions.Deserialize(params.ReadBytesParam("EventActions", true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TSystemObjectData TLPREventData::ToSystemObject(bool includeData) const {
  return MakeSystemObject(TSystemObjectType::soLPREvent, Name, Description, includeData,
                          [this] { return Serialize(); });
}

bool TLPREventData::FromSystemObject(const TSystemObjectData& data) { return RecordFromSystemObject(*this, data); }

namespace {

// The receiver lists show only the names added and removed.
int LPREventDiffRules(std::string& name, std::string& oldValue, std::string& newValue) {
  // Only parameters whose names contain "UserGroups" or "Users" are reduced to their
  // comma-separated items that were added or removed. Every other field is compared in full.
  if (sentrova::base::TextContains(name, "UserGroups") || sentrova::base::TextContains(name, "Users"))
    TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
  return 0;
}

}  // namespace

bool TLPREventData::AnalyseDiff(const TLPREventData& newData, std::string& diff) const {
  // The callback is passed only here, so only event diffs get the receiver-list rule.
  bool differs = AppendRecordDiff(*this, newData, diff, &LPREventDiffRules);
  differs |= AppendArrayDiff("LPRConfigurations", LPRConfigurations, newData.LPRConfigurations, diff);
  // The audit line says "Lists", not the field name LPRLists.
  differs |= AppendArrayDiff("Lists", LPRLists, newData.LPRLists, diff);
  return differs;
}

TBytes TLPREventData::ExtendedColumns() const {
  using enum TRegistrationExtendedColumnType;
  TRegistrationExtendedColumns columns;
  // The columns are added in this order: name and description, then the selected actions'
  // descriptions, then a yes/no for Activate.
  column_helpers::AddNameColumns(columns, Name, Description);
  column_helpers::AddText(columns, rcEventActions, EventActions.GetSelectedActionDescriptions());
  column_helpers::AddYesNo(columns, rcActivated, Activate);
  return columns.Serialize();
}

}  // namespace sentrova::plates

#pragma once
// The administrative records of plate recognition: named plate lists (plates
// and plate masks with a colour), registered plates (owner, remarks, validity
// period), plate category groups, plates imported from a file with the lists
// they go to, and plate events (which configurations and lists trigger them,
// repeat and speed filters, minimum reliability, bridge conditions, schedule
// and actions). Each is a configurable system object of the video-management
// server and travels in the plate, list, category and event messages.
//
// Parameter forms (keys in writing order):
//   TLPRListData: String "NA", String "DE", Integer "CR", and only with All
//     Bytes "LP" and "MA" (string arrays).
//   TLPRPlateData, TLPREventBridge: the generic record form (keys = field names).
//   TLPRPlateCategoryData: String "ID", String "Value", then the advanced
//     fields prefixed "Advanced" in the same set.
//   TLPRPlateCategoryGroupData: String "Name", String "Description", Integer
//     "CategoryCount", Bytes "Category0", "Category1", ...
//   TLPRPlateImportFromFileData: Bytes "PlateData", Bytes "Lists".
//   TLPREventData: see TLPREventData::Serialize.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/base/UBookmarks.h"
#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjects.h"
#include "lib/plates/ULPRData.h"

namespace sentrova::plates {

using sentrova::base::TBytes;
using sentrova::base::TColor;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;
using sentrova::base::TSerializableStringArray;
using sentrova::events::TEventActions;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TSystemObjectData;

// ---------------------------------------------------------------------------
// Plate lists

struct TLPRListData {
  static constexpr TColor kDefaultColor = 65280;  // pure green

  std::string Name;
  std::string Description;
  TColor Color = kDefaultColor;
  TSerializableStringArray LicensePlates;
  TSerializableStringArray Masks;

  // Everything empty, the colour green.
  void SetDefaults();
  // "NA", "DE", "CR"; "LP" and "MA" only with all.
  TBytes Serialize(bool all) const;
  // SetDefaults, then the set (unreadable bytes read as an empty set): "NA" and
  // "DE" with empty fallback, "CR" required (missing: false), "LP" and "MA"
  // only when present.
  bool Deserialize(const TBytes& data);

  // An soLPRList object named Name, described by Description, carrying
  // Serialize(true) when includeData.
  TSystemObjectData ToSystemObject(bool includeData) const;
  // False when the object carries no data; else Deserialize of it.
  bool FromSystemObject(const TSystemObjectData& data);

  // Appends the audit lines from this record to newData's (the generic
  // comparison, then "LicensePlates" and "Masks" by name when those arrays
  // differ); true when something differs.
  bool AnalyseDiff(const TLPRListData& newData, std::string& diff) const;
};
BOOST_DESCRIBE_STRUCT(TLPRListData, (), (Name, Description, Color, LicensePlates, Masks))

// Plate lists in insertion order; the All flag decides whether the items are
// written with their plates and masks.
class TLPRListDataList : public sentrova::events::TNamedDataList<TLPRListData, &TLPRListData::Name> {
 public:
  bool All = false;

  TLPRListDataList() = default;
  // An empty list that then takes copyFrom's items.
  explicit TLPRListDataList(const TLPRListDataList& copyFrom);

  // Locate(name): the first item of that name without regard to case, or -1;
  // Remove(name): deletes it when found (from TNamedDataList).

  // Sets the All flag and serializes the list.
  using TNamedDataList::Serialize;
  TBytes Serialize(bool all);
  // The names joined by ", "; empty for an empty list.
  std::string GetNames() const;

  TBytes SerializeItem(const TLPRListData& item) override { return item.Serialize(All); }
  bool DeserializeItem(TLPRListData& item, const TBytes& data) override { return item.Deserialize(data); }
};

// ---------------------------------------------------------------------------
// Registered plates

struct TLPRPlateData {
  std::string LicensePlate;
  std::string Owner;
  std::string Remarks;
  bool ActivateExpiration = false;
  TDateTime ExpirationStartDate = 0;
  TDateTime ExpirationEndDate = 0;

  // Strings empty, no expiration, the period from now to today at 23:59:59.000.
  void SetDefaults();
  // The generic record form.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // An soLPRPlate object named LicensePlate, described by Owner.
  TSystemObjectData ToSystemObject(bool includeData) const;
  bool FromSystemObject(const TSystemObjectData& data);
  // The generic comparison; true when something differs.
  bool AnalyseDiff(const TLPRPlateData& newData, std::string& diff) const;

  // Appends rcName, rcOwner, rcRemarks, rcExpiration to columns.
  void GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const;
  // The columns of a fresh list, serialized.
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TLPRPlateData, (),
                      (LicensePlate, Owner, Remarks, ActivateExpiration, ExpirationStartDate, ExpirationEndDate))
SENTROVA_DATETIME_FIELDS(TLPRPlateData, ExpirationStartDate, ExpirationEndDate)

// Registered plates in insertion order; Locate and Remove by plate text.
class TLPRPlateDataList : public sentrova::events::TNamedDataList<TLPRPlateData, &TLPRPlateData::LicensePlate> {
 public:
  using TNamedDataList::TNamedDataList;
};

// ---------------------------------------------------------------------------
// Plate categories

struct TLPRPlateCategoryAdvanced {
  bool ActivatePlateCodeExtraction = false;
  std::int32_t PlateCodeStartPos = 1;
  std::int32_t PlateCodeCharCount = 1;

  void Clear() { *this = TLPRPlateCategoryAdvanced{}; }
  // Boolean prefix+"ActivatePlateCodeExtraction", Integer prefix+
  // "PlateCodeStartPos", Integer prefix+"PlateCodeCharCount".
  void Serialize(std::string_view prefix, TCommParams& params) const;
  // Each key with its default (False, 1, 1) as fallback.
  void Deserialize(std::string_view prefix, const TCommParams& params);
};
BOOST_DESCRIBE_STRUCT(TLPRPlateCategoryAdvanced, (),
                      (ActivatePlateCodeExtraction, PlateCodeStartPos, PlateCodeCharCount))

struct TLPRPlateCategoryData {
  static constexpr std::string_view kAdvancedPrefix = "Advanced";

  std::string ID;
  std::string Value;
  TLPRPlateCategoryAdvanced Advanced;

  void Clear() { *this = TLPRPlateCategoryData{}; }
  TBytes Serialize() const;
  // False when data is not a parameter set or "ID" or "Value" is missing (the
  // fields read before keep their values).
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TLPRPlateCategoryData, (), (ID, Value, Advanced))

using TLPRPlateCategoryDataArray = std::vector<TLPRPlateCategoryData>;

struct TLPRPlateCategoryGroupData {
  std::string Name;
  std::string Description;
  TLPRPlateCategoryDataArray Categories;

  void SetDefaults() { *this = TLPRPlateCategoryGroupData{}; }
  TBytes Serialize() const;
  // False when data is not a parameter set or "Name" or "Description" is
  // missing. "CategoryCount" sets the number of categories (never more than the
  // parameters the set holds); each is read from its block, and one that fails
  // stays with what it read.
  bool Deserialize(const TBytes& data);

  // An soLPRPlateCategoryGroup object named Name, described by Description.
  TSystemObjectData ToSystemObject(bool includeData) const;
  bool FromSystemObject(const TSystemObjectData& data);
  // The generic comparison, then "Categories" by name when the categories
  // differ in any byte.
  bool AnalyseDiff(const TLPRPlateCategoryGroupData& newData, std::string& diff) const;
};
BOOST_DESCRIBE_STRUCT(TLPRPlateCategoryGroupData, (), (Name, Description, Categories))

// ---------------------------------------------------------------------------
// Plates imported from a file

struct TLPRPlateImportFromFileData {
  TLPRPlateData PlateData;
  TSerializableStringArray Lists;  // the names of the plate lists the plate goes to

  // PlateData's SetDefaults, Lists empty.
  void Clear();
  TBytes Serialize() const;
  // False when data is not a parameter set or PlateData does not read;
  // otherwise the result of reading Lists.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TLPRPlateImportFromFileData, (), (PlateData, Lists))

class TLPRPlateImportFromFileList : public sentrova::base::TSerializableSimpleDataList<TLPRPlateImportFromFileData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes SerializeItem(const TLPRPlateImportFromFileData& item) override { return item.Serialize(); }
  bool DeserializeItem(TLPRPlateImportFromFileData& item, const TBytes& data) override {
    return item.Deserialize(data);
  }
};

// ---------------------------------------------------------------------------
// Plate events

enum class TLPREventLogic : std::uint8_t { lelTriggerWhenFound, lelTriggerWhenNotFound };
BOOST_DESCRIBE_ENUM(TLPREventLogic, lelTriggerWhenFound, lelTriggerWhenNotFound)

enum class TLPREventPlateExpirationLogic : std::uint8_t {
  exlTriggerAllPlates,
  exlTriggerOnlyNotExpiredPlates,
  exlTriggerOnlyExpiredPlates
};
BOOST_DESCRIBE_ENUM(TLPREventPlateExpirationLogic, exlTriggerAllPlates, exlTriggerOnlyNotExpiredPlates,
                    exlTriggerOnlyExpiredPlates)

struct TLPREventBridge {
  bool TriggerOnSuccess = false;
  bool TriggerOnExpression = false;
  std::string Expression;

  void SetDefaults() { *this = TLPREventBridge{}; }
  // The generic record form.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TLPREventBridge, (), (TriggerOnSuccess, TriggerOnExpression, Expression))

struct TLPREventData {
  std::string Name;
  std::string Description;
  TSerializableStringArray LPRConfigurations;
  TSerializableStringArray LPRLists;
  TLPREventLogic EventLogic = TLPREventLogic::lelTriggerWhenFound;
  bool DoNotTriggerRepeatedPlates = false;
  std::int32_t DoNotTriggerRepeatedPlatesSeconds = 1;
  bool TriggerOverSpeed = false;
  std::int32_t TriggerOverSpeedValue = 1;
  TLPREventPlateExpirationLogic PlateExpirationLogic = TLPREventPlateExpirationLogic::exlTriggerAllPlates;
  TLPRReliability MinimumReliability = TLPRReliability::ccNone;
  TLPREventBridge LPRBridge;
  TBytes Schedule;
  TEventActions EventActions;
  bool Activate = true;

  void SetDefaults() { *this = TLPREventData{}; }
  // String "Name", "Description"; Bytes "LPRConfigurations", "LPRLists";
  // Integer "EventLogic"; Boolean "DoNotTriggerRepeatedPlates"; Integer
  // "DoNotTriggerRepeatedPlatesSeconds"; Boolean "TriggerOverSpeed"; Integer
  // "TriggerOverSpeedValue", "PlateExpirationLogic", "MinimumReliability";
  // Boolean "Activate"; Bytes "LPRBridge", "Schedule", "EventActions".
  // Enumerations as ordinals.
  TBytes Serialize() const;
  // SetDefaults; false when data is not a parameter set. Every value falls back
  // to its default (an ordinal outside its enumeration too); the nested blocks'
  // own results are ignored. Any exception gives false.
  bool Deserialize(const TBytes& data);

  // An soLPREvent object named Name, described by Description.
  TSystemObjectData ToSystemObject(bool includeData) const;
  bool FromSystemObject(const TSystemObjectData& data);
  // The generic comparison (receiver lists reduced to the items added and
  // removed), then "LPRConfigurations" and "Lists" by name when those arrays
  // differ.
  bool AnalyseDiff(const TLPREventData& newData, std::string& diff) const;

  // Builds rcName, rcDescription, rcEventActions, rcActivated; serialized.
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TLPREventData, (),
                      (Name, Description, LPRConfigurations, LPRLists, EventLogic, DoNotTriggerRepeatedPlates,
                       DoNotTriggerRepeatedPlatesSeconds, TriggerOverSpeed, TriggerOverSpeedValue,
                       PlateExpirationLogic, MinimumReliability, LPRBridge, Schedule, EventActions, Activate))

}  // namespace sentrova::plates

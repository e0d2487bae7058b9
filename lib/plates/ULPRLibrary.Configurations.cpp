/*
 * Implements the plate-recognition configuration records: serialization through the generic record
 * form, conversion to and from system objects, audit change text, and the list columns for a
 * configuration and its run-time status. A configuration keeps its engine settings as opaque bytes
 * in EngineData. They become an engine-settings object, through GetEngineConfigurationData, only
 * when two configurations are compared or when columns are built, and only server processing reads
 * them as the class of ServerData.Engine. The list classes convert whole collections by calling
 * each record's ToSystemObject or FromSystemObject.
 */
#include "lib/plates/ULPRLibrary.Configurations.h"

#include <algorithm>
#include <vector>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/events/URecordDiff.h"
#include "lib/events/USystemObjectLists.h"
#include "lib/plates/ULPRLibrary.h"

namespace sentrova::plates {

using sentrova::base::TDiffAnalyserUtils;
using sentrova::base::TRecordSerialization;
using sentrova::events::TRecordDiffAnalyser;
using sentrova::events::TRegistrationExtendedColumnType;
using sentrova::events::TSystemObjectType;
namespace column_helpers = sentrova::events::column_helpers;

namespace {

// How many trailing characters of a key stay readable in its column.
constexpr std::size_t kVisibleKeyCharacters = 4;

// The key with every character but the last four as "*"; a key of four
// characters or fewer all "*", so that a column never shows a whole key.
// Characters are counted in UTF-8 code points.
std::string MaskKey(const std::string& key) {
  // Byte offsets of the first byte of each code point: UTF-8 continuation bytes (10xxxxxx) are
  // skipped, so "añcde", with ñ taking two bytes, gives five starts over six bytes.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < key.size(); ++i)
    if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= kVisibleKeyCharacters) return std::string(starts.size(), '*');
  const std::size_t hidden = starts.size() - kVisibleKeyCharacters;
  // Example: "abcdef" has six starts, so hidden is 2 and the result is "**" followed by
  // key.substr(starts[2]), which is "**cdef". Cutting at a code-point start never splits a
  // multi-byte character.
  return std::string(hidden, '*') + key.substr(starts[hidden]);
}

// Appends the generic comparison's lines; true when it found a difference.
template <class R>
bool AppendRecordDiff(const R& oldRecord, const R& newRecord, std::string& diff,
                      const sentrova::base::TCommParamsDiffCallback& callback) {
  // The comparison writes into its own buffer, which is then appended, so text already in diff is
  // kept.
  std::string lines;
  const bool differs = TRecordDiffAnalyser<R>::AnalyseDiff(oldRecord, newRecord, lines, callback);
  diff += lines;
  return differs;
}

// Diff callback answers.
constexpr int kShowValues = 0;
constexpr int kLeaveOut = 2;

}  // namespace

// ---------------------------------------------------------------------------
// One configuration

bool TLPRConfigurationDataEventsCommunicationFailure::ValidateData() {
  // Clamps instead of rejecting: 0 or -5 becomes 1, while 90 stays 90.
  FailureTime = std::max(FailureTime, 1);
  return true;
}

TBytes TLPRConfigurationData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRConfigurationData::Deserialize(const TBytes& data) {
  return sentrova::events::DeserializeRecordStrict(*this, data);
}

TSystemObjectData TLPRConfigurationData::ToSystemObject(bool includeData) const {
  // The id is left default-constructed. With includeData false, the object carries only name,
  // description and group.
  return TSystemObjectData::Create(TSystemObjectType::soLPRConfiguration, TQUID{}, Name, Description, Group,
                                   includeData ? Serialize() : TBytes{});
}

bool TLPRConfigurationData::FromSystemObject(const TSystemObjectData& data) {
  // The short-circuit returns false for empty data before Deserialize can touch the record.
  return !data.ObjectData.empty() && Deserialize(data.ObjectData);
}

std::unique_ptr<TLPRConfigurationEngineData> TLPRConfigurationData::GetEngineConfigurationData(
    const TBytes& data) const {
  // Any processing other than a server gets the base engine object, and data is ignored.
  if (ProcessingType != TLPRProcessingType::lpServer)
    return TLPRConfigurationEngineData::Create(TLPREngineType::lprNone);
  auto engine = TLPRConfigurationEngineData::Create(ServerData.Engine);
  // The Deserialize result is dropped, so an unreadable block yields the object in whatever state
  // Create and the partial read left it.
  if (!data.empty()) engine->Deserialize(data);
  return engine;
}

bool TLPRConfigurationData::AnalyseDiff(const TLPRConfigurationData& newData, std::string& diff) const {
  // The callback runs once per field and may rewrite both values before they are written into the
  // text.
  const bool differs = AppendRecordDiff(
      *this, newData, diff, [](std::string& field, std::string& oldValue, std::string& newValue) {
        // The engine data is compared by its own settings below, never as a block.
        if (field == "EngineData") return kLeaveOut;
        // Matches UserRights and UserGroupRights. Both values are handed to DiffSubstrings with
        // "," as the separator, so the rights lists are compared item by item rather than as whole
        // strings.
        if (sentrova::base::TextContains(field, "Rights")) TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
        return kShowValues;
      });
  // Engine blocks with the same bytes are the same settings.
  if (EngineData == newData.EngineData) return differs;
  AnalyseDiffEngineData(newData, diff);
  // The bytes differ, so a difference is reported even if the engine settings add no lines.
  return true;
}

void TLPRConfigurationData::AnalyseDiffEngineData(const TLPRConfigurationData& newData, std::string& diff) const {
  // Both objects come from this record's GetEngineConfigurationData, so they are the same class
  // and AnalyzeDiff compares like with like.
  const auto oldEngine = GetEngineConfigurationData(EngineData);
  const auto newEngine = GetEngineConfigurationData(newData.EngineData);
  oldEngine->AnalyzeDiff(*newEngine, diff);
}

bool TLPRConfigurationData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  using column_helpers::AddNumberOrNo;
  using column_helpers::AddText;
  using column_helpers::AddYesNo;
  constexpr std::int32_t kWidth = column_helpers::kColumnWidth;

  // The engine settings first: unreadable ones give no columns at all.
  std::unique_ptr<TLPRConfigurationEngineData> engine;
  // Only server processing with a real engine has settings to read; every other case falls into
  // the blank-engine branch below.
  if (ProcessingType == TLPRProcessingType::lpServer && ServerData.Engine != TLPREngineType::lprNone) {
    engine = TLPRConfigurationEngineData::Create(ServerData.Engine);
    // Returning before any column is built leaves the caller's columns as they were.
    if (!engine->Deserialize(EngineData)) return false;
  }

  TRegistrationExtendedColumns items;
  column_helpers::AddNameColumns(items, Name, Description);
  AddText(items, rcCamera, Camera);
  // The cell shows the type's text but carries its numeric value.
  items.AddInteger(rcProcessing, LPRProcessingTypeToText(ProcessingType), static_cast<std::int64_t>(ProcessingType),
                   false, true, kWidth);
  AddYesNo(items, rcActivated, Active);
  AddText(items, rcGroup, Group.ToString());
  // SSL comes from whichever server the processing type uses. Other types get an empty cell so
  // that the column still exists.
  switch (ProcessingType) {
    case TLPRProcessingType::lpServer: AddYesNo(items, rcUseSSL, ServerData.UseSSL); break;
    case TLPRProcessingType::lpEdgeServer: AddYesNo(items, rcUseSSL, EdgeServerData.UseSSL); break;
    default: AddText(items, rcUseSSL, {}); break;
  }
  // The activation type is read from ServerData whatever the processing type is.
  AddText(items, rcActivationType, LPRActivationTypeToText(ServerData.Activation.ActivationType));

  const bool edge = ProcessingType == TLPRProcessingType::lpEdgeServer;
  const TLPRConfigurationEdgeServerData noEdge;
  // Non-edge types show a default-constructed record's values, so stale EdgeServerData never
  // reaches the columns.
  const TLPRConfigurationEdgeServerData& edgeData = edge ? EdgeServerData : noEdge;
  AddText(items, rcServerType, edgeData.ServerType);
  AddText(items, rcServerVersion, edgeData.Version);
  AddText(items, rcServerAddress, edgeData.Address);
  // The port cell is filled only for an edge server; otherwise it is blank rather than noEdge's
  // default of 80.
  if (edge) items.AddInteger(rcServerPort, EdgeServerData.Port, false, true, kWidth);
  else items.AddInteger(rcServerPort, std::string(), 0, false, true, kWidth);
  AddText(items, rcUsername, edgeData.User);
  AddText(items, rcID, edgeData.CameraID);

  if (engine) {
    const auto& image = engine->Image;
    const auto& attributes = engine->PlateAttributes;
    const auto& options = engine->Options;
    const auto& advanced = options.Advanced;
    // For example, 75 is shown as "75%" and carries the number 75.
    const auto percent = [&](TRegistrationExtendedColumnType type, std::int32_t value) {
      items.AddInteger(type, std::to_string(value) + "%", value, false, true, kWidth);
    };
    const auto number = [&](TRegistrationExtendedColumnType type, std::int32_t value) {
      items.AddInteger(type, value, false, true, kWidth);
    };
    AddText(items, rcMediaProfile, ServerData.MediaProfile);
    AddText(items, rcProcessNetwork, ServerData.Network);
    AddText(items, rcAPIKey, MaskKey(ServerData.APIKey.AsString()));
    AddText(items, rcEngine, LPREngineTypeToText(ServerData.Engine));
    AddText(items, rcSensorType, LPRSensorTypeToText(engine->Sensor.SensorType));
    // An active resize of 640 by 480 shows "640x480"; an inactive one shows the localized text for
    // false.
    AddText(items, rcImageResize,
            image.Resize.Activate
                ? std::to_string(image.Resize.Width) + "x" + std::to_string(image.Resize.Height)
                : sentrova::base::BoolToLocalizedText(false));
    AddYesNo(items, rcImageCrop, image.Crop.Activate);
    AddYesNo(items, rcRegionOfInterest, image.ROI.Activate);
    AddText(items, rcCharMask,
            attributes.UseCharMask ? attributes.CharMask : sentrova::base::BoolToLocalizedText(false));
    AddYesNo(items, rcCharMaskDiscard, attributes.CharMaskDiscard);
    AddNumberOrNo(items, rcCharMin, attributes.UseCharCount, attributes.CharCountMin);
    AddNumberOrNo(items, rcCharMax, attributes.UseCharCount, attributes.CharCountMax);
    // Shows yes only when the option is on and the sensor is not virtual.
    AddYesNo(items, rcTriggerUnrecognizedPlates,
             options.TriggerUnrecognizedLicensePlates && engine->Sensor.SensorType != TLPRSensorType::lptrVirtual);
    number(rcRetriggerSamePlateInterval, options.RetriggerPlates.RetriggerHoldoff);
    number(rcRetriggerSimilarPlateInterval, options.RetriggerPlates.RetriggerHoldoffSimilarity);
    percent(rcMotionDetectionSensitivity, advanced.MotionSensitivity);
    percent(rcSimilarityRatio, advanced.PlateSimilarityRatio);
    number(rcGroupClosingTime, advanced.PlateGroupTimeClose);
    number(rcMaxGroupLifeTime, advanced.PlateGroupTimeMax);
    percent(rcPlatePositionMarginVertical, advanced.PlatePositionMarginV);
    percent(rcPlatePositionMarginHorizontal, advanced.PlatePositionMarginH);
  } else {
    // The same column types as the engine branch, in the same order, as empty cells, so every
    // configuration gives the same set of columns.
    for (const auto type : {rcMediaProfile, rcProcessNetwork, rcAPIKey, rcEngine, rcSensorType, rcImageResize,
                            rcImageCrop, rcRegionOfInterest, rcCharMask, rcCharMaskDiscard})
      AddText(items, type, {});
    for (const auto type : {rcCharMin, rcCharMax})
      items.AddInteger(type, std::string(), 0, false, true, kWidth);
    AddText(items, rcTriggerUnrecognizedPlates, {});
    for (const auto type : {rcRetriggerSamePlateInterval, rcRetriggerSimilarPlateInterval,
                            rcMotionDetectionSensitivity, rcSimilarityRatio, rcGroupClosingTime, rcMaxGroupLifeTime,
                            rcPlatePositionMarginVertical, rcPlatePositionMarginHorizontal})
      items.AddInteger(type, std::string(), 0, false, true, kWidth);
  }

  // Items are appended; columns is not cleared first.
  for (int i = 0; i < items.Count(); ++i) columns.Add(items[i]);
  return true;
}

TBytes TLPRConfigurationData::ExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  // A configuration whose engine settings cannot be read gets empty bytes, not a partial list.
  if (!GetExtendedColumnItems(columns)) return {};
  return columns.Serialize();
}

// ---------------------------------------------------------------------------
// Run-time status

void TLPRConfigurationStatus::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  using enum TRegistrationExtendedColumnType;
  using column_helpers::AddNumber;
  // Clearing first means repeated calls give one set of columns instead of accumulating them.
  columns.Clear();
  // The shared processing-status columns come first, followed by the five frame counters of the
  // current server.
  column_helpers::AddProcessingStatusColumns(columns, *this);
  AddNumber(columns, rcProcessingServerLostFrames, CurrentServer.LostFramesLocal);
  AddNumber(columns, rcProcessingServerLostFramesServer, CurrentServer.LostFramesServer);
  AddNumber(columns, rcProcessingServerIgnoredFrames, CurrentServer.IgnoredFrames);
  AddNumber(columns, rcProcessingServerProcessedFrames, CurrentServer.ProcessedFrames);
  AddNumber(columns, rcProcessingServerErrorFrames, CurrentServer.ErrorFrames);
}

TBytes TLPRConfigurationStatus::GetExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

// ---------------------------------------------------------------------------
// Global options

TBytes TLPRConfigurationOptions::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRConfigurationOptions::Deserialize(const TBytes& data) {
  return sentrova::events::DeserializeRecordStrict(*this, data);
}

bool TLPRConfigurationOptions::AnalyseDiff(const TLPRConfigurationOptions& newData, std::string& diff) const {
  // With no callback, no field value is rewritten before it is written into the text.
  return AppendRecordDiff(*this, newData, diff, nullptr);
}

std::string TLPRConfigurationOptions::GetValidSaveLocation() const {
  // Trimming is used only for the blank test, and the stored value is returned unchanged. A
  // location of only spaces falls back to the program folder.
  if (!sentrova::base::Trim(SaveLocation).empty()) return SaveLocation;
  return sentrova::base::GetModuleDir() + "LPRImages";
}

// ---------------------------------------------------------------------------
// Lists

TLPRConfigurationDataList::TLPRConfigurationDataList() = default;
TLPRConfigurationDataList::~TLPRConfigurationDataList() = default;

void TLPRConfigurationDataList::LoadFromSystemObjectList(const TSystemObjectDataList& list) {
  // Objects that FromSystemObject rejects are skipped silently, so the list can end up shorter
  // than the input.
  Clear();
  for (const TSystemObjectData& object : list) {
    // A fresh record per object keeps a failed or partial read from carrying values into the next
    // item, since Deserialize writes over current values.
    TLPRConfigurationData data;
    if (data.FromSystemObject(object)) Add(std::move(data));
  }
}

void TLPRConfigurationDataList::SaveToSystemObjectList(TSystemObjectDataList& list) const {
  list.Clear();
  // Always includes the data, so each object can be read back by FromSystemObject.
  for (const TLPRConfigurationData& data : *this) list.Add(data.ToSystemObject(true));
}

TSystemObjectDataList& TLPRConfigurationDataList::SaveToSystemObjectList() {
  // Created once and reused on later calls. Each call rebuilds its contents, and the returned
  // reference stays valid for the lifetime of this list.
  if (!systemObjects_) systemObjects_ = std::make_unique<TSystemObjectDataList>();
  SaveToSystemObjectList(*systemObjects_);
  return *systemObjects_;
}

std::string TLPRConfigurationCameraList::GetCameras() const {
  std::string cameras;
  // Every name gets a trailing comma, so cameras "A" and "B" give "A,B,".
  for (const TLPRConfigurationCamera& camera : *this) cameras += camera.Camera + ",";
  return cameras;
}

}  // namespace sentrova::plates

/*
 * Saves and reads every camera-configuration section record by pairing it with a static field
 * table that is handed to the shared walker's Save and Read, and adds the small per-section
 * helpers. Each table gives a record's keys in write order, with the serialization modes each key
 * is written in. The SaveParams and ReadParams bodies only build a walker context (mode, relay
 * flag) and delegate, so changing what a section writes means editing its table. The rest derives
 * values from section fields: recording volume and playback folders, the compact image-parameter
 * string, archive paths and their validation, bulk grant or deny on the rights lists, live-view
 * manual-event text (cached per source text), and privacy class matching.
 */
#include "lib/media/cameras/UCameraDataSections.h"

#include <cstdio>
#include <exception>
#include <span>

#include "lib/base/UFuncoes.h"
#include "lib/base/UParamRecords.h"
#include "lib/events/UTimerEvents.h"
#include "lib/media/cameras/UCameraDataWalker.h"
#include "lib/media/playback/UMediaVault.Utils.h"
#include "lib/media/playback/UTImageAreasSelection.h"

namespace sentrova::media {

using sentrova::base::TextEquals;
using sentrova::base::TranslateText;
using sentrova::base::Trim;
using namespace camera_walker;

// ---------------------------------------------------------------------------
// The field tables: values in write order, with their modes and keys.

#define CAMERA_FIELDS(T, ...)                               \
  std::span<const TField> CameraFieldsOf(const T*) {        \
    static constexpr TField fields[] = {__VA_ARGS__};       \
    return fields;                                          \
  }
// Defines the two section operations for a record whose header declares them through
// SENTROVA_CAMERA_SECTION; the relay flag is always false here, so only the general and connection
// records, written out separately below, can pass relay on.
#define CAMERA_SECTION(T)                                                                                     \
  void T::SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode) const {     \
    Save(*this, params, std::move(prefix), TContext{mode, false});                                          \
  }                                                                                                           \
  void T::ReadParams(const TCommParams& params, std::string prefix) { Read(*this, params, std::move(prefix)); }

// Keys marked with this set are written in both the full and the view modes.
constexpr TModes kFV = kFull | kView;

// Each table is returned from an overload of CameraFieldsOf picked by the record's pointer type,
// and is held in a static constexpr array so the returned span stays valid after the call. UseSSL,
// Username and Password add kViewWithoutRelay, which ties whether view mode writes the credentials
// to the relay flag.
CAMERA_FIELDS(TCameraDataGeneralConnection, {"Address", kFull}, {"Port", kFull}, {"ExtraPorts", kFull},
              {"UseSSL", kFull | kViewWithoutRelay}, {"Username", kFull | kViewWithoutRelay},
              {"Password", kFull | kViewWithoutRelay}, {"Timeout", kFull}, {"Transport", kFV})
CAMERA_FIELDS(TCameraDataGeneral, {"QUID", kFV}, {"Name", kFV}, {"Description", kFV}, {"Model", kFV},
              {"Firmware", kFV}, {"Channel", kFV}, {"Shortcut", kFV}, {"Latitude", kFV}, {"Longitude", kFV},
              {"Memo", kFV}, {"Activate", kFV}, {"Group", kFV}, {"Directory", kFull},
              {"ExtraPlaybackDirs", kFull}, {"Connection", kAll})

CAMERA_FIELDS(TCameraDataMotionDetectionProfileData, {"UseProfile"}, {"Profile"})
CAMERA_FIELDS(TCameraDataMotionDetectionSensorData, {"Area"}, {"DetectionType"}, {"Sensitivity"})
CAMERA_FIELDS(TCameraDataMotionDetectionAutoDisablePTZData, {"DisableOnPTZOperation"}, {"DisableOnPTZPreset"},
              {"HoldoffTime"})
CAMERA_FIELDS(TCameraDataMotionDetectionAutoDisableData, {"PTZ"})
CAMERA_FIELDS(TCameraDataMotionDetection, {"DetectionType", kFull}, {"UseIFrameOnly", kFull},
              {"EndInterval", kFull}, {"MinDuration", kFull, "MinimumDuration"}, {"Profile", kFull},
              {"Sensor", kFull}, {"AutoDisable", kFull})
CAMERA_FIELDS(TCameraDataAudioInput, {"Activate"})
CAMERA_FIELDS(TCameraDataAudioOutput, {"Activate"})
CAMERA_FIELDS(TCameraDataAudio, {"Input", kFV}, {"Output", kFV})
CAMERA_FIELDS(TCameraDataImageAttributes, {"Red"}, {"Green"}, {"Blue"}, {"Contrast"}, {"Brightness"},
              {"Saturation"})
CAMERA_FIELDS(TCameraDataImageFiltersCrop, {"Activate"}, {"BilinearStretch"}, {"Data"})
CAMERA_FIELDS(TCameraDataImageFilters, {"Flip"}, {"Flop"}, {"Grayscale"}, {"Invert"}, {"Sharpen"},
              {"SharpenFactor"}, {"Deinterlacing"}, {"Crop"})
CAMERA_FIELDS(TCameraDataImageCodecFilters, {"Rotation"})
CAMERA_FIELDS(TCameraDataImage, {"Attributes"}, {"Filters"}, {"CodecFilters"})
CAMERA_FIELDS(TCameraDataLens, {"LensType", kFV}, {"LensData", kFV, "Data"})

CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChangeOnEvent, {"Active"}, {"StartEvents"}, {"EndEvents"})
CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChangeBookmark, {"Activate"}, {"Color"}, {"Description"})
CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChange, {"ChangeOnMotion"}, {"MediaProfile"},
              {"ChangeOnEvent"}, {"Bookmark"})
CAMERA_FIELDS(TCameraDataStreamingRecordingSnapshotBuffer, {"Activate"}, {"Size"})
CAMERA_FIELDS(TCameraDataStreamingRecording, {"MediaProfile", kFV}, {"ProfileChange", kFull},
              {"SnapshotBuffer", kFull})
CAMERA_FIELDS(TCameraDataStreamingVisualizationSelection, {"Active"}, {"ChangeMediaProfile"})
CAMERA_FIELDS(TCameraDataStreamingVisualization, {"InternalAddress", kFV}, {"InternalPort", kFV},
              {"ExternalAddress", kFV}, {"ExternalPort", kFV}, {"Timeout", kFV}, {"MediaProfile", kFV},
              {"MobileMediaProfile", kFV}, {"Relay", kFV}, {"CameraSelection", kFV})
CAMERA_FIELDS(TCameraDataStreaming, {"MediaProfiles", kFV}, {"Recording", kFV}, {"Visualization", kFV})
CAMERA_FIELDS(TCameraDataRecordingConfigurationScheduling, {"Schedule"}, {"InitialEvents"}, {"FinalEvents"})
CAMERA_FIELDS(TCameraDataRecordingConfiguration, {"RecordingType"}, {"RecordingDays"}, {"KeepConnectionOpen"},
              {"BufferPre"}, {"BufferPos"}, {"Scheduling"})
CAMERA_FIELDS(TCameraDataRecordingSelfHealingBookmark, {"Activate"}, {"Color"}, {"Description"},
              {"AutoDownload"})
CAMERA_FIELDS(TCameraDataRecordingSelfHealing, {"Activate"}, {"Source"}, {"Bookmark"})
CAMERA_FIELDS(TCameraDataRecordingArchiving, {"Activate"}, {"Directory"}, {"WipeRecordings"},
              {"WipeRecordingsDays"}, {"SyncDays"}, {"OperationSchedule"}, {"ArchivingErrorAlert"},
              {"ArchivingCompleteAlert"}, {"AlertGroup"})
CAMERA_FIELDS(TCameraDataRecordingMetadata, {"Activate"}, {"MetadataType"}, {"SourceObject"})
CAMERA_FIELDS(TCameraDataRecording, {"Config", kFull}, {"SelfHealing", kFull}, {"Archiving", kFull},
              {"Metadata", kFull})

CAMERA_FIELDS(TCameraDataRightsData, {"Users"}, {"UserGroups"})
CAMERA_FIELDS(TCameraDataRightsAudio, {"Listen", kFull}, {"Speak", kFull})
CAMERA_FIELDS(TCameraDataRights, {"Playback", kFull}, {"LiveView", kFull}, {"PTZ", kFull}, {"Audio", kAll})
CAMERA_FIELDS(TCameraDataPTZOperationSchedule, {"Schedule"}, {"ExcludedUserGroups"}, {"ExcludedUsers"})
CAMERA_FIELDS(TCameraDataPTZUsageData, {"UsageTime"}, {"KeepLastUser"})
CAMERA_FIELDS(TCameraDataPTZLockData, {"UnlockTimer", kFull}, {"UnlockTime", kFull}, {"UnlockOnDeselect", kFV})
CAMERA_FIELDS(TCameraDataPTZPatrolData, {"Active", kFV}, {"ResumeOnExit", kFV}, {"AllowStop", kFV},
              {"Schemes", kFV}, {"ResumeAfterTime", kFull}, {"ResumeAfterTimeInt", kFull}, {"Schedule", kFull})
CAMERA_FIELDS(TCameraDataPTZAuxiliaryData, {"List"})
CAMERA_FIELDS(TCameraDataPTZJoystickAdjust, {"Delay"}, {"PanScale"}, {"TiltScale"}, {"ZoomScale"},
              {"FocusScale"}, {"IrisScale"})
CAMERA_FIELDS(TCameraDataPTZ, {"Activate", kFV}, {"PTZType", kFV}, {"Driver", kFV}, {"ID485", kFV},
              {"COMPort", kFV}, {"Presets", kFV}, {"Home", kFV}, {"OperationSchedule", kFV}, {"Usage", kFull},
              {"Lock", kFV}, {"Patrol", kFV}, {"Auxiliary", kFV}, {"Joystick", kFV})
CAMERA_FIELDS(TCameraDataIOInput, {"InputEvents"}, {"PoolingInterval"}, {"Timeout"}, {"Scheduling"},
              {"IgnoreFirstState"})
CAMERA_FIELDS(TCameraDataIOOutput, {"Scripts"})
CAMERA_FIELDS(TCameraDataIO, {"Input", kFull}, {"Output", kFull}, {"VPorts", kFull})

CAMERA_FIELDS(TCameraDataEventsCommunicationFailure, {"Activate"}, {"FailureTime"}, {"Retrigger"},
              {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsCommunicationRestore, {"Activate"}, {"TriggerOnFailureOnly"}, {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsCommunication, {"Failure"}, {"Restored"})
CAMERA_FIELDS(TCameraDataEventsRecordingError, {"Activate"}, {"RearmTime"}, {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsRecordingRestored, {"Activate"}, {"RearmFailure"}, {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsRecording, {"Failure"}, {"Restored"})
CAMERA_FIELDS(TCameraDataEventsMotionDetection, {"Activate"}, {"RearmTime"}, {"RearmTimeEmail"},
              {"Scheduling"}, {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsAudioDetectionData, {"Activate"}, {"Threshold"}, {"DetectionTime"},
              {"Scheduling"}, {"EventActions"})
CAMERA_FIELDS(TCameraDataEventsAudioDetection, {"High"}, {"Low"})
CAMERA_FIELDS(TCameraDataEventsDeviceEvents, {"Activate"}, {"Events"})
CAMERA_FIELDS(TCameraDataEvents, {"ManualEvents", kFull | kViewValue}, {"Communication", kFull},
              {"Recording", kFull}, {"MotionDetection", kFull}, {"AudioDetection", kFull},
              {"DeviceEvents", kFull})
CAMERA_FIELDS(TCameraDataPrivacyMaskDynamic, {"Activate"}, {"ClassFilter"})
CAMERA_FIELDS(TCameraDataPrivacyMask, {"Mask", kFV}, {"MaskType", kFV}, {"BlurFactor", kFV}, {"Users", kFull},
              {"UserGroups", kFull}, {"DynamicMask", kFV})
CAMERA_FIELDS(TCameraDataPrivacyMode, {"Logic", kFull}, {"AutoDeactivate", kFull},
              {"AutoDeactivateTime", kFull}, {"AutoOperationOnPTZUsage", kFull},
              {"AutoOperationOnPTZPatrol", kFull}, {"UserGroups", kFull}, {"Users", kFull})
CAMERA_FIELDS(TCameraDataPrivacy, {"PrivacyMask"}, {"PrivacyMode"})
CAMERA_FIELDS(TCameraDataObjectLinks, {"ObjectLinks", kFV})
CAMERA_FIELDS(TCameraDataOperationalMaps, {"IconFilename", kFV})
CAMERA_FIELDS(TCameraDataExtraParameters, {"ExtraParameters"})

// ---------------------------------------------------------------------------
// The section operations

void TCameraDataGeneralConnection::SaveParams(TCommParams& params, std::string prefix,
                                              TCameraDataSerializationMode mode, bool relay) const {
  // Unlike the macro-made sections, the caller's relay flag goes into the context, so view output
  // can depend on it.
  Save(*this, params, std::move(prefix), TContext{mode, relay});
}
// Reading ignores mode and relay: every key in the table is read.
void TCameraDataGeneralConnection::ReadParams(const TCommParams& params, std::string prefix) {
  Read(*this, params, std::move(prefix));
}
void TCameraDataGeneral::SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode,
                                    bool relay) const {
  // The relay flag travels in the context with the mode.
  Save(*this, params, std::move(prefix), TContext{mode, relay});
}
void TCameraDataGeneral::ReadParams(const TCommParams& params, std::string prefix) {
  Read(*this, params, std::move(prefix));
}
void TCameraDataRightsData::SaveParams(TCommParams& params, std::string prefix) const {
  // A default context: these lists carry no mode marks in their table.
  Save(*this, params, std::move(prefix), TContext{});
}
void TCameraDataRightsData::ReadParams(const TCommParams& params, std::string prefix) {
  Read(*this, params, std::move(prefix));
}
void TCameraDataExtraParameters::SaveParams(TCommParams& params, std::string prefix) const {
  // A default context, like the rights lists; the header notes these parameters are written in
  // every mode.
  Save(*this, params, std::move(prefix), TContext{});
}
void TCameraDataExtraParameters::ReadParams(const TCommParams& params, std::string prefix) {
  Read(*this, params, std::move(prefix));
}

// One line per nested or plain section; each gets SaveParams with relay off and ReadParams, both
// driven by that type's table above.
CAMERA_SECTION(TCameraDataMotionDetectionProfileData)
CAMERA_SECTION(TCameraDataMotionDetectionSensorData)
CAMERA_SECTION(TCameraDataMotionDetectionAutoDisablePTZData)
CAMERA_SECTION(TCameraDataMotionDetectionAutoDisableData)
CAMERA_SECTION(TCameraDataMotionDetection)
CAMERA_SECTION(TCameraDataAudioInput)
CAMERA_SECTION(TCameraDataAudioOutput)
CAMERA_SECTION(TCameraDataAudio)
CAMERA_SECTION(TCameraDataImageAttributes)
CAMERA_SECTION(TCameraDataImageFiltersCrop)
CAMERA_SECTION(TCameraDataImageFilters)
CAMERA_SECTION(TCameraDataImageCodecFilters)
CAMERA_SECTION(TCameraDataImage)
CAMERA_SECTION(TCameraDataLens)
CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeOnEvent)
CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeBookmark)
CAMERA_SECTION(TCameraDataStreamingRecordingProfileChange)
CAMERA_SECTION(TCameraDataStreamingRecordingSnapshotBuffer)
CAMERA_SECTION(TCameraDataStreamingRecording)
CAMERA_SECTION(TCameraDataStreamingVisualizationSelection)
CAMERA_SECTION(TCameraDataStreamingVisualization)
CAMERA_SECTION(TCameraDataStreaming)
CAMERA_SECTION(TCameraDataRecordingConfigurationScheduling)
CAMERA_SECTION(TCameraDataRecordingConfiguration)
CAMERA_SECTION(TCameraDataRecordingSelfHealingBookmark)
CAMERA_SECTION(TCameraDataRecordingSelfHealing)
CAMERA_SECTION(TCameraDataRecordingArchiving)
CAMERA_SECTION(TCameraDataRecordingMetadata)
CAMERA_SECTION(TCameraDataRecording)
CAMERA_SECTION(TCameraDataRightsAudio)
CAMERA_SECTION(TCameraDataRights)
CAMERA_SECTION(TCameraDataPTZOperationSchedule)
CAMERA_SECTION(TCameraDataPTZUsageData)
CAMERA_SECTION(TCameraDataPTZLockData)
CAMERA_SECTION(TCameraDataPTZPatrolData)
CAMERA_SECTION(TCameraDataPTZAuxiliaryData)
CAMERA_SECTION(TCameraDataPTZJoystickAdjust)
CAMERA_SECTION(TCameraDataPTZ)
CAMERA_SECTION(TCameraDataIOInput)
CAMERA_SECTION(TCameraDataIOOutput)
CAMERA_SECTION(TCameraDataIO)
CAMERA_SECTION(TCameraDataEventsCommunicationFailure)
CAMERA_SECTION(TCameraDataEventsCommunicationRestore)
CAMERA_SECTION(TCameraDataEventsCommunication)
CAMERA_SECTION(TCameraDataEventsRecordingError)
CAMERA_SECTION(TCameraDataEventsRecordingRestored)
CAMERA_SECTION(TCameraDataEventsRecording)
CAMERA_SECTION(TCameraDataEventsMotionDetection)
CAMERA_SECTION(TCameraDataEventsAudioDetectionData)
CAMERA_SECTION(TCameraDataEventsAudioDetection)
CAMERA_SECTION(TCameraDataEventsDeviceEvents)
CAMERA_SECTION(TCameraDataEvents)
CAMERA_SECTION(TCameraDataPrivacyMaskDynamic)
CAMERA_SECTION(TCameraDataPrivacyMask)
CAMERA_SECTION(TCameraDataPrivacyMode)
CAMERA_SECTION(TCameraDataPrivacy)
CAMERA_SECTION(TCameraDataObjectLinks)
CAMERA_SECTION(TCameraDataOperationalMaps)

#undef CAMERA_SECTION
#undef CAMERA_FIELDS

// ---------------------------------------------------------------------------
// General

namespace {
// Only a to z are mapped, whatever the locale; other bytes, such as a slash or a digit, come back
// unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

// Takes no notice of whether the character is a letter: "/rec" gives '/', "d:\rec" gives 'D'.
char TCameraDataGeneral::GetRecordingVolumeLetter() const {
  return Directory.empty() ? ' ' : UpperAscii(Directory.front());
}

// The letter check runs after the upper-casing, so "e:\video" gives 'E' and true, while "/video"
// sets volume to '/' and returns false.
bool TCameraDataGeneral::GetRecordingVolumeLetter(char& volume) const {
  if (Directory.empty()) return false;
  volume = UpperAscii(Directory.front());
  return volume >= 'A' && volume <= 'Z';
}

// Address is compared byte for byte, so two spellings of the same host differing in case count as
// different devices.
bool TCameraDataGeneral::IsSameDevice(const TCameraDataGeneral& data) const {
  return Model == data.Model && Connection.Address == data.Connection.Address &&
         Connection.Port == data.Connection.Port;
}

// Both flags give "Name (Description)"; when the name is off or empty, only Description is
// returned; neither flag gives an empty string.
std::string TCameraDataGeneral::GetNameDescription(bool aName, bool aDescription) const {
  std::string result = aName ? Name : std::string();
  if (aDescription) result = result.empty() ? Description : result + " (" + Description + ")";
  return result;
}

// Splits the stored text on ';' into a fresh array on each call.
TStringArray TCameraDataGeneral::ExtraPlaybackDirsArray() const {
  TStringArray items;
  sentrova::base::TStringArrayHelper::Split(items, ExtraPlaybackDirs, ';');
  return items;
}

// Directory is always first, even when empty, so callers can index the main folder at position
// zero.
TStringArray TCameraDataGeneral::PlaybackDirectories() const {
  TStringArray dirs{Directory};
  for (auto& d : ExtraPlaybackDirsArray()) dirs.push_back(std::move(d));
  return dirs;
}

// Normalises after trimming so that "  D:\rec " and "D:\rec" end up as the same entry before the
// duplicate check.
void TCameraDataGeneral::AddExtraPlaybackDir(std::string_view dir) {
  const std::string folder = sentrova::base::NormalizeDirPath(Trim(dir));
  // A blank folder changes nothing, so ExtraPlaybackDirs never gains an empty item from here.
  if (folder.empty()) return;
  TStringArray items = ExtraPlaybackDirsArray();
  if (!sentrova::base::TStringArrayHelper::Exists(items, folder)) items.push_back(folder);
  // The whole list is joined again, which rewrites the stored text even when the folder was
  // already present.
  ExtraPlaybackDirs = sentrova::base::TStringArrayHelper::Join(items, ';');
}

// ---------------------------------------------------------------------------
// Motion detection and image

std::string MotionDetectionTypeToText(TMotionDetectionType value) {
  // The switch has no default branch, so adding an enumerator without a case can be reported by
  // the compiler; a value cast in from outside the enumeration falls through to the empty result.
  switch (value) {
    case TMotionDetectionType::mdSoftware: return TranslateText("IDS_201005");
    case TMotionDetectionType::mdExternal: return TranslateText("IDS_201012");
    case TMotionDetectionType::mdDevice: return TranslateText("IDS_201011");
  }
  return {};
}

std::string TCameraDataMotionDetectionAutoDisablePTZData::GetExtendedColumnData() const {
  // The early return guarantees at least one caption below, so trimming two characters always
  // removes a trailing ", ".
  if (!DisableOnPTZOperation && !DisableOnPTZPreset) return sentrova::base::BoolToLocalizedText(false);
  std::string result;
  if (DisableOnPTZOperation) result += TranslateText("IDS_201009") + ", ";
  if (DisableOnPTZPreset) result += TranslateText("IDS_201010") + ", ";
  // Drops the last ", ": with both flags and HoldoffTime 3 the text is "<operation>, <preset> -
  // 3".
  result.resize(result.size() - 2);
  return result + " - " + std::to_string(HoldoffTime);
}

bool TCameraDataImageAttributes::IsDefault() const {
  // Saturation 255 is the default, not zero, matching the member initialiser in the header.
  return Red == 0 && Green == 0 && Blue == 0 && Contrast == 0 && Brightness == 0 && Saturation == 255;
}

bool TCameraDataImageFilters::IsDefault() const {
  // SharpenFactor must equal its default 2 even when Sharpen is off; Crop.Data and BilinearStretch
  // are ignored.
  return !Flip && !Flop && !Grayscale && !Invert && !Sharpen && SharpenFactor == 2 && !Deinterlacing &&
         !Crop.Activate;
}

bool TCameraDataImageCodecFilters::IsDefault() const {
  return Rotation == TVideoFrameMetadataImageFilterRotationType::ifrNone;
}

// Only Rotation is copied; other fields of the metadata keep their default values.
TVideoFrameMetadataImageFiltersData TCameraDataImageCodecFilters::ToVideoFrameImageFilterMetadata() const {
  TVideoFrameMetadataImageFiltersData data;
  data.Rotation = Rotation;
  return data;
}

TVideoPostProcessingFilters TCameraDataImageCodecFilters::GetVideoPostProcessingFilters() const {
  // ifrNone and any other rotation value give an empty filter list, so no post-processing is
  // applied.
  switch (Rotation) {
    case TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise: return {TVideoPostProcessingFilter::pfRotate90CW};
    case TVideoFrameMetadataImageFilterRotationType::ifr90CounterClockwise:
      return {TVideoPostProcessingFilter::pfRotate90CCW};
    case TVideoFrameMetadataImageFilterRotationType::ifr180: return {TVideoPostProcessingFilter::pfRotate180};
    default: return {};
  }
}

// True only when all three parts are at their own defaults.
bool TCameraDataImage::IsDefault() const {
  return Attributes.IsDefault() && Filters.IsDefault() && CodecFilters.IsDefault();
}

namespace {

// The image text's items: key and the field's place.
struct TImageTextItem {
  // The short key written before ':' in the image parameter string.
  std::string_view Key;
  // At most one of the three member pointers is set per item; items with none (EIS, FCD, CRO) are
  // handled by key in both SaveStringParams and LoadStringParams.
  std::int32_t TCameraDataImageAttributes::* Attribute = nullptr;
  bool TCameraDataImageFilters::* Flag = nullptr;
  bool TCameraDataImageFiltersCrop::* CropFlag = nullptr;
};

// Array order is the write order of SaveStringParams. A new item without a member pointer needs
// its own key branch in both methods, otherwise saving falls into the rotation branch.
constexpr TImageTextItem kImageTextItems[] = {
    {"AVE", &TCameraDataImageAttributes::Red},
    {"AVD", &TCameraDataImageAttributes::Green},
    {"AAZ", &TCameraDataImageAttributes::Blue},
    {"ACO", &TCameraDataImageAttributes::Contrast},
    {"ABR", &TCameraDataImageAttributes::Brightness},
    {"ANI", &TCameraDataImageAttributes::Saturation},
    {"EFI", nullptr, &TCameraDataImageFilters::Flip},
    {"EFO", nullptr, &TCameraDataImageFilters::Flop},
    {"EGR", nullptr, &TCameraDataImageFilters::Grayscale},
    {"EIN", nullptr, &TCameraDataImageFilters::Invert},
    {"ESH", nullptr, &TCameraDataImageFilters::Sharpen},
    {"EIS"},  // Filters.SharpenFactor
    {"EDE", nullptr, &TCameraDataImageFilters::Deinterlacing},
    {"FCO", nullptr, nullptr, &TCameraDataImageFiltersCrop::Activate},
    {"FCB", nullptr, nullptr, &TCameraDataImageFiltersCrop::BilinearStretch},
    {"FCD"},  // Filters.Crop.Data, Base64
    {"CRO"},  // CodecFilters.Rotation ordinal
};

// "0" False, other integers True, and the Boolean words; false when none fits.
bool TryTextToBool(std::string_view text, bool& value) {
  // A plain integer wins first: " 2 " reads as true and "0" as false; only non-numeric text is
  // compared with the Boolean words, and "yes" leaves value untouched and returns false.
  std::int32_t n = 0;
  if (sentrova::base::TryStrToInt32(Trim(text), n)) {
    value = n != 0;
    return true;
  }
  if (TextEquals(Trim(text), "True")) value = true;
  else if (TextEquals(Trim(text), "False")) value = false;
  else return false;
  return true;
}

}  // namespace

std::string TCameraDataImage::SaveStringParams() const {
  TStringArray items;
  // Every one of the 17 items is written, whether or not its value is at the default.
  for (const auto& item : kImageTextItems) {
    std::string value;
    // The branches test member pointers first and keys second; the final else serves only CRO,
    // writing the rotation's numeric ordinal.
    if (item.Attribute) value = std::to_string(Attributes.*item.Attribute);
    else if (item.Flag) value = sentrova::base::BoolToBitStr(Filters.*item.Flag);
    else if (item.CropFlag) value = sentrova::base::BoolToBitStr(Filters.Crop.*item.CropFlag);
    else if (item.Key == "EIS") value = std::to_string(Filters.SharpenFactor);
    else if (item.Key == "FCD") value = sentrova::base::Base64EncodeBytes(Filters.Crop.Data);
    else value = std::to_string(static_cast<int>(CodecFilters.Rotation));
    // Each item becomes "key:value", for example "ESH:1" for Sharpen on, before the items are
    // joined into one parameter string.
    items.push_back(std::string(item.Key) + ":" + value);
  }
  return sentrova::base::JoinParamString(items);
}

bool TCameraDataImage::LoadStringParams(std::string_view params) {
  try {
    // Starting from defaults makes missing keys and values that do not convert keep the
    // fresh-record value instead of the previous one.
    SetDefaults();
    const TStringArray items = sentrova::base::SplitParamString(params);
    for (const auto& item : kImageTextItems) {
      // Looked up by key, so the order of items in the input string does not matter.
      const std::string value = sentrova::base::GetParamItemValue(items, item.Key);
      std::int32_t n = 0;
      bool b = false;
      // Crop data is decoded whatever the text; any exception raised by decoding or lookup goes to
      // the catch below.
      if (item.Key == "FCD") {
        Filters.Crop.Data = sentrova::base::Base64DecodeBytes(value);
      } else if (item.Flag || item.CropFlag) {
        // An unreadable flag is skipped, keeping the default that SetDefaults set.
        if (!TryTextToBool(value, b)) continue;
        if (item.Flag) Filters.*item.Flag = b;
        else Filters.Crop.*item.CropFlag = b;
      } else if (sentrova::base::TryStrToInt32(Trim(value), n)) {
        // Numeric items share one integer parse; rotation takes only ordinals 0 to 3, so "CRO:7"
        // keeps the default rotation.
        if (item.Attribute) Attributes.*item.Attribute = n;
        else if (item.Key == "EIS") Filters.SharpenFactor = n;
        else if (n >= 0 && n <= 3) CodecFilters.Rotation = static_cast<TVideoFrameMetadataImageFilterRotationType>(n);
      }
    }
    return true;
  } catch (const std::exception&) {
    // By this point SetDefaults has run and earlier items may be loaded, so on false the record
    // holds a mix of defaults and values read.
    return false;
  }
}

// ---------------------------------------------------------------------------
// Streaming and recording

std::string TCameraDataStreaming::GetMediaProfileNames() const {
  // Parsed again on each call; nothing is cached.
  TMediaProfilesList list;
  MediaProfilesFromText(MediaProfiles, list, false);
  std::string names;
  // A comma goes before every name except the first: profiles A and B give "A,B".
  for (const auto& p : list.Profiles) names += (names.empty() ? "" : ",") + p.Name;
  return names;
}

std::string RecordingTypeToText(TRecordingType value) {
  switch (value) {
    // rtUnknown and any other value fall to the default branch and give an empty string.
    case TRecordingType::rtScheduled: return TranslateText("IDS_201002");
    case TRecordingType::rtContinuous: return TranslateText("IDS_201003");
    case TRecordingType::rtMotion: return TranslateText("IDS_201004");
    default: return {};
  }
}

std::string CameraMetadataTypeToText(TCameraMetadataType value) {
  switch (value) {
    // cmNone gives an empty string, like any value outside the two listed cases.
    case TCameraMetadataType::cmAnalytics: return TranslateText("IDS_201007");
    case TCameraMetadataType::cmMotionOrEvent: return TranslateText("IDS_201008");
    default: return {};
  }
}

TCameraDataRecordingArchivingDirValidation TCameraDataRecordingArchiving::ValidateDirectory() const {
  using enum TCameraDataRecordingArchivingDirValidation;
  // With archiving off the folder is not checked at all, even when it is empty.
  if (!Activate) return adOK;
  if (Directory.empty()) return adErrorNotSpecified;
  std::string root;
  std::string rest;
  // A drive-rooted path needs a first folder below the root: "D:\" fails with
  // adErrorNoSubdirectory, while "D:\archive" passes.
  if (sentrova::base::GetDriveRoot(Directory, root))
    return sentrova::base::ExtractFirstDirName(Directory, rest).empty() ? adErrorNoSubdirectory : adOK;
  // Otherwise only absolute slash paths count as a disk unit: "archive" gives adErrorNotDiskUnit.
  if (Directory.front() != '/') return adErrorNotDiskUnit;
  // A path made only of slashes, such as "/" or "//", names no folder below the root.
  return Directory.find_first_not_of('/') == std::string::npos ? adErrorNoSubdirectory : adOK;
}

std::string TCameraDataRecordingArchiving::GetArchivingDirectory(std::string_view cameraName, TDateTime aDate,
                                                                 TMediaKind mediaKind) const {
  // Rejects names that could leave or escape the date folder: empty, ".", "..", or any containing
  // a backslash, slash or NUL. The length-3 view is needed so the NUL is part of the search set; a
  // plain C string literal would end before it.
  if (cameraName.empty() || cameraName == "." || cameraName == ".." ||
      cameraName.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos)
    return {};
  const std::string root = sentrova::base::NormalizeDirPath(Directory);
  // Backslash is chosen when the root already has one or starts with a drive, so the added
  // segments match the root's own style; otherwise slash.
  const char delim = (root.find('\\') != std::string::npos || sentrova::base::HasDriveRoot(root)) ? '\\' : '/';
  const auto d = sentrova::base::DecodeDateTime(aDate);
  char date[32];
  // Year unpadded, month and day zero-padded to two digits: month 3 and day 7 end in "-03-07".
  std::snprintf(date, sizeof date, "%d-%02d-%02d", d.Year, d.Month, d.Day);
  // The date folder is appended straight after the normalised root, and the camera folder gets a
  // trailing delimiter before the media kind's path is applied.
  return TMediaVaultPathUtils::GetPath(mediaKind, root + date + delim + std::string(cameraName) + delim);
}

// ---------------------------------------------------------------------------
// Rights

namespace {
// The ten lists in their write order.
constexpr std::string TCameraDataRightsData::* kRightsLists[] = {&TCameraDataRightsData::Users,
                                                                  &TCameraDataRightsData::UserGroups};
// Visits five records times two lists, ten calls in all, always pairing a list of this object with
// the same list of from.
template <class Fn>
void ForEachRightsList(TCameraDataRights& own, const TCameraDataRights& from, Fn&& fn) {
  const std::pair<TCameraDataRightsData*, const TCameraDataRightsData*> records[] = {
      {&own.Playback, &from.Playback}, {&own.LiveView, &from.LiveView}, {&own.PTZ, &from.PTZ},
      {&own.Audio.Listen, &from.Audio.Listen}, {&own.Audio.Speak, &from.Audio.Speak}};
  for (const auto& [o, f] : records)
    for (auto list : kRightsLists) fn(o->*list, f->*list);
}
}  // namespace

void TCameraDataRights::GrantRights(const TCameraDataRights& from) {
  // Lists are comma-delimited, and the header comment says only missing items are added.
  ForEachRightsList(*this, from, [](std::string& own, const std::string& add) {
    sentrova::base::AddDelimitedItems(own, add, ',');
  });
}

void TCameraDataRights::DenyRights(const TCameraDataRights& from) {
  // Each of the ten lists loses the items named in the matching list of from.
  ForEachRightsList(*this, from, [](std::string& own, const std::string& remove) {
    sentrova::base::RemoveDelimitedItems(own, remove, ',');
  });
}

// ---------------------------------------------------------------------------
// Events, privacy, extra parameters

std::string TCameraDataEvents::MakeLiveViewManualEvents() const {
  sentrova::events::TManualEventArray events;
  // Parsing may fail partway and still leave the events it gathered; those are used instead of
  // giving an empty result.
  if (!sentrova::events::ParseManualEventArray(ManualEvents, events, true)) {
    // The reader stops at the first event without a name: that one and the
    // rest are counted but show nothing.
    bool failed = false;
    // Once one event has a blank name, failed stays true, so it and every later event are blanked:
    // with three events and the second nameless, the output is "CO:3", EV1 complete, EV2 and EV3
    // empty.
    for (auto& event : events) {
      failed = failed || Trim(event.Name).empty();
      if (failed) {
        event.Name.clear();
        event.Description.clear();
      }
    }
  }
  // The count goes first and includes blanked events; the numbering starts at 1.
  TStringArray items{"CO:" + std::to_string(events.size())};
  for (std::size_t i = 0; i < events.size(); ++i)
    items.push_back("EV" + std::to_string(i + 1) + ":" +
                    sentrova::base::JoinParamString({"NO:" + events[i].Name, "DE:" + events[i].Description}));
  return sentrova::base::JoinParamString(items);
}

std::string TCameraDataEvents::ViewValue(std::string_view) const {
  // The field argument is not used. The cache is keyed by the current ManualEvents text, so the
  // view text is rebuilt only after that text changes; make runs inside Get, so capturing this is
  // enough.
  return liveViewManualEvents_.Get(ManualEvents, [this] { return MakeLiveViewManualEvents(); });
}

TDerivedTextCache& TDerivedTextCache::operator=(const TDerivedTextCache& other) {
  if (this != &other) {
    // Other's entry is fetched under its own lock before this lock is taken, so two locks are
    // never held together and assigning two caches to each other from two threads cannot deadlock.
    auto entry = other.Entry();
    const std::lock_guard guard(lock_);
    // Entries are immutable and shared by pointer, so after assignment both caches hold the same
    // result until either one rebuilds.
    entry_ = std::move(entry);
  }
  return *this;
}

std::shared_ptr<const TDerivedTextCache::TEntry> TDerivedTextCache::Entry() const {
  // Returns a pointer copy under the lock, so the caller keeps a stable entry even if Get replaces
  // it later.
  const std::lock_guard guard(lock_);
  return entry_;
}

std::string TDerivedTextCache::Get(const std::string& source, const std::function<std::string()>& make) const {
  const std::lock_guard guard(lock_);
  // make runs while the lock is held, so other callers wait for it and make must not call Get on
  // the same cache. A new entry is built rather than the old one being changed, which keeps
  // entries shared by copies valid.
  if (!entry_ || entry_->Source != source) entry_ = std::make_shared<const TEntry>(TEntry{source, make()});
  return entry_->Text;
}

bool TCameraDataPrivacyMaskDynamic::ValidateClass(std::string_view objClass) const {
  // A whitespace-only filter also counts as blank and accepts every class.
  if (Trim(ClassFilter).empty()) return true;
  std::string_view rest = ClassFilter;
  while (!rest.empty()) {
    // Lines end at CR, LF or CRLF, and lines are compared without trimming, so "car " does not
    // match "car".
    const std::size_t end = rest.find_first_of("\r\n");
    if (TextEquals(rest.substr(0, end), objClass)) return true;
    if (end == std::string_view::npos) break;
    // A CR followed by LF skips both: with "Person\r\nCar", end is 6 and next is 8, leaving "Car"
    // for the next pass.
    const std::size_t next = (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? end + 2 : end + 1;
    rest.remove_prefix(next);
  }
  // Reached when no line matched, including after the last line that had no line ending.
  return false;
}

bool TCameraDataPrivacyMask::HasMask() const {
  // An active dynamic mask counts without parsing the area text.
  if (DynamicMask.Activate) return true;
  TImageAreasSelection areas;
  areas.LoadAreas(Mask);
  // The mask text is parsed on every call.
  return areas.Count() > 0;
}

bool operator==(const TCameraDataPrivacyMode& a, const TCameraDataPrivacyMode& b) {
  // The numeric and flag fields must be equal exactly; only the two user lists are compared
  // ignoring case.
  return a.Logic == b.Logic && a.AutoDeactivate == b.AutoDeactivate && a.AutoDeactivateTime == b.AutoDeactivateTime &&
         a.AutoOperationOnPTZUsage == b.AutoOperationOnPTZUsage &&
         a.AutoOperationOnPTZPatrol == b.AutoOperationOnPTZPatrol && TextEquals(a.UserGroups, b.UserGroups) &&
         TextEquals(a.Users, b.Users);
}

// The byte form comes from the shared helper working on this record, not from a format defined
// here.
TBytes TCameraDataExtraParameters::Serialize() const { return sentrova::base::SerializeSavedParams(*this); }

bool TCameraDataExtraParameters::Deserialize(const TBytes& data) {
  // The result is passed through from the helper unchanged.
  return sentrova::base::DeserializeReadParams(*this, data);
}

}  // namespace sentrova::media

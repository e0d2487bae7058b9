/*
 * Builds, stores and compares a camera's configuration. SaveParams and ReadParams visit the
 * fifteen sections in the order BOOST_DESCRIBE_STRUCT lists them, prefixing each section's
 * parameters with its field name. Serialize, Deserialize, the system-object form and AnalyseDiff
 * all go through those two walks. The credential keys and SensitiveDataCrypt share
 * CredentialSetting, so every key is derived from the same setting-or-fallback string.
 * GetExtendedColumnItems reads the sections directly to fill the list columns.
 */
#include "lib/media/cameras/UCameraData.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>

#include <boost/mp11/algorithm.hpp>

#include "lib/media/codecs/UTypes.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/media/devices/UDeviceCredentials.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using dossiva::base::TWipeOnExit;
using sentrova::base::FindLibrarySetting;
using sentrova::base::TDiffAnalyserUtils;
using sentrova::base::TextContains;
using sentrova::base::TextEquals;

namespace {

// The built-in credential key, as positions in the secret alphabet.
constexpr std::array<std::uint8_t, 32> kCredentialKeySeed{27, 3,  48, 11, 60, 35, 8,  19, 54, 42, 1,  30, 15, 57, 22, 46,
                                                         6,  38, 13, 51, 29, 4,  61, 17, 33, 9,  44, 24, 56, 2,  40, 20};

// The library setting wins only when it is present and non-empty; an empty setting falls through
// to the string PickSecretCharacters builds from kCredentialKeySeed, so clearing the setting
// switches keys just as changing it does.
std::string CredentialSetting() {
  if (auto value = FindLibrarySetting(library_settings_keys::kCameraCredentialKey); value && !value->empty()) {
    std::string out = std::move(*value);
    return out;
  }
  return dossiva::base::PickSecretCharacters(kCredentialKeySeed);
}

// Parameter names whose diff shows the name only (CameraDiffRules answers 1). They are matched
// whole with TextEquals, so a longer name that merely starts with one of these is not caught here.
constexpr std::array<std::string_view, 10> kNameOnlyParams{
    "MotionDetection.Sensor.Area",
    "Streaming.MediaProfiles",
    "Streaming.Recording.ProfileChange.ChangeOnEvent.StartEvents",
    "Streaming.Recording.ProfileChange.ChangeOnEvent.EndEvents",
    "Recording.Config.Scheduling.InitialEvents",
    "Recording.Config.Scheduling.FinalEvents",
    "IO.Input.InputEvents",
    "IO.Output.Scripts",
    "Events.ManualEvents",
    "Privacy.PrivacyMask.Mask"};

}  // namespace

// The setting copy is held by wipeSetting until the function returns, which covers the
// DeviceUsernameKey call that uses it.
TSafeString CameraUsernameKey(std::string_view cameraName) {
  std::string setting = CredentialSetting();
  TWipeOnExit wipeSetting(setting);
  return DeviceUsernameKey(setting, cameraName);
}

// Same pattern as CameraUsernameKey, with the user name also passed to DevicePasswordKey.
TSafeString CameraPasswordKey(std::string_view cameraName, std::string_view username) {
  std::string setting = CredentialSetting();
  TWipeOnExit wipeSetting(setting);
  return DevicePasswordKey(setting, cameraName, username);
}

// The tests run in order and the first match decides. "Users.Password" returns 1 at the Password
// test and never reaches the list reduction. "Rights.Users" matches twice in the last test but is
// reduced only once.
int CameraDiffRules(std::string& name, std::string& oldValue, std::string& newValue) {
  for (std::string_view listed : kNameOnlyParams)
    if (TextEquals(name, listed)) return 1;
  if (TextContains(name, "Password")) return 1;
  if (TextContains(name, "Rights") || TextContains(name, "UserGroups") || TextContains(name, "Users"))
    TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
  return 0;
}

// Calls fn(key, section) for the fifteen sections in record order; a section's
// key is its field name.
template <class R, class Fn>
void ForEachSection(R& record, Fn&& fn) {
  // The members come from describing TCameraData itself, not R, so R must be TCameraData or const
  // TCameraData. With the const form, fn receives const sections.
  boost::mp11::mp_for_each<boost::describe::describe_members<TCameraData, boost::describe::mod_public>>(
      [&](auto d) { fn(std::string_view(d.name), record.*d.pointer); });
}

void TCameraData::SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode) const {
  // The prefix goes through params.DottedParamPrefix before any section name is appended to it.
  params.DottedParamPrefix(prefix);
  ForEachSection(*this, [&](std::string_view key, const auto& section) {
    const std::string name = prefix + std::string(key);
    // The probes use the literal true only to detect a four-argument SaveParams overload. The
    // value actually passed is Streaming.Visualization.Relay. Sections without the mode overload
    // are written the same way in every mode.
    if constexpr (requires { section.SaveParams(params, name, mode, true); })
      section.SaveParams(params, name, mode, Streaming.Visualization.Relay);
    else if constexpr (requires { section.SaveParams(params, name, mode); })
      section.SaveParams(params, name, mode);
    else
      section.SaveParams(params, name);  // the extra parameters: every mode
  });
}

// Any section may raise; sections already read keep their new values, and Deserialize catches the
// exception.
void TCameraData::ReadParams(const TCommParams& params, std::string prefix) {
  params.DottedParamPrefix(prefix);
  // Each section reads under the same prefix-plus-field-name that SaveParams wrote it under.
  ForEachSection(*this, [&](std::string_view key, auto& section) { section.ReadParams(params, prefix + std::string(key)); });
}

TBytes TCameraData::Serialize(TCameraDataSerializationMode mode) const {
  TCommParams params;
  // An empty prefix makes each parameter name start at its section's field name.
  SaveParams(params, "", mode);
  return params.Serialize();
}

bool TCameraData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that do not parse leave the set empty
    ReadParams(params, "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The data, when included, is always written in full mode, whatever mode the caller uses
// elsewhere.
TSystemObjectData TCameraData::ToSystemObject(bool includeData) const {
  return TSystemObjectData::Create(sentrova::events::TSystemObjectType::soCamera, TQUID{}, General.Name,
                                   General.Description, General.Group,
                                   includeData ? Serialize(TCameraDataSerializationMode::cdsFull) : TBytes{});
}

bool TCameraData::FromSystemObject(const TSystemObjectData& data) {
  if (data.ObjectData.empty()) return false;
  // A non-empty object whose bytes do not parse still returns true, leaving the record at its
  // defaults.
  return Deserialize(data.ObjectData);
}

bool TCameraData::AnalyseDiff(const TCameraData& newData, std::string& diff) const {
  TCommParams oldSet;
  TCommParams newSet;
  // Both sets get dotted names before they are filled, so matching parameters carry identical
  // names on both sides of the comparison.
  oldSet.DottedParamNames = true;
  newSet.DottedParamNames = true;
  SaveParams(oldSet, "", TCameraDataSerializationMode::cdsFull);
  newData.SaveParams(newSet, "", TCameraDataSerializationMode::cdsFull);
  // CameraDiffRules is consulted for each changed value to hide secrets and long lists and to trim
  // user lists.
  return oldSet.AnalyseDiff(newSet, diff, &CameraDiffRules);
}

void TCameraData::CopyAddressToVisualization() {
  // Both the internal and the external viewing endpoints receive the same connection address and
  // port.
  Streaming.Visualization.InternalAddress = General.Connection.Address;
  Streaming.Visualization.ExternalAddress = General.Connection.Address;
  Streaming.Visualization.InternalPort = General.Connection.Port;
  Streaming.Visualization.ExternalPort = General.Connection.Port;
}

void TCameraData::SensitiveDataCrypt(TCameraDataCryptMode mode) {
  std::string setting = CredentialSetting();
  TWipeOnExit wipeSetting(setting);
  // The camera name is passed in, so restoring needs the same General.Name that was set when
  // protecting. A renamed camera's protected credentials cannot be restored under the new name.
  CryptDeviceCredentials(setting, General.Name, General.Connection.Username, General.Connection.Password,
                         mode == TCameraDataCryptMode::cdEncrypt);
}

void TCameraData::GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const {
  using namespace sentrova::events::column_helpers;
  using enum sentrova::events::TRegistrationExtendedColumnType;
  using sentrova::base::BoolToLocalizedText;
  using sentrova::base::BoolToLocalizedTextAlt;
  // Active flags use the Alt localized text. AddYesNo is used for the other booleans.
  const auto activeText = [&](sentrova::events::TRegistrationExtendedColumnType type, bool value) {
    AddText(columns, type, BoolToLocalizedTextAlt(value));
  };
  const auto integer = [&](sentrova::events::TRegistrationExtendedColumnType type, std::int64_t value) {
    columns.AddInteger(type, value, false, true, kColumnWidth);
  };
  const auto coordinate = [&](sentrova::events::TRegistrationExtendedColumnType type, const TLatLngValue& value) {
    // The float column carries both the value's text form and its numeric Value.
    columns.AddFloat(type, value.ToString(), value.Value, false, true, kColumnWidth);
  };
  const TCameraDataGeneralConnection& connection = General.Connection;
  const TCameraDataStreamingVisualization& visualization = Streaming.Visualization;
  const TCameraDataRecordingArchiving& archiving = Recording.Archiving;

  AddNameColumns(columns, General.Name, General.Description);
  AddText(columns, rcModel, General.Model);
  AddText(columns, rcFirmware, General.Firmware);
  integer(rcChannel, General.Channel);
  AddText(columns, rcAddress, connection.Address);
  integer(rcPort, connection.Port);
  activeText(rcUseSSL, connection.UseSSL);
  AddText(columns, rcGroup, General.Group.ToString());
  integer(rcTimeout, connection.Timeout);
  AddText(columns, rcTransport, TransportTypeToString(connection.Transport));
  AddText(columns, rcUsername, connection.Username);
  AddText(columns, rcShortcut, General.Shortcut);
  coordinate(rcLatitude, General.Latitude);
  coordinate(rcLongitude, General.Longitude);
  AddText(columns, rcRecordingPath, General.Directory);
  AddText(columns, rcExtraPlaybackPaths, General.ExtraPlaybackDirs);
  AddMemo(columns, General.Memo);
  AddYesNo(columns, rcActivated, General.Activate);
  integer(rcVisualizationTimeout, visualization.Timeout);
  AddYesNo(columns, rcRelay, visualization.Relay);
  AddText(columns, rcRecordingMediaPofile, Streaming.Recording.MediaProfile);
  AddText(columns, rcLiveViewMediaProfile, visualization.MediaProfile);
  AddText(columns, rcMobileMediaProfile, visualization.MobileMediaProfile);
  AddText(columns, rcRecordingType, RecordingTypeToText(Recording.Config.RecordingType));
  integer(rcRecordingDays, Recording.Config.RecordingDays);
  integer(rcRecordingPreBuffer, Recording.Config.BufferPre);
  integer(rcRecordingPostBuffer, Recording.Config.BufferPos);
  AddNumberOrNo(columns, rcRecordingSnapshotBuffer, Streaming.Recording.SnapshotBuffer.Activate,
                Streaming.Recording.SnapshotBuffer.Size);
  AddText(columns, rcMotionDetectionType, MotionDetectionTypeToText(MotionDetection.DetectionType));
  activeText(rcMotionUseIFrameOnly, MotionDetection.UseIFrameOnly);
  AddText(columns, rcMotionCustomMediaProfile,
          MotionDetection.Profile.UseProfile ? MotionDetection.Profile.Profile : BoolToLocalizedText(false));
  integer(rcMotionDetectionEndInterval, MotionDetection.EndInterval);
  AddText(columns, rcMotionAutoDisableOnPTZ, MotionDetection.AutoDisable.PTZ.GetExtendedColumnData());
  activeText(rcRecordingMetadataActive, Recording.Metadata.Activate);
  AddText(columns, rcRecordingMetadataMetadataType, CameraMetadataTypeToText(Recording.Metadata.MetadataType));
  AddText(columns, rcRecordingMetadataSourceObject, Recording.Metadata.SourceObject);
  activeText(rcArchivingActive, archiving.Activate);
  AddText(columns, rcArchivingPath, archiving.Directory);
  // The days are shown only when archiving is active and wiping is enabled. Archiving on with
  // wiping off, and 30 days stored, still yields text "0" and value 0.
  if (archiving.Activate && archiving.WipeRecordings) integer(rcArchivingDays, archiving.WipeRecordingsDays);
  else columns.AddInteger(rcArchivingDays, "0", 0, false, true, kColumnWidth);
  integer(rcArchivingSyncDays, archiving.SyncDays);
  activeText(rcEventCommunicationFailure, Events.Communication.Failure.Activate);
  activeText(rcEventCommunicationRestored, Events.Communication.Restored.Activate);
  activeText(rcEventRecordingError, Events.Recording.Failure.Activate);
  activeText(rcEventRecordingRestored, Events.Recording.Restored.Activate);
  activeText(rcEventMotionDetection, Events.MotionDetection.Activate);
  activeText(rcEventAudioHigh, Events.AudioDetection.High.Activate);
  activeText(rcEventAudioLow, Events.AudioDetection.Low.Activate);
  AddText(columns, rcOperationalMapIcon, OperationalMaps.IconFilename);
  TRectList areas;
  // Only whether at least one area parses matters here. The rect list is freed straight after
  // counting, before the column is added.
  const bool masked = AreasTextToRectList(Privacy.PrivacyMask.Mask, 0, 0, areas) > 0;
  FreeRectList(areas);
  AddYesNo(columns, rcPrivacyMask, masked);
}

void TCameraData::GetExtendedColumnItems(
    TRegistrationExtendedColumns& columns,
    const sentrova::events::TRegistrationExtededColumnsGetCustomValueMethod& /*getCustomValues*/) const {
  // The custom-value method is ignored; this delegates to the plain overload.
  GetExtendedColumnItems(columns);
}

// ColumnsOf serializes the columns that GetExtendedColumnItems produces for this record.
TBytes TCameraData::ExtendedColumns() const { return sentrova::events::column_helpers::ColumnsOf(*this); }

}  // namespace sentrova::media

#pragma once
// The section records of a camera's configuration: general and connection,
// motion detection, audio, image, lens, streaming, recording, rights, PTZ,
// I/O, events, privacy, object links, operational map and driver extra
// parameters.
//
// Every record is described once (declaration order, with its defaults as
// member initialisers, the translated ones taken when a record is made) and has
// one table beside it, in UCameraDataSections.cpp, giving its values in write
// order with their key and the modes they are written in. One walker over the
// two writes, reads and defaults every section:
//   - SaveParams(Params, Prefix, Mode): the prefix after the set's dotted
//     naming, then each value of the table that the mode writes, under prefix +
//     key; nested records under prefix + their key with the same mode.
//   - ReadParams(Params, Prefix): every value of the table whatever the mode,
//     a missing or mistyped value giving the default of a fresh record (the
//     joystick scales and the virtual ports read through their own operations).
//   - Enumerations travel as Integer ordinals, TColor as Integer, TQUID as its
//     16 raw bytes, coordinates as Single, the audio detection time as Double.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UBookmarks.h"
#include "lib/base/UCommParams.h"
#include "lib/base/ULatLng.h"
#include "lib/base/UMediaKinds.h"
#include "lib/base/UQUID.h"
#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UIOLibrary.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.Types.h"
#include "lib/media/drivers/UMediaProfilesLibrary.h"
#include "lib/media/drivers/UVideoFrameMetadata.h"
#include "lib/media/drivers/UVideoPostProcessing.h"

namespace sentrova::media {

using sentrova::base::TColor;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;
using sentrova::base::TLatLngValue;
using sentrova::base::TMediaKind;
using sentrova::base::TQUID;
using sentrova::base::TStringArray;
using sentrova::events::TEventActions;
using sentrova::events::TVirtualIOData;

enum class TCameraDataSerializationMode : std::uint8_t { cdsFull, cdsView, cdsFilters };
BOOST_DESCRIBE_ENUM(TCameraDataSerializationMode, cdsFull, cdsView, cdsFilters)

// The three operations of a section record with a mode.
#define SENTROVA_CAMERA_SECTION(T)                                                                       \
  void SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode) const;    \
  void ReadParams(const TCommParams& params, std::string prefix);                                        \
  void SetDefaults() { *this = T{}; }

// ---------------------------------------------------------------------------
// General and connection

struct TCameraDataGeneralConnection {
  std::string Address;
  std::int32_t Port = 80;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  std::string Username;
  dossiva::base::TSafeString Password;  // a String parameter, as peers read it
  bool UseSSL = false;
  std::int32_t Timeout = 30000;
  TTransportType Transport = TTransportType::ttAuto;

  // With relay on, viewing clients get no credentials.
  void SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode, bool relay) const;
  void ReadParams(const TCommParams& params, std::string prefix);
  void SetDefaults() { *this = TCameraDataGeneralConnection{}; }
};
BOOST_DESCRIBE_STRUCT(TCameraDataGeneralConnection, (),
                      (Address, Port, ExtraPorts, Username, Password, UseSSL, Timeout, Transport))

struct TCameraDataGeneral {
  TQUID QUID;
  std::string Name;
  std::string Description;
  std::string Model = "3S Vision N1071";
  std::string Firmware = "1.01";
  std::int32_t Channel = 1;
  TCameraDataGeneralConnection Connection;
  std::string Shortcut;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::string Memo;
  std::string Directory;          // its first character is the recording volume letter
  std::string ExtraPlaybackDirs;  // further playback folders, ";" between them
  bool Activate = true;
  TQUID Group;

  void SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode, bool relay) const;
  void ReadParams(const TCommParams& params, std::string prefix);
  void SetDefaults() { *this = TCameraDataGeneral{}; }

  // A space for an empty folder, else its first character in upper case.
  char GetRecordingVolumeLetter() const;
  // False (volume untouched) for an empty folder; else volume is the upper-cased
  // first character and the result tells whether it is a letter A to Z.
  bool GetRecordingVolumeLetter(char& volume) const;
  // Same model, address and port (exact comparison).
  bool IsSameDevice(const TCameraDataGeneral& data) const;
  std::string GetNameDescription(bool aName, bool aDescription) const;
  TStringArray ExtraPlaybackDirsArray() const;
  // Directory (also when empty), then the extra folders.
  TStringArray PlaybackDirectories() const;
  // The trimmed, normalised folder, unless blank or already listed.
  void AddExtraPlaybackDir(std::string_view dir);
};
BOOST_DESCRIBE_STRUCT(TCameraDataGeneral, (),
                      (QUID, Name, Description, Model, Firmware, Channel, Connection, Shortcut, Latitude, Longitude,
                       Memo, Directory, ExtraPlaybackDirs, Activate, Group))

// ---------------------------------------------------------------------------
// Motion detection, audio, image, lens

enum class TMotionDetectionType : std::uint8_t { mdSoftware, mdExternal, mdDevice };
BOOST_DESCRIBE_ENUM(TMotionDetectionType, mdSoftware, mdExternal, mdDevice)
// The column text of a detection type; empty outside the enumeration.
std::string MotionDetectionTypeToText(TMotionDetectionType value);

struct TCameraDataMotionDetectionProfileData {
  bool UseProfile = false;
  std::string Profile = RecordingProfileName();
  SENTROVA_CAMERA_SECTION(TCameraDataMotionDetectionProfileData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataMotionDetectionProfileData, (), (UseProfile, Profile))

struct TCameraDataMotionDetectionSensorData {
  std::string Area;
  TTipoDeteccaoMovimento DetectionType = TTipoDeteccaoMovimento::tdmIncluir;
  std::int32_t Sensitivity = 80;
  SENTROVA_CAMERA_SECTION(TCameraDataMotionDetectionSensorData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataMotionDetectionSensorData, (), (Area, DetectionType, Sensitivity))

struct TCameraDataMotionDetectionAutoDisablePTZData {
  bool DisableOnPTZOperation = false;
  bool DisableOnPTZPreset = false;
  std::int32_t HoldoffTime = 3;
  SENTROVA_CAMERA_SECTION(TCameraDataMotionDetectionAutoDisablePTZData)
  // "No" when neither flag is set, else the flags' captions and " - " hold-off.
  std::string GetExtendedColumnData() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataMotionDetectionAutoDisablePTZData, (),
                      (DisableOnPTZOperation, DisableOnPTZPreset, HoldoffTime))

struct TCameraDataMotionDetectionAutoDisableData {
  TCameraDataMotionDetectionAutoDisablePTZData PTZ;
  SENTROVA_CAMERA_SECTION(TCameraDataMotionDetectionAutoDisableData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataMotionDetectionAutoDisableData, (), (PTZ))

struct TCameraDataMotionDetection {
  TMotionDetectionType DetectionType = TMotionDetectionType::mdSoftware;
  bool UseIFrameOnly = false;
  TCameraDataMotionDetectionProfileData Profile;
  TCameraDataMotionDetectionSensorData Sensor;
  TCameraDataMotionDetectionAutoDisableData AutoDisable;
  std::int32_t EndInterval = 1500;
  std::int32_t MinDuration = 0;  // key "MinimumDuration"
  SENTROVA_CAMERA_SECTION(TCameraDataMotionDetection)
};
BOOST_DESCRIBE_STRUCT(TCameraDataMotionDetection, (),
                      (DetectionType, UseIFrameOnly, Profile, Sensor, AutoDisable, EndInterval, MinDuration))

struct TCameraDataAudioInput {
  bool Activate = true;
  SENTROVA_CAMERA_SECTION(TCameraDataAudioInput)
};
BOOST_DESCRIBE_STRUCT(TCameraDataAudioInput, (), (Activate))

struct TCameraDataAudioOutput {
  bool Activate = true;
  SENTROVA_CAMERA_SECTION(TCameraDataAudioOutput)
};
BOOST_DESCRIBE_STRUCT(TCameraDataAudioOutput, (), (Activate))

struct TCameraDataAudio {
  TCameraDataAudioInput Input;
  TCameraDataAudioOutput Output;
  SENTROVA_CAMERA_SECTION(TCameraDataAudio)
};
BOOST_DESCRIBE_STRUCT(TCameraDataAudio, (), (Input, Output))

struct TCameraDataImageAttributes {
  std::int32_t Red = 0;
  std::int32_t Green = 0;
  std::int32_t Blue = 0;
  std::int32_t Contrast = 0;
  std::int32_t Brightness = 0;
  std::int32_t Saturation = 255;
  SENTROVA_CAMERA_SECTION(TCameraDataImageAttributes)
  bool IsDefault() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataImageAttributes, (), (Red, Green, Blue, Contrast, Brightness, Saturation))

struct TCameraDataImageFiltersCrop {
  bool Activate = false;
  bool BilinearStretch = false;
  TBytes Data;
  SENTROVA_CAMERA_SECTION(TCameraDataImageFiltersCrop)
};
BOOST_DESCRIBE_STRUCT(TCameraDataImageFiltersCrop, (), (Activate, BilinearStretch, Data))

struct TCameraDataImageFilters {
  bool Flip = false;
  bool Flop = false;
  bool Grayscale = false;
  bool Invert = false;
  bool Sharpen = false;
  std::int32_t SharpenFactor = 2;
  bool Deinterlacing = false;
  TCameraDataImageFiltersCrop Crop;
  SENTROVA_CAMERA_SECTION(TCameraDataImageFilters)
  // The crop counts only through its Activate.
  bool IsDefault() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataImageFilters, (),
                      (Flip, Flop, Grayscale, Invert, Sharpen, SharpenFactor, Deinterlacing, Crop))

struct TCameraDataImageCodecFilters {
  TVideoFrameMetadataImageFilterRotationType Rotation = TVideoFrameMetadataImageFilterRotationType::ifrNone;
  SENTROVA_CAMERA_SECTION(TCameraDataImageCodecFilters)
  bool IsDefault() const;
  TVideoFrameMetadataImageFiltersData ToVideoFrameImageFilterMetadata() const;
  TVideoPostProcessingFilters GetVideoPostProcessingFilters() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataImageCodecFilters, (), (Rotation))

struct TCameraDataImage {
  TCameraDataImageAttributes Attributes;
  TCameraDataImageFilters Filters;
  TCameraDataImageCodecFilters CodecFilters;
  SENTROVA_CAMERA_SECTION(TCameraDataImage)
  bool IsDefault() const;
  // The parameter string of the 17 "key:value" items (AVE ... CRO).
  std::string SaveStringParams() const;
  // Defaults, then each item found; a value that does not convert keeps the
  // default. False only when a conversion raises.
  bool LoadStringParams(std::string_view params);
};
BOOST_DESCRIBE_STRUCT(TCameraDataImage, (), (Attributes, Filters, CodecFilters))

enum class TCameraLensType : std::uint8_t { ltNormal, ltPanomorph, ltFisheye };
BOOST_DESCRIBE_ENUM(TCameraLensType, ltNormal, ltPanomorph, ltFisheye)

struct TCameraDataLens {
  TCameraLensType LensType = TCameraLensType::ltNormal;
  TBytes LensData;  // key "Data"
  SENTROVA_CAMERA_SECTION(TCameraDataLens)
};
BOOST_DESCRIBE_STRUCT(TCameraDataLens, (), (LensType, LensData))

// ---------------------------------------------------------------------------
// Streaming and recording

struct TCameraDataStreamingRecordingProfileChangeOnEvent {
  bool Active = false;
  std::string StartEvents;
  std::string EndEvents;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeOnEvent)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingRecordingProfileChangeOnEvent, (), (Active, StartEvents, EndEvents))

// The default descriptions of the profile-change and self-healing bookmarks:
// the texts of "IDS_201001" and "IDS_201000" in the active language, kept by the
// camera messages unit (TranslateCameraTexts) and taken on first use when no
// language has been set yet. Any thread may read them.
std::string ProfileChangeBookmarkDefaultDescription();
std::string SelfHealingBookmarkDefaultDescription();

struct TCameraDataStreamingRecordingProfileChangeBookmark {
  bool Activate = false;
  TColor Color = 255;
  std::string Description = ProfileChangeBookmarkDefaultDescription();
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeBookmark)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingRecordingProfileChangeBookmark, (), (Activate, Color, Description))

struct TCameraDataStreamingRecordingProfileChange {
  bool ChangeOnMotion = false;
  TCameraDataStreamingRecordingProfileChangeOnEvent ChangeOnEvent;
  std::string MediaProfile;
  TCameraDataStreamingRecordingProfileChangeBookmark Bookmark;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChange)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingRecordingProfileChange, (),
                      (ChangeOnMotion, ChangeOnEvent, MediaProfile, Bookmark))

struct TCameraDataStreamingRecordingSnapshotBuffer {
  bool Activate = false;
  std::int32_t Size = 5;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingRecordingSnapshotBuffer)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingRecordingSnapshotBuffer, (), (Activate, Size))

struct TCameraDataStreamingRecording {
  std::string MediaProfile = RecordingProfileName();
  TCameraDataStreamingRecordingProfileChange ProfileChange;
  TCameraDataStreamingRecordingSnapshotBuffer SnapshotBuffer;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingRecording)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingRecording, (), (MediaProfile, ProfileChange, SnapshotBuffer))

struct TCameraDataStreamingVisualizationSelection {
  bool Active = false;
  std::string ChangeMediaProfile;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingVisualizationSelection)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingVisualizationSelection, (), (Active, ChangeMediaProfile))

struct TCameraDataStreamingVisualization {
  std::string InternalAddress;
  std::int32_t InternalPort = 80;
  std::string ExternalAddress;
  std::int32_t ExternalPort = 80;
  std::int32_t Timeout = 4000;
  std::string MediaProfile = ViewingProfileName();
  std::string MobileMediaProfile = ViewingProfileName();
  TCameraDataStreamingVisualizationSelection CameraSelection;
  bool Relay = true;
  SENTROVA_CAMERA_SECTION(TCameraDataStreamingVisualization)
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreamingVisualization, (),
                      (InternalAddress, InternalPort, ExternalAddress, ExternalPort, Timeout, MediaProfile,
                       MobileMediaProfile, CameraSelection, Relay))

struct TCameraDataStreaming {
  std::string MediaProfiles = GetDefaultMediaProfilesText();
  TCameraDataStreamingRecording Recording;
  TCameraDataStreamingVisualization Visualization;
  SENTROVA_CAMERA_SECTION(TCameraDataStreaming)
  // The profile names of MediaProfiles joined with ","; empty for no profile.
  std::string GetMediaProfileNames() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataStreaming, (), (MediaProfiles, Recording, Visualization))

enum class TRecordingType : std::uint8_t { rtUnknown, rtScheduled, rtContinuous, rtMotion };
BOOST_DESCRIBE_ENUM(TRecordingType, rtUnknown, rtScheduled, rtContinuous, rtMotion)
std::string RecordingTypeToText(TRecordingType value);

enum class TCameraDataRecordingSelfHealingSource : std::uint8_t { shsCameraEdge, shsFailover };
BOOST_DESCRIBE_ENUM(TCameraDataRecordingSelfHealingSource, shsCameraEdge, shsFailover)

enum class TCameraMetadataType : std::uint8_t { cmNone, cmAnalytics, cmMotionOrEvent };
BOOST_DESCRIBE_ENUM(TCameraMetadataType, cmNone, cmAnalytics, cmMotionOrEvent)
std::string CameraMetadataTypeToText(TCameraMetadataType value);

enum class TCameraDataRecordingArchivingDirValidation : std::uint8_t {
  adOK,
  adErrorNotSpecified,
  adErrorNotDiskUnit,
  adErrorNoSubdirectory
};
BOOST_DESCRIBE_ENUM(TCameraDataRecordingArchivingDirValidation, adOK, adErrorNotSpecified, adErrorNotDiskUnit,
                    adErrorNoSubdirectory)

struct TCameraDataRecordingConfigurationScheduling {
  TBytes Schedule;
  std::string InitialEvents;
  std::string FinalEvents;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingConfigurationScheduling)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingConfigurationScheduling, (), (Schedule, InitialEvents, FinalEvents))

struct TCameraDataRecordingConfiguration {
  TRecordingType RecordingType = TRecordingType::rtContinuous;
  std::int32_t RecordingDays = 30;
  bool KeepConnectionOpen = false;
  std::int32_t BufferPre = 3;
  std::int32_t BufferPos = 3;
  TCameraDataRecordingConfigurationScheduling Scheduling;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingConfiguration)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingConfiguration, (),
                      (RecordingType, RecordingDays, KeepConnectionOpen, BufferPre, BufferPos, Scheduling))

struct TCameraDataRecordingSelfHealingBookmark {
  bool Activate = true;
  TColor Color = 255;
  std::string Description = SelfHealingBookmarkDefaultDescription();
  bool AutoDownload = false;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingSelfHealingBookmark)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingSelfHealingBookmark, (), (Activate, Color, Description, AutoDownload))

struct TCameraDataRecordingSelfHealing {
  bool Activate = false;
  TCameraDataRecordingSelfHealingSource Source = TCameraDataRecordingSelfHealingSource::shsCameraEdge;
  TCameraDataRecordingSelfHealingBookmark Bookmark;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingSelfHealing)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingSelfHealing, (), (Activate, Source, Bookmark))

struct TCameraDataRecordingArchiving {
  bool Activate = false;
  std::string Directory;  // the archive root
  bool WipeRecordings = true;
  std::int32_t WipeRecordingsDays = 2;
  std::int32_t SyncDays = 1;
  TBytes OperationSchedule;
  bool ArchivingErrorAlert = true;
  bool ArchivingCompleteAlert = false;
  std::string AlertGroup;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingArchiving)
  // adOK when archiving is off; else the root must be given, lie on a disk unit
  // (a drive root "X:\", or here a path starting with "/") and name a folder
  // below that unit.
  TCameraDataRecordingArchivingDirValidation ValidateDirectory() const;
  // The normalised root + "yyyy-mm-dd" + camera folder (with the root's own
  // delimiter), then the media kind's folder; empty when cameraName is not a
  // bare folder name.
  std::string GetArchivingDirectory(std::string_view cameraName, TDateTime aDate, TMediaKind mediaKind) const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingArchiving, (),
                      (Activate, Directory, WipeRecordings, WipeRecordingsDays, SyncDays, OperationSchedule,
                       ArchivingErrorAlert, ArchivingCompleteAlert, AlertGroup))

struct TCameraDataRecordingMetadata {
  bool Activate = false;
  TCameraMetadataType MetadataType = TCameraMetadataType::cmNone;
  std::string SourceObject;
  SENTROVA_CAMERA_SECTION(TCameraDataRecordingMetadata)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecordingMetadata, (), (Activate, MetadataType, SourceObject))

struct TCameraDataRecording {
  TCameraDataRecordingConfiguration Config;
  TCameraDataRecordingSelfHealing SelfHealing;
  TCameraDataRecordingArchiving Archiving;
  TCameraDataRecordingMetadata Metadata;
  SENTROVA_CAMERA_SECTION(TCameraDataRecording)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRecording, (), (Config, SelfHealing, Archiving, Metadata))

// ---------------------------------------------------------------------------
// Rights, PTZ, I/O

struct TCameraDataRightsData {
  std::string Users;       // comma-separated
  std::string UserGroups;  // comma-separated
  void SaveParams(TCommParams& params, std::string prefix) const;
  void ReadParams(const TCommParams& params, std::string prefix);
  void SetDefaults() { *this = TCameraDataRightsData{}; }
};
BOOST_DESCRIBE_STRUCT(TCameraDataRightsData, (), (Users, UserGroups))

struct TCameraDataRightsAudio {
  TCameraDataRightsData Listen;
  TCameraDataRightsData Speak;
  SENTROVA_CAMERA_SECTION(TCameraDataRightsAudio)
};
BOOST_DESCRIBE_STRUCT(TCameraDataRightsAudio, (), (Listen, Speak))

struct TCameraDataRights {
  TCameraDataRightsData Playback;
  TCameraDataRightsData LiveView;
  TCameraDataRightsData PTZ;
  TCameraDataRightsAudio Audio;
  SENTROVA_CAMERA_SECTION(TCameraDataRights)
  // Adds to each of the ten lists the items of from's that it lacks.
  void GrantRights(const TCameraDataRights& from);
  // Removes from each of the ten lists the items of from's.
  void DenyRights(const TCameraDataRights& from);
};
BOOST_DESCRIBE_STRUCT(TCameraDataRights, (), (Playback, LiveView, PTZ, Audio))

enum class TPTZType : std::uint8_t { ptzUnknown, ptzInternal, ptzAnalog };
BOOST_DESCRIBE_ENUM(TPTZType, ptzUnknown, ptzInternal, ptzAnalog)

struct TCameraDataPTZOperationSchedule {
  TBytes Schedule;
  std::string ExcludedUserGroups;
  std::string ExcludedUsers;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZOperationSchedule)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZOperationSchedule, (), (Schedule, ExcludedUserGroups, ExcludedUsers))

struct TCameraDataPTZUsageData {
  std::int32_t UsageTime = 60;
  bool KeepLastUser = false;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZUsageData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZUsageData, (), (UsageTime, KeepLastUser))

struct TCameraDataPTZLockData {
  bool UnlockTimer = false;
  std::int32_t UnlockTime = 120;
  bool UnlockOnDeselect = true;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZLockData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZLockData, (), (UnlockTimer, UnlockTime, UnlockOnDeselect))

struct TCameraDataPTZPatrolData {
  bool Active = true;
  bool ResumeAfterTime = true;
  std::int32_t ResumeAfterTimeInt = 60;
  bool ResumeOnExit = true;
  bool AllowStop = false;
  TBytes Schedule;
  TBytes Schemes;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZPatrolData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZPatrolData, (),
                      (Active, ResumeAfterTime, ResumeAfterTimeInt, ResumeOnExit, AllowStop, Schedule, Schemes))

struct TCameraDataPTZAuxiliaryData {
  TBytes List;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZAuxiliaryData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZAuxiliaryData, (), (List))

// The scales read with their current values as defaults.
struct TCameraDataPTZJoystickAdjust {
  std::int32_t Delay = 200;
  TScale PanScale{1, 80};
  TScale TiltScale{1, 80};
  TScale ZoomScale{1, 80};
  TScale FocusScale{1, 80};
  TScale IrisScale{1, 80};
  SENTROVA_CAMERA_SECTION(TCameraDataPTZJoystickAdjust)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZJoystickAdjust, (), (Delay, PanScale, TiltScale, ZoomScale, FocusScale, IrisScale))

struct TCameraDataPTZ {
  bool Activate = true;
  TPTZType PTZType = TPTZType::ptzInternal;
  std::string Driver;
  std::int32_t ID485 = 0;
  std::int32_t COMPort = 1;
  std::string Presets;
  std::int32_t Home = -1;
  TCameraDataPTZOperationSchedule OperationSchedule;
  TCameraDataPTZUsageData Usage;
  TCameraDataPTZLockData Lock;
  TCameraDataPTZPatrolData Patrol;
  TCameraDataPTZAuxiliaryData Auxiliary;
  TCameraDataPTZJoystickAdjust Joystick;
  SENTROVA_CAMERA_SECTION(TCameraDataPTZ)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPTZ, (),
                      (Activate, PTZType, Driver, ID485, COMPort, Presets, Home, OperationSchedule, Usage, Lock,
                       Patrol, Auxiliary, Joystick))

struct TCameraDataIOInput {
  std::string InputEvents;
  std::int32_t PoolingInterval = 2000;
  std::int32_t Timeout = 10000;
  TBytes Scheduling;
  bool IgnoreFirstState = false;
  SENTROVA_CAMERA_SECTION(TCameraDataIOInput)
};
BOOST_DESCRIBE_STRUCT(TCameraDataIOInput, (), (InputEvents, PoolingInterval, Timeout, Scheduling, IgnoreFirstState))

struct TCameraDataIOOutput {
  std::string Scripts;
  SENTROVA_CAMERA_SECTION(TCameraDataIOOutput)
};
BOOST_DESCRIBE_STRUCT(TCameraDataIOOutput, (), (Scripts))

struct TCameraDataIO {
  TCameraDataIOInput Input;
  TCameraDataIOOutput Output;
  TVirtualIOData VPorts;  // through its own operations
  SENTROVA_CAMERA_SECTION(TCameraDataIO)
};
BOOST_DESCRIBE_STRUCT(TCameraDataIO, (), (Input, Output, VPorts))

// ---------------------------------------------------------------------------
// Events, privacy, object links, operational map, extra parameters

struct TCameraDataEventsCommunicationFailure {
  bool Activate = true;
  std::int32_t FailureTime = 60;
  bool Retrigger = true;
  TEventActions EventActions;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsCommunicationFailure)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsCommunicationFailure, (), (Activate, FailureTime, Retrigger, EventActions))

struct TCameraDataEventsCommunicationRestore {
  bool Activate = true;
  bool TriggerOnFailureOnly = true;
  TEventActions EventActions;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsCommunicationRestore)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsCommunicationRestore, (), (Activate, TriggerOnFailureOnly, EventActions))

struct TCameraDataEventsCommunication {
  TCameraDataEventsCommunicationFailure Failure;
  TCameraDataEventsCommunicationRestore Restored;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsCommunication)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsCommunication, (), (Failure, Restored))

struct TCameraDataEventsRecordingError {
  bool Activate = true;
  std::int32_t RearmTime = 3600;
  TEventActions EventActions;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsRecordingError)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsRecordingError, (), (Activate, RearmTime, EventActions))

struct TCameraDataEventsRecordingRestored {
  bool Activate = true;
  bool RearmFailure = true;
  TEventActions EventActions;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsRecordingRestored)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsRecordingRestored, (), (Activate, RearmFailure, EventActions))

struct TCameraDataEventsRecording {
  TCameraDataEventsRecordingError Failure;
  TCameraDataEventsRecordingRestored Restored;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsRecording)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsRecording, (), (Failure, Restored))

struct TCameraDataEventsMotionDetection {
  bool Activate = false;
  std::int32_t RearmTime = 10;
  std::int32_t RearmTimeEmail = 300;
  TEventActions EventActions;
  TBytes Scheduling;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsMotionDetection)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsMotionDetection, (),
                      (Activate, RearmTime, RearmTimeEmail, EventActions, Scheduling))

struct TCameraDataEventsAudioDetectionData {
  bool Activate = false;
  std::int32_t Threshold = 50;
  double DetectionTime = 1.0;
  TBytes Scheduling;
  TEventActions EventActions;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsAudioDetectionData)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsAudioDetectionData, (),
                      (Activate, Threshold, DetectionTime, Scheduling, EventActions))

struct TCameraDataEventsAudioDetection {
  TCameraDataEventsAudioDetectionData High;
  TCameraDataEventsAudioDetectionData Low;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsAudioDetection)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsAudioDetection, (), (High, Low))

struct TCameraDataEventsDeviceEvents {
  bool Activate = false;
  TBytes Events;
  SENTROVA_CAMERA_SECTION(TCameraDataEventsDeviceEvents)
};
BOOST_DESCRIBE_STRUCT(TCameraDataEventsDeviceEvents, (), (Activate, Events))

// A text made from another one (the source) and kept with it, so that it is
// made again only when the source changes. Copies share the last result; one
// object may be used from several threads.
class TDerivedTextCache {
 public:
  TDerivedTextCache() = default;
  TDerivedTextCache(const TDerivedTextCache& other) : entry_(other.Entry()) {}
  TDerivedTextCache& operator=(const TDerivedTextCache& other);

  // make(source), or the text it gave last time for the same source.
  std::string Get(const std::string& source, const std::function<std::string()>& make) const;

 private:
  struct TEntry {
    std::string Source;
    std::string Text;
  };
  std::shared_ptr<const TEntry> Entry() const;

  mutable std::mutex lock_;
  mutable std::shared_ptr<const TEntry> entry_;
};

struct TCameraDataEvents {
  TCameraDataEventsCommunication Communication;
  TCameraDataEventsRecording Recording;
  TCameraDataEventsMotionDetection MotionDetection;
  TCameraDataEventsAudioDetection AudioDetection;
  TCameraDataEventsDeviceEvents DeviceEvents;
  std::string ManualEvents;  // the manual-event text, as stored (packed)
  SENTROVA_CAMERA_SECTION(TCameraDataEvents)
  // "CO:" count and, per event, "EV<i>:" with its name and description only.
  std::string MakeLiveViewManualEvents() const;
  // What cdsView writes in place of ManualEvents: MakeLiveViewManualEvents,
  // made once for each ManualEvents text.
  std::string ViewValue(std::string_view field) const;

 private:
  TDerivedTextCache liveViewManualEvents_;
};
BOOST_DESCRIBE_STRUCT(TCameraDataEvents, (),
                      (Communication, Recording, MotionDetection, AudioDetection, DeviceEvents, ManualEvents))

enum class TCameraPrivacyMaskType : std::uint8_t { pmOpaque, pmBlurred };
BOOST_DESCRIBE_ENUM(TCameraPrivacyMaskType, pmOpaque, pmBlurred)
enum class TCameraPrivacyModeLogic : std::uint8_t { cpBlock, cpAllow };
BOOST_DESCRIBE_ENUM(TCameraPrivacyModeLogic, cpBlock, cpAllow)

struct TCameraDataPrivacyMaskDynamic {
  bool Activate = false;
  std::string ClassFilter;  // object classes, one per line
  SENTROVA_CAMERA_SECTION(TCameraDataPrivacyMaskDynamic)
  // True for a blank filter, else when a line equals objClass ignoring case.
  bool ValidateClass(std::string_view objClass) const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataPrivacyMaskDynamic, (), (Activate, ClassFilter))

struct TCameraDataPrivacyMask {
  std::string Mask;  // an image-areas text
  TCameraPrivacyMaskType MaskType = TCameraPrivacyMaskType::pmOpaque;
  std::int32_t BlurFactor = 1;
  std::string Users;
  std::string UserGroups;
  TCameraDataPrivacyMaskDynamic DynamicMask;
  SENTROVA_CAMERA_SECTION(TCameraDataPrivacyMask)
  // At least one area, or the dynamic mask on.
  bool HasMask() const;
};
BOOST_DESCRIBE_STRUCT(TCameraDataPrivacyMask, (), (Mask, MaskType, BlurFactor, Users, UserGroups, DynamicMask))

struct TCameraDataPrivacyMode {
  TCameraPrivacyModeLogic Logic = TCameraPrivacyModeLogic::cpBlock;
  bool AutoDeactivate = false;
  std::int32_t AutoDeactivateTime = 600;
  bool AutoOperationOnPTZUsage = false;
  bool AutoOperationOnPTZPatrol = false;
  std::string UserGroups;
  std::string Users;
  SENTROVA_CAMERA_SECTION(TCameraDataPrivacyMode)
  // The user lists compare ignoring case.
  friend bool operator==(const TCameraDataPrivacyMode& a, const TCameraDataPrivacyMode& b);
};
BOOST_DESCRIBE_STRUCT(TCameraDataPrivacyMode, (),
                      (Logic, AutoDeactivate, AutoDeactivateTime, AutoOperationOnPTZUsage, AutoOperationOnPTZPatrol,
                       UserGroups, Users))

struct TCameraDataPrivacy {
  TCameraDataPrivacyMask PrivacyMask;
  TCameraDataPrivacyMode PrivacyMode;
  SENTROVA_CAMERA_SECTION(TCameraDataPrivacy)
};
BOOST_DESCRIBE_STRUCT(TCameraDataPrivacy, (), (PrivacyMask, PrivacyMode))

struct TCameraDataObjectLinks {
  TBytes ObjectLinks;
  SENTROVA_CAMERA_SECTION(TCameraDataObjectLinks)
};
BOOST_DESCRIBE_STRUCT(TCameraDataObjectLinks, (), (ObjectLinks))

struct TCameraDataOperationalMaps {
  std::string IconFilename = "Camera_3dRight_Blue.png";
  SENTROVA_CAMERA_SECTION(TCameraDataOperationalMaps)
};
BOOST_DESCRIBE_STRUCT(TCameraDataOperationalMaps, (), (IconFilename))

// Written in every mode.
struct TCameraDataExtraParameters {
  TDeviceDriverExtraParameterDriverArray ExtraParameters;
  void SaveParams(TCommParams& params, std::string prefix) const;
  // Raises when the list's items are inconsistent.
  void ReadParams(const TCommParams& params, std::string prefix);
  void SetDefaults() { *this = TCameraDataExtraParameters{}; }
  TBytes Serialize() const;
  // False when the list does not read.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TCameraDataExtraParameters, (), (ExtraParameters))

#undef SENTROVA_CAMERA_SECTION

}  // namespace sentrova::media

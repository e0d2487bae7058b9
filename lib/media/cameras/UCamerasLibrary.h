#pragma once
// The camera messages: a client reads and writes camera configurations, deletes
// cameras and asks a server for the status of all cameras, a live snapshot, the
// privacy mode, presets and the use of a camera's PTZ control. All are
// registered at library start-up (RegisterCameraCommands).
//
// Fifteen messages keep the default rules (public fields by name, Booleans and
// enumerations as identifiers, TDateTime as Double, TQUID as its 36
// characters, records as Bytes of their record form). TCommCommandCameraData,
// TCommCommandSetCameras and TCommCommandCamerasStatus write their own
// parameters (see each).
//
// The unit also keeps the two translated default descriptions of the camera
// bookmark sections, taken again on every change of language.
#include <cstdint>
#include <memory>
#include <string>

#include "base/SafeString.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UQUID.h"
#include "lib/base/URegistrationResult.h"
#include "lib/media/cameras/UCameraData.h"
#include "lib/media/cameras/UCameraDataList.h"
#include "lib/media/drivers/UPTZLibrary.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;
using sentrova::base::TQUID;
using sentrova::base::TRectF;

class TCommCommandGetCameraData : public TCommCommand {
 public:
  TCommCommandGetCameraData() = default;
  TCommCommandGetCameraData(std::string camera, TCameraDataSerializationMode mode)
      : Camera(std::move(camera)), Mode(mode) {}
  std::string Camera;
  TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull;
  SENTROVA_CLASS(TCommCommandGetCameraData, (TCommCommand), (Camera, Mode))
};

// Bytes "Data" (the configuration's Serialize in Mode), then Integer
// "RegistrationError". Mode itself does not travel: a receiver keeps its own.
class TCommCommandCameraData : public TCommCommandRegistrationResult {
 public:
  TCommCommandCameraData() = default;
  TCommCommandCameraData(const TCameraData& data, TCameraDataSerializationMode mode) : Data(data), Mode(mode) {}
  TCameraData Data;
  TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull;

  bool SaveParams(TCommParams& params) override;
  // The registration result (required) first, then "Data" (empty when
  // missing); True only when both read.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandCameraData, (TCommCommandRegistrationResult), (Data, Mode))
};

// Bytes "Cameras" (the list's Serialize, compressed), String "CustomAuditMsg".
class TCommCommandSetCameras : public TCommCommand {
 public:
  TCommCommandSetCameras() : Cameras(std::make_unique<TCameraDataList>()) {}
  std::unique_ptr<TCameraDataList> Cameras;
  std::string CustomAuditMsg;  // goes into the audit record

  bool SaveParams(TCommParams& params) override;
  // "Cameras" (empty when missing) inflated with a cap of kMaxCameraListSize
  // (UPayloadLimits.h; bytes that do not inflate read as empty) through the
  // list's Deserialize, whose result is the result; "CustomAuditMsg" is read
  // in any case.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetCameras, (TCommCommand), (Cameras, CustomAuditMsg))
};

// DeleteRecordingsAdminPass is the administrator password the user typed, as
// plain text in a String parameter; the receiver checks it against its stored
// hash. It is never logged or shown.
class TCommCommandDelCameras : public TCommCommand {
 public:
  TCommCommandDelCameras() = default;
  TCommCommandDelCameras(std::string cameras, bool deleteRecordings, TSafeString deleteRecordingsAdminPass,
                         std::string deleteRecordingsReason)
      : Cameras(std::move(cameras)),
        DeleteRecordings(deleteRecordings),
        DeleteRecordingsAdminPass(std::move(deleteRecordingsAdminPass)),
        DeleteRecordingsReason(std::move(deleteRecordingsReason)) {}
  std::string Cameras;
  bool DeleteRecordings = false;
  TSafeString DeleteRecordingsAdminPass;
  std::string DeleteRecordingsReason;
  SENTROVA_CLASS(TCommCommandDelCameras, (TCommCommand),
                 (Cameras, DeleteRecordings, DeleteRecordingsAdminPass, DeleteRecordingsReason))
};

class TCommCommandDelCamerasResponse : public TCommCommand {
 public:
  TCommCommandDelCamerasResponse() = default;
  TCommCommandDelCamerasResponse(std::string cameras, bool ok, std::string errorMsg)
      : Cameras(std::move(cameras)), OK(ok), ErrorMsg(std::move(errorMsg)) {}
  std::string Cameras;
  bool OK = false;
  std::string ErrorMsg;
  SENTROVA_CLASS(TCommCommandDelCamerasResponse, (TCommCommand), (Cameras, OK, ErrorMsg))
};

class TCommCommandGetCamerasStatus : public TCommCommand {
 public:
  TCommCommandGetCamerasStatus() = default;
  TCommCommandGetCamerasStatus(bool showDeactivated, std::string groupFilter, std::string filter)
      : ShowDeactivated(showDeactivated), GroupFilter(std::move(groupFilter)), Filter(std::move(filter)) {}
  bool ShowDeactivated = false;
  std::string GroupFilter;
  std::string Filter;
  SENTROVA_CLASS(TCommCommandGetCamerasStatus, (TCommCommand), (ShowDeactivated, GroupFilter, Filter))
};

// The ten Integers in field order, Bytes "DiskRateInfo", Bytes "Cameras" (the
// list's Serialize, not compressed).
class TCommCommandCamerasStatus : public TCommCommand {
 public:
  TCommCommandCamerasStatus() : Cameras(std::make_unique<TCameraStatusDataList>()) {}
  std::int32_t TotalActivated = 0;
  std::int32_t TotalDeactivated = 0;
  std::int32_t TotalWorking = 0;
  std::int32_t TotalConfiguredToRecord = 0;
  std::int32_t TotalWrittingToDisk = 0;
  std::int32_t TotalFPS = 0;
  std::int32_t TotalFPSRecording = 0;
  std::int32_t HighestRecordingBuffer = 0;
  std::int32_t ReceivedBPS = 0;
  std::int32_t RecordedBPS = 0;
  TBytes DiskRateInfo;  // carried unchanged
  std::unique_ptr<TCameraStatusDataList> Cameras;

  bool SaveParams(TCommParams& params) override;
  // Each Integer is required; "DiskRateInfo" and "Cameras" read empty when
  // missing; the list's Deserialize gives the result.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandCamerasStatus, (TCommCommand),
                 (TotalActivated, TotalDeactivated, TotalWorking, TotalConfiguredToRecord, TotalWrittingToDisk,
                  TotalFPS, TotalFPSRecording, HighestRecordingBuffer, ReceivedBPS, RecordedBPS, DiskRateInfo,
                  Cameras))
};

class TCommCommandGetCameraSnapshot : public TCommCommand {
 public:
  TCommCommandGetCameraSnapshot() = default;
  TCommCommandGetCameraSnapshot(const TQUID& requestID, std::string cameraName, TDateTime timestamp,
                                const TRectF& crop, std::int32_t width, std::int32_t height)
      : RequestID(requestID),
        Camera(std::move(cameraName)),
        Timestamp(timestamp),
        Crop(crop),
        Width(width),
        Height(height) {}
  TQUID RequestID;
  std::string Camera;
  TDateTime Timestamp = 0;
  TRectF Crop;  // carried unchanged
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  SENTROVA_CLASS(TCommCommandGetCameraSnapshot, (TCommCommand), (RequestID, Camera, Timestamp, Crop, Width, Height))
};
SENTROVA_DATETIME_FIELDS(TCommCommandGetCameraSnapshot, Timestamp)

class TCommCommandCameraSnapshot : public TCommCommand {
 public:
  TCommCommandCameraSnapshot() = default;
  TCommCommandCameraSnapshot(const TQUID& requestID, std::string camera, TDateTime timestamp, TBytes jpegSnapshot)
      : RequestID(requestID), Camera(std::move(camera)), Timestamp(timestamp), JPEGSnapshot(std::move(jpegSnapshot)) {}
  TQUID RequestID;
  std::string Camera;
  TDateTime Timestamp = 0;
  TBytes JPEGSnapshot;
  SENTROVA_CLASS(TCommCommandCameraSnapshot, (TCommCommand), (RequestID, Camera, Timestamp, JPEGSnapshot))
};
SENTROVA_DATETIME_FIELDS(TCommCommandCameraSnapshot, Timestamp)

// Messages that name one camera and nothing else.
#define SENTROVA_CAMERA_ONLY_COMMAND(C)                                  \
  class C : public TCommCommand {                                        \
   public:                                                               \
    C() = default;                                                       \
    explicit C(std::string camera) : Camera(std::move(camera)) {}        \
    std::string Camera;                                                  \
    SENTROVA_CLASS(C, (TCommCommand), (Camera))                          \
  };

// Messages that name a camera and one Boolean.
#define SENTROVA_CAMERA_FLAG_COMMAND(C, Flag)                                          \
  class C : public TCommCommand {                                                      \
   public:                                                                             \
    C() = default;                                                                     \
    C(std::string camera, bool flag) : Camera(std::move(camera)), Flag(flag) {}        \
    std::string Camera;                                                                \
    bool Flag = false;                                                                 \
    SENTROVA_CLASS(C, (TCommCommand), (Camera, Flag))                                  \
  };

SENTROVA_CAMERA_ONLY_COMMAND(TCommCommandGetCameraPrivacyModeState)
SENTROVA_CAMERA_FLAG_COMMAND(TCommCommandCameraPrivacyModeState, State)
SENTROVA_CAMERA_FLAG_COMMAND(TCommCommandSetCameraPrivacyModeState, State)

// Stores a PTZ preset of the camera's virtual camera VCam.
class TCommCommandSetCameraPreset : public TCommCommand {
 public:
  TCommCommandSetCameraPreset() = default;
  TCommCommandSetCameraPreset(std::string camera, std::int32_t vcam, const TPreset& data)
      : Camera(std::move(camera)), VCam(vcam), Data(data) {}
  std::string Camera;
  std::int32_t VCam = 0;
  TPreset Data;
  SENTROVA_CLASS(TCommCommandSetCameraPreset, (TCommCommand), (Camera, VCam, Data))
};

class TCommCommandSetCameraPresetResponse : public TCommCommand {
 public:
  TCommCommandSetCameraPresetResponse() = default;
  TCommCommandSetCameraPresetResponse(bool ok, std::string camera, std::int32_t vcam, std::int32_t preset)
      : OK(ok), Camera(std::move(camera)), VCam(vcam), Preset(preset) {}
  bool OK = false;
  std::string Camera;
  std::int32_t VCam = 0;
  std::int32_t Preset = 0;
  SENTROVA_CLASS(TCommCommandSetCameraPresetResponse, (TCommCommand), (OK, Camera, VCam, Preset))
};

SENTROVA_CAMERA_FLAG_COMMAND(TCommCommandNotifyCameraPTZUsage, InUse)
SENTROVA_CAMERA_ONLY_COMMAND(TCommCommandGetCameraPTZUsage)

class TCommCommandCameraPTZUsage : public TCommCommand {
 public:
  TCommCommandCameraPTZUsage() = default;
  TCommCommandCameraPTZUsage(std::string camera, std::int32_t inUseByID, std::string inUseBy)
      : Camera(std::move(camera)), InUseByID(inUseByID), InUseBy(std::move(inUseBy)) {}
  std::string Camera;
  std::int32_t InUseByID = 0;
  std::string InUseBy;
  SENTROVA_CLASS(TCommCommandCameraPTZUsage, (TCommCommand), (Camera, InUseByID, InUseBy))
};

// The camera's PTZ may not be used now (outside its schedule).
SENTROVA_CAMERA_ONLY_COMMAND(TCommCommandCameraPTZOutOfSchedule)

#undef SENTROVA_CAMERA_ONLY_COMMAND
#undef SENTROVA_CAMERA_FLAG_COMMAND

// Registers the eighteen camera messages.
void RegisterCameraCommands();

// Takes the two default bookmark descriptions (ProfileChangeBookmarkDefault-
// Description, SelfHealingBookmarkDefaultDescription of UCameraDataSections.h)
// from the translations now, both replaced at once; the language notifier
// calls it.
void TranslateCameraTexts();

}  // namespace sentrova::media

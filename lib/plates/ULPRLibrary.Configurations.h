#pragma once
// The plate-recognition configurations of the video-management server: one
// configuration binds a camera to plate recognition (where its frames are
// processed, with which engine and engine settings, when recognition is active,
// who may see it and the events it raises when the processing link fails or
// comes back); its run-time status, the cameras offered for plate recognition
// and the global plate-recognition options of the server, with the lists that
// carry them.
//
// Every record travels in the generic by-field-name form (TRecordSerialization):
// the field names, their order and kinds below are the wire form. Each field's
// default member value is its documented default, so a record made with T{}
// (as the lists do for every item they read) starts at its defaults.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjects.h"
#include "lib/plates/ULPRTypes.h"

namespace sentrova::events {
class TSystemObjectDataList;
}

namespace sentrova::plates {

// The engine settings class family (lib/plates/ULPRLibrary.h); callers of
// GetEngineConfigurationData include that header.
class TLPRConfigurationEngineData;

using dossiva::base::TSafeString;
using sentrova::base::TBytes;
using sentrova::base::TQUID;
using sentrova::events::TEventActions;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TSystemObjectData;
using sentrova::events::TSystemObjectDataList;

// ---------------------------------------------------------------------------
// One configuration

struct TLPRConfigurationServerDataActivationByPreset {
  std::int32_t Preset = -1;  // -1: no preset
  void SetDefault() { *this = TLPRConfigurationServerDataActivationByPreset{}; }
  friend bool operator==(const TLPRConfigurationServerDataActivationByPreset&,
                         const TLPRConfigurationServerDataActivationByPreset&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationServerDataActivationByPreset, (), (Preset))

struct TLPRConfigurationServerDataActivation {
  TLPRActivationType ActivationType = TLPRActivationType::laContinuous;
  TLPRConfigurationServerDataActivationByPreset ActivationByPreset;
  void SetDefault() { *this = TLPRConfigurationServerDataActivation{}; }
  friend bool operator==(const TLPRConfigurationServerDataActivation&,
                         const TLPRConfigurationServerDataActivation&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationServerDataActivation, (), (ActivationType, ActivationByPreset))

// Processing on a plate-recognition server: the camera stream to send, the
// processing network, the server's API key and the engine. The API key travels
// as a String; it is masked in memory, the audit text names it without its
// values and its column shows only its last four characters.
struct TLPRConfigurationServerData {
  std::string MediaProfile;
  std::string Network;
  bool UseSSL = false;
  TSafeString APIKey;
  TLPREngineType Engine = TLPREngineType::lprCarmen;
  TLPRConfigurationServerDataActivation Activation;
  void SetDefaults() { *this = TLPRConfigurationServerData{}; }
  friend bool operator==(const TLPRConfigurationServerData&, const TLPRConfigurationServerData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationServerData, (), (MediaProfile, Network, UseSSL, APIKey, Engine, Activation))

// Processing on an external edge server: its type and version as the edge model
// catalogue names them, its address and credentials, and the camera's id there.
// The password travels as a String; it is masked in memory and the audit text
// names it without its values.
struct TLPRConfigurationEdgeServerData {
  std::string ServerType;
  std::string Version;
  std::string Address;
  std::int32_t Port = 80;
  bool UseSSL = false;
  std::string User;
  TSafeString Password;
  std::string CameraID;
  void SetDefaults() { *this = TLPRConfigurationEdgeServerData{}; }
  friend bool operator==(const TLPRConfigurationEdgeServerData&, const TLPRConfigurationEdgeServerData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationEdgeServerData, (),
                      (ServerType, Version, Address, Port, UseSSL, User, Password, CameraID))

struct TLPRConfigurationDataEventsCommunicationFailure {
  bool Activate = true;
  std::int32_t FailureTime = 60;  // seconds, at least 1
  bool Retrigger = true;
  TEventActions EventActions;
  void SetDefaults() { *this = TLPRConfigurationDataEventsCommunicationFailure{}; }
  // FailureTime below 1 becomes 1. Always true.
  bool ValidateData();
  friend bool operator==(const TLPRConfigurationDataEventsCommunicationFailure&,
                         const TLPRConfigurationDataEventsCommunicationFailure&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationDataEventsCommunicationFailure, (),
                      (Activate, FailureTime, Retrigger, EventActions))

struct TLPRConfigurationDataEventsCommunicationRestored {
  bool Activate = true;
  bool TriggerOnFailureOnly = true;
  TEventActions EventActions;
  void SetDefaults() { *this = TLPRConfigurationDataEventsCommunicationRestored{}; }
  friend bool operator==(const TLPRConfigurationDataEventsCommunicationRestored&,
                         const TLPRConfigurationDataEventsCommunicationRestored&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationDataEventsCommunicationRestored, (),
                      (Activate, TriggerOnFailureOnly, EventActions))

struct TLPRConfigurationDataEventsCommunication {
  TLPRConfigurationDataEventsCommunicationFailure Failure;
  TLPRConfigurationDataEventsCommunicationRestored Restored;
  void SetDefaults() { *this = TLPRConfigurationDataEventsCommunication{}; }
  // Failure's. Always true.
  bool ValidateData() { return Failure.ValidateData(); }
  friend bool operator==(const TLPRConfigurationDataEventsCommunication&,
                         const TLPRConfigurationDataEventsCommunication&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationDataEventsCommunication, (), (Failure, Restored))

struct TLPRConfigurationDataEvents {
  TLPRConfigurationDataEventsCommunication Communication;
  void SetDefaults() { *this = TLPRConfigurationDataEvents{}; }
  // Communication's. Always true.
  bool ValidateData() { return Communication.ValidateData(); }
  friend bool operator==(const TLPRConfigurationDataEvents&, const TLPRConfigurationDataEvents&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationDataEvents, (), (Communication))

struct TLPRConfigurationData {
  bool Active = true;
  std::string Name;
  std::string Description;
  TQUID Group;
  std::string Camera;  // the camera's name
  TLPRProcessingType ProcessingType = TLPRProcessingType::lpServer;
  TLPRConfigurationServerData ServerData;
  TLPRConfigurationEdgeServerData EdgeServerData;
  // The Serialize bytes of the engine settings of ServerData.Engine.
  TBytes EngineData;
  TBytes OperationSchedule;         // carried and compared unchanged
  std::string SurroundingCameras;   // carried and compared unchanged
  std::string UserRights;           // ","-separated
  std::string UserGroupRights;      // ","-separated
  TLPRConfigurationDataEvents Events;

  void SetDefaults() { *this = TLPRConfigurationData{}; }
  TBytes Serialize() const;
  // Over the current values: false for bytes that are not a parameter set and
  // for a field that does not read (the fields before it keep their new values).
  bool Deserialize(const TBytes& data);

  // soLPRConfiguration with the all-zero id, the name, description and group;
  // its data is Serialize() with includeData, else empty.
  TSystemObjectData ToSystemObject(bool includeData) const;
  // False, with the record unchanged, for an object without data; otherwise
  // Deserialize of its data.
  bool FromSystemObject(const TSystemObjectData& data);

  // A new engine-settings object for data, owned by the caller: the base class
  // (as for lprNone) when ProcessingType is not lpServer, data not read;
  // otherwise the class of ServerData.Engine, with data deserialized into it
  // when data is not empty (its result not reported). Built from empty data
  // the object stays zero-filled, not defaulted.
  std::unique_ptr<TLPRConfigurationEngineData> GetEngineConfigurationData(const TBytes& data) const;
  // Appends the audit change text against newData (this record being the old
  // state): the field-by-field comparison, with the rights lists reduced to the
  // items added and removed, the secrets by name only and EngineData left out;
  // then, when the engine-data bytes differ, the engine settings' own lines.
  // True when some field or the engine data differs.
  bool AnalyseDiff(const TLPRConfigurationData& newData, std::string& diff) const;
  // Appends the engine settings' lines of EngineData against newData's, both
  // read as this record's processing type and engine.
  void AnalyseDiffEngineData(const TLPRConfigurationData& newData, std::string& diff) const;

  // Appends the 35 list columns; false, columns untouched, when the engine
  // settings a server configuration needs for its columns cannot be read.
  bool GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const;
  // The list columns, serialized; empty (no columns at all) when the engine
  // settings cannot be read.
  TBytes ExtendedColumns() const;

  friend bool operator==(const TLPRConfigurationData&, const TLPRConfigurationData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationData, (),
                      (Active, Name, Description, Group, Camera, ProcessingType, ServerData, EdgeServerData,
                       EngineData, OperationSchedule, SurroundingCameras, UserRights, UserGroupRights, Events))

// ---------------------------------------------------------------------------
// Run-time status

struct TLPRConfigurationStatus {
  std::string Name;
  std::string Description;
  std::string Camera;
  std::string MediaProfile;
  std::int32_t FPS = 0;
  std::int64_t ActiveTime = 0;    // seconds
  std::int64_t InactiveTime = 0;  // seconds
  bool Working = false;
  std::string Status;
  std::string Address;  // no column
  std::string ProcessingNetwork;
  std::int32_t LostFrames = 0;
  TLPRServerStatus CurrentServer;

  void SetDefaults() { *this = TLPRConfigurationStatus{}; }
  // Clears columns and adds the seventeen status columns.
  void GetExtendedColumns(TRegistrationExtendedColumns& columns) const;
  // The same columns in a fresh list, serialized.
  TBytes GetExtendedColumns() const;

  friend bool operator==(const TLPRConfigurationStatus&, const TLPRConfigurationStatus&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationStatus, (),
                      (Name, Description, Camera, MediaProfile, FPS, ActiveTime, InactiveTime, Working, Status,
                       Address, ProcessingNetwork, LostFrames, CurrentServer))

// ---------------------------------------------------------------------------
// A camera offered for plate recognition

struct TLPRConfigurationCamera {
  std::string Camera;
  std::string Model;
  std::string Firmware;
  TQUID Group;
  std::string MediaProfiles;  // a list in one text
  std::string Presets;        // a list in one text
  void SetDefaults() { *this = TLPRConfigurationCamera{}; }
  friend bool operator==(const TLPRConfigurationCamera&, const TLPRConfigurationCamera&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationCamera, (), (Camera, Model, Firmware, Group, MediaProfiles, Presets))

// ---------------------------------------------------------------------------
// Global plate-recognition options of a video-management server

enum class TLPRConfigurationOptionSaveMode : std::uint8_t { lsmDatabase, lsmDisk };
BOOST_DESCRIBE_ENUM(TLPRConfigurationOptionSaveMode, lsmDatabase, lsmDisk)

// The unit of plate speeds: km/h or mph.
enum class TLPRSpeedMetric : std::uint8_t { smKMh, smMPh };
BOOST_DESCRIBE_ENUM(TLPRSpeedMetric, smKMh, smMPh)

struct TLPRConfigurationOptions {
  TLPRConfigurationOptionSaveMode SaveMode = TLPRConfigurationOptionSaveMode::lsmDatabase;
  std::string SaveLocation;  // a folder
  bool SaveSurroundingCameraImages = false;
  bool ActivateRecordCleaner = false;
  std::int32_t RecordCleanerDays = 30;
  bool ResizeImages = true;
  std::int32_t ResizeImagesWidth = 320;
  std::int32_t ResizeImagesHeight = 240;
  std::int32_t ImageBuffer = 2;
  TLPRSpeedMetric SpeedMetric = TLPRSpeedMetric::smKMh;
  bool SurroudingCamerasMetadata = false;  // the key peers know, spelling included

  void SetDefaults() { *this = TLPRConfigurationOptions{}; }
  TBytes Serialize() const;
  // As TLPRConfigurationData::Deserialize.
  bool Deserialize(const TBytes& data);
  // Appends the audit change text against newData; true when some field differs.
  bool AnalyseDiff(const TLPRConfigurationOptions& newData, std::string& diff) const;
  // SaveLocation untouched when it is not blank after trimming; otherwise the
  // program folder with its trailing "/" followed by "LPRImages".
  std::string GetValidSaveLocation() const;

  friend bool operator==(const TLPRConfigurationOptions&, const TLPRConfigurationOptions&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRConfigurationOptions, (),
                      (SaveMode, SaveLocation, SaveSurroundingCameraImages, ActivateRecordCleaner, RecordCleanerDays,
                       ResizeImages, ResizeImagesWidth, ResizeImagesHeight, ImageBuffer, SpeedMetric,
                       SurroudingCamerasMetadata))

// ---------------------------------------------------------------------------
// Lists: "CO" and one "REC<n>" per item in the generic record form.
// Locate(text) gives the index of the first item whose name (the camera's, for
// the camera list) equals text without regard to letter case, or -1.

class TLPRConfigurationDataList
    : public sentrova::events::TNamedDataList<TLPRConfigurationData, &TLPRConfigurationData::Name> {
 public:
  TLPRConfigurationDataList();
  ~TLPRConfigurationDataList() override;

  // Clears the list, then adds every configuration of list that
  // FromSystemObject accepts, in list's order; the others are skipped.
  void LoadFromSystemObjectList(const TSystemObjectDataList& list);
  // Clears list, then adds ToSystemObject(true) of every item.
  void SaveToSystemObjectList(TSystemObjectDataList& list) const;
  // The same into this list's own object list (made on first use, freed with
  // this list), which it returns.
  TSystemObjectDataList& SaveToSystemObjectList();

 private:
  std::unique_ptr<TSystemObjectDataList> systemObjects_;
};

class TLPRConfigurationStatusList
    : public sentrova::events::TNamedDataList<TLPRConfigurationStatus, &TLPRConfigurationStatus::Name> {
 public:
  using TNamedDataList::TNamedDataList;
};

class TLPRConfigurationCameraList
    : public sentrova::events::TNamedDataList<TLPRConfigurationCamera, &TLPRConfigurationCamera::Camera> {
 public:
  using TNamedDataList::TNamedDataList;
  // Every camera's name followed by ","; empty for an empty list.
  std::string GetCameras() const;
};

}  // namespace sentrova::plates

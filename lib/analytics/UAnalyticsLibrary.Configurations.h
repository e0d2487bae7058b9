#pragma once
// The analytics configurations of the video-management server: one named
// analytics job (its camera, where and with which engine it runs, when it is
// active, the engine settings as an opaque blob, who may see it and the events
// it raises when the processing link fails or comes back), its run-time status,
// the cameras offered for analytics and the global options of the analytics
// feature, with the lists that carry them.
//
// Every record travels in the generic by-field-name form (TRecordSerialization):
// the field names, their order and kinds below are the wire form. Each field's
// default member value is its documented default, so a record made with T{}
// (as the lists do for every item they read) starts at its defaults.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsLibrary.h"
#include "lib/analytics/UAnalyticsMetaRenderTypes.h"
#include "lib/analytics/UAnalyticsTypes.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UCommunicationEvents.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::analytics {

using sentrova::base::TBytes;
using sentrova::base::TQUID;

// ---------------------------------------------------------------------------
// One configuration

struct TAnalyticsConfigurationDataActivationByPreset {
  std::int32_t Preset = -1;  // -1: no preset
  void SetDefaults() { *this = TAnalyticsConfigurationDataActivationByPreset{}; }
  friend bool operator==(const TAnalyticsConfigurationDataActivationByPreset&,
                         const TAnalyticsConfigurationDataActivationByPreset&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataActivationByPreset, (), (Preset))

struct TAnalyticsConfigurationDataActivation {
  TAnalyticsActivationType ActivationType = TAnalyticsActivationType::aaContinuous;
  TAnalyticsConfigurationDataActivationByPreset ActivationByPreset;
  void SetDefaults() { *this = TAnalyticsConfigurationDataActivation{}; }
  friend bool operator==(const TAnalyticsConfigurationDataActivation&,
                         const TAnalyticsConfigurationDataActivation&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataActivation, (), (ActivationType, ActivationByPreset))

// The processing-server side: the camera stream to analyse, the processing
// network and the engine.
struct TAnalyticsConfigurationServerData {
  std::string MediaProfile;
  std::string Network;
  bool UseSSL = false;
  TAnalyticsEngineType Engine = TAnalyticsEngineType::atSentrova;
  TAnalyticsConfigurationDataActivation Activation;
  void SetDefaults() { *this = TAnalyticsConfigurationServerData{}; }
  friend bool operator==(const TAnalyticsConfigurationServerData&,
                         const TAnalyticsConfigurationServerData&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationServerData, (), (MediaProfile, Network, UseSSL, Engine, Activation))

// An edge analytics server: its type and version as the edge model catalogue
// names them, its address and credentials, and the camera's id there. The
// password travels as a String; it is never logged and the audit text names it
// without its values.
struct TAnalyticsConfigurationEdgeServerData {
  std::string ServerType;
  std::string Version;
  std::string Address;
  std::int32_t Port = 80;
  bool UseSSL = false;
  std::string User;
  dossiva::base::TSafeString Password;
  std::string CameraID;
  void SetDefaults() { *this = TAnalyticsConfigurationEdgeServerData{}; }
  friend bool operator==(const TAnalyticsConfigurationEdgeServerData&,
                         const TAnalyticsConfigurationEdgeServerData&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationEdgeServerData, (),
                      (ServerType, Version, Address, Port, UseSSL, User, Password, CameraID))

inline constexpr std::int32_t kAnalyticsMetadataOffsetMax = 2000;

struct TAnalyticsConfigurationDataOptions {
  std::int32_t MetadataOffset = 0;  // 0..kAnalyticsMetadataOffsetMax
  void SetDefaults() { *this = TAnalyticsConfigurationDataOptions{}; }
  // Clamps MetadataOffset into its range. Always true.
  bool ValidateData();
  friend bool operator==(const TAnalyticsConfigurationDataOptions&,
                         const TAnalyticsConfigurationDataOptions&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataOptions, (), (MetadataOffset))

using TAnalyticsConfigurationDataEventsCommunicationFailure = sentrova::events::TCommunicationFailureEvent;
using TAnalyticsConfigurationDataEventsCommunicationRestored = sentrova::events::TCommunicationRestoredEvent;
using TAnalyticsConfigurationDataEventsCommunication = sentrova::events::TCommunicationEvents;

struct TAnalyticsConfigurationDataEventsAdvanced {
  std::int32_t SuppressionTime = 0;  // never negative
  void SetDefaults() { *this = TAnalyticsConfigurationDataEventsAdvanced{}; }
  // SuppressionTime below 0 becomes 0. Always true.
  bool ValidateData();
  friend bool operator==(const TAnalyticsConfigurationDataEventsAdvanced&,
                         const TAnalyticsConfigurationDataEventsAdvanced&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataEventsAdvanced, (), (SuppressionTime))

struct TAnalyticsConfigurationDataEvents {
  TAnalyticsConfigurationDataEventsCommunication Communication;
  TAnalyticsConfigurationDataEventsAdvanced Advanced;
  void SetDefaults() { *this = TAnalyticsConfigurationDataEvents{}; }
  // Both parts. Always true.
  bool ValidateData();
  friend bool operator==(const TAnalyticsConfigurationDataEvents&,
                         const TAnalyticsConfigurationDataEvents&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataEvents, (), (Communication, Advanced))

struct TAnalyticsConfigurationData {
  bool Active = true;
  std::string Name;
  std::string Description;
  TQUID Group;
  std::string Camera;  // the camera's name
  TAnalyticsProcessingType ProcessingType = TAnalyticsProcessingType::apServer;
  TAnalyticsConfigurationServerData ServerData;
  TAnalyticsConfigurationEdgeServerData EdgeServerData;
  // The Serialize bytes of the engine configuration object of ServerData.Engine
  // (the engine's record with its reference size). Carried, never read here.
  TBytes ConfigData;
  TBytes OperationSchedule;  // carried, never read here
  std::string UserRights;       // ","-separated
  std::string UserGroupRights;  // ","-separated
  TAnalyticsConfigurationDataOptions Options;
  TAnalyticsConfigurationDataEvents Events;

  void SetDefaults() { *this = TAnalyticsConfigurationData{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // soAnalyticsConfiguration with the all-zero id, the name, description and
  // group; its data is Serialize() with includeData, else empty.
  sentrova::events::TSystemObjectData ToSystemObject(bool includeData) const;
  // False, with the record unchanged, for an object without data; otherwise
  // Deserialize of its data.
  bool FromSystemObject(const sentrova::events::TSystemObjectData& data);
  // The audit change text against newData (this record being the old state):
  // the rights lists as the items added and removed, the edge password by name
  // only. True when some field differs; diff is then the text, else empty.
  bool AnalyseDiff(const TAnalyticsConfigurationData& newData, std::string& diff) const;
  // Appends the thirteen list columns (rcUseSSL only for processing types 1 to 3).
  void GetExtendedColumnItems(sentrova::events::TRegistrationExtendedColumns& columns) const;
  // The list columns, serialized.
  TBytes ExtendedColumns() const;

  friend bool operator==(const TAnalyticsConfigurationData&, const TAnalyticsConfigurationData&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationData, (),
                      (Active, Name, Description, Group, Camera, ProcessingType, ServerData, EdgeServerData,
                       ConfigData, OperationSchedule, UserRights, UserGroupRights, Options, Events))

// ---------------------------------------------------------------------------
// Run-time status

struct TAnalyticsConfigurationStatus {
  std::string Name;
  std::string Camera;
  std::string Description;
  std::string MediaProfile;
  std::int32_t FPS = 0;
  std::int64_t ActiveTime = 0;    // seconds
  std::int64_t InactiveTime = 0;  // seconds
  bool Working = false;
  std::string Status;
  std::string Address;  // no column
  std::string ProcessingNetwork;
  std::int32_t LostFrames = 0;
  TAnalyticsServerStatus CurrentServer;

  void SetDefaults() { *this = TAnalyticsConfigurationStatus{}; }
  // Clears columns and adds the sixteen status columns.
  void GetExtendedColumns(sentrova::events::TRegistrationExtendedColumns& columns) const;
  // The same columns in a fresh list, serialized.
  TBytes GetExtendedColumns() const;

  friend bool operator==(const TAnalyticsConfigurationStatus&, const TAnalyticsConfigurationStatus&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationStatus, (),
                      (Name, Camera, Description, MediaProfile, FPS, ActiveTime, InactiveTime, Working, Status,
                       Address, ProcessingNetwork, LostFrames, CurrentServer))

// ---------------------------------------------------------------------------
// A camera offered for analytics

struct TAnalyticsConfigurationCamera {
  std::string Camera;
  std::string Model;
  std::string Firmware;
  std::string MediaProfiles;  // a list in one text
  std::string Presets;        // a list in one text
  friend bool operator==(const TAnalyticsConfigurationCamera&, const TAnalyticsConfigurationCamera&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationCamera, (), (Camera, Model, Firmware, MediaProfiles, Presets))

// ---------------------------------------------------------------------------
// Global options of the analytics feature

struct TAnalyticsConfigurationOptionsDatabase {
  bool ActivateRecordCleaner = false;
  std::int32_t RecordCleanerDays = 30;
  void SetDefaults() { *this = TAnalyticsConfigurationOptionsDatabase{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  friend bool operator==(const TAnalyticsConfigurationOptionsDatabase&,
                         const TAnalyticsConfigurationOptionsDatabase&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationOptionsDatabase, (), (ActivateRecordCleaner, RecordCleanerDays))

enum class TAnalyticsConfigurationOptionsEventsSaveMode : std::uint8_t { asmDatabase, asmDisk };
BOOST_DESCRIBE_ENUM(TAnalyticsConfigurationOptionsEventsSaveMode, asmDatabase, asmDisk)

struct TAnalyticsConfigurationOptionsEvents {
  TAnalyticsEventTypes SaveSnapshotItems{TAnalyticsEventType::aeFaceDetection, TAnalyticsEventType::aeFaceRecognition};
  TAnalyticsConfigurationOptionsEventsSaveMode SaveMode = TAnalyticsConfigurationOptionsEventsSaveMode::asmDatabase;
  std::string SaveLocation;  // a folder
  void SetDefaults() { *this = TAnalyticsConfigurationOptionsEvents{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  // SaveLocation untouched when it is not blank after trimming; otherwise the
  // program folder with its trailing "/" followed by "AnalyticsImages".
  std::string GetValidSaveLocation() const;
  friend bool operator==(const TAnalyticsConfigurationOptionsEvents&,
                         const TAnalyticsConfigurationOptionsEvents&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationOptionsEvents, (), (SaveSnapshotItems, SaveMode, SaveLocation))

struct TAnalyticsConfigurationOptionsMetaRender {
  TAnalyticsMetaRenderOptionTypes RenderItems = AllAnalyticsMetaRenderOptions();
  std::int32_t TextFontSize = 10;
  void SetDefaults() { *this = TAnalyticsConfigurationOptionsMetaRender{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  TAnalyticsMetaRenderSettings ToMetaRenderSettings() const;
  friend bool operator==(const TAnalyticsConfigurationOptionsMetaRender&,
                         const TAnalyticsConfigurationOptionsMetaRender&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationOptionsMetaRender, (), (RenderItems, TextFontSize))

struct TAnalyticsConfigurationOptions {
  TAnalyticsConfigurationOptionsDatabase Database;
  TAnalyticsConfigurationOptionsEvents Events;
  TAnalyticsConfigurationOptionsMetaRender MetaRender;
  void SetDefaults() { *this = TAnalyticsConfigurationOptions{}; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  // The audit change text against newData; true when some field differs.
  bool AnalyseDiff(const TAnalyticsConfigurationOptions& newData, std::string& diff) const;
  friend bool operator==(const TAnalyticsConfigurationOptions&, const TAnalyticsConfigurationOptions&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationOptions, (), (Database, Events, MetaRender))

// ---------------------------------------------------------------------------
// Lists: "CO" and one "REC<n>" per item. Locate gives the index of the first
// item whose name (the camera's, for the camera list) equals the text without
// regard to letter case, or -1.

class TAnalyticsConfigurationDataList : public sentrova::base::TSerializableSimpleDataList<TAnalyticsConfigurationData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  int Locate(std::string_view name) const;
};

class TAnalyticsConfigurationStatusList
    : public sentrova::base::TSerializableSimpleDataList<TAnalyticsConfigurationStatus> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  int Locate(std::string_view name) const;
};

class TAnalyticsConfigurationCameraList
    : public sentrova::base::TSerializableSimpleDataList<TAnalyticsConfigurationCamera> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  int Locate(std::string_view camera) const;
};

}  // namespace sentrova::analytics

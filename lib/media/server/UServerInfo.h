#pragma once
// What a video-management server tells its clients about itself: its identity
// and role among master and slave servers, the features it offers, its clock,
// version, uptime, load and archiving state, the disk usage of each recording
// volume, its addresses, the map services it uses and the messages it pushes to
// operators. Passive records and the messages that carry them; the unit
// registers the messages with the command registry.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;

// The functions a server offers; an object type whose function is switched off
// is not offered to its clients.
struct TServerFeatures {
  bool Maps = false;
  bool GlobalEvents = false;
  bool Analytics = false;
  bool AnalyticsMetadataSearch = false;
  bool LicensePlateRecognition = false;
  bool LPRZones = false;
  bool WebPages = false;
  bool PTZPatrol = false;
  bool PTZLocking = false;
  bool CameraPrivacyMode = false;
  bool ReportAuthentication = false;
  bool Bookmark = false;
  bool Archiving = false;
  bool EdgeRecordingPlayback = false;
  bool OperationalMap = false;
  bool RecordingLock = false;
  bool MediaRedactionIntegration = false;

  void Clear() { *this = TServerFeatures{}; }
  // The flag of the function an object type needs; True for a type that needs
  // none.
  bool SupportsSystemObject(sentrova::events::TSystemObjectType systemObjectType) const;
  // The generic record form: one "True"/"False" parameter per flag.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerFeatures, (),
                      (Maps, GlobalEvents, Analytics, AnalyticsMetadataSearch, LicensePlateRecognition, LPRZones,
                       WebPages, PTZPatrol, PTZLocking, CameraPrivacyMode, ReportAuthentication, Bookmark,
                       Archiving, EdgeRecordingPlayback, OperationalMap, RecordingLock, MediaRedactionIntegration))

// Minimum, maximum and average of values added one by one. The running sum and
// count stay with the record; only the three results travel.
struct TServerDiskUsageRecordingsData {
  double Minimum = -1.0;
  double Maximum = -1.0;
  double Average = -1.0;

  void Clear() { *this = TServerDiskUsageRecordingsData{}; }
  void AddValue(double value);
  // Average := sum / count; with no value added the average stays as it is.
  void CalculateAverage();

 private:
  double sum_ = 0;
  std::int32_t count_ = 0;
};
BOOST_DESCRIBE_STRUCT(TServerDiskUsageRecordingsData, (), (Minimum, Maximum, Average))

struct TServerDiskUsageRecordings {
  std::int64_t UsedDiskSpace = 0;            // taken by recordings
  TServerDiskUsageRecordingsData RecordingDays;     // days recorded
  TServerDiskUsageRecordingsData EstRecordingDays;  // days the volume is estimated to hold

  void Clear() { *this = TServerDiskUsageRecordings{}; }
};
BOOST_DESCRIBE_STRUCT(TServerDiskUsageRecordings, (), (UsedDiskSpace, RecordingDays, EstRecordingDays))

// One recording volume.
struct TServerDiskUsage {
  std::string VolumeID;
  std::int64_t VolumeSize = 0;
  std::int64_t FreeDiskSpace = 0;
  std::int64_t AllocatedDiskSpace = 0;  // set aside for recordings; 0 for no allocation
  TServerDiskUsageRecordings Recordings;

  void Clear() { *this = TServerDiskUsage{}; }
  std::int64_t UsedDiskSpace() const { return VolumeSize - FreeDiskSpace; }
  // What is left of the allocation; 0 without one.
  std::int64_t AllocationRemaining() const;
  // The free space that the allocation does not still claim.
  std::int64_t FreeUnallocatedSpace() const;
  std::int64_t UsedDiskSpaceByNonRecordings() const { return UsedDiskSpace() - Recordings.UsedDiskSpace; }
  // Adds the sizes and the recordings' used space of value; the volume id and
  // the day statistics stay.
  void Sum(const TServerDiskUsage& value);
};
BOOST_DESCRIBE_STRUCT(TServerDiskUsage, (), (VolumeID, VolumeSize, FreeDiskSpace, AllocatedDiskSpace, Recordings))

// The volumes of a server. Whoever shares a list between threads holds Lock
// around each use (re-entrant); the list's own operations do not take it.
class TServerDiskUsageList : public sentrova::base::TSerializableSimpleDataList<TServerDiskUsage> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  // The first volume whose id equals volumeID without regard to case; -1 when none.
  int IndexOf(std::string_view volumeID) const;
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
};

enum class TSoftwareCPUPlatform : std::uint8_t { cp32Bit, cp64Bit };
BOOST_DESCRIBE_ENUM(TSoftwareCPUPlatform, cp32Bit, cp64Bit)

enum class TServerMasterSlaveType : std::uint8_t { msNone, msMaster, msSlave };
BOOST_DESCRIBE_ENUM(TServerMasterSlaveType, msNone, msMaster, msSlave)

// What a slave server takes over from its master.
enum class TServerMasterSlaveSyncItemType : std::uint8_t {
  msiNone,
  msiUsers,
  msiScreenStyles,
  msiAlertContacts,
  msiSystemObjectGroups,
  msiLPR,
  msiOperationalMaps,
  msiBookmarkTitles,
};
BOOST_DESCRIBE_ENUM(TServerMasterSlaveSyncItemType, msiNone, msiUsers, msiScreenStyles, msiAlertContacts,
                    msiSystemObjectGroups, msiLPR, msiOperationalMaps, msiBookmarkTitles)
using TServerMasterSlaveSyncItemTypes = sentrova::base::TSet<TServerMasterSlaveSyncItemType, 1>;

// The kind of a message for the operators (TTipoMensagemServidor) is the
// media types' one.

// The parts of TServerInfo; each travels in the generic record form.
struct TServerInfoVersion {
  std::string Version;
  std::string ReleaseDate;
  std::string ReleaseType;
  std::string ReleasePlatform;
  TSoftwareCPUPlatform Architecture = TSoftwareCPUPlatform::cp32Bit;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerInfoVersion, (), (Version, ReleaseDate, ReleaseType, ReleasePlatform, Architecture))

struct TServerInfoMasterServer {
  std::string ID;
  std::string StatusMsg;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerInfoMasterServer, (), (ID, StatusMsg))

struct TServerInfoUsage {
  std::int32_t GlobalCPU = 0;
  std::int32_t UsedSystemMemory = 0;
  std::int32_t UsedGlobalMemory = 0;
  std::int32_t PhysicalMemory = 0;
  std::int32_t TotalConnections = 0;
  std::int32_t TotalClients = 0;
  std::int64_t InputTraffic = 0;
  std::int64_t OutputTraffic = 0;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerInfoUsage, (),
                      (GlobalCPU, UsedSystemMemory, UsedGlobalMemory, PhysicalMemory, TotalConnections,
                       TotalClients, InputTraffic, OutputTraffic))

struct TServerInfoArchiving {
  bool InProgress = false;
  std::string Camera;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerInfoArchiving, (), (InProgress, Camera))

// The state of a server. Its own form (Serialize) travels in
// TCommCommandServerInfo; the analytics and plate servers carry it in the
// generic record form of its description.
struct TServerInfo {
  TServerInfoVersion Version;
  std::uint32_t UpTime = 0;
  TDateTime LocalDateTime = 0;
  TDateTime UTCDateTime = 0;
  TServerMasterSlaveType ServerType = TServerMasterSlaveType::msNone;
  TServerInfoMasterServer MasterServer;
  TServerInfoUsage Usage;
  TServerInfoArchiving Archiving;
  std::string DatabaseStatus;

  // Bytes "Version", Cardinal "UpTime", DateTime "LocalDateTime" and
  // "UTCDateTime", Integer "ServerType" (ordinal), Bytes "MasterServer",
  // "Usage", "Archiving", String "DatabaseStatus"; empty on an error.
  TBytes Serialize() const;
  // The four scalars are required (a missing or mistyped one, or a server type
  // outside the enumeration, gives false); then "Version", "Usage",
  // "MasterServer" and "Archiving" in that order, stopping at the first that
  // fails; "DatabaseStatus" is read whatever they gave. Fields read before a
  // failure keep their new values. Never raises.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerInfo, (),
                      (Version, UpTime, LocalDateTime, UTCDateTime, ServerType, MasterServer, Usage, Archiving,
                       DatabaseStatus))
SENTROVA_DATETIME_FIELDS(TServerInfo, LocalDateTime, UTCDateTime)

struct TSlaveServerConnectionInfo {
  std::string Address;
  std::string ID;

  static TSlaveServerConnectionInfo Create(std::string address, std::string id) {
    return {std::move(address), std::move(id)};
  }
};
BOOST_DESCRIBE_STRUCT(TSlaveServerConnectionInfo, (), (Address, ID))

// The slave servers connected to a master.
class TSlaveServerConnectionInfoList
    : public sentrova::base::TSerializableSimpleDataList<TSlaveServerConnectionInfo> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// ---------------------------------------------------------------------------
// Messages. Those without an override travel with their public fields by name.

class TCommCommandGetServerID : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerID, (TCommCommand), ())
};

class TCommCommandServerID : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerID() = default;
  TCommCommandServerID(std::string id, std::string masterServerID)
      : ID(std::move(id)), MasterServerID(std::move(masterServerID)) {}
  std::string ID;
  std::string MasterServerID;
  SENTROVA_CLASS(TCommCommandServerID, (TCommCommand), (ID, MasterServerID))
};

class TCommCommandGetServerType : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerType, (TCommCommand), ())
};

class TCommCommandServerType : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerType() = default;
  TCommCommandServerType(TServerMasterSlaveType serverType, bool isFailover)
      : ServerType(serverType), IsFailover(isFailover) {}
  TServerMasterSlaveType ServerType = TServerMasterSlaveType::msNone;
  bool IsFailover = false;
  SENTROVA_CLASS(TCommCommandServerType, (TCommCommand), (ServerType, IsFailover))
};

class TCommCommandGetSlaveServerSyncItems : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetSlaveServerSyncItems, (TCommCommand), ())
};

class TCommCommandSlaveServerSyncItems : public sentrova::base::TCommCommand {
 public:
  TCommCommandSlaveServerSyncItems() = default;
  explicit TCommCommandSlaveServerSyncItems(TServerMasterSlaveSyncItemTypes syncItems) : SyncItems(syncItems) {}
  TServerMasterSlaveSyncItemTypes SyncItems;
  SENTROVA_CLASS(TCommCommandSlaveServerSyncItems, (TCommCommand), (SyncItems))
};

class TCommCommandGetServerFeatures : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerFeatures, (TCommCommand), ())
};

class TCommCommandServerFeatures : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerFeatures() = default;
  explicit TCommCommandServerFeatures(const TServerFeatures& features) : Features(features) {}
  TServerFeatures Features;
  // Bytes "Features" = Features.Serialize().
  bool SaveParams(TCommParams& params) override;
  // "Features" (no bytes when missing) through Features.Deserialize.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandServerFeatures, (TCommCommand), ())
};

class TCommCommandGetServerTime : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerTime, (TCommCommand), ())
};

class TCommCommandServerTime : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerTime() = default;
  TCommCommandServerTime(TDateTime localTime, TDateTime utcTime) : LocalTime(localTime), UTCTime(utcTime) {}
  TDateTime LocalTime = 0;
  TDateTime UTCTime = 0;
  SENTROVA_CLASS(TCommCommandServerTime, (TCommCommand), (LocalTime, UTCTime))
};
SENTROVA_DATETIME_FIELDS(TCommCommandServerTime, LocalTime, UTCTime)

class TCommCommandGetServerInfo : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerInfo, (TCommCommand), ())
};

class TCommCommandServerInfo : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerInfo() = default;
  explicit TCommCommandServerInfo(const TServerInfo& info) : Info(info) {}
  TServerInfo Info;
  TSlaveServerConnectionInfoList SlaveConnections;
  // Bytes "Info" = Info.Serialize(), Bytes "SlaveConnections" = the list's
  // binary form, zlib-compressed.
  bool SaveParams(TCommParams& params) override;
  // "Info" first; only when it reads, "SlaveConnections" (a block that unpacks
  // beyond 256 MiB gives false; one that does not unpack reads as no bytes).
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandServerInfo, (TCommCommand), ())
};

class TCommCommandGetServerDiskUsage : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerDiskUsage, (TCommCommand), ())
};

class TCommCommandServerDiskUsage : public sentrova::base::TCommCommand {
 public:
  TServerDiskUsageList Usage;
  // Bytes "Usage" = the list's binary form.
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandServerDiskUsage, (TCommCommand), ())
};

class TCommCommandServerMessage : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerMessage() = default;
  TCommCommandServerMessage(std::string title, std::string messageText, TTipoMensagemServidor messageType)
      : Title(std::move(title)), MessageText(std::move(messageText)), MessageType(messageType) {}
  std::string Title;
  std::string MessageText;
  TTipoMensagemServidor MessageType = TTipoMensagemServidor::tmInformacao;
  SENTROVA_CLASS(TCommCommandServerMessage, (TCommCommand), (Title, MessageText, MessageType))
};

class TCommCommandStartManualSystemBackup : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandStartManualSystemBackup, (TCommCommand), ())
};

class TCommCommandManualSystemBackupComplete : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandManualSystemBackupComplete, (TCommCommand), ())
};

class TCommCommandGetServerIPList : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerIPList, (TCommCommand), ())
};

class TCommCommandServerIPList : public sentrova::base::TCommCommand {
 public:
  sentrova::base::TSerializableStringList IPs;
  // Bytes "IPs" = the list's binary form.
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandServerIPList, (TCommCommand), ())
};

// The map settings a server hands to its clients. The API key goes to the
// clients as a plain string parameter, but is held masked and never logged.
class TCommCommandServerGMapsConfig : public sentrova::base::TCommCommand {
 public:
  TCommCommandServerGMapsConfig() = default;
  TCommCommandServerGMapsConfig(dossiva::base::TSafeString apiKey, std::string osmOfflineHost,
                                std::int32_t osmOfflinePort, std::string geocodingOfflineHost,
                                std::int32_t geocodingOfflinePort)
      : APIKey(std::move(apiKey)), OSMOfflineHost(std::move(osmOfflineHost)), OSMOfflinePort(osmOfflinePort),
        GeocodingOfflineHost(std::move(geocodingOfflineHost)), GeocodingOfflinePort(geocodingOfflinePort) {}
  dossiva::base::TSafeString APIKey;
  std::string OSMOfflineHost;
  std::int32_t OSMOfflinePort = 0;
  std::string GeocodingOfflineHost;
  std::int32_t GeocodingOfflinePort = 0;
  SENTROVA_CLASS(TCommCommandServerGMapsConfig, (TCommCommand),
                 (APIKey, OSMOfflineHost, OSMOfflinePort, GeocodingOfflineHost, GeocodingOfflinePort))
};

// Registers the twenty message classes above, from TCommCommandGetServerID to
// TCommCommandServerGMapsConfig.
void RegisterServerInfoCommands();

}  // namespace sentrova::media

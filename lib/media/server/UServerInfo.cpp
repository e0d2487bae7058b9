/*
 * Gives the server-info records and messages their behaviour: maps system object types to feature
 * flags, accumulates the disk-usage day statistics, derives allocation figures per volume, and
 * gives TServerInfo its own named-parameter form, in which each part travels as nested record
 * bytes. The messages with overrides put their payload into a single bytes parameter, and the
 * slave list goes in packed form. During static initialization, RegisterServerInfoCommands is
 * handed to AddCommandRegistrationProc.
 */
#include "lib/media/server/UServerInfo.h"

#include <exception>

#include "lib/base/UFuncoes.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/media/server/UServerCommandParams.h"

namespace sentrova::media {

using namespace sentrova::base;
using sentrova::events::TSystemObjectType;

namespace {

// The comma expression queues the registration procedure as a side effect of initializing a
// namespace-scope constant; the value true is never read.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterServerInfoCommands), true);

}  // namespace

// soLPRZone and soLPRZoneGroup both depend on LPRZones; every type not listed here falls to
// default and is always reported as supported.
bool TServerFeatures::SupportsSystemObject(TSystemObjectType systemObjectType) const {
  switch (systemObjectType) {
    case TSystemObjectType::soMap: return Maps;
    case TSystemObjectType::soGlobalEvent: return GlobalEvents;
    case TSystemObjectType::soAnalyticsConfiguration: return Analytics;
    case TSystemObjectType::soLPRConfiguration: return LicensePlateRecognition;
    case TSystemObjectType::soWebPage: return WebPages;
    case TSystemObjectType::soOperationalMap: return OperationalMap;
    case TSystemObjectType::soLPRZone:
    case TSystemObjectType::soLPRZoneGroup: return LPRZones;
    default: return true;
  }
}

TBytes TServerFeatures::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TServerFeatures::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

void TServerDiskUsageRecordingsData::AddValue(double value) {
  // Minimum -1 marks "no value yet", so the first value always replaces it: after Clear,
  // AddValue(5) gives Minimum 5, and then AddValue(3) gives 3.
  if (Minimum < 0 || Minimum > value) Minimum = value;
  // The negated test replaces Maximum when value is greater than or equal to it, so from the -1
  // start the first non-negative value is taken.
  if (!(Maximum > value)) Maximum = value;
  sum_ += value;
  ++count_;
}

void TServerDiskUsageRecordingsData::CalculateAverage() {
  // sum_ and count_ are reset only by Clear, so a later call averages every value added since
  // then.
  if (count_ > 0) Average = sum_ / count_;
}

std::int64_t TServerDiskUsage::AllocationRemaining() const {
  // An allocation of zero or less counts as none.
  if (AllocatedDiskSpace <= 0) return 0;
  // This goes negative when recordings exceed the allocation: 100 allocated and 120 used gives
  // -20.
  return AllocatedDiskSpace - Recordings.UsedDiskSpace;
}

std::int64_t TServerDiskUsage::FreeUnallocatedSpace() const {
  const std::int64_t remaining = AllocationRemaining();
  // With 500 free, 300 allocated and 100 used, remaining is 200 and the result is 300. When
  // nothing remains (no allocation, or an overrun), all free space counts.
  return remaining <= 0 ? FreeDiskSpace : FreeDiskSpace - remaining;
}

void TServerDiskUsage::Sum(const TServerDiskUsage& value) {
  VolumeSize += value.VolumeSize;
  FreeDiskSpace += value.FreeDiskSpace;
  AllocatedDiskSpace += value.AllocatedDiskSpace;
  Recordings.UsedDiskSpace += value.Recordings.UsedDiskSpace;
}

// This is a linear scan that returns the first match, so a later volume with a duplicate id is
// never found.
int TServerDiskUsageList::IndexOf(std::string_view volumeID) const {
  for (int i = 0; i < Count(); ++i)
    if (TextEquals((*this)[i].VolumeID, volumeID)) return i;
  return -1;
}

// Each of these parts goes through TRecordSerialization over its described fields.
TBytes TServerInfoVersion::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TServerInfoVersion::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }
TBytes TServerInfoMasterServer::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TServerInfoMasterServer::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}
TBytes TServerInfoUsage::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TServerInfoUsage::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }
TBytes TServerInfoArchiving::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TServerInfoArchiving::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

// Any exception raised while building the parameters yields empty bytes instead of propagating.
TBytes TServerInfo::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam("Version", Version.Serialize());
    params.CreateCardinalParam("UpTime", UpTime);
    params.CreateDateTimeParam("LocalDateTime", LocalDateTime);
    params.CreateDateTimeParam("UTCDateTime", UTCDateTime);
    params.CreateIntegerParam("ServerType", static_cast<std::int32_t>(ServerType));
    params.CreateBytesParam("MasterServer", MasterServer.Serialize());
    params.CreateBytesParam("Usage", Usage.Serialize());
    params.CreateBytesParam("Archiving", Archiving.Serialize());
    params.CreateStringParam("DatabaseStatus", DatabaseStatus);
    return params.Serialize();
  } catch (const std::exception&) {
    return {};
  }
}

bool TServerInfo::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    UpTime = params.ReadCardinalParam("UpTime");
    LocalDateTime = params.ReadDateTimeParam("LocalDateTime");
    UTCDateTime = params.ReadDateTimeParam("UTCDateTime");
    const std::int32_t serverType = params.ReadIntegerParam("ServerType");
    // The range check comes before the cast, so ServerType never takes an ordinal past msSlave;
    // the scalars read above have already changed by this point.
    if (serverType < 0 || serverType > static_cast<std::int32_t>(TServerMasterSlaveType::msSlave)) return false;
    ServerType = static_cast<TServerMasterSlaveType>(serverType);

    // The && chain short-circuits, so a failing part leaves every later part untouched.
    const bool parts = Version.Deserialize(params.ReadBytesParam("Version", true)) &&
                       Usage.Deserialize(params.ReadBytesParam("Usage", true)) &&
                       MasterServer.Deserialize(params.ReadBytesParam("MasterServer", true)) &&
                       Archiving.Deserialize(params.ReadBytesParam("Archiving", true));
    // This is read whatever parts gave, with an empty string as the fallback.
    DatabaseStatus = params.ReadStringParam("DatabaseStatus", true, "");
    return parts;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandServerFeatures::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "Features", Features);
}

bool TCommCommandServerFeatures::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "Features", Features);
}

// An exception from either write becomes false, though "Info" may already have been added to
// params.
bool TCommCommandServerInfo::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("Info", Info.Serialize());
    sentrova::events::WritePackedList(params, "SlaveConnections", SlaveConnections);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandServerInfo::LoadParams(TCommParams& params) {
  try {
    // The slave list is read only after Info succeeds, and its unpacked size is capped by
    // kMaxConnectionListSize.
    if (!Info.Deserialize(params.ReadBytesParam("Info", true))) return false;
    return sentrova::events::ReadPackedList(params, "SlaveConnections", SlaveConnections,
                                            sentrova::base::kMaxConnectionListSize);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandServerDiskUsage::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "Usage", Usage);
}

bool TCommCommandServerDiskUsage::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "Usage", Usage);
}

bool TCommCommandServerIPList::SaveParams(TCommParams& params) { return detail::SaveBytesParam(params, "IPs", IPs); }

bool TCommCommandServerIPList::LoadParams(TCommParams& params) { return detail::LoadBytesParam(params, "IPs", IPs); }

void RegisterServerInfoCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerID>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerID>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerType>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerType>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetSlaveServerSyncItems>());
  RegisterCommandClass(CommandClassOf<TCommCommandSlaveServerSyncItems>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerFeatures>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerFeatures>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerTime>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerTime>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerDiskUsage>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerDiskUsage>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerMessage>());
  RegisterCommandClass(CommandClassOf<TCommCommandStartManualSystemBackup>());
  RegisterCommandClass(CommandClassOf<TCommCommandManualSystemBackupComplete>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerIPList>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerIPList>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerGMapsConfig>());
}

}  // namespace sentrova::media

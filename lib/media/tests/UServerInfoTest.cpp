/*
 * Tests the server description records: disk-usage arithmetic and day statistics, the
 * case-insensitive volume list, feature flags per object type, the server info record in its own
 * nested byte form and in the generic record form, and the health-monitor settings. Golden
 * encodings are built with the shared parameter-byte helpers, so a change in field order, type tag
 * or value text shows up as a byte mismatch. The failure cases show that reading stops at the
 * first part that does not load and leaves the fields not yet read untouched.
 */
#include <gtest/gtest.h>

#include <utility>

#include "lib/base/UCommParams.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/media/server/UServerHealthMonitor.h"
#include "lib/media/server/UServerInfo.h"

namespace sentrova::media {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;
using sentrova::base::TCommParamType;
using sentrova::events::TSystemObjectType;

TEST(LibMediaServerDiskUsage, SizesAndStatistics) {
  TServerDiskUsage usage;
  usage.VolumeSize = 1000;
  usage.FreeDiskSpace = 400;
  usage.AllocatedDiskSpace = 100;
  usage.Recordings.UsedDiskSpace = 30;
  // Used space is volume minus free: 1000 - 400 = 600.
  EXPECT_EQ(usage.UsedDiskSpace(), 600);
  // The allocation left for recordings is allocated minus what recordings use: 100 - 30 = 70. Free
  // unallocated is then 400 - 70 = 330, and non-recording use is 600 - 30 = 570.
  EXPECT_EQ(usage.AllocationRemaining(), 70);
  EXPECT_EQ(usage.FreeUnallocatedSpace(), 330);
  EXPECT_EQ(usage.UsedDiskSpaceByNonRecordings(), 570);
  // With no allocation nothing is reserved, so the remainder is 0 and all of the free 400 counts
  // as unallocated.
  usage.AllocatedDiskSpace = 0;
  EXPECT_EQ(usage.AllocationRemaining(), 0);
  EXPECT_EQ(usage.FreeUnallocatedSpace(), 400);

  // Sum adds the sizes only; the id and the day statistics stay.
  TServerDiskUsage total;
  total.VolumeID = "C";
  total.Recordings.RecordingDays.AddValue(2);
  // Summed twice into a fresh record: 2 x 1000 = 2000, 2 x 400 = 800 and 2 x 30 = 60.
  total.Sum(usage);
  total.Sum(usage);
  EXPECT_EQ(total.VolumeID, "C");
  EXPECT_EQ(total.VolumeSize, 2000);
  EXPECT_EQ(total.FreeDiskSpace, 800);
  EXPECT_EQ(total.Recordings.UsedDiskSpace, 60);
  EXPECT_EQ(total.Recordings.RecordingDays.Maximum, 2);

  TServerDiskUsageRecordingsData days;
  days.CalculateAverage();  // nothing added: the cleared -1 stays
  EXPECT_EQ(days.Average, -1.0);
  days.AddValue(5);
  EXPECT_EQ(days.Minimum, 5);
  EXPECT_EQ(days.Maximum, 5);
  days.AddValue(3);
  days.CalculateAverage();
  EXPECT_EQ(days.Minimum, 3);
  EXPECT_EQ(days.Maximum, 5);
  // The average is the running sum over the count: (5 + 3) / 2 = 4.
  EXPECT_EQ(days.Average, 4);
  days.Clear();
  days.AddValue(7);
  days.CalculateAverage();
  EXPECT_EQ(days.Average, 7);  // Clear started the sum and count over
}

TEST(LibMediaServerDiskUsage, ListFindsVolumesAndRoundTrips) {
  TServerDiskUsageList list;
  TServerDiskUsage volume;
  volume.VolumeID = "Volume{ABC}";
  // A size beyond the 32-bit range, so the round trip shows the volume size is carried as a 64-bit
  // value.
  volume.VolumeSize = 5'000'000'000'000;
  volume.Recordings.EstRecordingDays.AddValue(12.5);
  list.Add(volume);
  volume.VolumeID = "D:";
  list.Add(volume);
  list.Lock();
  list.Lock();  // re-entrant
  // IndexOf compares volume ids without regard to case and returns -1 for an id that is not in the
  // list.
  EXPECT_EQ(list.IndexOf("volume{abc}"), 0);
  EXPECT_EQ(list.IndexOf("d:"), 1);
  EXPECT_EQ(list.IndexOf("E:"), -1);
  list.Unlock();
  list.Unlock();

  TServerDiskUsageList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1].VolumeID, "D:");
  EXPECT_EQ(back[0].VolumeSize, 5'000'000'000'000);
  EXPECT_EQ(back[0].Recordings.EstRecordingDays.Minimum, 12.5);
  // The minimum of the estimate is the 12.5 added above, while the average still holds the cleared
  // -1, carried through Serialize and Deserialize unchanged.
  EXPECT_EQ(back[0].Recordings.RecordingDays.Average, -1.0);
}

TEST(LibMediaServerFeatures, SupportsSystemObject) {
  TServerFeatures none;
  // Object types without a feature of their own are always supported.
  for (const TSystemObjectType type : {TSystemObjectType::soCamera, TSystemObjectType::soUser,
                                       TSystemObjectType::soIODevice, TSystemObjectType::soUnknown})
    EXPECT_TRUE(none.SupportsSystemObject(type));

  // Each object type that has a gate is paired with a pointer to the flag that gates it; LPR zones
  // and LPR zone groups share one flag.
  const std::pair<TSystemObjectType, bool TServerFeatures::*> mapped[] = {
      {TSystemObjectType::soMap, &TServerFeatures::Maps},
      {TSystemObjectType::soGlobalEvent, &TServerFeatures::GlobalEvents},
      {TSystemObjectType::soAnalyticsConfiguration, &TServerFeatures::Analytics},
      {TSystemObjectType::soLPRConfiguration, &TServerFeatures::LicensePlateRecognition},
      {TSystemObjectType::soWebPage, &TServerFeatures::WebPages},
      {TSystemObjectType::soOperationalMap, &TServerFeatures::OperationalMap},
      {TSystemObjectType::soLPRZone, &TServerFeatures::LPRZones},
      {TSystemObjectType::soLPRZoneGroup, &TServerFeatures::LPRZones},
  };
  for (const auto& [type, flag] : mapped) {
    TServerFeatures features;
    EXPECT_FALSE(features.SupportsSystemObject(type)) << static_cast<int>(type);
    // Only the paired flag is set on a fresh record, so each pass shows that this flag alone
    // switches its type on.
    features.*flag = true;
    EXPECT_TRUE(features.SupportsSystemObject(type)) << static_cast<int>(type);
  }
}

TEST(LibMediaServerFeatures, GoldenGenericForm) {
  TServerFeatures features;
  features.Maps = true;
  features.MediaRedactionIntegration = true;
  const char* const names[] = {"Maps", "GlobalEvents", "Analytics", "AnalyticsMetadataSearch",
                               "LicensePlateRecognition", "LPRZones", "WebPages", "PTZPatrol", "PTZLocking",
                               "CameraPrivacyMode", "ReportAuthentication", "Bookmark", "Archiving",
                               "EdgeRecordingPlayback", "OperationalMap", "RecordingLock",
                               "MediaRedactionIntegration"};
  // All 17 flags are written, in this fixed order, as the text "True" or "False"; only the two set
  // above read "True".
  TBytes expected = Header(17);
  for (const char* name : names) {
    const bool on = std::string_view(name) == "Maps" || std::string_view(name) == "MediaRedactionIntegration";
    expected = Cat({expected, Entry(name, kString, TextData(on ? "True" : "False"))});
  }
  EXPECT_EQ(features.Serialize(), expected);
  TServerFeatures back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_TRUE(back.Maps);
  EXPECT_TRUE(back.MediaRedactionIntegration);
  EXPECT_FALSE(back.Bookmark);
  // Clear resets every flag to false.
  back.Clear();
  EXPECT_FALSE(back.Maps);
}

// Builds a server info with every part away from its default; UpTime is above the signed 32-bit
// range to test how the cardinal is carried.
TServerInfo SampleInfo() {
  TServerInfo info;
  info.Version = {"7.2.1", "2024-05-01", "Release", "Windows", TSoftwareCPUPlatform::cp64Bit};
  info.UpTime = 4'000'000'000u;
  info.LocalDateTime = 45000.25;
  info.UTCDateTime = 45000.375;
  info.ServerType = TServerMasterSlaveType::msSlave;
  info.MasterServer = {"MASTER-01", "Connected"};
  // The values follow declaration order: GlobalCPU 35, UsedSystemMemory 60, UsedGlobalMemory 40,
  // PhysicalMemory 16384, TotalConnections 12, TotalClients 4, then the two 64-bit traffic
  // counters.
  info.Usage = {35, 60, 40, 16384, 12, 4, 1'000'000'000'000, 7};
  info.Archiving = {true, "Lobby"};
  info.DatabaseStatus = "OK";
  return info;
}

// Compares the fields that the samples set, not every field of the record.
void ExpectSameInfo(const TServerInfo& a, const TServerInfo& b) {
  EXPECT_EQ(a.Version.Version, b.Version.Version);
  EXPECT_EQ(a.Version.ReleasePlatform, b.Version.ReleasePlatform);
  EXPECT_EQ(a.Version.Architecture, b.Version.Architecture);
  EXPECT_EQ(a.UpTime, b.UpTime);
  EXPECT_EQ(a.LocalDateTime, b.LocalDateTime);
  EXPECT_EQ(a.UTCDateTime, b.UTCDateTime);
  EXPECT_EQ(a.ServerType, b.ServerType);
  EXPECT_EQ(a.MasterServer.ID, b.MasterServer.ID);
  EXPECT_EQ(a.MasterServer.StatusMsg, b.MasterServer.StatusMsg);
  EXPECT_EQ(a.Usage.PhysicalMemory, b.Usage.PhysicalMemory);
  EXPECT_EQ(a.Usage.InputTraffic, b.Usage.InputTraffic);
  EXPECT_EQ(a.Archiving.InProgress, b.Archiving.InProgress);
  EXPECT_EQ(a.Archiving.Camera, b.Archiving.Camera);
  EXPECT_EQ(a.DatabaseStatus, b.DatabaseStatus);
}

TEST(LibMediaServerInfo, GoldenOwnForm) {
  const TServerInfo info = SampleInfo();
  const TBytes version =
      Cat({Header(5), Entry("Version", kString, TextData("7.2.1")), Entry("ReleaseDate", kString, TextData("2024-05-01")),
           Entry("ReleaseType", kString, TextData("Release")), Entry("ReleasePlatform", kString, TextData("Windows")),
           Entry("Architecture", kString, TextData("cp64Bit"))});
  const TBytes master = Cat({Header(2), Entry("ID", kString, TextData("MASTER-01")),
                             Entry("StatusMsg", kString, TextData("Connected"))});
  const TBytes usage = Cat({Header(8), Entry("GlobalCPU", kInteger, IntData(35)),
                            Entry("UsedSystemMemory", kInteger, IntData(60)),
                            Entry("UsedGlobalMemory", kInteger, IntData(40)),
                            Entry("PhysicalMemory", kInteger, IntData(16384)),
                            Entry("TotalConnections", kInteger, IntData(12)),
                            Entry("TotalClients", kInteger, IntData(4)),
                            Entry("InputTraffic", kInt64, Int64Data(1'000'000'000'000)),
                            Entry("OutputTraffic", kInt64, Int64Data(7))});
  const TBytes archiving =
      Cat({Header(2), Entry("InProgress", kString, TextData("True")), Entry("Camera", kString, TextData("Lobby"))});
  // Nested records go in as byte parameters holding parameter blocks of their own. UpTime's 32
  // bits are written as a signed value: 4,000,000,000 - 4,294,967,296 = -294,967,296. ServerType
  // is written as its number here, 2 for msSlave, while Architecture inside Version is written by
  // name.
  const TBytes expected =
      Cat({Header(9), Entry("Version", kBytes, version), Entry("UpTime", kCardinal, IntData(-294967296)),
           Entry("LocalDateTime", kDateTime, DoubleData(45000.25)),
           Entry("UTCDateTime", kDateTime, DoubleData(45000.375)), Entry("ServerType", kInteger, IntData(2)),
           Entry("MasterServer", kBytes, master), Entry("Usage", kBytes, usage),
           Entry("Archiving", kBytes, archiving), Entry("DatabaseStatus", kString, TextData("OK"))});
  EXPECT_EQ(info.Serialize(), expected);

  TServerInfo back;
  ASSERT_TRUE(back.Deserialize(expected));
  ExpectSameInfo(back, info);
}

// The own form of info without "UpTime", with a server type outside the
// enumeration, or with other bytes for "Usage".
enum class TInfoDamage { NoUpTime, BadServerType, BadUsage };
// Builds the own form by hand, in the same field order as the golden form above, so that one part
// at a time can be dropped or replaced.
TBytes DamagedInfo(const TServerInfo& info, TInfoDamage damage, const TBytes& usage = {}) {
  TCommParams params;
  params.CreateBytesParam("Version", info.Version.Serialize());
  if (damage != TInfoDamage::NoUpTime) params.CreateCardinalParam("UpTime", info.UpTime);
  params.CreateDateTimeParam("LocalDateTime", info.LocalDateTime);
  params.CreateDateTimeParam("UTCDateTime", info.UTCDateTime);
  params.CreateIntegerParam("ServerType",
                            damage == TInfoDamage::BadServerType ? 3 : static_cast<std::int32_t>(info.ServerType));
  params.CreateBytesParam("MasterServer", info.MasterServer.Serialize());
  params.CreateBytesParam("Usage", damage == TInfoDamage::BadUsage ? usage : info.Usage.Serialize());
  params.CreateBytesParam("Archiving", info.Archiving.Serialize());
  params.CreateStringParam("DatabaseStatus", info.DatabaseStatus);
  return params.Serialize();
}

TEST(LibMediaServerInfo, Failures) {
  const TServerInfo info = SampleInfo();
  TServerInfo back;
  EXPECT_FALSE(back.Deserialize(DamagedInfo(info, TInfoDamage::NoUpTime)));
  EXPECT_TRUE(back.DatabaseStatus.empty());  // ended before anything else was read
  // A server type outside the enumeration is damaged data.
  EXPECT_FALSE(back.Deserialize(DamagedInfo(info, TInfoDamage::BadServerType)));
  // The out-of-range value is not stored: ServerType keeps msNone.
  EXPECT_EQ(back.ServerType, TServerMasterSlaveType::msNone);

  // A "Usage" that does not read: false, but the status is still read.
  TCommParams usage;
  usage.CreateIntegerParam("GlobalCPU", 1);
  const TBytes badUsage = usage.Serialize();
  TServerInfo partial;
  EXPECT_FALSE(partial.Deserialize(DamagedInfo(info, TInfoDamage::BadUsage, badUsage)));
  // Fields are looked up by name, so what gets read follows Deserialize's own order, not the byte
  // order. Version and DatabaseStatus are filled and Usage gets GlobalCPU, yet MasterServer, which
  // comes before Usage in the bytes, stays empty.
  EXPECT_EQ(partial.DatabaseStatus, "OK");
  EXPECT_EQ(partial.Version.Version, "7.2.1");
  EXPECT_EQ(partial.Usage.GlobalCPU, 1);
  EXPECT_TRUE(partial.MasterServer.ID.empty());  // the parts after "Usage" were not read

  // Bytes that are not a parameter block, and an empty buffer, both fail.
  EXPECT_FALSE(back.Deserialize(TBytes{1, 2, 3}));
  EXPECT_FALSE(back.Deserialize({}));
}

TEST(LibMediaServerInfo, GenericRecordForm) {
  const TServerInfo info = SampleInfo();
  TCommParams params;
  // The generic form comes from the record description, not from the hand-written Serialize. It
  // has the same 9 fields, but UpTime becomes a plain integer, the date-times plain doubles and
  // ServerType its name.
  ASSERT_TRUE(sentrova::base::TRecordSerialization::SaveParams(info, params));
  ASSERT_EQ(params.GetCount(), 9);
  EXPECT_EQ(params.ParamType("UpTime"), TCommParamType::ptInteger);
  EXPECT_EQ(params.ParamType("LocalDateTime"), TCommParamType::ptDouble);
  EXPECT_EQ(params.ReadStringParam("ServerType"), "msSlave");
  EXPECT_EQ(params.ParamType("Usage"), TCommParamType::ptBytes);
  // Index 2 is LocalDateTime, counting Version as 0.
  EXPECT_EQ(sentrova::base::RecordDescriptionOf<TServerInfo>().Fields[2].TypeName, "TDateTime");

  TServerInfo back;
  ASSERT_TRUE(sentrova::base::TRecordSerialization::Deserialize(back, params.Serialize()));
  ExpectSameInfo(back, info);
}

TEST(LibMediaServerHealthMonitor, DefaultsAndRoundTrip) {
  TServerConfigHealthEvents config;
  config.CPUUsageLimit = 1;
  // SetDefaults overwrites values already set, so the earlier limit of 1 becomes 80. It also
  // enables all four events and empties their actions.
  config.SetDefaults();
  EXPECT_TRUE(config.CPUEventEnabled && config.CPURestoredEventEnabled && config.RAMEventEnabled &&
              config.RAMRestoredEventEnabled);
  EXPECT_EQ(config.CPUUsageLimit, 80);
  EXPECT_EQ(config.CPUMinimumDuration, 10);
  EXPECT_EQ(config.CPURetriggerInterval, 60);
  EXPECT_EQ(config.RAMUsageLimit, 3000);
  EXPECT_EQ(config.CPUEventActions, sentrova::events::TEventActions::Empty());

  config.CPUEventEnabled = false;
  config.RAMUsageLimit = 4096;
  config.CPUEventActions.Receivers.Users = "admin,operator";
  config.RAMRestoredEventActions.Color = sentrova::events::TEventColor::ecGreen;
  config.RAMRestoredEventActions.Actions = {1, 2, 3};
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(config.Serialize()));
  // Serialize gives a plain parameter block of 12 entries, with booleans as text.
  ASSERT_EQ(params.GetCount(), 12);
  EXPECT_EQ(params.ReadStringParam("CPUEventEnabled"), "False");
  EXPECT_EQ(params.ReadIntegerParam("RAMUsageLimit"), 4096);

  TServerConfigHealthEvents back;
  ASSERT_TRUE(back.Deserialize(config.Serialize()));
  EXPECT_FALSE(back.CPUEventEnabled);
  EXPECT_EQ(back.RAMUsageLimit, 4096);
  // The action sets, including receivers, colour and action ids, survive the round trip.
  EXPECT_EQ(back.CPUEventActions, config.CPUEventActions);
  EXPECT_EQ(back.RAMRestoredEventActions, config.RAMRestoredEventActions);
}

}  // namespace
}  // namespace sentrova::media

/*
 * Registers the server, health-monitor, global-event and operational-map command classes. Each
 * message class must then be found by its name, created empty, loaded from the wire form of a
 * filled sample and saved again to the same bytes. Golden byte forms pin how a few messages write
 * enums, sets, times, booleans and ids. The server info message is checked for its compressed
 * slave list, for the inflate cap and for leaving its fields alone when a load fails, and list
 * messages must fail when one item does not load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "lib/base/UCommCommand.h"
#include "lib/events/tests/OversizedBlock.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/media/server/UGlobalEvents.h"
#include "lib/media/server/UOperationalMaps.h"
#include "lib/media/server/UServerHealthMonitor.h"
#include "lib/media/server/UServerInfo.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

// The units queued their procedures while the program loaded; a host runs
// them once.
void RegisterOnce() {
  // A function-local static is initialised once per process, so repeated calls from several tests
  // run the procedures only the first time.
  static const bool registered = [] {
    for (const TCommandRegistrationProc proc : {&RegisterServerInfoCommands, &RegisterServerHealthMonitorCommands,
                                                &RegisterGlobalEventCommands, &RegisterOperationalMapCommands}) {
      const auto& procs = CommandRegistrationProcs();
      // Each procedure must already be in the registration queue before it is run directly.
      EXPECT_NE(std::find(procs.begin(), procs.end(), proc), procs.end());
      proc();
    }
    return true;
  }();
  (void)registered;
}

// Several messages share this as map, event or object id, and its text is also the expected golden
// form of the id.
const TQUID kMap = TQUID::CreateNew("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

// One message of every class, its fields away from their defaults.
std::vector<std::unique_ptr<TCommCommand>> SampleMessages() {
  std::vector<std::unique_ptr<TCommCommand>> out;
  out.push_back(std::make_unique<TCommCommandGetServerID>());
  out.push_back(std::make_unique<TCommCommandServerID>("SRV-2", "SRV-1"));
  out.push_back(std::make_unique<TCommCommandGetServerType>());
  out.push_back(std::make_unique<TCommCommandServerType>(TServerMasterSlaveType::msMaster, true));
  out.push_back(std::make_unique<TCommCommandGetSlaveServerSyncItems>());
  out.push_back(std::make_unique<TCommCommandSlaveServerSyncItems>(TServerMasterSlaveSyncItemTypes{
      TServerMasterSlaveSyncItemType::msiUsers, TServerMasterSlaveSyncItemType::msiBookmarkTitles}));
  out.push_back(std::make_unique<TCommCommandGetServerFeatures>());
  TServerFeatures features;
  features.PTZLocking = true;
  out.push_back(std::make_unique<TCommCommandServerFeatures>(features));
  out.push_back(std::make_unique<TCommCommandGetServerTime>());
  out.push_back(std::make_unique<TCommCommandServerTime>(45001.5, 45001.625));
  out.push_back(std::make_unique<TCommCommandGetServerInfo>());
  TServerInfo info;
  info.UpTime = 99;
  info.MasterServer.ID = "M";
  auto serverInfo = std::make_unique<TCommCommandServerInfo>(info);
  // Two slave connections, so the compressed list carries more than one record.
  serverInfo->SlaveConnections.Add(TSlaveServerConnectionInfo::Create("10.0.0.2:5000", "SLAVE-A"));
  serverInfo->SlaveConnections.Add(TSlaveServerConnectionInfo::Create("10.0.0.3:5000", "SLAVE-B"));
  out.push_back(std::move(serverInfo));
  out.push_back(std::make_unique<TCommCommandGetServerDiskUsage>());
  auto diskUsage = std::make_unique<TCommCommandServerDiskUsage>();
  TServerDiskUsage volume;
  volume.VolumeID = "D:";
  volume.FreeDiskSpace = 123;
  diskUsage->Usage.Add(volume);
  out.push_back(std::move(diskUsage));
  out.push_back(std::make_unique<TCommCommandServerMessage>("Backup", "Done", TTipoMensagemServidor::tmAtencao));
  out.push_back(std::make_unique<TCommCommandStartManualSystemBackup>());
  out.push_back(std::make_unique<TCommCommandManualSystemBackupComplete>());
  out.push_back(std::make_unique<TCommCommandGetServerIPList>());
  auto ips = std::make_unique<TCommCommandServerIPList>();
  ips->IPs.Add("192.168.0.10");
  ips->IPs.Add("fe80::1");
  out.push_back(std::move(ips));
  out.push_back(std::make_unique<TCommCommandServerGMapsConfig>("key-123", "osm.local", 8080, "geo.local", 8081));

  out.push_back(std::make_unique<TCommCommandGetServerHealthMonitor>());
  TServerConfigHealthEvents health;
  health.CPUUsageLimit = 95;
  out.push_back(std::make_unique<TCommCommandGetServerHealthMonitorResponse>(health));
  health.RAMEventEnabled = false;
  out.push_back(std::make_unique<TCommCommandSetServerHealthMonitor>(health));
  out.push_back(std::make_unique<TCommCommandSetServerHealthMonitorResponse>(true));
  out.push_back(std::make_unique<TCommCommandTriggerGlobalEvent>(kMap));

  TOperationalMapDataShowObjects objects;
  objects.Maps = false;
  out.push_back(std::make_unique<TCommCommandGetOperationalMapObjects>(kMap, objects));
  auto mapObjects = std::make_unique<TCommCommandOperationalMapObjects>();
  TOperationalMapObjectData object;
  object.Memo = "Gate";
  object.Latitude = -23.5f;
  mapObjects->List.Add(object);
  out.push_back(std::move(mapObjects));
  TOperationalMapData map;
  map.QUID = kMap;
  map.Name = "Campus";
  out.push_back(std::make_unique<TCommCommandOperationalMapRealTimeMonitorSubscribe>(map));
  out.push_back(std::make_unique<TCommCommandOperationalMapRealTimeMonitorSubscribeOK>());
  out.push_back(std::make_unique<TCommCommandOperationalMapObjectUpdated>(
      object, sentrova::events::TSystemObjectUpdateType::souModified));
  sentrova::events::TEventMetadata metadata;
  metadata.Add("ZONE", "North");
  out.push_back(std::make_unique<TCommCommandOperationalMapEvent>(sentrova::events::TEventData::MakeEvent(
      kMap, "Campus", sentrova::events::TSystemObjectType::soOperationalMap, TQUID{}, "Intrusion", 4, metadata)));
  out.push_back(std::make_unique<TCommCommandOperationalMapDownloadCachedEvents>(kMap));
  return out;
}

TEST(LibMediaServerMessages, EveryMessageRoundTripsByName) {
  RegisterOnce();
  const auto messages = SampleMessages();
  // 32 is the number of push_back calls in SampleMessages, so a message added there must raise
  // this count.
  ASSERT_EQ(messages.size(), 32u);
  for (const auto& sent : messages) {
    const TCommCommandClass cls = LocateCommandClass(sent->CommandName());
    ASSERT_NE(cls, nullptr) << sent->CommandName();
    // Creates an empty instance through the class found by name, as a receiver would.
    const std::unique_ptr<TCommCommand> received = cls->Create();
    EXPECT_EQ(received->CommandName(), sent->CommandName());
    TCommParams wire;
    // Passing the bytes through Deserialize makes the load read a parsed copy, not the parameters
    // the sender built.
    ASSERT_TRUE(wire.Deserialize(sent->GetParams().Serialize()));
    ASSERT_TRUE(received->LoadParams(wire)) << sent->CommandName();
    // Comparing the bytes saved again with the sent ones checks every field at once, without a
    // field-by-field comparison for each message.
    EXPECT_EQ(received->GetParams().Serialize(), sent->GetParams().Serialize()) << sent->CommandName();
  }
}

TEST(LibMediaServerMessages, GoldenGenericForms) {
  // Port numbers go out as integers and the other settings as strings, in constructor order.
  TCommCommandServerGMapsConfig maps("key-123", "osm.local", 8080, "geo.local", 8081);
  EXPECT_EQ(maps.GetParams().Serialize(),
            Cat({Header(5), Entry("APIKey", kString, TextData("key-123")),
                 Entry("OSMOfflineHost", kString, TextData("osm.local")),
                 Entry("OSMOfflinePort", kInteger, IntData(8080)),
                 Entry("GeocodingOfflineHost", kString, TextData("geo.local")),
                 Entry("GeocodingOfflinePort", kInteger, IntData(8081))}));
  TCommCommandServerGMapsConfig back;
  ASSERT_TRUE(back.LoadParams(maps.GetParams()));
  EXPECT_EQ(back.APIKey.AsString(), "key-123");

  TCommCommandSlaveServerSyncItems sync(TServerMasterSlaveSyncItemTypes{
      TServerMasterSlaveSyncItemType::msiUsers, TServerMasterSlaveSyncItemType::msiBookmarkTitles});
  // The set of two items is written as a single byte.
  EXPECT_EQ(sync.GetParams().Serialize(), Cat({Header(1), Entry("SyncItems", kBytes, TBytes{0x82})}));

  TCommCommandServerType type(TServerMasterSlaveType::msSlave, false);
  // Here the server type is written by name and the failover flag as text, unlike the info
  // record's own form, which writes the type as an integer.
  EXPECT_EQ(type.GetParams().Serialize(), Cat({Header(2), Entry("ServerType", kString, TextData("msSlave")),
                                               Entry("IsFailover", kString, TextData("False"))}));

  TCommCommandServerTime time(45001.5, 45001.625);
  // The times carry the plain double tag, not the date-time tag that the info record uses.
  EXPECT_EQ(time.GetParams().Serialize(), Cat({Header(2), Entry("LocalTime", kDouble, DoubleData(45001.5)),
                                               Entry("UTCTime", kDouble, DoubleData(45001.625))}));

  TCommCommandTriggerGlobalEvent trigger(kMap);
  EXPECT_EQ(trigger.GetParams().Serialize(),
            Cat({Header(1), Entry("Event", kString, TextData("3f2504e0-4f89-11d3-9a0c-0305e82c3301"))}));

  TCommCommandSetServerHealthMonitorResponse ok(true);
  EXPECT_EQ(ok.GetParams().Serialize(), Cat({Header(1), Entry("OK", kString, TextData("True"))}));
}

TEST(LibMediaServerMessages, ServerInfoForm) {
  TCommCommandServerInfo sent;
  sent.Info.DatabaseStatus = "OK";
  sent.SlaveConnections.Add(TSlaveServerConnectionInfo::Create("10.0.0.2", "S1"));
  // GetParams fills the message's own parameter block and returns a reference to it.
  TCommParams& params = sent.GetParams();
  ASSERT_EQ(params.GetCount(), 2);
  EXPECT_EQ(params.ReadBytesParam("Info"), sent.Info.Serialize());
  // The slave list is stored compressed, and 1 << 20 = 1,048,576 bytes is the inflate cap given
  // here. Inside, a list is a count "CO" followed by one "REC<n>" bytes entry per item.
  const auto slaves = DecompressBytes(params.ReadBytesParam("SlaveConnections"), 1 << 20);
  ASSERT_TRUE(slaves.Ok());
  const TBytes slave = Cat({Header(2), Entry("Address", kString, TextData("10.0.0.2")),
                            Entry("ID", kString, TextData("S1"))});
  EXPECT_EQ(slaves.Data, Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("REC0", kBytes, slave)}));

  // An "Info" that does not read: false, and the slave list is not touched.
  TCommCommandServerInfo back;
  // A marker entry that must survive the failed loads below.
  back.SlaveConnections.Add(TSlaveServerConnectionInfo::Create("kept", "K"));
  TCommParams noInfo;
  noInfo.CreateBytesParam("SlaveConnections", params.ReadBytesParam("SlaveConnections"));
  EXPECT_FALSE(back.LoadParams(noInfo));
  ASSERT_EQ(back.SlaveConnections.Count(), 1);
  EXPECT_EQ(back.SlaveConnections[0].Address, "kept");

  // A block that inflates past the cap is refused.
  TCommParams bomb;
  bomb.CreateBytesParam("Info", sent.Info.Serialize());
  bomb.CreateBytesParam("SlaveConnections", sentrova::events::test::OversizedZlibBlock());
  EXPECT_FALSE(back.LoadParams(bomb));

  // A valid load replaces the list: the marker is gone and the single slave loaded is S1.
  ASSERT_TRUE(back.LoadParams(params));
  ASSERT_EQ(back.SlaveConnections.Count(), 1);
  EXPECT_EQ(back.SlaveConnections[0].ID, "S1");
  EXPECT_EQ(back.Info.DatabaseStatus, "OK");
}

TEST(LibMediaServerMessages, ListMessagesFailOnBadItems) {
  // A disk-usage entry without its sizes does not read.
  TCommParams entry;
  entry.CreateStringParam("VolumeID", "C:");
  TCommParams list;
  list.CreateIntegerParam("CO", 1);
  list.CreateBytesParam("REC0", entry.Serialize());
  TCommParams params;
  params.CreateBytesParam("Usage", list.Serialize());
  TCommCommandServerDiskUsage usage;
  // The missing sizes make the item fail to load, and that failure makes the whole message fail.
  EXPECT_FALSE(usage.LoadParams(params));
}

}  // namespace
}  // namespace sentrova::media

/*
 * Checks the audio records and the output-device group types through their public results. The PCM
 * format record's byte, sample and millisecond conversions and its peak level are traced on small
 * hand-built blocks. Device IDs and groups are checked by their serialized forms, case rules and
 * list behaviour, and the group command messages by their packed parameters. The last test reads
 * the big-endian setting through a temporary registry and puts the global flag back afterwards.
 */
#include "lib/media/playback/UAudioLibrary.h"

#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

// The average byte rate is rate times channels times bytes per sample: 48000 × 2 × 2 = 192000. One
// second of that stream converts back to 48000 samples and then to 1000 ms.
TEST(LibMediaAudioRecords, FormatArithmetic) {
  const TPCMAudioInfo stereo24{2, 48000, 24};
  EXPECT_EQ(stereo24.BlockAlign(), 4);
  EXPECT_EQ(stereo24.SamplesToBytes(10), 60);

  const TPCMAudioInfo stereo16{2, 48000, 16};
  EXPECT_EQ(stereo16.AvgBytesPerSec(), 192000);
  EXPECT_EQ(stereo16.BytesToSamples(192000), 48000) << "the product needs more than 32 bits";
  EXPECT_EQ(stereo16.SamplesToMilliseconds(48000), 1000);

  // A zero sample rate must make both conversions return 0 rather than fail, because the
  // millisecond figure divides by the rate.
  const TPCMAudioInfo silent{2, 0, 16};
  EXPECT_EQ(silent.BytesToSamples(1000), 0);
  EXPECT_EQ(silent.SamplesToMilliseconds(1000), 0);
  EXPECT_EQ(stereo16, (TPCMAudioInfo{2, 48000, 16}));
  EXPECT_NE(stereo16, stereo24);
}

// The expected peaks sit on a 0 to 100 scale of full scale, as 16384 of 32768 gives 50. Only whole
// samples are read, and for stereo only the first channel counts. The 24-bit case expects 0.
TEST(LibMediaAudioRecords, PeakLevelOverEveryWholeSample) {
  struct Case {
    TPCMAudioInfo info;
    std::vector<std::uint8_t> bytes;
    std::int32_t peak;
  };
  const TPCMAudioInfo mono16{1, 8000, 16}, mono8{1, 8000, 8}, mono24{1, 8000, 24}, stereo16{2, 8000, 16};
  const Case cases[] = {
      // 0, 16384, -32768, 32767: the last sample ends at the block's end and counts.
      {mono16, {0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0xFF, 0x7F}, 100},
      {mono16, {0x00, 0x40}, 50},
      {mono16, {0x00, 0x80}, 0},
      {mono16, {0x00, 0x40, 0x00}, 50},  // a trailing half sample is not read
      {mono8, {0x7F}, 99},
      {mono8, {0x80, 0x10}, 12},
      {mono24, {0xFF, 0xFF, 0x7F}, 0},
      {stereo16, {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x20, 0xFF, 0x7F}, 25},  // first channel only
  };
  for (const Case& c : cases) {
    TPCMAudioData block;
    block.Info = c.info;
    block.Data = c.bytes.data();
    block.Len = static_cast<std::int32_t>(c.bytes.size());
    EXPECT_EQ(block.GetPeakVolumeValue(), c.peak) << c.bytes.size() << " bytes, " << c.info.BitsPerSample;
  }
  // A default block with no data and zero length must report 0, not read through its null pointer.
  EXPECT_EQ(TPCMAudioData{}.GetPeakVolumeValue(), 0);
}

// Builds the serialized device list that a group record keeps in its Devices field.
TBytes DeviceList(std::initializer_list<TAudioOutputDeviceID> devices) {
  TAudioOutputDeviceIDList list;
  for (const auto& device : devices) list.Add(device);
  return list.Serialize();
}

TEST(LibMediaAudioGroups, DeviceIdFormAndLookup) {
  // The golden form is a two-entry parameter set with Name before ServerID, 37 bytes in all.
  // Reordering or renaming either key breaks stored device IDs.
  const TBytes golden =
      Cat({Header(2), Entry("Name", kString, TextData("Speaker")), Entry("ServerID", kString, TextData("A"))});
  ASSERT_EQ(golden.size(), 37u);
  TAudioOutputDeviceID id;
  EXPECT_EQ(id.SetData("Speaker", "A").Serialize(), golden);
  TAudioOutputDeviceID back;
  ASSERT_TRUE(back.Deserialize(golden));
  EXPECT_EQ(back.Name, "Speaker");
  EXPECT_EQ(back.ServerID, "A");
  // Unreadable bytes still return true but clear both fields, so callers cannot tell a bad record
  // from an empty one by the result.
  EXPECT_TRUE(back.Deserialize(TBytes{1, 2, 3}));
  EXPECT_TRUE(back.Name.empty() && back.ServerID.empty());

  TAudioOutputDeviceIDList list;
  list.Add(TAudioOutputDeviceID{"Zone", "A"});
  list.Add(TAudioOutputDeviceID{"Speaker", "A"});
  list.Add(TAudioOutputDeviceID{"Speaker", "B"});
  list.Add(TAudioOutputDeviceID{"Alarm", "B"});
  // The name is matched ignoring case but the server ID must match exactly, so "b" misses the "B"
  // entry.
  const int b = list.IndexOf("speaker", "B");
  ASSERT_GE(b, 0);
  EXPECT_EQ(list[b].Name, "Speaker");
  EXPECT_EQ(list[b].ServerID, "B");
  EXPECT_EQ(list.IndexOf("speaker", "b"), -1);
  EXPECT_EQ(list.IndexOf("Horn", "A"), -1);
}

TEST(LibMediaAudioGroups, GroupRecordAndList) {
  TAudioOutputDeviceGroupData group{"Lobby", "Ground floor",
                                    DeviceList({{"D1", "S1"}, {"D2", "s1 "}, {"D3", "S2"}})};
  // Server IDs are trimmed and collapsed ignoring case, keeping the first spelling, and each is
  // followed by a comma: "S1", "s1 " and "S2" give "S1,S2,". Device bytes that cannot be read give
  // an empty text.
  EXPECT_EQ(group.GetServerIDs(), "S1,S2,");
  EXPECT_EQ((TAudioOutputDeviceGroupData{"x", "", TBytes{9, 9}}).GetServerIDs(), "");

  // Group equality ignores the case of the name but compares the device bytes.
  TAudioOutputDeviceGroupData copy = group;
  copy.Name = "LOBBY";
  EXPECT_EQ(copy, group);
  copy.Devices = DeviceList({{"D1", "S1"}});
  EXPECT_NE(copy, group);

  // Without data the system object carries only type, name and description. FromSystemObject
  // refuses such an object, so only the form with data round-trips.
  const auto bare = group.ToSystemObject(false);
  EXPECT_EQ(bare.ObjectType, sentrova::events::TSystemObjectType::soAudioOutputDeviceGroup);
  EXPECT_EQ(bare.ObjectName, "Lobby");
  EXPECT_EQ(bare.ObjectDescription, "Ground floor");
  EXPECT_TRUE(bare.ObjectData.empty());
  TAudioOutputDeviceGroupData read;
  EXPECT_FALSE(read.FromSystemObject(bare));
  ASSERT_TRUE(read.FromSystemObject(group.ToSystemObject(true)));
  EXPECT_EQ(read, group);

  TAudioOutputDeviceGroupDataList groups;
  // Add replaces an entry whose name matches ignoring case and returns its index. The list stays
  // ordered by name, so "Garage" comes first.
  groups.Add({"LOBBY", "old", {}});
  groups.Add({"Garage", "", {}});
  EXPECT_EQ(groups.Add(group), groups.IndexOf("lobby"));
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(groups[groups.IndexOf("Lobby")].Description, "Ground floor");
  EXPECT_EQ(groups[0].Name, "Garage");
  // Removing by name ignores case, and an unknown name is a no-op.
  groups.Remove("GARAGE");
  groups.Remove("none");
  EXPECT_EQ(groups.Count(), 1);
}

TEST(LibMediaAudioGroups, Messages) {
  TCommCommandAudioOutputDeviceGroupDataList empty;
  TCommParams params;
  // Even an empty list is saved as compressed bytes under "List". Unpacked, they hold only a count
  // of 0.
  ASSERT_TRUE(empty.SaveParams(params));
  const auto unpacked = DecompressBytes(params.ReadBytesParam("List"), 1024);
  ASSERT_TRUE(unpacked.Ok());
  EXPECT_EQ(unpacked.Data, Cat({Header(1), Entry("CO", kInteger, IntData(0))}));

  TCommCommandAudioOutputDeviceGroupDataList full;
  full.List.Add({"Lobby", "d", DeviceList({{"D1", "S1"}})});
  full.List.Add({"Garage", "", {}});
  TCommParams fullParams;
  ASSERT_TRUE(full.SaveParams(fullParams));
  TCommCommandAudioOutputDeviceGroupDataList back;
  ASSERT_TRUE(back.LoadParams(fullParams));
  ASSERT_EQ(back.List.Count(), 2);
  EXPECT_EQ(back.List[1].Devices, full.List[1].Devices);

  TCommParams raw;
  raw.CreateBytesParam("List", Cat({Header(1), Entry("CO", kInteger, IntData(0))}));
  // Uncompressed bytes under "List" are refused, so both sides must compress.
  EXPECT_FALSE(back.LoadParams(raw)) << "the list travels compressed";

  const TAudioOutputDeviceGroupData group{"Lobby", "", DeviceList({{"D1", "S1"}})};
  TCommCommandSetAudioOutputDeviceGroup set(group);
  TCommParams setParams;
  ASSERT_TRUE(set.SaveParams(setParams));
  // The set command stores its group's serialized record uncompressed under "Data", unlike the
  // list message.
  EXPECT_EQ(setParams.Serialize(), Cat({Header(1), Entry("Data", kBytes, group.Serialize())}));
  TCommCommandAudioOutputDeviceGroup answer;
  ASSERT_TRUE(answer.LoadParams(setParams));
  EXPECT_EQ(answer.Data, group);
}

TEST(LibMediaAudioGroups, ByteOrderSetting) {
  // The test registry keeps the writes below away from the real configuration.
  testing::TTestRegistry registry;
  ReinterpretMIMEAsBigEndian = false;
  ReadAudioSettings();
  // A missing value must read as true, so it is set to false first to prove the read changes it.
  EXPECT_TRUE(ReinterpretMIMEAsBigEndian) << "true when the value is missing";
  {
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open(ConfigKeys().DriversAudioG726Endian, true));
    config.WriteBoolean("ReinterpretMIMEAsBigEndian", false);
  }
  ReadAudioSettings();
  EXPECT_FALSE(ReinterpretMIMEAsBigEndian);
  // Restores the default so later tests see true.
  ReinterpretMIMEAsBigEndian = true;
}

}  // namespace
}  // namespace sentrova::media

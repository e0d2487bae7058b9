/*
 * Tests the VCA Core configuration records: the exact bytes a default zone writes, reset to
 * defaults on empty input, a round trip of a full configuration, partial failures that keep the
 * items already read, scaling of zone lists to one reference size, zone-name lookup through
 * observable inputs, and default class objects chosen by tracking engine with an INI override.
 * Parameter blocks are built by hand with Cat, Header and Entry, and each Header count matches the
 * entries that follow it. Each test builds its own objects. The last test sets a process-wide INI
 * folder and clears it again before it returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/analytics/UAnalyticsVCACoreConfig.h"
#include "lib/analytics/tests/DamagedListBytes.h"
#include "lib/base/UCommParams.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;

TEST(LibAnalyticsVCACore, GoldenZoneAndDefaults) {
  // Golden block for a default zone, with keys in the order Serialize writes them: integers are
  // zero, the name is an empty string, and "CO" 0 with no PTX/PTY entries stands for an empty
  // point list.
  const TBytes zone = Cat({Header(8), Entry("ID", kInteger, IntData(0)), Entry("NAM", kString, {}),
                           Entry("CLR", kInteger, IntData(0)), Entry("CO", kInteger, IntData(0)),
                           Entry("ZTP", kInteger, IntData(0)), Entry("ZSL", kInteger, IntData(0)),
                           Entry("XWR", kInteger, IntData(0)), Entry("YHR", kInteger, IntData(0))});
  // Pinning the size to 103 bytes catches any change to a key, a type tag or an entry layout
  // before the content comparison runs.
  EXPECT_EQ(zone.size(), 103u);
  EXPECT_EQ(TAnalyticsVCACoreZone{}.Serialize(), zone);

  TAnalyticsConfigurationDataVCACore data;
  // Activate is cleared before reading empty input and then expected back as true, so Deserialize
  // resets every field to its default first instead of keeping earlier values.
  data.Calibration.Activate = false;
  ASSERT_TRUE(data.Deserialize({}));
  EXPECT_EQ(data, TAnalyticsConfigurationDataVCACore{});
  EXPECT_TRUE(data.Calibration.Activate);
  // The default class-object list holds three entries, and later checks rely on that count.
  EXPECT_EQ(data.ClassObjects.ClassObjects.size(), 3u);

  // "CSO" with "CO" 0 gives no classes.
  ASSERT_TRUE(data.Deserialize(Cat({Header(1), Entry("CSO", kBytes, Cat({Header(1), Entry("CO", kInteger, IntData(0))}))})));
  EXPECT_TRUE(data.ClassObjects.ClassObjects.empty());

  // A full record comes back equal.
  data.SetDefaults();
  // SetDefaults has put the three default classes back, so the round trip below covers defaults
  // together with the zone, counter, observable and advanced fields set here.
  TAnalyticsVCACoreZone z;
  z.ID = 3;
  z.Name = "Entrance";
  z.Points = {{1, 2}, {3, 4}};
  data.Zones.Zones = {z};
  TAnalyticsVCACoreCounter counter;
  counter.ID = 0;
  counter.Position = {1, 2, 3, 4};
  counter.SubCountersIncrement = {4, 5};
  counter.SubCountersReset = {6};
  data.Counters.Add(counter);
  data.Observables.AddObservable({TAnalyticsVCACoreObservableType::vcoEnter, TVCACoreObservableData{}.Serialize()});
  data.Advanced.TrackingEngine = TAnalyticsVCACoreTrackingEngine::teHandObjectTracker;
  data.Advanced.SceneChange.AreaThreshold = 7;
  TAnalyticsConfigurationDataVCACore back;
  // The full record must survive Serialize followed by Deserialize into a fresh object unchanged.
  ASSERT_TRUE(back.Deserialize(data.Serialize()));
  EXPECT_EQ(back, data);
}

TEST(LibAnalyticsVCACore, FailingZoneAndMistypedKeys) {
  TAnalyticsVCACoreZone first;
  first.ID = 1;
  // This zone announces three points but carries only two X/Y pairs, so reading it fails.
  const TBytes broken = Cat({Header(5), Entry("CO", kInteger, IntData(3)), Entry("PTX0", kInteger, IntData(1)),
                             Entry("PTY0", kInteger, IntData(1)), Entry("PTX1", kInteger, IntData(2)),
                             Entry("PTY1", kInteger, IntData(2))});
  // The list holds two zones, the first valid and the second broken, so the failure happens after
  // one good item.
  const TBytes zones = Cat({Header(3), Entry("CO", kInteger, IntData(2)), Entry("ZN0", kBytes, first.Serialize()),
                            Entry("ZN1", kBytes, broken)});
  TAnalyticsVCACoreCounters counters;
  // One default counter goes into "CNT" so the test can show that the counter section is not taken
  // in after the zone failure.
  counters.Add({});
  TCommParams params;
  params.CreateBytesParam("ZNS", zones);
  params.CreateBytesParam("CNT", counters.Serialize());
  TAnalyticsConfigurationDataVCACore data;
  // The whole read reports failure. Both zone slots exist and the first equals its source, while
  // the counters stay empty even though "CNT" holds one counter, and the class objects keep their
  // three defaults.
  EXPECT_FALSE(data.Deserialize(params.Serialize()));
  ASSERT_EQ(data.Zones.Zones.size(), 2u);
  EXPECT_EQ(data.Zones.Zones[0], first);
  EXPECT_TRUE(data.Counters.Counters.empty());
  EXPECT_EQ(data.ClassObjects.ClassObjects.size(), 3u);

  // A colour written as a String keeps the default and does not fail.
  TAnalyticsVCACoreZone zone;
  // "CLR" carries the wrong type, so it is skipped and the read still succeeds. The "ID" entry
  // after it is still applied.
  ASSERT_TRUE(zone.Deserialize(Cat({Header(2), Entry("CLR", kString, TextData("7")), Entry("ID", kInteger, IntData(4))})));
  EXPECT_EQ(zone.Color, TAnalyticsColor::caNone);
  EXPECT_EQ(zone.ID, 4);

  // A sub-counter list announcing an element it lacks fails the counter.
  TAnalyticsVCACoreCounter counter;
  // The nested "SCI" list announces one element but has no entry for it, and that missing element
  // makes the whole counter read fail.
  EXPECT_FALSE(counter.Deserialize(
      Cat({Header(1), Entry("SCI", kBytes, Cat({Header(1), Entry("CO", kInteger, IntData(1))}))})));
}

// Zones, counters and class objects whose stored count is above the items
// present keep the items read; the class list keeps its defaults after them.
TEST(LibAnalyticsVCACore, DamagedListsKeepWhatTheyRead) {
  using Config = TAnalyticsConfigurationDataVCACore;
  // The helper's key arguments are the list key ("ZNS") and the per-item prefix ("ZN") used inside
  // it.
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCACoreZone>(
      "ZNS", "ZN", test::TwoZones<TAnalyticsVCACoreZones>(), [](const Config& c) -> auto& { return c.Zones.Zones; });
  TAnalyticsVCACoreCounters counters;
  counters.Counters.resize(2);
  // The comma operator lets each line set two fields of the same counter.
  counters.Counters[0].ID = 1, counters.Counters[0].Description = "In";
  counters.Counters[1].ID = 2, counters.Counters[1].SubCountersIncrement = {5, 6};
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCACoreCounter>(
      "CNT", "CT", counters.Serialize(), [](const Config& c) -> auto& { return c.Counters.Counters; });
  // The trailing argument gives the defaults that are expected to follow the two class objects
  // that were read.
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCAClassObject>(
      "CSO", "CL", test::TwoClassObjects(), [](const Config& c) -> auto& { return c.ClassObjects.ClassObjects; },
      DefaultVCAClassObjects());
}

// MakeList takes its width and height from the first zone and scales every other zone's points to
// that size, truncating toward zero.
TEST(LibAnalyticsVCACore, MakeList) {
  TAnalyticsVCACoreZones zones;
  TAnalyticsVCACoreZone a, b, c;
  a.ID = 1;
  a.XWidthRef = 640;
  a.YHeightRef = 480;
  a.Points = {{10, 20}};
  b.ID = 2;
  b.Color = TAnalyticsColor::caOrange;
  b.XWidthRef = 1280;
  b.YHeightRef = 720;
  b.Points = {{101, 301}, {1279, 719}};
  c.XWidthRef = 0;
  c.YHeightRef = 960;
  c.Points = {{50, 960}};
  zones.Zones = {a, b, c};
  TAnalyticsZoneList list;
  list.Width = list.Height = 9;
  // An empty zone list leaves the target list untouched, so Width keeps its earlier value 9.
  TAnalyticsVCACoreZones{}.MakeList(list);
  EXPECT_EQ(list.Width, 9);
  zones.MakeList(list);
  EXPECT_EQ(list.Width, 640);
  EXPECT_EQ(list.Height, 480);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->Area, a.Points);
  // Zone b goes from 1280x720 to 640x480: 101*640/1280 = 50.5 becomes 50, 301*480/720 = 200.7
  // becomes 200, and (1279, 719) becomes (639, 479).
  EXPECT_EQ(list[1]->Area, (TPointArray{{50, 200}, {639, 479}}));
  // caOrange is expected to come out as the packed colour value 0x0080FF.
  EXPECT_EQ(list[1]->Color, 0x0080FF);
  // Zone c has an X reference of 0, so X stays 50 unscaled, while Y is scaled by 480/960, turning
  // 960 into 480.
  EXPECT_EQ(list[2]->Area, (TPointArray{{50, 480}}));
}

// Builds the general block of an observable, where Input is the ID of a zone or of another
// observable.
TVCACoreObservableData General(std::int32_t id, const std::string& name, std::int32_t input) {
  TVCACoreObservableData general;
  general.ID = id;
  general.Name = name;
  general.Input = input;
  return general;
}

// The presence node takes zone 7 as input and the speed filter takes the presence node (ID 0).
// Looking up either name is expected to walk the chain back to zone 7's name.
TEST(LibAnalyticsVCACore, ZoneNames) {
  using enum TAnalyticsVCACoreObservableType;
  TAnalyticsConfigurationDataVCACore data;
  TAnalyticsVCACoreZone zone;
  zone.ID = 7;
  zone.Name = "Entrance";
  data.Zones.Zones = {zone};
  TVCACoreObservableDataPresence presence;
  presence.General = General(0, "Entrance - Velocidade", 7);
  TVCACoreObservableDataSpeedFilter speed;
  speed.General = General(1, "Entrance - Velocidade", 0);
  data.Observables.AddObservable({vcoPresence, presence.Serialize()});
  data.Observables.AddObservable({vcoSpeedFilter, speed.Serialize()});
  // The name given here differs from the stored one only in case, and the lookup is still expected
  // to match it.
  EXPECT_EQ(data.GetZoneName(TAnalyticsEventType::aeSpeedFilter, "entrance - velocidade"), "Entrance");
  EXPECT_EQ(data.GetZoneName(TAnalyticsEventType::aePresence, "Entrance - Velocidade"), "Entrance");
  EXPECT_EQ(data.GetZoneName(TAnalyticsEventType::aeSpeedFilter, "Nowhere"), "");

  // Two filters that take each other as input.
  TAnalyticsConfigurationDataVCACore loop;
  // A cycle between the two inputs is expected to end with an empty name instead of looping
  // forever.
  TVCACoreObservableDataSpeedFilter x, y;
  x.General = General(1, "Loop", 2);
  y.General = General(2, "Loop", 1);
  loop.Observables.AddObservable({vcoSpeedFilter, x.Serialize()});
  loop.Observables.AddObservable({vcoSpeedFilter, y.Serialize()});
  EXPECT_EQ(loop.GetZoneName(TAnalyticsEventType::aeSpeedFilter, "Loop"), "");
}

// Collects the class names in order and also checks that every class is enabled.
std::vector<std::string> Names(const TAnalyticsVCAClassObjects& classes) {
  std::vector<std::string> names;
  for (const auto& c : classes.ClassObjects) {
    EXPECT_TRUE(c.Enable);
    names.push_back(c.Name);
  }
  return names;
}

TEST(LibAnalyticsVCACore, ClassObjectsByTrackingEngine) {
  // Adding the process ID to the folder name keeps parallel test processes from sharing one INI
  // file.
  const auto folder = std::filesystem::temp_directory_path() / ("vcacore-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  SetVCACoreIniFolder(folder.string());
  using enum TAnalyticsVCACoreTrackingEngine;
  TAnalyticsConfigurationDataVCACore data;
  data.ClassObjects.ClassObjects.resize(1);
  // With the default engine and the deep-learning classifier off, the current class list is
  // returned as it stands, here a single resized entry.
  EXPECT_EQ(data.GetDefaultClassObjects(), data.ClassObjects);
  data.Advanced.Tracker.DeepLearningClassifier = true;
  EXPECT_EQ(Names(data.GetDefaultClassObjects()), (std::vector<std::string>{"Person", "Vehicle"}));
  data.Advanced.TrackingEngine = teDeepLearningPeopleTracker;
  EXPECT_EQ(Names(data.GetDefaultClassObjects()), (std::vector<std::string>{"Person"}));
  data.Advanced.TrackingEngine = teDeepLearningObjectTracker;
  EXPECT_EQ(data.GetDefaultClassObjects().ClassObjects.size(), 10u);
  data.Advanced.TrackingEngine = teHandObjectTracker;
  EXPECT_EQ(Names(data.GetDefaultClassObjects()), (std::vector<std::string>{"Hand", "Object"}));
  // An engine value outside the known ones gives an empty class list.
  data.Advanced.TrackingEngine = static_cast<TAnalyticsVCACoreTrackingEngine>(9);
  EXPECT_EQ(data.GetDefaultClassObjects(), TAnalyticsVCAClassObjects{});

  // Writes an INI entry for the people tracker with two comma-separated names, one of them with a
  // leading space.
  std::ofstream(folder / "VCACore.ini") << "[ObjectClasses]\nDLPeopleTracker=Cyclist, Person\n";
  data.Advanced.TrackingEngine = teDeepLearningPeopleTracker;
  const auto classes = data.GetDefaultClassObjects();
  // The built-in "Person" comes first, then the INI names in file order. Spaces are trimmed and
  // the duplicate "Person" is kept.
  EXPECT_EQ(Names(classes), (std::vector<std::string>{"Person", "Cyclist", "Person"}));
  // Classes added from the INI have zero area and speed limits.
  EXPECT_EQ(classes.ClassObjects[1].AreaSetting.AreaUp, 0);
  EXPECT_EQ(classes.ClassObjects[1].SpeedSetting.SpeedUp, 0);
  // Resetting the folder keeps later tests from reading this INI file.
  SetVCACoreIniFolder({});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sentrova::analytics

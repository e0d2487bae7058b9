/*
 * Tests the VCA configuration records. It covers golden default bytes for a counting line and a
 * sub counter, width rounding, and which rule types count as activated. It also covers the read
 * fallbacks of each record, round trips of a full configuration, Validate's pruning, and
 * conversions to the neutral zone and the virtual scene. Reads start from defaults, so anything
 * the bytes leave out is reset. When a nested record fails, records read before it keep their
 * values. The older compressed "AAC" actions text is used only where "EAC" is absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/analytics/tests/DamagedListBytes.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;
using sentrova::events::TEventActions;

// The older "AAC" text: the packed parameter string of event actions whose
// receiver user group is group.
std::string PackedActions(const std::string& group) {
  // Nests the group under "UGR" inside "AR", then joins, compresses and Base64-encodes the text.
  sentrova::base::TStringArray inner, outer;
  sentrova::base::AddParamItem(inner, "UGR", group);
  sentrova::base::AddParamItem(outer, "AR", sentrova::base::JoinParamString(inner));
  const std::string text = sentrova::base::JoinParamString(outer);
  return sentrova::base::Base64EncodeBytes(sentrova::base::CompressBytes(TBytes(text.begin(), text.end())));
}

TEST(LibAnalyticsVCARules, GoldenDefaults) {
  // The default line writes five entries in this key order, 62 bytes in all.
  const TBytes line = Cat({Header(5), Entry("DRA", kBoolean, BoolData(false)), Entry("DRB", kBoolean, BoolData(false)),
                           Entry("UCB", kBoolean, BoolData(true)), Entry("WID", kDouble, DoubleData(6.1)),
                           Entry("SHW", kBoolean, BoolData(false))});
  EXPECT_EQ(line.size(), 62u);
  EXPECT_EQ(TAnalyticsVCARuleCountingLine{}.Serialize(), line);

  // A new sub counter writes zone -1 and rule type 0.
  const TBytes sub = Cat({Header(2), Entry("ZID", kInteger, IntData(-1)), Entry("RTP", kInteger, IntData(0))});
  EXPECT_EQ(sub.size(), 31u);
  EXPECT_EQ(TAnalyticsVCASubCounter{}.Serialize(), sub);
}

TEST(LibAnalyticsVCARules, WidthAndActivation) {
  const struct {
    double In, Out;
  } widths[] = {{6.125, 6.12}, {6.375, 6.38}, {6.1, 6.1}};
  for (const auto& w : widths) {
    TAnalyticsVCARuleCountingLine line;
    line.SetWidth(w.In);
    EXPECT_DOUBLE_EQ(line.Width, w.Out) << w.In;
  }

  using enum TAnalyticsVCARuleType;
  TAnalyticsVCARules rules;
  // vcrNone counts as activated. Calibration alone switches on neither counting line.
  EXPECT_TRUE(rules.IsRuleActivated(vcrNone));
  rules.CountingLine.UseCalibration = true;
  EXPECT_FALSE(rules.IsRuleActivated(vcrCountingLineA));
  EXPECT_FALSE(rules.IsRuleActivated(vcrCountingLineB));
  // An active Loitering rule makes vcrDwell activated, and DirectionB switches on line B only.
  rules.Loitering.Active = rules.CountingLine.DirectionB = true;
  EXPECT_TRUE(rules.IsRuleActivated(vcrDwell));
  EXPECT_TRUE(rules.IsRuleActivated(vcrCountingLineB));
  EXPECT_FALSE(rules.IsRuleActivated(vcrArea));
  // A value past the enumeration is never activated.
  EXPECT_FALSE(rules.IsRuleActivated(static_cast<TAnalyticsVCARuleType>(16)));
}

TEST(LibAnalyticsVCARules, PartialBlobsAndOlderActions) {
  TAnalyticsVCARules rules;
  rules.Enter.Active = true;
  const TBytes presence = Cat({Header(1), Entry("ACT", kBoolean, BoolData(true))});
  // A read holding only "PSC" resets Enter, which was set above, and leaves only Presence active.
  ASSERT_TRUE(rules.Deserialize(Cat({Header(1), Entry("PSC", kBytes, presence)})));
  TAnalyticsVCARules expected;
  expected.Presence.Active = true;
  EXPECT_EQ(rules, expected);

  // "AAC" alone is read; "EAC" wins over it.
  TAnalyticsVCARulePresence rule;
  ASSERT_TRUE(rule.Deserialize(Cat({Header(1), Entry("AAC", kString, TextData(PackedActions("G")))})));
  EXPECT_EQ(rule.EventActions.Receivers.UserGroups, "G");
  TEventActions current;
  current.Receivers.UserGroups = "E";
  // "EAC" is taken even though "AAC" comes after it in the bytes.
  ASSERT_TRUE(rule.Deserialize(Cat({Header(2), Entry("EAC", kBytes, current.Serialize()),
                                    Entry("AAC", kString, TextData(PackedActions("G")))})));
  EXPECT_EQ(rule.EventActions, current);

  // Absent rules keep their defaults between the ones present.
  rules.SetDefaults();
  const TBytes stopped = Cat({Header(1), Entry("STM", kInteger, IntData(9))});
  // After the reset, only the stopped and removed-object rules are read; every other rule keeps
  // its default.
  ASSERT_TRUE(rules.Deserialize(Cat({Header(2), Entry("STP", kBytes, stopped), Entry("RMO", kBytes, presence)})));
  EXPECT_EQ(rules.Stopped.StoppedTime, 9);
  EXPECT_TRUE(rules.RemovedObjects.Active);
}

TEST(LibAnalyticsVCA, DefaultsAndRoundTrip) {
  TAnalyticsConfigurationDataVCA data;
  data.Tamper.Active = true;
  // An empty input resets the whole configuration, Tamper.Active included.
  ASSERT_TRUE(data.Deserialize({}));
  EXPECT_EQ(data, TAnalyticsConfigurationDataVCA{});
  EXPECT_EQ(data.CameraCalibration.Height, 10.0);
  EXPECT_EQ(data.CameraCalibration.Tilt, 30.0);
  EXPECT_EQ(data.CameraCalibration.FOV, 40.0);
  const auto& classes = data.ClassObjects.ClassObjects;
  ASSERT_EQ(classes.size(), 3u);
  const struct {
    const char* Name;
    int Id, AreaLo, AreaUp, SpeedUp;
  } builtIn[] = {{"Pessoa", 0, 5, 20, 20}, {"Grupo de pessoas", 1, 21, 39, 20}, {"Ve\u00EDculo", 2, 40, 1000, 200}};
  // All three built-in classes are enabled with a lower speed of 0 and the listed ids, areas and
  // upper speeds.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(classes[i].Enable);
    EXPECT_EQ(classes[i].Name, builtIn[i].Name);
    EXPECT_EQ(classes[i].ClsObjectId, builtIn[i].Id);
    EXPECT_EQ(classes[i].AreaSetting.AreaLo, builtIn[i].AreaLo);
    EXPECT_EQ(classes[i].AreaSetting.AreaUp, builtIn[i].AreaUp);
    EXPECT_EQ(classes[i].SpeedSetting.SpeedLo, 0);
    EXPECT_EQ(classes[i].SpeedSetting.SpeedUp, builtIn[i].SpeedUp);
  }

  // A full record comes back equal.
  TAnalyticsVCAZone zone;
  zone.ID = 7;
  zone.Name = "Gate";
  zone.Color = TAnalyticsColor::caOrange;
  zone.Points = {{1, 2}, {3, 4}};
  zone.Rules.Stopped.Active = true;
  zone.ClassObject.TrackObjs = {0, 2};
  data.Zones.Zones = {zone};
  TAnalyticsVCACounter counter;
  counter.ID = 3;
  counter.Position = {1, 2, 3, 4};
  // One incrementing sub counter for zone 7 with the stop rule.
  counter.SubCountersIncrement.SubCounters = {{{}, 7, TAnalyticsVCARuleType::vcrStop}};
  data.Counters.Counters = {counter};
  data.CameraCalibration.HeightUnits = 1;
  TAnalyticsConfigurationDataVCA back;
  ASSERT_TRUE(back.Deserialize(data.Serialize()));
  EXPECT_EQ(back, data);
}

TEST(LibAnalyticsVCA, FailuresFallbacksAndOlderForms) {
  TAnalyticsConfigurationDataVCA data;
  data.Tamper.TamperTime = 33;
  data.Zones.Zones.resize(1);
  TAnalyticsVCAClassObjects classes;
  classes.ClassObjects.resize(1);
  TCommParams params;
  // The tamper and zones records are written first, so the failing "CSO" record comes after them.
  for (const auto& [key, bytes] :
       {std::pair{"TMP", data.Tamper.Serialize()}, std::pair{"ZNS", data.Zones.Serialize()}})
    params.CreateBytesParam(key, bytes);
  // A class object without "AST" fails the record; what came before stays.
  const TBytes noArea = Cat({Header(1), Entry("SST", kBytes, TAnalyticsVCASpeed{}.Serialize())});
  params.CreateBytesParam("CSO", Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("CL0", kBytes, noArea)}));
  TAnalyticsConfigurationDataVCA back;
  // The failing class object fails the whole read, yet the tamper time 33 and the one zone read
  // earlier remain.
  EXPECT_FALSE(back.Deserialize(params.Serialize()));
  EXPECT_EQ(back.Tamper.TamperTime, 33);
  EXPECT_EQ(back.Zones.Zones.size(), 1u);

  // A sub counter without "ZID" reads zone 0; a new one has -1.
  TAnalyticsVCASubCounter sub;
  // A missing "ZID" reads as zone 0, unlike a new sub counter's -1, and type 2 reads as vcrEnter.
  ASSERT_TRUE(sub.Deserialize(Cat({Header(1), Entry("RTP", kInteger, IntData(2))})));
  EXPECT_EQ(sub.ZoneID, 0);
  EXPECT_EQ(sub.RuleType, TAnalyticsVCARuleType::vcrEnter);
  EXPECT_EQ(TAnalyticsVCASubCounter{}.ZoneID, -1);

  // A tamper record with only "ACT" and the older "AAC".
  TAnalyticsVCATamper tamper;
  ASSERT_TRUE(tamper.Deserialize(Cat({Header(2), Entry("ACT", kBoolean, BoolData(true)),
                                      Entry("AAC", kString, TextData(PackedActions("G")))})));
  EXPECT_TRUE(tamper.Active);
  // Absent fields take their defaults: a time of 20 and an area percent of 50.
  EXPECT_EQ(tamper.TamperTime, 20);
  EXPECT_EQ(tamper.TamperAreaPercent, 50);
  EXPECT_EQ(tamper.EventActions.Receivers.UserGroups, "G");

  // A counter without a readable rectangle keeps the empty one and reads on.
  TAnalyticsVCACounter counter;
  // Two bytes under "POS" do not form a rectangle. The position stays empty, the read goes on and
  // "RFW" is still read.
  ASSERT_TRUE(counter.Deserialize(Cat({Header(2), Entry("POS", kBytes, TBytes{1, 2}), Entry("RFW", kInteger, IntData(640))})));
  EXPECT_EQ(counter.Position, TRect{});
  EXPECT_EQ(counter.XWidthRef, 640);
}

// Zones, counters and class objects whose stored count is above the items
// present keep the items read; the class list keeps its defaults after them.
TEST(LibAnalyticsVCA, DamagedListsKeepWhatTheyRead) {
  using Config = TAnalyticsConfigurationDataVCA;
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCAZone>(
      "ZNS", "ZN", test::TwoZones<TAnalyticsVCAZones>(), [](const Config& c) -> auto& { return c.Zones.Zones; });
  // Two counters, the second holding one sub counter, so a nested list sits inside the damaged
  // one.
  TAnalyticsVCACounters counters;
  counters.Counters.resize(2);
  counters.Counters[0].ID = 1, counters.Counters[0].Description = "In";
  counters.Counters[1].ID = 2, counters.Counters[1].SubCountersIncrement.SubCounters.resize(1);
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCACounter>(
      "CNT", "CT", counters.Serialize(), [](const Config& c) -> auto& { return c.Counters.Counters; });
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsVCAClassObject>(
      "CSO", "CL", test::TwoClassObjects(), [](const Config& c) -> auto& { return c.ClassObjects.ClassObjects; },
      DefaultVCAClassObjects());
}

TEST(LibAnalyticsVCA, ValidateAndConversions) {
  using enum TAnalyticsVCARuleType;
  TAnalyticsConfigurationDataVCA data;
  TAnalyticsVCAZone zone;
  zone.ID = 4;
  zone.ClassObject.TrackObjs = {0, 5, 2};
  data.Zones.Zones = {zone};
  TAnalyticsVCACounter counter;
  counter.SubCountersIncrement.SubCounters = {{{}, 4, vcrNone}, {{}, 4, vcrArea}, {{}, 9, vcrNone}, {{}, 4, vcrEnter}};
  counter.SubCountersInstant.SubCounters = {{{}, 4, vcrArea}};
  data.Counters.Counters = {counter};
  // Validate drops tracked object 5, which none of the three built-in classes has. Of the sub
  // counters, only zone 4 with vcrNone stays: zone 9 is not in the list, and zone 4 has no Area or
  // Enter rule switched on.
  data.Validate();
  EXPECT_EQ(data.Zones.Zones[0].ClassObject.TrackObjs, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(data.Counters.Counters[0].SubCountersIncrement.SubCounters,
            (std::vector<TAnalyticsVCASubCounter>{{{}, 4, vcrNone}}));
  // The instant list's single Area entry is dropped too, which leaves that list empty.
  EXPECT_TRUE(data.Counters.Counters[0].SubCountersInstant.SubCounters.empty());

  zone.Name = "Gate";
  zone.Color = TAnalyticsColor::caOrange;
  zone.ZoneStyle = TAnalyticsZoneStyle::azsTripwire;
  zone.Points = {{5, 6}};
  TAnalyticsZone common;
  // Unlike the own-engine zone, this one keeps its tripwire style in the neutral zone.
  ASSERT_EQ(zone.SaveToAnalyticsZone(&common), &common);
  EXPECT_EQ(common.Color, 0x0080FF);
  EXPECT_EQ(common.Name, "Gate");
  EXPECT_EQ(common.ZoneStyle, TAnalyticsZoneStyle::azsTripwire);
  EXPECT_EQ(common.Area, zone.Points);
  EXPECT_EQ(zone.SaveToAnalyticsZone(nullptr), nullptr);

  TVirtualSceneParams scene;
  scene.Camera.Height = 3.5f;
  scene.MeasurementUnit = TVirtualSceneMeasurementUnit::vuImperial;
  TAnalyticsVCACalibration calibration;
  // Imperial units set both height and speed units to 1, and the camera height becomes the
  // calibration height.
  calibration.FromVirtualSceneParams(scene);
  EXPECT_EQ(calibration.HeightUnits, 1u);
  EXPECT_EQ(calibration.SpeedUnits, 1u);
  EXPECT_EQ(calibration.Height, 3.5);
  // Converting back gives the same camera and measurement unit.
  const TVirtualSceneParams there = calibration.ToVirtualSceneParams();
  EXPECT_EQ(there.Camera, scene.Camera);
  EXPECT_EQ(there.MeasurementUnit, TVirtualSceneMeasurementUnit::vuImperial);
}

}  // namespace
}  // namespace sentrova::analytics

/*
 * Tests the analytics render settings, the virtual scene parameters and the own-engine
 * configuration, which is stored as nested parameter sets. Golden bytes are built with the shared
 * ParamBytes helpers: a Header with an entry count, then keyed, typed entries. These are compared
 * with what Serialize writes, and the reads are checked for which records are strict and which
 * fall back to defaults. Each Deserialize starts from defaults, so fields set beforehand but
 * missing from the bytes come back reset. Zones are also converted to the engine-neutral zone, and
 * their key order is fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/analytics/UAnalyticsMetaRenderTypes.h"
#include "lib/analytics/UAnalyticsSentrovaConfig.h"
#include "lib/analytics/UVirtualScene.Types.h"
#include "lib/analytics/tests/DamagedListBytes.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;

TEST(LibAnalyticsRender, DefaultsValidateAndEquality) {
  TAnalyticsMetaRenderSettings render;
  // The font size is set out of range and the options are cleared, so SetDefaults must overwrite
  // both rather than only fill blanks.
  render.TextFontSize = 3;
  render.RenderOptions.Clear();
  render.SetDefaults();
  EXPECT_EQ(render.TextFontSize, 10);
  EXPECT_EQ(render.RenderOptions.Storage(), (std::array<std::uint8_t, 2>{0xFF, 0x0F}));

  TVirtualSceneParams scene;
  EXPECT_EQ(scene.Grid.Color, 0x5051FF23u);
  EXPECT_EQ(scene.Grid.Size, 1000);
  EXPECT_EQ(scene.MeasurementUnit, TVirtualSceneMeasurementUnit::vuMetric);

  TVirtualSceneParamsCamera camera{120, -30, 2, 100, 50};
  // Validate clamps each of the five values into its range: 120 drops to 100, -30 rises to -20, 2
  // rises to 5, 100 drops to 90 and 50 drops to 45.
  camera.Validate();
  EXPECT_EQ(camera, (TVirtualSceneParamsCamera{100, -20, 5, 90, 45}));
  TVirtualSceneParamsCamera a, b;
  EXPECT_TRUE(a == b);
  b.Roll = 0.5f;
  EXPECT_TRUE(a != b);
  // Equality compares the floats directly, so a NaN Pan on both sides makes otherwise equal
  // cameras unequal.
  a.Pan = b.Pan = std::numeric_limits<float>::quiet_NaN();
  b.Roll = 0;
  EXPECT_FALSE(a == b);
}

TEST(LibAnalyticsRender, TypeTextsColoursAndScaling) {
  EXPECT_EQ(AnalyticsEngineTypeToText(TAnalyticsEngineType::atNone), "");
  EXPECT_EQ(AnalyticsEngineTypeToText(TAnalyticsEngineType::atSentrova), "B\u00E1sico");
  EXPECT_EQ(AnalyticsEngineTypeToText(TAnalyticsEngineType::atVCACore), "Profissional");
  EXPECT_EQ(AnalyticsProcessingTypeToText(TAnalyticsProcessingType::apEdgeServer),
            "Processar o anal\u00EDtico em servidor externo");
  // A value outside the enumeration gives empty text, just as the None members do.
  EXPECT_EQ(AnalyticsProcessingTypeToText(static_cast<TAnalyticsProcessingType>(4)), "");
  EXPECT_EQ(AnalyticsActivationTypeToText(TAnalyticsActivationType::aaConditionalByPreset), "Condicional por preset");
  EXPECT_EQ(AnalyticsActivationTypeToText(TAnalyticsActivationType::aaNone), "");

  EXPECT_EQ(AnalyticsColorToColor(TAnalyticsColor::caRed), 0x0000FFu);
  EXPECT_EQ(AnalyticsColorToColor(TAnalyticsColor::caLightBlue), 0xE6D8ADu);
  EXPECT_EQ(AnalyticsColorToColor(TAnalyticsColor::caNone), 0x1FFFFFFFu);
  // An unknown colour converts to the same value as caNone.
  EXPECT_EQ(AnalyticsColorToColor(static_cast<TAnalyticsColor>(13)), 0x1FFFFFFFu);
  // The last pixel of a 640-wide image, 639, maps to the top of the 0..65535 range, and pixel 0
  // maps to its bottom.
  EXPECT_EQ(ScaleToNormalizedCoordinate(639, 640), 65535.0);
  EXPECT_EQ(ScaleToNormalizedCoordinate(0, 640), 0.0);
}

TEST(LibAnalyticsOwnEngine, DefaultConfigurationGolden) {
  const TBytes face = Cat({Header(1), Entry("ACT", kBoolean, BoolData(false))});
  const TBytes zones = Cat({Header(1), Entry("CO", kInteger, IntData(0))});
  const TBytes golden = Cat({Header(2), Entry("FCD", kBytes, face), Entry("ZNS", kBytes, zones)});
  // Fixes the golden length, so a change in the helpers' encoding fails here before the byte
  // comparison.
  ASSERT_EQ(golden.size(), 55u);
  TAnalyticsConfigurationDataSentrova config;
  EXPECT_EQ(config.Serialize(), golden);

  config.FaceDetect.Active = true;
  config.Zones.Zones.resize(1);
  // An empty input is accepted and resets every field, undoing the two changes above.
  ASSERT_TRUE(config.Deserialize({}));
  EXPECT_FALSE(config.FaceDetect.Active);
  EXPECT_TRUE(config.Zones.Zones.empty());
  // The top-level read still accepts two stray bytes that form no parameter set.
  EXPECT_TRUE(config.Deserialize({0xDE, 0xAD}));
}

// The sample has three points and an abandoned-objects rule with a size limit and receivers, so
// every nested record gets written.
TAnalyticsSentrovaZone SampleZone() {
  TAnalyticsSentrovaZone zone;
  zone.ID = 4;
  zone.Name = "Lobby";
  zone.Color = TAnalyticsColor::caOrange;
  zone.Points = {{1, 2}, {30, 4}, {5, 60}};
  zone.XWidthRef = 640;
  zone.YHeightRef = 480;
  zone.Rules.AbandonedObjectsRule.Active = true;
  zone.Rules.AbandonedObjectsRule.AbandonedObjectsTime = 45;
  zone.Rules.AbandonedObjectsRule.ObjectSize.Max = {0, 0, 100, 80};
  zone.Rules.AbandonedObjectsRule.EventActions.Receivers.Users = "ops";
  zone.Rules.RemovedObjectsRule.AlarmTime = 9;
  return zone;
}

TEST(LibAnalyticsOwnEngine, ZonesRoundTripAndConversion) {
  TAnalyticsConfigurationDataSentrova config;
  config.FaceDetect.Active = true;
  config.Zones.Zones = {SampleZone(), SampleZone()};
  config.Zones.Zones[1].Name = "Dock";

  TCommParams zoneParams;
  ASSERT_TRUE(zoneParams.Deserialize(SampleZone().Serialize()));
  std::vector<std::string> names;
  // Collects the keys in the order they were stored.
  for (int i = 0; i < zoneParams.GetCount(); ++i) names.push_back(zoneParams.GetParam(i)->Name());
  // The point count "CO" comes before the reference sizes and the points. Each point gives an X
  // key and then a Y key with its index, so three points give six keys before "RLS".
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAM", "CLR", "CO", "XWR", "YHR", "PTX0", "PTY0", "PTX1", "PTY1",
                                             "PTX2", "PTY2", "RLS"}));

  TAnalyticsConfigurationDataSentrova back;
  ASSERT_TRUE(back.Deserialize(config.Serialize()));
  // Serializing the read copy again gives the same bytes, so no field is lost or reordered on the
  // way.
  EXPECT_EQ(back.Serialize(), config.Serialize());
  ASSERT_EQ(back.Zones.Zones.size(), 2u);
  const TAnalyticsSentrovaZone& zone = back.Zones.Zones[0];
  EXPECT_EQ(zone.Points, SampleZone().Points);
  EXPECT_EQ(zone.XWidthRef, 640);
  EXPECT_EQ(zone.Color, TAnalyticsColor::caOrange);
  EXPECT_EQ(zone.Rules.AbandonedObjectsRule.ObjectSize.Max, (TRect{0, 0, 100, 80}));
  EXPECT_EQ(zone.Rules.AbandonedObjectsRule.EventActions.Receivers.Users, "ops");
  EXPECT_EQ(zone.Rules.RemovedObjectsRule.AlarmTime, 9);
  // Locate compares names without regard to case and returns the index, or -1 when no zone
  // matches.
  EXPECT_EQ(back.Zones.Locate("dOCK"), 1);
  EXPECT_EQ(back.Zones.Locate("Roof"), -1);

  TAnalyticsZone analyticsZone;
  // A null target comes back as null. Otherwise the zone fills the target and returns it: orange
  // becomes 0x0080FF and the points become a polygon area.
  EXPECT_EQ(zone.SaveToAnalyticsZone(nullptr), nullptr);
  ASSERT_EQ(zone.SaveToAnalyticsZone(&analyticsZone), &analyticsZone);
  EXPECT_EQ(analyticsZone.Color, 0x0080FF);
  EXPECT_EQ(analyticsZone.ZoneStyle, TAnalyticsZoneStyle::azsPolygon);
  EXPECT_EQ(analyticsZone.Area, zone.Points);
  EXPECT_EQ(analyticsZone.Name, "Lobby");

  TAnalyticsSentrovaZone reset = SampleZone();
  // SetDefaults clears the reference size and restores the abandoned-object time to 20.
  reset.SetDefaults();
  EXPECT_EQ(reset.XWidthRef, 0);
  EXPECT_EQ(reset.YHeightRef, 0);
  EXPECT_EQ(reset.Rules.AbandonedObjectsRule.AbandonedObjectsTime, 20);
}

// A zone list whose stored count is above the zones present keeps the zones read.
TEST(LibAnalyticsOwnEngine, DamagedZoneListKeepsWhatItRead) {
  using Config = TAnalyticsConfigurationDataSentrova;
  // The shared helper gets the list key "ZNS", the item key prefix "ZN" and two serialized zones.
  test::ExpectDamagedListKeepsItsItems<Config, TAnalyticsSentrovaZone>(
      "ZNS", "ZN", test::TwoZones<TAnalyticsSentrovaZones>(), [](const Config& c) -> auto& { return c.Zones.Zones; });
}

TEST(LibAnalyticsOwnEngine, StrictAndLenientReads) {
  // A zone announcing two points without the second Y fails, and with it the list.
  const TBytes zoneBytes = Cat({Header(4), Entry("CO", kInteger, IntData(2)), Entry("PTX0", kInteger, IntData(1)),
                                Entry("PTY0", kInteger, IntData(2)), Entry("PTX1", kInteger, IntData(3))});
  TAnalyticsSentrovaZone zone;
  // The count of 2 promises point 1's Y, which is missing, so the zone read fails.
  EXPECT_FALSE(zone.Deserialize(zoneBytes));
  TAnalyticsSentrovaZones zones;
  // The empty ZN0 is accepted as a default zone. ZN1's failure fails the list, yet both slots stay
  // in place.
  EXPECT_FALSE(zones.Deserialize(Cat({Header(3), Entry("CO", kInteger, IntData(2)), Entry("ZN0", kBytes, {}),
                                      Entry("ZN1", kBytes, zoneBytes)})));
  EXPECT_EQ(zones.Zones.size(), 2u);
  // Counts beyond what the set can hold fail before anything is sized.
  EXPECT_FALSE(zones.Deserialize(Cat({Header(1), Entry("CO", kInteger, IntData(0x7FFFFFFF))})));
  EXPECT_FALSE(zone.Deserialize(Cat({Header(1), Entry("CO", kInteger, IntData(-3))})));

  // A rule without "FTM" and without "OSZ": 20 and zero limits.
  TAnalyticsSentrovaRuleAbandonedObjects rule;
  rule.ObjectSize.Min = {1, 1, 2, 2};
  // The fresh read also resets the Min limit set above, because "OSZ" is absent.
  ASSERT_TRUE(rule.Deserialize(Cat({Header(1), Entry("ACT", kBoolean, BoolData(true))})));
  EXPECT_TRUE(rule.Active);
  EXPECT_EQ(rule.AbandonedObjectsTime, 20);
  EXPECT_EQ(rule.ObjectSize.Min, TRect{});
  // Size limits require both rectangles.
  TSentrovaAnalyticsSizeObjects limits;
  // With only "MAX" present the read fails, yet Max already holds what was read.
  EXPECT_FALSE(limits.Deserialize(Cat({Header(1), Entry("MAX", kBytes, RectToRecordBytes({0, 0, 5, 5}))})));
  EXPECT_EQ(limits.Max, (TRect{0, 0, 5, 5}));
  // Five bytes that do not parse as a limits record make the rule read fail.
  EXPECT_FALSE(rule.Deserialize(Cat({Header(1), Entry("OSZ", kBytes, TBytes{1, 0, 0, 0, 0})})));

  // The older packed text of the event actions when "EAC" is absent.
  TCommParams receivers;
  sentrova::base::TStringArray inner, outer;
  sentrova::base::AddParamItem(inner, "UGR", "G");
  sentrova::base::AddParamItem(inner, "USR", "U");
  sentrova::base::AddParamItem(outer, "AR", sentrova::base::JoinParamString(inner));
  const std::string text = sentrova::base::JoinParamString(outer);
  // This is the older form: the receivers are nested as parameter strings, joined, compressed,
  // Base64-encoded and stored as text under "AAC".
  const std::string packed =
      sentrova::base::Base64EncodeBytes(sentrova::base::CompressBytes(TBytes(text.begin(), text.end())));
  TAnalyticsSentrovaRuleRemovedObjects removed;
  ASSERT_TRUE(removed.Deserialize(Cat({Header(1), Entry("AAC", kString, TextData(packed))})));
  EXPECT_EQ(removed.EventActions.Receivers.UserGroups, "G");
  EXPECT_EQ(removed.EventActions.Receivers.Users, "U");
  // The absent alarm time falls back to 20.
  EXPECT_EQ(removed.AlarmTime, 20);
}

}  // namespace
}  // namespace sentrova::analytics

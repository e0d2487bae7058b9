/*
 * Tests the conversion of a legacy VCA configuration into the VCA Core form with ImportFromVCA.
 * Zones are copied, each rule that is needed becomes an observable node whose ID is its position
 * in the list, and legacy counters become both counter observables and core counters whose
 * sub-counter lists point at the new node IDs. Global sections such as tamper, calibration, class
 * objects and tracker settings are carried across, and core-only settings go back to their
 * defaults. KindOf decodes a node's payload as the record type the test expects, and Expected
 * builds the general block to compare against.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/analytics/UAnalyticsVCACoreConfig.h"
#include "lib/analytics/UAnalyticsVCACoreImport.h"

namespace sentrova::analytics {
namespace {

using enum TAnalyticsVCARuleType;
using enum TAnalyticsVCACoreObservableType;
using TImporter = TAnalyticsConfigurationDataVCACoreDataImporter;

// Decodes a node payload into R and flags a test failure if the bytes cannot be read.
template <class R>
R KindOf(const TAnalyticsVCACoreObservable& node) {
  R record;
  EXPECT_TRUE(record.Deserialize(node.ObservableData));
  return record;
}

TVCACoreObservableData Expected(std::int32_t id, const std::string& name, std::int32_t input) {
  TVCACoreObservableData general;
  general.ID = id;
  general.Name = name;
  general.Input = input;
  return general;
}

TEST(LibAnalyticsVCACoreImport, GateAndYard) {
  TAnalyticsConfigurationDataVCA vca;
  TAnalyticsVCAZone gate, yard;
  gate.ID = 7;
  gate.Name = "Gate";
  gate.Color = TAnalyticsColor::caRed;
  gate.Points = {{1, 2}, {3, 4}};
  gate.XWidthRef = 640;
  // Enter and SpeedFilter are active, but Presence is not. Presence still has receivers, which
  // later appear on the hidden presence node.
  gate.Rules.Enter.Active = true;
  gate.Rules.Enter.EventActions.Receivers.Users = "enter";
  gate.Rules.Presence.EventActions.Receivers.Users = "presence";
  gate.Rules.SpeedFilter.Active = true;
  gate.Rules.SpeedFilter.LowerBound = 3;
  gate.Rules.SpeedFilter.UpperBound = 40;
  gate.Rules.SpeedFilter.EventActions.Receivers.Users = "speed";
  gate.ClassObject.TrackObjs = {1};
  yard.ID = 9;
  yard.Name = "Yard";
  yard.Rules.Presence.Active = true;
  vca.Zones.Zones = {gate, yard};
  TAnalyticsVCACounter counter;
  counter.Description = "People";
  counter.Position = {320, 0, 330, 10};
  counter.XWidthRef = 641;
  counter.YHeightRef = 1;
  // Each sub-counter names a zone ID and a rule type. The vcrArea entry for zone 9 has no matching
  // node and is dropped.
  counter.SubCountersIncrement.SubCounters = {{{}, 7, vcrEnter}, {{}, 9, vcrArea}};
  counter.SubCountersInstant.SubCounters = {{{}, 9, vcrPresence}};
  vca.Counters.Counters = {counter};

  TAnalyticsConfigurationDataVCACore core;
  core.ImportFromVCA(vca);
  ASSERT_EQ(core.Zones.Zones.size(), 2u);
  EXPECT_EQ(core.Zones.Zones[0].Name, "Gate");
  EXPECT_EQ(core.Zones.Zones[0].Points, gate.Points);
  EXPECT_EQ(core.Zones.Zones[0].Color, TAnalyticsColor::caRed);
  EXPECT_EQ(core.Zones.Zones[0].XWidthRef, 640);

  const auto& nodes = core.Observables.Observables;
  // Expected node order: gate Enter (0), hidden gate Presence (1), gate SpeedFilter (2), yard
  // Presence (3), and the counter (4).
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].ObservableType, vcoEnter);
  auto enter = Expected(0, "Gate - Entrar", 7);
  enter.EventActions = gate.Rules.Enter.EventActions;
  EXPECT_EQ(KindOf<TVCACoreObservableData>(nodes[0]), enter);

  EXPECT_EQ(nodes[1].ObservableType, vcoPresence);
  // The speed filter needs a presence node as its input, so one is created with events off and
  // named after the speed rule even though the gate's Presence rule is inactive.
  auto hidden = Expected(1, "Gate - Velocidade", 7);
  hidden.EventsActivated = false;
  hidden.EventActions = gate.Rules.Presence.EventActions;
  EXPECT_EQ(KindOf<TVCACoreObservableDataPresence>(nodes[1]).General, hidden);

  EXPECT_EQ(nodes[2].ObservableType, vcoSpeedFilter);
  const auto speed = KindOf<TVCACoreObservableDataSpeedFilter>(nodes[2]);
  // The speed filter's input is node 1, not the zone, and it lists node 1 in its dependents.
  auto speedGeneral = Expected(2, "Gate - Velocidade", 1);
  speedGeneral.Dependents = {1};
  speedGeneral.EventActions = gate.Rules.SpeedFilter.EventActions;
  EXPECT_EQ(speed.General, speedGeneral);
  EXPECT_EQ(speed.MinSpeed, 3);
  EXPECT_EQ(speed.MaxSpeed, 40);

  EXPECT_EQ(nodes[3].ObservableType, vcoPresence);
  // The yard's active Presence rule gives a visible node named with the Portuguese rule label.
  EXPECT_EQ(KindOf<TVCACoreObservableDataPresence>(nodes[3]).General, Expected(3, "Yard - Presen\u00E7a", 9));

  EXPECT_EQ(nodes[4].ObservableType, vcoCounter);
  const auto counted = KindOf<TVCACoreObservableDataCounter>(nodes[4]);
  // A counter node has no input (-1) and its events are off. Its dependents are the nodes its
  // sub-counters resolved to: Enter 0 and Presence 3.
  auto counterGeneral = Expected(4, "People", -1);
  counterGeneral.EventsActivated = false;
  counterGeneral.Dependents = {0, 3};
  EXPECT_EQ(counted.General, counterGeneral);
  EXPECT_EQ(counted.Increments, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(counted.Occupancy, (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(counted.Decrements.empty());
  // The first imported counter gets counter ID 0, and the same ID appears on the core counter
  // below.
  EXPECT_EQ(counted.CounterID, 0);
  EXPECT_EQ(counted.X, 32768);
  EXPECT_EQ(counted.Y, 0);

  ASSERT_EQ(core.Counters.Counters.size(), 1u);
  const auto& c = core.Counters.Counters[0];
  EXPECT_EQ(c.ID, 0);
  EXPECT_EQ(c.Description, "People");
  EXPECT_EQ(c.Position, counter.Position);
  EXPECT_EQ(c.SubCountersIncrement, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(c.SubCountersOccupancy, (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(c.SubCountersReset.empty());
  // Zone-name lookup works on the imported data: speed filter, then presence node 1, then zone 7,
  // which is "Gate".
  EXPECT_EQ(core.GetZoneName(TAnalyticsEventType::aeSpeedFilter, "Gate - Velocidade"), "Gate");
}

TEST(LibAnalyticsVCACoreImport, RuleConversions) {
  // Each row gives a legacy direction and acceptance angle with the core angle and threshold they
  // should become.
  const struct {
    int Direction, Acceptance, Angle, Threshold;
  } directions[] = {{0, 180, -270, 90}, {90, 45, 0, 22}, {180, 180, -90, 90}, {270, 181, -180, 90}};
  // The angle follows 90 minus the direction, wrapped into -270..0 (0 becomes 90-360 = -270). The
  // threshold is half the acceptance, truncated and capped at 90: 45 gives 22 and 181 gives 90.
  for (const auto& d : directions) {
    TAnalyticsConfigurationDataVCA vca;
    TAnalyticsVCAZone zone;
    zone.Rules.DirectionFilter.Active = true;
    zone.Rules.DirectionFilter.Direction = d.Direction;
    zone.Rules.DirectionFilter.AcceptanceAngle = d.Acceptance;
    vca.Zones.Zones = {zone};
    TAnalyticsConfigurationDataVCACore core;
    core.ImportFromVCA(vca);
    ASSERT_EQ(core.Observables.Observables.size(), 1u);
    const auto direction = KindOf<TVCACoreObservableDataDirection>(core.Observables.Observables[0]);
    EXPECT_EQ(direction.Angle, d.Angle) << d.Direction;
    EXPECT_EQ(direction.AngleThreshold, d.Threshold) << d.Acceptance;
  }

  TAnalyticsConfigurationDataVCA vca;
  TAnalyticsVCAZone zone;
  zone.ID = 2;
  zone.Name = "Z";
  auto& rules = zone.Rules;
  // Stopped, Loitering and Tailgating are all turned on with one chained assignment.
  rules.Stopped.Active = rules.Loitering.Active = rules.Tailgating.Active = true;
  rules.Stopped.StoppedTime = 5;
  rules.Loitering.LoiteringTime = 20;
  rules.Tailgating.Threshold = 5;
  rules.CountingLine.DirectionB = true;
  rules.CountingLine.Width = 6.1;
  rules.CountingLine.ShadowFilter = true;
  vca.Zones.Zones = {zone};
  TAnalyticsVCACounter counter;
  // Dwell appears twice in the increments and Enter has no active rule, so the resolved increments
  // are {1, 1} and the unmatched Enter is dropped.
  counter.SubCountersIncrement.SubCounters = {{{}, 2, vcrDwell}, {{}, 2, vcrDwell}, {{}, 2, vcrEnter}};
  counter.SubCountersDecrement.SubCounters = {{{}, 2, vcrDwell}};
  vca.Counters.Counters = {counter};
  TAnalyticsConfigurationDataVCACore core;
  core.ImportFromVCA(vca);
  const auto& nodes = core.Observables.Observables;
  ASSERT_EQ(nodes.size(), 5u);
  // Stopped time is copied unchanged, while loitering (20 gives 20000) and tailgating (5 gives
  // 5000) are multiplied by 1000.
  EXPECT_EQ(KindOf<TVCACoreObservableDataStopped>(nodes[0]).Duration, 5);
  EXPECT_EQ(KindOf<TVCACoreObservableDataDwell>(nodes[1]).Interval, 20000);
  EXPECT_EQ(KindOf<TVCACoreObservableDataTailgating>(nodes[2]).Duration, 5000);
  const auto line = KindOf<TVCACoreObservableDataLineCounter>(nodes[3]);
  EXPECT_EQ(line.Direction, "B");
  // Direction B adds " - B" to the node name, and the width is divided by 100 (6.1 becomes 0.061).
  EXPECT_EQ(line.General.Name, "Z - Linha de contagem - B");
  EXPECT_TRUE(line.EnableCalibration);
  EXPECT_TRUE(line.ShadowFilter);
  EXPECT_EQ(line.CalibrationWidth, 0.061f);
  const auto counted = KindOf<TVCACoreObservableDataCounter>(nodes[4]);
  EXPECT_EQ(counted.Increments, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(counted.Decrements, (std::vector<std::int32_t>{1}));
  // Dependents hold node 1 only once, although the sub-counter lists refer to it three times.
  EXPECT_EQ(counted.General.Dependents, (std::vector<std::int32_t>{1}));
  // A counter with a default position gives X 0.
  EXPECT_EQ(counted.X, 0);
}

TEST(LibAnalyticsVCACoreImport, WithoutZonesAndNilTarget) {
  TAnalyticsConfigurationDataVCA vca;
  vca.Tamper.Active = true;
  vca.Tamper.EventActions.Receivers.Users = "T";
  vca.CameraCalibration.Height = 4;
  vca.ClassObjects.ClassObjects.resize(1);
  vca.Advanced.Tracker.ObjectHoldOnTime = 33;
  vca.Advanced.Tracker.MinimumObjectSize = 12;
  vca.Advanced.Tracker.DetectionPoint = TAnalyticsVCATrackerDetectionPoint::tdpMidbottom;
  vca.Advanced.Events.RetriggerTime = 8;
  TAnalyticsConfigurationDataVCACore core;
  // These core-only settings are set to non-default values, and the comparison with a fresh object
  // shows that the import resets them.
  core.Calibration.Activate = false;
  core.Advanced.TrackingEngine = TAnalyticsVCACoreTrackingEngine::teHandObjectTracker;
  core.Advanced.SceneChange.AreaThreshold = 1;
  core.ImportFromVCA(vca);

  TAnalyticsConfigurationDataVCACore expected;
  expected.Tamper = vca.Tamper;
  expected.Calibration.Data = vca.CameraCalibration;
  expected.ClassObjects = vca.ClassObjects;
  expected.Advanced.Tracker.StationaryHoldOnTime = 33;
  expected.Advanced.Tracker.MinimumObjectSize = 12;
  // The legacy hold-on time and mid-bottom detection point map to the core StationaryHoldOnTime
  // and dpBottomMid.
  expected.Advanced.Tracker.DetectionPoint = TAnalyticsVCACoreTrackerDetectionPoint::dpBottomMid;
  expected.Advanced.Events.RetriggerTime = 8;
  EXPECT_EQ(core, expected);

  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
          // exception type.
          TImporter importer(nullptr);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "VCA Core Data not provided");
          throw;
        }
      },
      std::invalid_argument);

  TImporter importer(&core);
  importer.ImportFromVCA(vca);
  // With no zones, no rule links are recorded, so the lookup for zone 7 Enter returns -1.
  EXPECT_EQ(importer.RuleLinks().GetNewID(7, vcrEnter), -1);
  std::vector<std::int32_t> list{3};
  // AddMissingIDs appends only the IDs not yet in the list, in first-seen order: {3} plus {1, 3,
  // 1, 2} gives {3, 1, 2}.
  TImporter::AddMissingIDs({1, 3, 1, 2}, list);
  EXPECT_EQ(list, (std::vector<std::int32_t>{3, 1, 2}));
}

}  // namespace
}  // namespace sentrova::analytics

/*
 * Tests the VCA Core observable list and its per-kind payload records. It covers the exact bytes
 * of a one-node list, how constructor defaults differ from the fallbacks used when a key is
 * absent, the kind table of names, event types and input kinds, tolerant list reading, and node
 * accessors that rewrite the general block inside a payload. Read decodes bytes into a record and
 * flags a failed read. Every case builds its own bytes and objects.
 */
#include <gtest/gtest.h>

#include "lib/analytics/UAnalyticsVCACoreObservables.h"
#include "lib/base/UCommParams.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using enum TAnalyticsVCACoreObservableType;

template <class R>
R Read(const TBytes& bytes) {
  R record;
  EXPECT_TRUE(record.Deserialize(bytes));
  return record;
}

TEST(LibAnalyticsVCACoreObservables, GoldenEnterNode) {
  TAnalyticsVCACoreObservables list;
  list.AddObservable({vcoEnter, {}});
  // A list writes its node count as "OCO", then a type name "OBTn" and a payload "OBDn" for each
  // node, numbered from 0.
  const TBytes golden = Cat({Header(3), Entry("OCO", kInteger, IntData(1)),
                             Entry("OBT0", kString, TextData("vca.observable.Enter")), Entry("OBD0", kBytes, {})});
  EXPECT_EQ(golden.size(), 58u);
  EXPECT_EQ(list.Serialize(), golden);
  TAnalyticsVCACoreObservables back;
  ASSERT_TRUE(back.Deserialize(golden));
  EXPECT_EQ(back, list);
}

TEST(LibAnalyticsVCACoreObservables, DefaultsVersusFallbacks) {
  EXPECT_EQ(TVCACoreObservableDataStopped{}.Duration, 500);
  // Reading bytes with no duration key gives 1000, which differs from the constructor default of
  // 500.
  EXPECT_EQ(Read<TVCACoreObservableDataStopped>({}).Duration, 1000);

  const TVCACoreObservableDataLineCounter line;
  EXPECT_EQ(line.Direction, "A");
  EXPECT_FALSE(line.EnableCalibration);
  EXPECT_FALSE(line.ShadowFilter);
  const auto read = Read<TVCACoreObservableDataLineCounter>({});
  // When the keys are absent, reading gives an empty direction, calibration and shadow filter on,
  // and width 0.1, each different from the constructor values.
  EXPECT_EQ(read.Direction, "");
  EXPECT_TRUE(read.EnableCalibration);
  EXPECT_TRUE(read.ShadowFilter);
  EXPECT_FLOAT_EQ(read.CalibrationWidth, 0.1f);

  // A general block without IND, IPT and ACT; a dependent announced but missing reads -1.
  const auto general = Read<TVCACoreObservableData>(Cat({Header(1), Entry("DCO", kInteger, IntData(1))}));
  // ID, input and event activation fall back to -1, -1 and true. A dependent that is counted but
  // has no entry is read as -1.
  EXPECT_EQ(general.ID, -1);
  EXPECT_EQ(general.Input, -1);
  EXPECT_TRUE(general.EventsActivated);
  EXPECT_EQ(general.Dependents, (std::vector<std::int32_t>{-1}));

  // Operator text must match exactly: "=>" and "NONE" both give coNone.
  const struct {
    const char* Text;
    TAnalyticsVCACoreCounterOperator Op;
  } operators[] = {{">=", TAnalyticsVCACoreCounterOperator::coGreaterThanOrEqualTo},
                   {"=>", TAnalyticsVCACoreCounterOperator::coNone},
                   {"NONE", TAnalyticsVCACoreCounterOperator::coNone},
                   {"!=", TAnalyticsVCACoreCounterOperator::coNotEqualTo}};
  for (const auto& o : operators) {
    const auto counter = Read<TVCACoreObservableDataCounter>(Cat({Header(1), Entry("THO", kString, TextData(o.Text))}));
    EXPECT_EQ(counter.ThresholdOperator, o.Op) << o.Text;
  }

  TVCACoreObservableDataCounter counter;
  counter.General.ID = 4;
  counter.Increments = {0, 3};
  counter.ThresholdOperator = TAnalyticsVCACoreCounterOperator::coLessThan;
  counter.CounterID = 6;
  EXPECT_EQ(Read<TVCACoreObservableDataCounter>(counter.Serialize()), counter);
  // ReadCounterID takes the counter ID straight from the serialized bytes without building a
  // record.
  EXPECT_EQ(TVCACoreObservableDataCounter::ReadCounterID(counter.Serialize()), 6);
}

TEST(LibAnalyticsVCACoreObservables, KindTable) {
  EXPECT_EQ(ObservableTypeName(vcoFight), "vca.observable.AggressiveBehaviour");
  EXPECT_EQ(ObservableInputKind(vcoFight), oikNone);
  EXPECT_EQ(ObservableEventType(vcoSpeedFilter), TAnalyticsEventType::aeSpeedFilter);
  EXPECT_EQ(ObservableInputKind(vcoSpeedFilter), oikObservable);
  // A kind value outside the table gives an empty name and aeNone.
  EXPECT_EQ(ObservableTypeName(static_cast<TAnalyticsVCACoreObservableType>(29)), "");
  EXPECT_EQ(ObservableEventType(static_cast<TAnalyticsVCACoreObservableType>(29)), TAnalyticsEventType::aeNone);
  EXPECT_TRUE(IsLogicalObservable(vcoLogicalNot));
  EXPECT_FALSE(IsLogicalObservable(vcoCounter));
  TAnalyticsVCACoreObservableType type = vcoFall;
  // The name match ignores case. The earlier value vcoFall is overwritten on success.
  ASSERT_TRUE(ObservableTypeFromName("VCA.OBSERVABLE.presence", type));
  EXPECT_EQ(type, vcoPresence);
  // An empty name counts as a match and yields vcoNone.
  ASSERT_TRUE(ObservableTypeFromName("", type));
  EXPECT_EQ(type, vcoNone);
  EXPECT_FALSE(ObservableTypeFromName("vca.observable.Unknown", type));
}

TEST(LibAnalyticsVCACoreObservables, ListReading) {
  TVCACoreObservableData enter;
  enter.ID = 1;
  TVCACoreObservableDataDirection direction;
  direction.General.ID = 2;
  direction.Angle = 45;
  // The unknown kind at index 1 is dropped, the DL presence reads as presence.
  const TBytes bytes =
      Cat({Header(7), Entry("OCO", kInteger, IntData(3)), Entry("OBT0", kString, TextData("vca.observable.Enter")),
           Entry("OBD0", kBytes, enter.Serialize()), Entry("OBT1", kString, TextData("vca.observable.Magic")),
           Entry("OBD1", kBytes, {}), Entry("OBT2", kString, TextData("vca.observable.presence")),
           Entry("OBD2", kBytes, direction.Serialize())});
  TAnalyticsVCACoreObservables list;
  // The unknown kind "Magic" is skipped while the read still succeeds. The lowercase presence name
  // matches and keeps the direction payload, so GetID reads 2 from it.
  ASSERT_TRUE(list.Deserialize(bytes));
  ASSERT_EQ(list.Observables.size(), 2u);
  EXPECT_EQ(list.Observables[0], (TAnalyticsVCACoreObservable{vcoEnter, enter.Serialize()}));
  EXPECT_EQ(list.Observables[1].ObservableType, vcoPresence);
  EXPECT_EQ(list.Observables[1].GetID(), 2);

  TAnalyticsVCACoreObservables dl;
  dl.AddObservable({vcoDLPresence, {}});
  // The same list object is reused: Deserialize replaces its contents, and a stored DL presence
  // comes back as plain presence.
  ASSERT_TRUE(list.Deserialize(dl.Serialize()));
  EXPECT_EQ(list.Observables[0].ObservableType, vcoPresence);

  // A huge count over two nodes reads two nodes.
  const TBytes node = Entry("OBT0", kString, TextData("vca.observable.Enter"));
  // The count claims 2147483647 nodes, but only two type/payload pairs follow, and the read keeps
  // those two and succeeds.
  const TBytes huge = Cat({Header(5), Entry("OCO", kInteger, IntData(2147483647)), node,
                           Entry("OBD0", kBytes, enter.Serialize()), Entry("OBT1", kString, TextData("vca.observable.Exit")),
                           Entry("OBD1", kBytes, enter.Serialize())});
  ASSERT_TRUE(list.Deserialize(huge));
  EXPECT_EQ(list.Observables.size(), 2u);
}

TEST(LibAnalyticsVCACoreObservables, NodeAccessors) {
  TVCACoreObservableDataDirection direction;
  direction.General.ID = 5;
  direction.Angle = -90;
  direction.AngleThreshold = 30;
  TAnalyticsVCACoreObservable node(vcoDirection, direction.Serialize());
  TVCACoreObservableData general;
  general.ID = 8;
  general.Name = "Gate - Dir";
  general.Input = 7;
  // SetGeneralData replaces only the general block, and the direction's angle and threshold
  // survive, as checked below.
  node.SetGeneralData(general);
  const auto back = Read<TVCACoreObservableDataDirection>(node.ObservableData);
  EXPECT_EQ(back.General, general);
  EXPECT_EQ(back.Angle, -90);
  EXPECT_EQ(back.AngleThreshold, 30);
  EXPECT_EQ(node.GetName(), "Gate - Dir");
  EXPECT_EQ(node.GetInputID(), 7);

  TAnalyticsVCACoreObservable enter(vcoEnter, direction.Serialize());
  enter.SetGeneralData(general);
  // Enter's payload is only a general block, so setting it drops the direction bytes the node was
  // built with.
  EXPECT_EQ(enter.ObservableData, general.Serialize());
  sentrova::events::TEventActions actions;
  actions.Receivers.Users = "U";
  enter.SetEventActions(actions);
  EXPECT_EQ(enter.GetEventActions(), actions);

  TAnalyticsVCACoreObservable none;
  // A default node has no payload, so ReadGeneralData fails and leaves the target's ID at 8. GetID
  // then gives -1.
  EXPECT_FALSE(none.ReadGeneralData(general));
  EXPECT_EQ(general.ID, 8);
  EXPECT_EQ(none.GetID(), -1);

  TAnalyticsVCACoreObservables list;
  list.AddObservable(node);
  list.AddObservable(none);
  list.AddObservable(node);
  // IndexOf returns the first node with the ID: the duplicate at index 2 is never reached, -1
  // matches the empty node, and an unknown ID gives -1.
  EXPECT_EQ(list.IndexOf(8), 0);
  EXPECT_EQ(list.IndexOf(-1), 1);
  EXPECT_EQ(list.IndexOf(99), -1);
  // MakeList returns a pointer to a list of copies in the same order.
  const auto copies = list.MakeList();
  ASSERT_EQ(copies->Count(), 3);
  EXPECT_EQ((*copies)[2], node);
}

}  // namespace
}  // namespace sentrova::analytics

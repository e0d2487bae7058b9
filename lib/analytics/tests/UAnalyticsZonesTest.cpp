/*
 * Checks the wire form of analytics counters, zones and their lists against buffers built entry by
 * entry with the parameter helpers, so each expected buffer does not depend on the serializer
 * under test. Counters are matched to a golden encoding and read back from the older form that
 * carried the rectangle as a nested record under "Position". Zones are read from "Area" bytes or
 * an older point list, and both list types are located and round-tripped.
 */
#include <gtest/gtest.h>

#include "lib/analytics/UAnalyticsZones.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;

// A nested parameter set of two integers, "X" then "Y": the form of each point in the rectangle
// record and in the older point list.
TBytes Point(std::int32_t x, std::int32_t y) {
  return Cat({Header(2), Entry("X", kInteger, IntData(x)), Entry("Y", kInteger, IntData(y))});
}

TEST(LibAnalyticsZones, CounterGoldenAndRectangleRecord) {
  TAnalyticsCounter counter;
  counter.ID = 1;
  counter.Name = "C1";
  counter.Value = 5;
  counter.Rect = {0, 0, 10, 10};
  counter.Color = 255;
  // Color is spelled as literal bytes rather than IntData, so this golden also fixes the byte
  // order in which the integer 255 is written.
  const TBytes golden = Cat({Header(5), Entry("ID", kInteger, IntData(1)), Entry("Name", kString, TextData("C1")),
                             Entry("Value", kInteger, IntData(5)),
                             Entry("Rect", kBytes, Cat({IntData(0), IntData(0), IntData(10), IntData(10)})),
                             Entry("Color", kInteger, {0xFF, 0, 0, 0})});
  // The size check catches a change in the helpers' layout before the content comparison runs.
  ASSERT_EQ(golden.size(), 85u);
  EXPECT_EQ(counter.Serialize(), golden);

  // The rectangle record of (1,2,3,4), as the older counters carried it under "Position".
  const TBytes record = Cat({Header(6), Entry("Left", kInteger, IntData(1)), Entry("Top", kInteger, IntData(2)),
                             Entry("Right", kInteger, IntData(3)), Entry("Bottom", kInteger, IntData(4)),
                             Entry("TopLeft", kBytes, Point(1, 2)), Entry("BottomRight", kBytes, Point(3, 4))});
  ASSERT_EQ(record.size(), 147u);
  EXPECT_EQ(RectToRecordBytes({1, 2, 3, 4}), record);
  // There is no "Name", and "Rect" is sixteen zero bytes, so the read must take the rectangle from
  // "Position" over "Rect" and leave Name empty.
  const TBytes older = Cat({Header(5), Entry("ID", kInteger, IntData(1)), Entry("Value", kInteger, IntData(5)),
                            Entry("Color", kInteger, IntData(3)), Entry("Position", kBytes, record),
                            Entry("Rect", kBytes, TBytes(16))});
  TAnalyticsCounter back;
  ASSERT_TRUE(back.Deserialize(older));
  EXPECT_EQ(back.Rect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(back.Name, "");

  // A record without "Bottom" stops there and keeps the rest of the rectangle.
  TRect partial{9, 9, 9, 9};
  // The reader stores Left and Top as it meets them and returns false at the missing "Bottom", so
  // Right and Bottom keep the 9s set beforehand.
  EXPECT_FALSE(RecordBytesToRect(Cat({Header(2), Entry("Left", kInteger, IntData(1)), Entry("Top", kInteger, IntData(2))}),
                                 partial));
  EXPECT_EQ(partial, (TRect{1, 2, 9, 9}));
}

TEST(LibAnalyticsZones, CounterAndZoneReads) {
  const TBytes rect = Entry("Rect", kBytes, TBytes(16));
  TAnalyticsCounter counter;
  // Without "Color" the read fails, and the next read, the same but for an integer Color,
  // succeeds: Color is required.
  EXPECT_FALSE(counter.Deserialize(Cat({Header(3), Entry("ID", kInteger, IntData(1)),
                                        Entry("Value", kInteger, IntData(2)), rect})));
  EXPECT_TRUE(counter.Deserialize(Cat({Header(4), Entry("ID", kInteger, IntData(1)),
                                       Entry("Value", kInteger, IntData(2)), Entry("Color", kInteger, IntData(0)), rect})));

  // Every zone case opens with these three entries, and in each case the ZoneStyle value 2 is read
  // as azsPolygon.
  const TBytes head = Cat({Entry("ID", kInteger, IntData(4)), Entry("Color", kInteger, IntData(9)),
                           Entry("ZoneStyle", kInteger, IntData(2))});
  // A point list in the older form: the integer "CO" and the point under "PT1".
  TCommParams oldList;
  oldList.CreateIntegerParam("CO", 1);
  oldList.CreateBytesParam("PT1", Point(7, 8));
  struct Case {
    const char* name;
    TBytes bytes;
    bool ok;
    std::size_t points;
  };
  // An Area of 20 bytes fails and leaves the three prefilled points. A "Position" list wins over a
  // 16-byte "Area" and yields its one point. With neither entry the read succeeds and empties
  // Area.
  const Case cases[] = {
      {"area of 20 bytes", Cat({Header(4), head, Entry("Area", kBytes, TBytes(20))}), false, 3},
      {"position over area",
       Cat({Header(5), head, Entry("Position", kBytes, oldList.Serialize()), Entry("Area", kBytes, TBytes(16))}), true, 1},
      {"neither", Cat({Header(3), head}), true, 0},
  };
  for (const Case& c : cases) {
    TAnalyticsZone zone;
    // Three points set beforehand let each case tell a cleared, a replaced and an untouched Area
    // apart.
    zone.Area = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(zone.Deserialize(c.bytes), c.ok) << c.name;
    EXPECT_EQ(zone.Area.size(), c.points) << c.name;
    EXPECT_EQ(zone.ZoneStyle, TAnalyticsZoneStyle::azsPolygon) << c.name;
  }
  TAnalyticsZone zone;
  ASSERT_TRUE(zone.Deserialize(cases[1].bytes));
  EXPECT_EQ(zone.Area, (TPointArray{{7, 8}}));
}

TEST(LibAnalyticsZones, ListsLocateAndRoundTrip) {
  TAnalyticsZoneList zones;
  // Two zones share ID 3, so Locate by ID must return the first one, and the name lookup ignores
  // case.
  for (auto [id, name] : {std::pair{3, "Door"}, {3, "Gate"}, {5, "Hall"}}) {
    auto zone = std::make_unique<TAnalyticsZone>();
    zone->ID = id;
    zone->Name = name;
    zone->Area = {{1, 2}, {3, 4}};
    zones.Add(std::move(zone));
  }
  EXPECT_EQ(zones.Locate(3), zones[0].get());
  EXPECT_EQ(zones.Locate("gATE"), zones[1].get());
  EXPECT_EQ(zones.Locate("Roof"), nullptr);
  EXPECT_EQ(zones.Locate(9), nullptr);

  TAnalyticsCounterList counters;
  counters.Width = 1920;
  counters.Height = 1080;
  for (int id : {7, 8}) {
    auto counter = std::make_unique<TAnalyticsCounter>();
    counter->ID = id;
    counter->Rect = {id, id, 2 * id, 2 * id};
    counters.Add(std::move(counter));
  }
  TAnalyticsCounterList back;
  ASSERT_TRUE(back.Deserialize(counters.Serialize()));
  EXPECT_EQ(back.Width, 1920);
  EXPECT_EQ(back.Height, 1080);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1]->Rect, (TRect{8, 8, 16, 16}));
  // The counter list's Locate returns an index, -1 when no counter has the ID, unlike the zone
  // list's pointer or nullptr.
  EXPECT_EQ(back.Locate(8), 1);
  EXPECT_EQ(back.Locate(1), -1);

  TAnalyticsZoneList zonesBack;
  // Assign copies the zones, so both lists serialize alike, and deserializing into the filled copy
  // still gives the original areas.
  zonesBack.Assign(zones);
  EXPECT_EQ(zonesBack.Serialize(), zones.Serialize());
  ASSERT_TRUE(zonesBack.Deserialize(zones.Serialize()));
  EXPECT_EQ(zonesBack[2]->Area, (TPointArray{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace sentrova::analytics

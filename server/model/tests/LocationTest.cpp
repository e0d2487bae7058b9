// Locations against a schema database of their own.
#include "server/model/Location.h"

#include "server/model/tests/ReferenceDataFixture.h"

using namespace dossiva::server::core;
using namespace dossiva::server::model;
using namespace dossiva::server::model::test;

namespace {

// TReferenceDataTest gives each test a fresh schema database named "refdata" in SetUp and drops it
// in TearDown, so every row count below sees only this test's inserts.
class LocationTest : public TReferenceDataTest {};

// A latitude outside -90..90 or a longitude outside -180..180 is reported as item 1002 under its
// own field, and both faults are listed together. The bounds themselves (90, -180) are accepted,
// and so is a location with neither coordinate set.
TEST_F(LocationTest, CoordinatesStayWithinTheirBounds) {
  struct TCase {
    std::optional<double> Latitude, Longitude;
    std::vector<TItem> Expected;
  };
  const std::vector<TCase> cases{
      {90.5, 10, {{1002, "latitude"}}},
      {-90.0001, 10, {{1002, "latitude"}}},
      {10, 180.5, {{1002, "longitude"}}},
      {-91, -181, {{1002, "latitude"}, {1002, "longitude"}}},
      {90, -180, {}},
      {-23.5505199, -46.6333094, {}},
      {std::nullopt, std::nullopt, {}},
  };
  // n makes each case's name distinct, so no insert trips the live-name uniqueness rule (1008)
  // instead of the coordinate checks.
  int n = 0;
  for (const auto& c : cases) {
    TLocation location;
    location.name = "Place " + std::to_string(n++);
    location.latitude = c.Latitude;
    location.longitude = c.Longitude;
    // ItemsOf returns an empty list when Insert does not throw, so accepted cases compare against
    // {}. The streamed name identifies the failing case.
    EXPECT_EQ(ItemsOf([&] { TLocations().Insert(location); }), c.Expected) << location.name;
  }
  // "Place 5" is the sixth case, because n starts at 0. Its seven decimal places come back
  // unchanged, and Rows joins the two columns with "|".
  EXPECT_EQ(Rows("select latitude, longitude from locations where name = 'Place 5'"),
            (std::vector<std::string>{"-23.5505199|-46.6333094"}));
  // Only the three accepted cases (Place 4, 5 and 6) left a row; a refused insert writes nothing.
  EXPECT_EQ(Text("select count(*) from locations"), "3");
}

// A description of 301 characters is refused with item 1002. Names clash without regard to case,
// and Delete only sets the deleted flag, keeping the row.
TEST_F(LocationTest, NamesAreUniqueAmongLiveLocationsAndDeletionIsLogical) {
  TLocation gate;
  gate.name = "Gate";
  gate.description = std::string(301, 'd');
  EXPECT_EQ(ItemsOf([&] { TLocations().Insert(gate); }), (std::vector<TItem>{{1002, "description"}}));
  gate.description = "Main gate";
  // The refused insert left no row, so this insert of the same object with a shorter description
  // is the first "Gate".
  TLocations().Insert(gate);

  TLocation again;
  again.name = "GATE";
  // "GATE" differs from the live "Gate" only in case and is still refused as a duplicate name
  // (1008).
  EXPECT_EQ(ItemsOf([&] { TLocations().Insert(again); }), (std::vector<TItem>{{1008, "name"}}));

  TLocations list;
  list.Delete(gate.GetKey());
  EXPECT_EQ(Text("select deleted::text from locations where name = 'Gate'"), "true");
  // Once deleted, the row is reported as not found unless the third argument asks for deleted rows
  // too.
  EXPECT_THROW(list.ReturnItem(gate.GetKey(), true, false), EExceptionNotFound);
  EXPECT_EQ(list.ReturnItem(gate.GetKey(), true, true)->description, "Main gate");
  // ReturnList(false) leaves out deleted rows; ReturnList(true) includes them.
  EXPECT_TRUE(list.ReturnList(false).empty());
  EXPECT_EQ(list.ReturnList(true).size(), 1u);

  EXPECT_NO_THROW(TLocations().Insert(again));  // the deleted one's name is free
  // A body cannot mark a location deleted.
  auto body = JsonTextAsObject<TLocation>(R"({"name":"Dock","deleted":true})");
  // Insert ignores the body's deleted field, so the new row is live.
  TLocations().Insert(*body);
  EXPECT_EQ(Text("select deleted::text from locations where name = 'Dock'"), "false");

  // DeleteList takes keys in both the short and the full string form. The three deleted rows are
  // then Gate, GATE and Dock.
  list.DeleteList({again.GetKey().ToShortString(), body->GetKey().ToString()});
  EXPECT_EQ(Text("select count(*) from locations where deleted"), "3");
}

}  // namespace

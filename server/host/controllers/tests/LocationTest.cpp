// Routes of the locations.
#include "server/host/controllers/tests/ReferenceDataRouteFixture.h"

using namespace dossiva::server::host::controllers::refdata_test;

namespace {

// The fixture is used unchanged.
class LocationRoutes : public TReferenceDataRoutes {};

TEST_F(LocationRoutes, BoundsUniquenessAndLogicalDeletion) {
  // Both coordinates are just out of range (90.5 above 90, −180.5 below −180). Each gets its own
  // item, latitude first.
  auto r = As("POST", "/locations", R"({"name":"Gate","latitude":90.5,"longitude":-180.5})");
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1002/latitude", "1002/longitude"}));

  r = As("POST", "/locations", R"({"name":"Gate","address":"Main road","latitude":-23.5505199,"longitude":-46.6333094})");
  ASSERT_EQ(r.Status, 201) << r.Body;
  const auto gate = r.Json()["id"].get<std::string>();
  EXPECT_DOUBLE_EQ(r.Json()["latitude"].get<double>(), -23.5505199);
  EXPECT_EQ(r.Json()["deleted"], false);

  // "GATE" collides with "Gate", so name uniqueness ignores letter case.
  EXPECT_EQ(As("POST", "/locations", R"({"name":"GATE"})").Items(), (std::vector<std::string>{"1008/name"}));

  // The bounds are inclusive: 90 and 180 are accepted and stored with seven decimals.
  r = As("PUT", "/locations/" + gate, R"({"name":"Gate","latitude":90,"longitude":180})");
  EXPECT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["longitude"], 180.0);
  EXPECT_EQ(Rows("select latitude::text || ' ' || longitude::text from locations"),
            (std::vector<std::string>{"90.0000000 180.0000000"}));

  EXPECT_EQ(As("DELETE", "/locations/" + gate).Status, 204);
  EXPECT_EQ(Call("GET", "/locations/" + gate, Other).Status, 404);
  r = Call("GET", "/locations/" + gate + "?including_deleted=true", Other);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Json()["deleted"], true);
  EXPECT_EQ(Call("GET", "/locations", Other).Json().size(), 0u);
  EXPECT_EQ(As("POST", "/locations", R"({"name":"gate"})").Status, 201);  // the deleted one's name is free

  const auto ids = Call("GET", "/locations", Other).Json();
  r = As("DELETE", "/locations", R"({"id_array":[)" + ids[0]["id"].dump() + "]}");
  EXPECT_EQ(r.Status, 204);
  // Two rows are deleted: the first Gate, deleted on its own, and "gate", deleted through the list
  // route.
  EXPECT_EQ(Rows("select count(*) from locations where deleted"), (std::vector<std::string>{"2"}));
}

TEST_F(LocationRoutes, ReadingIsOpenToEveryUserChangingNeedsTheFeature) {
  const auto gate = As("POST", "/locations", R"({"name":"Gate"})").Json()["id"].get<std::string>();
  EXPECT_EQ(Call("GET", "/locations", Other).Status, 200);
  EXPECT_EQ(Call("GET", "/locations/" + gate, Other).Status, 200);
  EXPECT_EQ(Call("POST", "/locations", Other, R"({"name":"Dock"})").Status, 403);
  EXPECT_EQ(Call("PUT", "/locations/" + gate, Other, R"({"name":"Dock"})").Status, 403);
  EXPECT_EQ(Call("DELETE", "/locations/" + gate, Other).Status, 403);
  EXPECT_EQ(Call("DELETE", "/locations", Other, R"({"id_array":[")" + gate + R"("]})").Status, 403);
  // The refused writes leave the one row as it was, with the same name and not deleted.
  EXPECT_EQ(Rows("select name || ' ' || deleted::text from locations"), (std::vector<std::string>{"Gate false"}));
}

}  // namespace

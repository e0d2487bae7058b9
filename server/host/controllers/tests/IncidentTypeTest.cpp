// Routes of the incident types and their group permissions.
#include "server/host/controllers/tests/ReferenceDataRouteFixture.h"

using namespace dossiva::server::host::controllers::refdata_test;
using dossiva::base::TGUID;

namespace {

// Adds two helpers to the route fixture: one creates incident types as Holder, and one turns a
// JSON list into sorted names so that checks do not depend on the order the routes list types in.
class IncidentTypeRoutes : public TReferenceDataRoutes {
 protected:
  // Creates a type with location_selection "optional" and returns its id. An empty owner leaves
  // out owner_id, which gives a top-level type. A status other than 201 is recorded as a failure,
  // together with the body.
  std::string Add(const std::string& name, const std::string& owner = {}) {
    std::string body = R"({"name":")" + name + R"(","location_selection":"optional")";
    // The owner part closes its own quote, and the closing brace is added at the POST, so the body
    // is valid JSON with or without an owner.
    if (!owner.empty()) body += R"(,"owner_id":")" + owner + "\"";
    const auto r = As("POST", "/incident_types", body + "}");
    EXPECT_EQ(r.Status, 201) << r.Body;
    return r.Json()["id"].get<std::string>();
  }
  static std::vector<std::string> Names(const nlohmann::json& list) {
    std::vector<std::string> names;
    for (const auto& t : list) names.push_back(t["name"].get<std::string>());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Builds the tree Theft → {Car theft, Bike theft} plus a top-level Fire, and then checks the
// grouped reads, the flat reads and how deleting a parent affects its children.
TEST_F(IncidentTypeRoutes, TreeOfTypesAndDeletion) {
  const auto theft = Add("Theft");
  const auto car = Add("Car theft", theft);
  Add("Bike theft", theft);
  Add("Fire");

  // With agroup_childs set ("True" here, "true" below), the list holds only top-level types, and
  // each carries its children under "childs".
  auto r = Call("GET", "/incident_types?agroup_childs=True", Other);
  ASSERT_EQ(r.Status, 200);
  auto tree = r.Json();
  EXPECT_EQ(Names(tree), (std::vector<std::string>{"Fire", "Theft"}));
  for (const auto& t : tree)
    if (t["name"] == "Theft") {
      EXPECT_EQ(Names(t["childs"]), (std::vector<std::string>{"Bike theft", "Car theft"}));
    }
  // Without the flag the list is flat: the two top-level types and the two children, 4 in all.
  EXPECT_EQ(Call("GET", "/incident_types", Other).Json().size(), 4u);
  EXPECT_EQ(Call("GET", "/incident_types/" + theft + "?agroup_childs=true", Other).Json()["childs"].size(), 2u);
  // A grouped single read finds only top-level types; asked for a child, it answers 404.
  EXPECT_EQ(Call("GET", "/incident_types/" + car + "?agroup_childs=true", Other).Status, 404);
  EXPECT_EQ(Call("GET", "/incident_types/" + car, Other).Json()["owner_id"], theft);

  // Deleting the parent keeps its children, at the top level.
  EXPECT_EQ(As("DELETE", "/incident_types/" + theft).Status, 204);
  EXPECT_EQ(Names(Call("GET", "/incident_types?agroup_childs=true", Other).Json()),
            (std::vector<std::string>{"Bike theft", "Car theft", "Fire"}));
  EXPECT_EQ(Call("GET", "/incident_types/" + theft, Other).Status, 404);
  // The deleted row stays in the table and is read back only when including_deleted is set.
  EXPECT_EQ(Call("GET", "/incident_types/" + theft + "?including_deleted=true", Other).Json()["deleted"], true);

  // A deleted type cannot be updated (nor brought back by an update).
  r = As("PUT", "/incident_types/" + theft, R"({"name":"Theft","location_selection":"none","deleted":false})");
  EXPECT_EQ(r.Status, 404);
  // This is read straight from the table, which shows that the refused update wrote nothing.
  EXPECT_EQ(Rows("select deleted::text from incident_types where name = 'Theft'"), (std::vector<std::string>{"true"}));

  // A type named as its own owner.
  r = As("PUT", "/incident_types/" + car, R"({"name":"Car theft","location_selection":"none","owner_id":")" + car + "\"}");
  // Items() gives "code/reference" pairs; the self-reference is refused with one item, on
  // owner_id.
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1002/owner_id"}));
  r = As("DELETE", "/incident_types", R"({"id_array":[")" + car + R"("]})");
  EXPECT_EQ(r.Status, 204);
  // Theft and Car theft are now deleted, so Bike theft and Fire are left: 2.
  EXPECT_EQ(Call("GET", "/incident_types", Other).Json().size(), 2u);
}

// Links one group, with one member, to two types through permission rows. It checks who may write
// them, who reads them and how they are removed.
TEST_F(IncidentTypeRoutes, PermissionsOfGroups) {
  const auto theft = Add("Theft");
  const auto fire = Add("Fire");
  const auto group = TGUID::NewGuid().ToString();
  const auto user = TGUID::NewGuid().ToString();
  // The group, the user and the membership are written straight into the database. The user's id
  // is what Call sends as the bearer token.
  Exec("insert into user_groups (id, name) values ('" + group + "', 'operators')");
  Exec("insert into users (id, name, username, created) values ('" + user + "', 'Ana', 'ana', now())");
  Exec("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), '" + group + "', '" + user +
       "')");

  const std::string body = R"({"user_group_id":")" + group + R"(","incident_type_id":")" + theft + R"(","action":"itaView"})";
  // Other holds no feature, so the POST is refused before anything is written.
  EXPECT_EQ(Call("POST", "/incident_types/" + theft + "/permissions", Other, body).Status, 403);
  auto r = As("POST", "/incident_types/" + theft + "/permissions", body);
  ASSERT_EQ(r.Status, 201) << r.Body;
  EXPECT_EQ(r.Json()["action"], "itaView");
  const auto permission = r.Json()["id"].get<std::string>();
  r = As("POST", "/incident_types/" + fire + "/permissions",
         R"({"user_group_id":")" + group + R"(","incident_type_id":")" + fire + R"(","action":"itaDelete"})");
  ASSERT_EQ(r.Status, 201);
  r = As("POST", "/incident_types/" + fire + "/permissions",
         R"({"user_group_id":")" + TGUID::NewGuid().ToString() + R"(","incident_type_id":")" + fire + R"(","action":"itaEdit"})");
  // An unknown group id is refused with one item, on user_group_id.
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1012/user_group_id"}));

  // Any user reads the permissions of a type, and those of their own groups.
  r = Call("GET", "/incident_types/" + theft + "/permissions", Other);
  ASSERT_EQ(r.Status, 200);
  ASSERT_EQ(r.Json().size(), 1u);
  EXPECT_EQ(r.Json()[0]["user_group_id"], group);
  // The member's groups hold two permissions (View on Theft and Delete on Fire), so 2; Other is in
  // no group, so 0.
  EXPECT_EQ(Call("GET", "/incident_types/permissions/logged_user", user).Json().size(), 2u);
  EXPECT_EQ(Call("GET", "/incident_types/permissions/logged_user", Other).Json().size(), 0u);

  // Removal of one row (the type in the path is not read), then of all rows of a type.
  EXPECT_EQ(Call("DELETE", "/incident_types/" + theft + "/permissions/" + permission, Other).Status, 403);
  // The path names Fire, but the row belongs to Theft and is still removed.
  EXPECT_EQ(As("DELETE", "/incident_types/" + fire + "/permissions/" + permission).Status, 204);
  EXPECT_EQ(As("DELETE", "/incident_types/" + fire + "/permissions/" + permission).Status, 404);
  EXPECT_EQ(Call("DELETE", "/incident_types/" + fire + "/permissions/delete/all", Other).Status, 403);
  r = As("DELETE", "/incident_types/" + fire + "/permissions/delete/all");
  EXPECT_EQ(r.Status, 204);
  EXPECT_TRUE(r.Body.empty());
  // Repeating the removal of all rows of a type, when none are left, still answers 204.
  EXPECT_EQ(As("DELETE", "/incident_types/" + fire + "/permissions/delete/all").Status, 204);
  EXPECT_EQ(Rows("select count(*) from incident_types_permissions"), (std::vector<std::string>{"0"}));
}

// Every write by Other is refused with 403. Reads need only a token, and Holder can still update.
TEST_F(IncidentTypeRoutes, ChangingTypesNeedsTheFeature) {
  const auto theft = Add("Theft");
  EXPECT_EQ(Call("POST", "/incident_types", Other, R"({"name":"Fire","location_selection":"none"})").Status, 403);
  EXPECT_EQ(Call("PUT", "/incident_types/" + theft, Other, R"({"name":"Fire","location_selection":"none"})").Status, 403);
  EXPECT_EQ(Call("DELETE", "/incident_types/" + theft, Other).Status, 403);
  EXPECT_EQ(Call("DELETE", "/incident_types", Other, R"({"id_array":[")" + theft + R"("]})").Status, 403);
  EXPECT_EQ(Call("GET", "/incident_types/" + theft, Other).Status, 200);
  // With no token the read answers 401 instead of 403.
  EXPECT_EQ(Call("GET", "/incident_types/" + theft, "").Status, 401);
  // The update also sets a description and changes location_selection from optional to mandatory.
  auto r = As("PUT", "/incident_types/" + theft, R"({"name":"Robbery","description":"d","location_selection":"mandatory"})");
  EXPECT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["name"], "Robbery");
  EXPECT_EQ(r.Json()["location_selection"], "mandatory");
}

}  // namespace

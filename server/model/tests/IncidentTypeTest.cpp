// Incident types and their group permissions.
#include "server/model/IncidentType.h"

#include <functional>

#include "server/core/Utils.h"
#include "server/model/User.h"
#include "server/model/tests/ReferenceDataFixture.h"

using namespace dossiva::server::core;
using namespace dossiva::server::model;
using namespace dossiva::server::model::test;
using dossiva::base::TGUID;

namespace {

std::unique_ptr<TIncidentTypeDetails> Node(const std::string& name, const TGUID& id, std::optional<TGUID> owner = {}) {
  auto n = std::make_unique<TIncidentTypeDetails>();
  n->name = name;
  n->SetKey(id);
  n->owner_id = owner;
  return n;
}

// "name(child child(...))" of every top-level node, in order.
std::string Shape(const TOwnedList<TIncidentTypeDetails>& level) {
  std::string out;
  for (const auto& n : level) {
    if (!out.empty()) out += " ";
    out += n->name;
    if (!n->childs.empty()) out += "(" + Shape(n->childs) + ")";
  }
  return out;
}

TEST(IncidentTypeTree, PlacesEveryElementAndAlwaysEnds) {
  const auto a = TGUID::NewGuid(), b = TGUID::NewGuid(), c = TGUID::NewGuid(), d = TGUID::NewGuid(),
             e = TGUID::NewGuid(), missing = TGUID::NewGuid();
  {
    // Children listed before their parents; siblings placed in one pass stand reversed,
    // and one placed in a later pass comes after them.
    TOwnedList<TIncidentTypeDetails> source;
    source.push_back(Node("c", c, b));
    source.push_back(Node("d", d, a));
    source.push_back(Node("e", e, a));
    source.push_back(Node("a", a));
    source.push_back(Node("b", b, a));
    EXPECT_EQ(Shape(TIncidentTypes::BuildTree(std::move(source))), "a(e d b(c))");
  }
  {
    // An owner that is not in the list (deleted, read without the deleted ones): the
    // element goes to the top level with its own children.
    TOwnedList<TIncidentTypeDetails> source;
    source.push_back(Node("a", a));
    source.push_back(Node("c", c, b));
    source.push_back(Node("b", b, missing));
    EXPECT_EQ(Shape(TIncidentTypes::BuildTree(std::move(source))), "a b(c)");
  }
  {
    // Owners in a cycle of three, one with a child of its own outside the cycle.
    TOwnedList<TIncidentTypeDetails> source;
    source.push_back(Node("a", a, c));
    source.push_back(Node("b", b, a));
    source.push_back(Node("c", c, b));
    source.push_back(Node("d", d, b));
    source.push_back(Node("e", e));
    const auto tree = TIncidentTypes::BuildTree(std::move(source));
    EXPECT_EQ(Shape(tree), "e c b(d) a");
  }
}

class IncidentTypeTest : public TReferenceDataTest {
 protected:
  TGUID Add(const std::string& name, std::optional<TGUID> owner = {}) {
    TIncidentTypeDetails type;
    type.name = name;
    type.owner_id = owner;
    TIncidentTypes().Insert(type);
    return type.GetKey();
  }
  std::string OwnerName(const std::string& name) {
    return Text("select coalesce(o.name, 'top') from incident_types t left join incident_types o on o.id = t.owner_id "
                "where t.name = '" + name + "'");
  }
  static std::unique_ptr<TIncidentTypeCustom> Body(const std::string& json) {
    return JsonTextAsObject<TIncidentTypeCustom>(json);
  }
  static std::string OwnerJson(const std::string& name, const TGUID& owner) {
    return R"({"name":")" + name + R"(","location_selection":"optional","owner_id":")" + owner.ToString() + R"("})";
  }
};

TEST_F(IncidentTypeTest, TreeReadsAndDeletionMovesChildrenToTheTop) {
  const auto theft = Add("Theft");
  const auto car = Add("Car theft", theft);
  Add("Bike theft", theft);
  Add("Fire");
  TIncidentTypes types;
  EXPECT_EQ(types.ReturnList(false, false).size(), 4u);
  const auto tree = types.ReturnList(false, true);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(Shape(tree), "Fire Theft(Bike theft Car theft)");

  // Read by id as a tree: only top-level types.
  EXPECT_EQ(types.ReturnItem(theft, false, true)->childs.size(), 2u);
  EXPECT_THROW(types.ReturnItem(car, false, true), EExceptionNotFound);
  EXPECT_EQ(types.ReturnItem(car, false, false)->name, "Car theft");

  types.Delete(theft);
  EXPECT_EQ(OwnerName("Car theft"), "top");
  EXPECT_EQ(OwnerName("Bike theft"), "top");
  auto flat = types.ReturnList(false, true);
  EXPECT_EQ(flat.size(), 3u);
  for (const auto& n : flat) EXPECT_TRUE(n->childs.empty()) << n->name;
  EXPECT_EQ(types.ReturnList(true, false).size(), 4u);
  EXPECT_THROW(types.ReturnItem(theft, false, false), EExceptionNotFound);
  EXPECT_TRUE(types.ReturnItem(theft, true, false)->deleted);

  // A deleted type is not changed by an update, which cannot bring it back either.
  EXPECT_THROW(types.Update(theft, *Body(R"({"name":"Theft","location_selection":"none"})")), EExceptionNotFound);
  EXPECT_EQ(Text("select deleted::text from incident_types where id = '" + theft.ToString() + "'"), "true");

  // A type read without its deleted parent still appears, at the top.
  Exec("update incident_types set owner_id = '" + theft.ToString() + "' where name = 'Fire'");
  auto orphan = types.ReturnList(false, true);
  EXPECT_EQ(orphan.size(), 3u);
  for (const auto& n : orphan) EXPECT_TRUE(n->childs.empty()) << n->name;
}

TEST_F(IncidentTypeTest, OwnerRules) {
  const auto a = Add("A");
  const auto b = Add("B", a);
  TIncidentTypes types;

  // Its own owner.
  EXPECT_EQ(ItemsOf([&] { types.Update(a, *Body(OwnerJson("A", a))); }), (std::vector<TItem>{{1002, "owner_id"}}));

  // The direct swap: A goes under B, B to the top level.
  auto answered = types.Update(a, *Body(OwnerJson("A", b)));
  EXPECT_EQ(answered->owner_id, b);
  EXPECT_EQ(OwnerName("A"), "B");
  EXPECT_EQ(OwnerName("B"), "top");

  // A longer cycle is refused: C under A under B; B under C would close it.
  const auto c = Add("C", a);
  EXPECT_EQ(ItemsOf([&] { types.Update(b, *Body(OwnerJson("B", c))); }), (std::vector<TItem>{{1002, "owner_id"}}));
  EXPECT_EQ(OwnerName("B"), "top");
  TIncidentTypeDetails d;
  d.name = "D";
  d.SetKey(TGUID::NewGuid());
  d.owner_id = d.GetKey();
  EXPECT_EQ(ItemsOf([&] { types.Insert(d); }), (std::vector<TItem>{{1012, "owner_id"}, {1002, "owner_id"}}));

  // An owner that is missing fails its key check; one that is deleted is not found.
  EXPECT_EQ(ItemsOf([&] { types.Update(c, *Body(OwnerJson("C", TGUID::NewGuid()))); }),
            (std::vector<TItem>{{1012, "owner_id"}}));
  const auto gone = Add("Gone");
  types.Delete(gone);
  EXPECT_THROW(types.Update(c, *Body(OwnerJson("C", gone))), EExceptionNotFound);
  EXPECT_EQ(OwnerName("C"), "A");

  // A walk over owners that already loop among themselves still ends.
  const auto x = Add("X");
  const auto y = Add("Y", x);
  Exec("update incident_types set owner_id = '" + y.ToString() + "' where id = '" + x.ToString() + "'");
  EXPECT_NO_THROW(types.Update(c, *Body(OwnerJson("C", y))));
}

TEST_F(IncidentTypeTest, NamesAndBodies) {
  const auto theft = Add("Theft");
  TIncidentTypeDetails again;
  again.name = "THEFT";
  again.description = std::string(301, 'x');
  again.priority_id = TGUID::NewGuid();
  again.form_id = TGUID::NewGuid();
  EXPECT_EQ(ItemsOf([&] { TIncidentTypes().Insert(again); }),
            (std::vector<TItem>{{1008, "name"}, {1002, "description"}, {1012, "form_id"}, {1012, "priority_id"}}));
  TIncidentTypes().Delete(theft);
  again.description.reset();
  again.priority_id.reset();
  again.form_id.reset();
  EXPECT_NO_THROW(TIncidentTypes().Insert(again));  // the deleted type's name is free

  // A body cannot mark a type deleted; the location selection travels by name.
  auto body = JsonTextAsObject<TIncidentTypeDetails>(R"({"name":"Fire","deleted":true,"location_selection":"mandatory"})");
  TIncidentTypes().Insert(*body);
  EXPECT_EQ(Rows("select deleted::text, location_selection from incident_types where name = 'Fire'"),
            (std::vector<std::string>{"false|2"}));
  const auto json = TJsonUtils::ObjectToJSONObject(*TIncidentTypes().ReturnItem(body->GetKey(), false, false));
  EXPECT_EQ(json["location_selection"], "mandatory");
  EXPECT_EQ(json["deleted"], false);
  EXPECT_TRUE(json["childs"].is_array());
}

class IncidentTypePermissionsTest : public IncidentTypeTest {
 protected:
  TGUID User(const std::string& name) {
    const auto id = TGUID::NewGuid();
    Exec("insert into users (id, name, username, created) values ('" + id.ToString() + "', '" + name + "', '" + name +
         "', now())");
    return id;
  }
  TGUID Group(const std::string& name, const std::vector<TGUID>& members) {
    const auto id = TGUID::NewGuid();
    Exec("insert into user_groups (id, name) values ('" + id.ToString() + "', '" + name + "')");
    for (const auto& m : members)
      Exec("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), '" + id.ToString() +
           "', '" + m.ToString() + "')");
    return id;
  }
  TGUID Grant(const TGUID& group, const TGUID& type, TIncidentTypeAction action) {
    TIncidentTypePermissions p;
    p.user_group_id = group;
    p.incident_type_id = type;
    p.action = action;
    TIncidentTypePermissionsList().Insert(p);
    return p.GetKey();
  }
  static int Code(const std::function<void()>& call) {
    try {
      call();
    } catch (const EError& e) {
      EXPECT_EQ(e.Message(), "The user has no rights to view the incident");
      return e.HTTPStatusCode() * 10000 + e.ApplicationErrorCode();
    }
    return 0;
  }
};

TEST_F(IncidentTypePermissionsTest, AnyPermissionOfAnyGroupGivesTheViewRight) {
  const auto ana = User("ana"), bia = User("bia"), caio = User("caio");
  const auto operators = Group("operators", {ana, bia});
  const auto auditors = Group("auditors", {bia});
  Group("nobody", {caio});
  const auto theft = Add("Theft"), fire = Add("Fire");
  Grant(operators, theft, TIncidentTypeAction::itaView);
  Grant(auditors, fire, TIncidentTypeAction::itaDelete);
  const auto second = Grant(auditors, theft, TIncidentTypeAction::itaEdit);

  TIncidentTypePermissionsList list;
  EXPECT_EQ(Code([&] { list.CheckPermission(ana, theft); }), 0);
  EXPECT_EQ(Code([&] { list.CheckPermission(ana, fire); }), 4061025);
  EXPECT_EQ(Code([&] { list.CheckPermission(bia, fire); }), 0);  // itaDelete alone is enough
  EXPECT_EQ(Code([&] { list.CheckPermission(caio, theft); }), 4061025);
  EXPECT_EQ(Code([&] { list.CheckPermission(TGUID::Parse(kAdminUserId), fire); }), 0);

  EXPECT_EQ(list.ReturnListByUser(bia).size(), 3u);  // one row per group and permission
  EXPECT_EQ(list.ReturnList(theft).size(), 2u);
  const auto json = TJsonUtils::ObjectToJSONObject(*list.ReturnList(fire)[0]);
  EXPECT_EQ(json["action"], "itaDelete");
  EXPECT_FALSE(json.contains("user_group_name"));

  // A deleted type gives no right.
  TIncidentTypes().Delete(theft);
  EXPECT_EQ(Code([&] { list.CheckPermission(ana, theft); }), 4061025);

  // Removal: one row, then every row of a type (none is no error).
  list.Delete(second);
  EXPECT_THROW(list.Delete(second), EExceptionNotFound);
  list.DeleteAll(fire);
  EXPECT_NO_THROW(list.DeleteAll(fire));
  EXPECT_EQ(Rows("select action from incident_types_permissions"), (std::vector<std::string>{"0"}));

  // Bad rows.
  TIncidentTypePermissions bad;
  bad.user_group_id = TGUID::NewGuid();
  bad.incident_type_id = fire;
  bad.action = static_cast<TIncidentTypeAction>(4);
  EXPECT_EQ(ItemsOf([&] { list.Insert(bad); }), (std::vector<TItem>{{1012, "user_group_id"}, {1002, "action"}}));
}

}  // namespace

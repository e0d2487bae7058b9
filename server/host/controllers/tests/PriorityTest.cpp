// Routes of the priorities.
#include "server/host/controllers/tests/ReferenceDataRouteFixture.h"

using namespace dossiva::server::host::controllers::refdata_test;

namespace {

// Adds helpers to create priorities as Holder and to read the live order straight from the table.
class PriorityRoutes : public TReferenceDataRoutes {
 protected:
  std::string Add(const std::string& name, const std::string& color) {
    const auto r = As("POST", "/priorities", R"({"name":")" + name + R"(","color":")" + color + R"("})");
    EXPECT_EQ(r.Status, 201) << r.Body;
    return r.Json()["id"].get<std::string>();
  }
  // Lists live priorities as "name=value" in value order; a null value shows as "null".
  std::vector<std::string> Order() {
    return Rows("select name || '=' || coalesce(value::text, 'null') from priorities where not deleted order by value");
  }
};

TEST_F(PriorityRoutes, NumberedOnInsertReorderedByPatchAndDeletionKeepsTheOrder) {
  const auto a = Add("Low", "#00ff00");
  const auto b = Add("Medium", "#ffff00");
  const auto c = Add("High", "#ff0000");
  // New priorities are numbered from 1 in the order they are created.
  EXPECT_EQ(Order(), (std::vector<std::string>{"Low=1", "Medium=2", "High=3"}));

  auto r = As("PATCH", "/priorities/order", R"({"id_array":[")" + c + R"(",")" + b + R"(",")" + a + R"("]})");
  EXPECT_EQ(r.Status, 204);
  EXPECT_TRUE(r.Body.empty());
  // A reorder numbers from 0 by position in id_array: c is listed first and gets 0, a is last and
  // gets 2.
  EXPECT_EQ(Order(), (std::vector<std::string>{"High=0", "Medium=1", "Low=2"}));

  r = As("DELETE", "/priorities/" + b);
  EXPECT_EQ(r.Status, 204);
  // Deleting Medium renumbers the rest from 0 and keeps their relative order.
  EXPECT_EQ(Order(), (std::vector<std::string>{"High=0", "Low=1"}));

  // Reads with and without the deleted ones ("true" in any case).
  EXPECT_EQ(Call("GET", "/priorities", Other).Json().size(), 2u);
  EXPECT_EQ(Call("GET", "/priorities?including_deleted=TRUE", Other).Json().size(), 3u);
  // Only a form of "true" turns the flag on; "1" counts as false, so the deleted row stays hidden.
  EXPECT_EQ(Call("GET", "/priorities?including_deleted=1", Other).Json().size(), 2u);
  EXPECT_EQ(Call("GET", "/priorities/" + b, Other).Status, 404);
  // The id taken from its second character, 36 characters long, also finds the row.
  r = Call("GET", "/priorities/" + b.substr(1, 36) + "?including_deleted=true", Other);
  EXPECT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["deleted"], true);
  EXPECT_EQ(r.Json()["name"], "Medium");

  r = As("DELETE", "/priorities", R"({"id_array":[")" + a + R"(",")" + c + R"("]})");
  EXPECT_EQ(r.Status, 204);
  EXPECT_TRUE(Order().empty());

  // An id that is no id.
  r = As("PATCH", "/priorities/order", R"({"id_array":["x"]})");
  // An entry that cannot be an id answers 404, with application code 1023 in the body.
  EXPECT_EQ(r.Status, 404);
  EXPECT_EQ(r.Json()["apperrorcode"], 1023);
}

TEST_F(PriorityRoutes, ValidationItemsAndUpdates) {
  const auto low = Add("Low", "#00ff00");
  auto r = As("POST", "/priorities", R"({"name":"LOW","color":"#00FF0"})");
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Json()["apperrorcode"], 1001) << r.Body;
  // One request gathers every item: the name taken in another case (1008), and the five-digit
  // color, which is refused twice (1002 and 1011).
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1008/name", "1002/color", "1011/color"})) << r.Body;
  r = As("POST", "/priorities", R"({"name":"Other","color":"#00FF00"})");
  // Color uniqueness also ignores case: #00FF00 matches Low's #00ff00.
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1008/color"}));

  r = As("PUT", "/priorities/" + low, R"({"name":"Lowest","color":"#00aa00"})");
  EXPECT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["name"], "Lowest");
  // An update leaves the priority's place (value 1) as it was.
  EXPECT_EQ(r.Json()["value"], 1);
  EXPECT_EQ(As("PUT", "/priorities/not-an-id", R"({"name":"x","color":"#000000"})").Status, 404);
}

// Renaming a row to its own name in another case is not a collision, and the new spelling is
// stored and returned.
TEST_F(PriorityRoutes, AChangeOfLetterCaseIsStoredAndAnswered) {
  const auto low = Add("Low", "#00ff00");
  const auto r = As("PUT", "/priorities/" + low, R"({"name":"LOW","color":"#00FF00"})");
  EXPECT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["name"], "LOW");
  EXPECT_EQ(r.Json()["color"], "#00FF00");
  EXPECT_EQ(Rows("select name || color from priorities"), (std::vector<std::string>{"LOW#00FF00"}));
}

// The trigger refuses only updates that change value without changing deleted, which are the
// renumbering of the rows left. The deletion of Medium or Low must then fail with 500, and the
// whole deletion is rolled back.
TEST_F(PriorityRoutes, ADeletionWhoseRenumberingFailsDeletesNothing) {
  const auto a = Add("Low", "#00ff00");
  const auto b = Add("Medium", "#ffff00");
  Add("High", "#ff0000");
  Exec("create function refuse_renumbering() returns trigger language plpgsql as "
       "$$ begin raise exception 'renumbering refused'; end $$");
  Exec("create trigger refuse_renumbering before update on priorities for each row "
       "when (old.deleted = new.deleted and old.value is distinct from new.value) "
       "execute function refuse_renumbering()");
  for (const auto& [path, body] : {std::pair<std::string, std::string>{"/priorities/" + b, ""},
                                   {"/priorities", R"({"id_array":[")" + a + R"("]})"}}) {
    const auto r = As("DELETE", path, body);
    EXPECT_EQ(r.Status, 500) << path << " " << r.Body;
  }
  EXPECT_EQ(Order(), (std::vector<std::string>{"Low=1", "Medium=2", "High=3"}));
  // No row is flagged deleted, so each failed deletion left nothing behind.
  EXPECT_EQ(Rows("select count(*) from priorities where deleted"), (std::vector<std::string>{"0"}));

  Exec("drop trigger refuse_renumbering on priorities");
  EXPECT_EQ(As("DELETE", "/priorities/" + b).Status, 204);
  // Once the trigger is gone, the same deletion renumbers the rest from 0.
  EXPECT_EQ(Order(), (std::vector<std::string>{"Low=0", "High=1"}));
}

TEST_F(PriorityRoutes, ReadingIsOpenToEveryUserChangingNeedsTheFeature) {
  const auto low = Add("Low", "#00ff00");
  EXPECT_EQ(Call("GET", "/priorities", Other).Status, 200);
  EXPECT_EQ(Call("GET", "/priorities/" + low, Other).Status, 200);
  // These are all five writing routes, each with a body valid enough to reach the feature check.
  const std::vector<std::tuple<std::string, std::string, std::string>> changes{
      {"POST", "/priorities", R"({"name":"High","color":"#ff0000"})"},
      {"PUT", "/priorities/" + low, R"({"name":"High","color":"#ff0000"})"},
      {"DELETE", "/priorities/" + low, ""},
      {"DELETE", "/priorities", R"({"id_array":[")" + low + R"("]})"},
      {"PATCH", "/priorities/order", R"({"id_array":[")" + low + R"("]})"},
  };
  for (const auto& [method, path, body] : changes) {
    const auto r = Call(method, path, Other, body);
    EXPECT_EQ(r.Status, 403) << method << " " << path << " " << r.Body;
  }
  EXPECT_EQ(Call("GET", "/priorities", "").Status, 401);
  // None of the refused writes changed the one row or its number.
  EXPECT_EQ(Order(), (std::vector<std::string>{"Low=1"}));
}

}  // namespace

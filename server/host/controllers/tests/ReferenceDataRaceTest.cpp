// Writes of the reference lists that meet another write: requests sent together over
// the routes, and requests that a transaction of the test's own holds up in the database
// between their checks and their write.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server/host/controllers/tests/ReferenceDataRouteFixture.h"
#include "server/host/controllers/tests/RequestsTogether.h"

using namespace dossiva::server::host::controllers::refdata_test;
using namespace dossiva::server::host::controllers::race_testing;

namespace {

class ReferenceDataRaces : public TReferenceDataRoutes {
 protected:
  void SetUp() override {
    TReferenceDataRoutes::SetUp();
    together_ = std::make_unique<TRequestsTogether>(Port());
  }
  void TearDown() override {
    together_.reset();
    TReferenceDataRoutes::TearDown();
  }

  TRequest Request(const std::string& method, const std::string& path, const std::string& body = {}) const {
    return {method, path, {{"Authorization", "Bearer " + Holder}, {"Content-Type", "application/json"}}, body};
  }
  static TAnswer AnswerOf(const dossiva::testing::TClientResponse& r) { return {r.Status, r.Body}; }
  std::string NewId(const std::string& path, const std::string& body) {
    const auto r = As("POST", path, body);
    EXPECT_EQ(r.Status, 201) << r.Body;
    return r.Status == 201 ? r.Json()["id"].get<std::string>() : std::string();
  }
  std::string Count(const std::string& sql) { return Rows(sql).at(0); }

  std::unique_ptr<TRequestsTogether> together_;
};

// The checks pass, and then the database refuses the write: a referenced form deleted
// meanwhile, a unique value written meanwhile. The answer is the checks' own, and
// nothing is stored.
TEST_F(ReferenceDataRaces, AWriteRefusedByTheDatabaseAfterItsChecksAnswersAsTheChecks) {
  const auto type = NewId("/incident_types", R"({"name":"Theft","location_selection":"optional"})");
  const auto form = NewId("/forms", R"({"name":"Report"})");
  const struct {
    const char* Name;
    std::string Held;  // the other transaction's statement; %ID% is a new form's id
    std::string Method, Path, Body;
    std::string Item;
    std::string Stored;  // a count that stays 0
  } cases[] = {
      {"new type, its form deleted", "delete from forms where id = '%ID%'", "POST", "/incident_types",
       R"({"name":"Burglary","location_selection":"optional","form_id":"%ID%"})", "1012/form_id",
       "select count(*) from incident_types where name = 'Burglary'"},
      {"type changed to a form deleted", "delete from forms where id = '%ID%'", "PUT", "/incident_types/" + type,
       R"({"name":"Theft","location_selection":"optional","form_id":"%ID%"})", "1012/form_id",
       "select count(*) from incident_types where form_id is not null"},
      {"new form, its name taken", "insert into forms (id, name) values (gen_random_uuid(), 'Taken')", "POST",
       "/forms", R"({"name":"Taken"})", "1008/name", "select count(*) - 1 from forms where name = 'Taken'"},
      {"form renamed to a name taken", "insert into forms (id, name) values (gen_random_uuid(), 'Also taken')", "PUT",
       "/forms/" + form, R"({"name":"Also taken"})", "1008/name",
       "select count(*) - 1 from forms where name = 'Also taken'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto id = NewId("/forms", R"({"name":"Form for )" + std::string(c.Name) + R"("})");
    const auto fill = [&](std::string text) {
      for (auto at = text.find("%ID%"); at != std::string::npos; at = text.find("%ID%")) text.replace(at, 4, id);
      return text;
    };
    const auto answer =
        AnswerOf(SendWhileHeld(*together_, fill(c.Held), {Request(c.Method, c.Path, fill(c.Body))}, 1).at(0));
    EXPECT_EQ(answer.Status, 400) << answer.Body;
    if (answer.Status == 400) {
      EXPECT_EQ(answer.Json()["classname"], "EErrorUnableSaveData");
      EXPECT_EQ(answer.Items(), (std::vector<std::string>{c.Item}));
    }
    EXPECT_EQ(Count(c.Stored), "0");
  }
  EXPECT_EQ(Count("select name from incident_types where id = '" + type + "'"), "Theft");
  EXPECT_EQ(Count("select name from forms where id = '" + form + "'"), "Report");
}

// A type created while its form is deleted: created first (and the form's deletion
// clears it from the type), or refused because the form is gone; never a failure.
TEST_F(ReferenceDataRaces, ATypeRacingTheDeletionOfItsFormIsStoredOrRefused) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto form = NewId("/forms", R"({"name":"Form )" + std::to_string(round) + R"("})");
    const std::string name = "Type " + std::to_string(round);
    const auto answers = together_->SendTogether(
        {Request("POST", "/incident_types",
                 R"({"name":")" + name + R"(","location_selection":"optional","form_id":")" + form + R"("})"),
         Request("DELETE", "/forms/" + form)});
    EXPECT_EQ(answers[1].Status, 204) << answers[1].Body;
    if (answers[0].Status == 201) {
      EXPECT_EQ(Count("select count(*) from incident_types where name = '" + name + "' and form_id is null"), "1");
    } else {
      ASSERT_EQ(answers[0].Status, 400) << answers[0].Body;
      EXPECT_EQ(AnswerOf(answers[0]).Items(), (std::vector<std::string>{"1012/form_id"}));
      EXPECT_EQ(Count("select count(*) from incident_types where name = '" + name + "'"), "0");
    }
  }
}

// Several requests that create one name together, in lists whose names are unique in
// the table itself (forms) and in lists where only the checks keep them unique
// (priorities, locations): one is stored, the others are told the name is taken.
TEST_F(ReferenceDataRaces, OneOfSimultaneousCreationsOfANameIsStored) {
  const struct {
    const char* Path;
    const char* Table;
    std::string (*Body)(const std::string& name, int n);
  } cases[] = {
      {"/forms", "forms", [](const std::string& name, int) { return R"({"name":")" + name + R"("})"; }},
      {"/priorities", "priorities",
       [](const std::string& name, int n) {
         char color[8];
         std::snprintf(color, sizeof color, "#%06X", 0x100000 + n);
         return R"({"name":")" + name + R"(","color":")" + color + R"("})";
       }},
      {"/locations", "locations", [](const std::string& name, int) { return R"({"name":")" + name + R"("})"; }},
  };
  int serial = 0;
  for (const auto& c : cases) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(c.Path) + ", round " + std::to_string(round));
      const std::string name = "Name " + std::to_string(round);
      std::vector<TRequest> requests;
      for (int n = 0; n < 4; ++n) requests.push_back(Request("POST", c.Path, c.Body(name, serial++)));
      int stored = 0;
      for (const auto& answer : together_->SendTogether(requests)) {
        if (answer.Status == 201) {
          ++stored;
          continue;
        }
        EXPECT_EQ(answer.Status, 400) << answer.Body;
        if (answer.Status == 400) EXPECT_EQ(AnswerOf(answer).Items(), (std::vector<std::string>{"1008/name"}));
      }
      EXPECT_EQ(stored, 1);
      EXPECT_EQ(Count(std::string("select count(*) from ") + c.Table + " where name = '" + name + "'"), "1");
    }
  }
  // Priorities created together take numbers of their own.
  std::vector<TRequest> requests;
  for (int n = 0; n < 6; ++n)
    requests.push_back(Request("POST", "/priorities", cases[1].Body("Level " + std::to_string(n), serial++)));
  for (const auto& answer : together_->SendTogether(requests)) EXPECT_EQ(answer.Status, 201) << answer.Body;
  EXPECT_EQ(Count("select count(distinct value) = count(*) from priorities"), "t");
}

// Packages of custom fields for one form, sent together with the same names in
// opposite orders: one is stored whole and the others are told a name is taken, never a
// failure; the fields stored take places of their own.
TEST_F(ReferenceDataRaces, PackagesOfOneFormWithTheSameNamesAreStoredOneAfterTheOther) {
  const auto field = [](const std::string& name) {
    return R"({"name":")" + name + R"(","field_type":"text","required":false})";
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto form = NewId("/forms", R"({"name":"Package form )" + std::to_string(round) + R"("})");
    const std::string path = "/forms/" + form + "/custom_fields";
    std::vector<TRequest> requests;
    for (int n = 0; n < 4; ++n) {
      const std::string names = n % 2 == 0 ? field("Plate") + "," + field("Color") : field("Color") + "," + field("Plate");
      requests.push_back(Request("POST", path, R"({"texts":[)" + names + "]}"));
    }
    int stored = 0;
    for (const auto& answer : together_->SendTogether(requests)) {
      if (answer.Status == 200) {
        ++stored;
        continue;
      }
      EXPECT_EQ(answer.Status, 400) << answer.Body;
      if (answer.Status == 400) EXPECT_EQ(AnswerOf(answer).Items(), (std::vector<std::string>{"1008/name"}));
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(Count("select count(*) from custom_fields where form_id = '" + form + "'"), "2");
    EXPECT_EQ(Count("select count(distinct order_position) from custom_fields where form_id = '" + form + "'"), "2");
  }
}

// A new priority or custom field sent while a reorder of every row waits in the database
// (held up by the test's own lock on one of its rows) waits for the reorder and takes
// the place after it; before, it took the highest place plus one at once, and the
// reorder then gave that place to a listed row as well. The rows start as a client
// leaves them that reordered before the newest were created.
TEST_F(ReferenceDataRaces, ANewRowMeetingAReorderTakesAPlaceOfItsOwn) {
  const auto idArray = [](const std::vector<std::string>& ids, std::size_t count) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t n = 0; n < count; ++n) list.push_back(ids[n]);
    return nlohmann::json{{"id_array", list}}.dump();
  };
  const auto color = [](int n) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", 0x200000 + n);
    return std::string(text);
  };
  constexpr int kRows = 12;

  {
    SCOPED_TRACE("priorities");
    std::vector<std::string> ids;
    for (int n = 0; n < kRows; ++n)
      ids.push_back(NewId("/priorities", R"({"name":"Level )" + std::to_string(n) + R"(","color":")" + color(n) + R"("})"));
    ASSERT_EQ(As("PATCH", "/priorities/order", idArray(ids, kRows - 3)).Status, 204);
    const auto answers = SendInTurnWhileHeld(
        Port(), "select 1 from priorities where id = '" + ids[0] + "' for update",
        {Request("PATCH", "/priorities/order", idArray(ids, kRows)),
         Request("POST", "/priorities", R"({"name":"Newest","color":")" + color(kRows) + R"("})")});
    EXPECT_EQ(answers[0].Status, 204) << answers[0].Body;
    EXPECT_EQ(answers[1].Status, 201) << answers[1].Body;
    EXPECT_EQ(Count("select count(*) from (select value from priorities where not deleted and value is not null "
                    "group by value having count(*) > 1) shared"),
              "0");
    EXPECT_EQ(Count("select value from priorities where name = 'Newest'"), std::to_string(kRows));
  }
  {
    SCOPED_TRACE("custom fields");
    const auto form = NewId("/forms", R"({"name":"Ordered form"})");
    const std::string path = "/forms/" + form + "/custom_fields";
    std::string texts;
    for (int n = 0; n < kRows; ++n)
      texts += std::string(n ? "," : "") + R"({"name":"Field )" + std::to_string(n) +
               R"(","field_type":"text","required":false})";
    const auto added = As("POST", path, R"({"texts":[)" + texts + "]}");
    ASSERT_EQ(added.Status, 200) << added.Body;
    std::vector<std::string> ids;
    for (const auto& field : added.Json()) ids.push_back(field["id"].get<std::string>());
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kRows));
    ASSERT_EQ(As("PATCH", path + "/order", idArray(ids, kRows - 3)).Status, 204);
    const auto answers = SendInTurnWhileHeld(
        Port(), "select 1 from custom_fields where id = '" + ids[0] + "' for update",
        {Request("PATCH", path + "/order", idArray(ids, kRows)),
         Request("POST", path, R"({"texts":[{"name":"Newest","field_type":"text","required":false}]})")});
    EXPECT_EQ(answers[0].Status, 204) << answers[0].Body;
    EXPECT_EQ(answers[1].Status, 200) << answers[1].Body;
    EXPECT_EQ(Count("select count(*) from (select order_position from custom_fields where form_id = '" + form +
                    "' and order_position is not null group by order_position having count(*) > 1) shared"),
              "0");
    EXPECT_EQ(Count("select order_position from custom_fields where name = 'Newest'"), std::to_string(kRows + 1));
  }
}

// Every writer of the priorities' order and of a form's positions sent together, in
// turns of different mixes: new rows, reorders of every row and of none, deletions of
// one row and of a list. Each request is written whole or answered as its checks
// answer, never with a failure (a deletion and a reorder that met used to deadlock),
// and no two live rows share a place.
TEST_F(ReferenceDataRaces, WritersOfOneOrderSentTogetherKeepTheirPlacesDistinct) {
  const auto idArray = [](std::vector<std::string> list, bool reversed) {
    if (reversed) std::reverse(list.begin(), list.end());
    return nlohmann::json{{"id_array", list}}.dump();
  };
  const auto written = [](const dossiva::testing::TClientResponse& answer) {
    return answer.Status == 200 || answer.Status == 201 || answer.Status == 204;
  };
  int serial = 0;
  const auto newPriority = [&] {
    char color[8];
    std::snprintf(color, sizeof color, "#%06X", 0x300000 + serial);
    return R"({"name":"Mixed )" + std::to_string(serial++) + R"(","color":")" + color + R"("})";
  };
  for (int n = 0; n < 8; ++n) NewId("/priorities", newPriority());
  const auto form = NewId("/forms", R"({"name":"Mixed form"})");
  const std::string fields = "/forms/" + form + "/custom_fields";
  const auto newField = [&] {
    return R"({"texts":[{"name":"Mixed )" + std::to_string(serial++) + R"(","field_type":"text","required":false}]})";
  };
  for (int n = 0; n < 8; ++n) ASSERT_EQ(As("POST", fields, newField()).Status, 200);

  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto priorities = Rows("select id from priorities where not deleted order by value nulls last, name");
    const auto fieldIds = Rows("select id from custom_fields where form_id = '" + form + "' order by order_position, name");
    ASSERT_GE(priorities.size(), 3u);
    ASSERT_GE(fieldIds.size(), 3u);
    const bool odd = round % 2 != 0;
    std::vector<TRequest> requests = {
        Request("PATCH", "/priorities/order", idArray(priorities, odd)),
        Request("POST", "/priorities", newPriority()),
        Request("DELETE", "/priorities/" + priorities[round % (priorities.size() - 1)]),
        Request("POST", "/priorities", newPriority()),
        Request("PATCH", "/priorities/order", odd ? "{}" : idArray(priorities, !odd)),
        Request("DELETE", "/priorities", idArray({priorities.back()}, false)),
        Request("PATCH", fields + "/order", idArray(fieldIds, odd)),
        Request("POST", fields, newField()),
        Request("DELETE", fields, idArray({fieldIds[round % fieldIds.size()]}, false)),
        Request("PATCH", fields + "/order", odd ? "{}" : idArray(fieldIds, !odd)),
    };
    if (odd) std::reverse(requests.begin(), requests.end());
    const auto answers = together_->SendTogether(requests);
    for (std::size_t n = 0; n < answers.size(); ++n)
      EXPECT_TRUE(written(answers[n])) << requests[n].Method << " " << requests[n].Target << ": " << answers[n].Status
                                       << " " << answers[n].Body;
    EXPECT_EQ(Count("select count(*) from (select value from priorities where not deleted and value is not null "
                    "group by value having count(*) > 1) shared"),
              "0");
    EXPECT_EQ(Count("select count(*) from (select order_position from custom_fields where form_id = '" + form +
                    "' and order_position is not null group by order_position having count(*) > 1) shared"),
              "0");
  }
}

}  // namespace

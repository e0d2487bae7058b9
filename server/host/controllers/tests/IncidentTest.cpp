// The incident routes over TLS: multipart create and revise, close, delete, history,
// parent and number lookup, the list with its filters, counts and charts, rights.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>

#include "server/core/DateTimeUtils.h"
#include "server/core/Utils.h"
#include "server/host/controllers/SystemSetting.h"
#include "server/host/controllers/tests/IncidentRoutesFixture.h"
#include "testing/ZoneScope.h"

using namespace dossiva::server::host::controllers::route_testing;
using dossiva::base::TGUID;
using dossiva::server::core::TDateTimeUtils;
using dossiva::server::core::TStringUtils;
using dossiva::server::model::testing::kAdmin;
using dossiva::server::model::testing::kAdminPassword;

namespace {

// Base64 of the text, written for a query string.
std::string QueryBase64(const std::string& text) {
  std::string encoded;
  // Keeps letters and digits, drops any line breaks in the encoder's output and percent-encodes
  // the rest, so '+' becomes %2B, '/' %2F and '=' %3D instead of reaching the server as other
  // characters.
  for (char c : TStringUtils::Base64Encode(text)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      encoded += c;
    } else if (c != '\r' && c != '\n') {
      char buf[4];
      // Four bytes hold the three characters of %XX and the terminator; %% writes the literal
      // percent sign.
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      encoded += buf;
    }
  }
  return encoded;
}

TEST_F(IncidentRoutes, LifecycleOfAnIncident) {
  const auto type = NewType("Theft");
  // Values a client may not write are ignored.
  TJson incident = {{"type_id", type.ToShortString()},
                    {"occurred_date", "2024-05-06T07:08:09.000Z"},
                    {"descriptions", "from json"},
                    {"id", TGUID::NewGuid().ToShortString()},
                    {"number", 777},
                    {"child_id", TGUID::NewGuid().ToShortString()},
                    {"delete_reason", "sneaky"},
                    {"closed_date", "2024-05-06T07:08:09.000Z"}};
  // The text parts win over the JSON: "from json" is replaced by the trimmed descriptions part,
  // and the notes come back trimmed too.
  auto created = SendForm("POST", "/incidents", kAdmin, Form(incident, "  A bag was taken ", "  first notes "));
  ASSERT_EQ(created.Status, 201) << created.Body;
  const auto first = Json(created);
  EXPECT_EQ(first["descriptions"], "A bag was taken");
  EXPECT_EQ(first["notes"], "first notes");
  // The server assigns its own id and number and leaves child, delete reason and closed date
  // empty, whatever the client sent.
  EXPECT_NE(first["id"], incident["id"]);
  EXPECT_NE(first["number"], 777);
  EXPECT_TRUE(first["child_id"].is_null());
  EXPECT_TRUE(first["delete_reason"].is_null());
  EXPECT_TRUE(first["closed_date"].is_null());
  EXPECT_EQ(first["user_id"], kAdmin.ToShortString());
  const std::string firstId = first["id"];

  // A revision, then one that changes nothing.
  auto revised = SendForm("PUT", "/incidents/" + firstId, kAdmin, Form(incident, "A bag and a phone", " "));
  // A revision gets a new id but keeps the number, and whitespace-only notes come back as null.
  ASSERT_EQ(revised.Status, 200) << revised.Body;
  const auto second = Json(revised);
  const std::string secondId = second["id"];
  EXPECT_EQ(second["number"], first["number"]);
  EXPECT_TRUE(second["notes"].is_null());
  // The latest revision resent with the same descriptions and no notes answers 406 with code 1024;
  // the replaced first revision answers 400 with 1003, and a JSON body instead of a form is a 400.
  auto same = SendForm("PUT", "/incidents/" + secondId, kAdmin, Form(incident, "A bag and a phone"));
  EXPECT_EQ(same.Status, 406);
  EXPECT_EQ(AppCode(same), 1024);
  auto older = SendForm("PUT", "/incidents/" + firstId, kAdmin, Form(incident, "changed"));
  EXPECT_EQ(older.Status, 400);
  EXPECT_EQ(AppCode(older), 1003);
  auto notMultipart = Call("PUT", "/incidents/" + secondId, As(kAdmin, {{"Content-Type", "application/json"}}), "{}");
  EXPECT_EQ(notMultipart.Status, 400);

  // Reads.
  EXPECT_EQ(Json(Call("GET", "/incidents/{" + secondId + "}", As(kAdmin)))["id"], secondId);
  // The parent route goes one revision back; the first revision has none, so it answers 404.
  EXPECT_EQ(Json(Call("GET", "/incidents/" + secondId + "/parent", As(kAdmin)))["id"], firstId);
  EXPECT_EQ(Call("GET", "/incidents/" + firstId + "/parent", As(kAdmin)).Status, 404);
  // Both revisions share the number, and the number route answers the guid of the latest; a number
  // that does not parse and an id that is not a guid are both 404.
  EXPECT_EQ(Json(Call("GET", "/incidents/" + std::to_string(first["number"].get<int>()) + "/guid", As(kAdmin)))["guid"],
            secondId);
  EXPECT_EQ(Call("GET", "/incidents/abc/guid", As(kAdmin)).Status, 404);
  EXPECT_EQ(Call("GET", "/incidents/not-a-guid", As(kAdmin)).Status, 404);
  // The tree read from the first revision holds both revisions, with the second listed first at
  // level 1.
  const auto tree = Json(Call("GET", "/incidents/" + firstId + "/history_tree", As(kAdmin)));
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]["id"], secondId);
  EXPECT_EQ(tree[0]["level"], 1);

  // Close.
  auto closed = CallJson("PATCH", "/incidents/" + secondId + "/close", kAdmin,
                         {{"conclusion_date", "2024-05-06T09:00:00.000Z"}});
  ASSERT_EQ(closed.Status, 200) << closed.Body;
  EXPECT_EQ(Json(closed)["id"], secondId);
  EXPECT_FALSE(Json(closed)["closed_date"].is_null());
  // Closing an already closed incident is refused with 406 and 1026.
  auto again = CallJson("PATCH", "/incidents/" + secondId + "/close", kAdmin,
                        {{"conclusion_date", "2024-05-06T09:00:00.000Z"}});
  EXPECT_EQ(again.Status, 406);
  EXPECT_EQ(AppCode(again), 1026);

  // Delete with the administrator's password.
  auto wrong = CallJson("DELETE", "/incidents/" + secondId + "?password=nope", kAdmin, {{"delete_reason", "dup"}});
  // A wrong password is a 400 with code 1007 and deletes nothing; the right one answers 204 with
  // an empty body, after which the read and a second delete are 404.
  EXPECT_EQ(wrong.Status, 400);
  EXPECT_EQ(AppCode(wrong), 1007);
  auto removed = CallJson("DELETE", "/incidents/" + secondId + "?password=" + std::string(kAdminPassword), kAdmin,
                          {{"delete_reason", "dup"}});
  EXPECT_EQ(removed.Status, 204) << removed.Body;
  EXPECT_TRUE(removed.Body.empty());
  EXPECT_EQ(Call("GET", "/incidents/" + secondId, As(kAdmin)).Status, 404);
  EXPECT_EQ(CallJson("DELETE", "/incidents/" + secondId + "?password=" + std::string(kAdminPassword), kAdmin,
                     {{"delete_reason", "again"}})
                .Status,
            404);

  // The history stays readable, in order.
  const auto history = Json(Call("GET", "/incidents/" + secondId + "/history", As(kAdmin)));
  ASSERT_TRUE(history.is_array());
  std::vector<std::string> kinds;
  for (const auto& e : history) kinds.push_back(e["typ"]);
  // The history of the deleted id still answers: the two revisions, then two delete entries, the
  // first of them carrying the reason "dup".
  EXPECT_EQ(kinds, (std::vector<std::string>{"incident", "incident", "incident_delete", "incident_delete"}));
  EXPECT_EQ(history[2]["delete_reason"], "dup");
}

TEST_F(IncidentRoutes, ListFiltersCountsChartsAndRights) {
  const auto theft = NewType("Theft");
  const auto fire = NewType("Fire");
  const auto viewer = NewUser("viewer");
  const auto group = NewGroup("viewers");
  AddMember(group, viewer);
  // The viewer's only right is on the theft type, so it sees the three theft incidents and none of
  // the fire ones, even when it asks for fire.
  Grant(group, theft, 2);
  const auto high = NewPriority("High", "#ff0000", 1);
  // Five incidents at 10:00 UTC on May 1 to 5: n 0 to 2 are thefts, 3 and 4 fires; only n 0 has
  // the High priority and only n 1 mentions smoke.
  for (int n = 0; n < 5; ++n) {
    TJson incident = {{"type_id", (n < 3 ? theft : fire).ToShortString()},
                      {"occurred_date", "2024-05-0" + std::to_string(n + 1) + "T10:00:00.000Z"}};
    if (n == 0) incident["priority_id"] = high.ToShortString();
    ASSERT_EQ(SendForm("POST", "/incidents", kAdmin, Form(incident, "incident number " + std::to_string(n) +
                                                                        (n == 1 ? " with smoke" : "")))
                  .Status,
              201);
  }
  auto list = [&](const std::string& query, const TGUID& user = kAdmin) { return Call("GET", "/incidents" + query, As(user)); };
  EXPECT_EQ(Json(list("")).size(), 5u);
  EXPECT_EQ(Json(list("", viewer)).size(), 3u);
  EXPECT_EQ(Json(list("?type_id=" + fire.ToShortString())).size(), 2u);
  // A comma-separated list of type ids matches any of them: 2 fires plus 3 thefts gives 5. A type
  // id that is not a guid answers 404.
  EXPECT_EQ(Json(list("?type_id=" + fire.ToShortString() + "," + theft.ToShortString())).size(), 5u);
  EXPECT_EQ(Json(list("?type_id=" + fire.ToShortString(), viewer)).size(), 0u);
  EXPECT_EQ(list("?type_id=bad").Status, 404);
  // From 09:59:30 on May 2 to 10:00:10 on May 3 takes the incidents of those two days; an end
  // without a start answers 400.
  EXPECT_EQ(Json(list("?occurred_date=2024-05-02T09:59:30Z&occurred_date_end=2024-05-03T10:00:10Z")).size(), 2u);
  EXPECT_EQ(list("?occurred_date_end=2024-05-03T10:00:00Z").Status, 400);
  EXPECT_EQ(Json(list("?descriptions=smoke")).size(), 1u);
  // Newest first in pages of two: page 1 holds May 5 and 4, page 2 May 3 and 2, so its first row
  // is n 2, a theft without custom fields.
  const auto page = Json(list("?order_by=occurred_date&order_descending=true&page_size=2&page_number=2"));
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["descriptions"], "incident number 2");
  EXPECT_TRUE(page[0]["custom_fields"].is_null());
  EXPECT_EQ(page[0]["type_name"], "Theft");
  // The count comes as an object with a value field, not as rows.
  EXPECT_EQ(Json(list("?response_as_count_records=TRUE"))["value"], 5);
  const auto byType = Json(list("?chart=1"));
  ASSERT_EQ(byType.size(), 2u);
  // Among the thefts one has the High priority and two have none, and two rows come back.
  const auto byPriority = Json(list("?chart=2&type_id=" + theft.ToShortString()));
  ASSERT_EQ(byPriority.size(), 2u);
  EXPECT_EQ(Json(list("?chart=3")).size(), 5u);

  // Hostile input changes nothing: an error or an empty answer.
  const auto orderInjection = list("?order_by=number%3B%20delete%20from%20incidents");
  // An order_by holding "; delete from incidents" is refused with 400 and code 1003.
  EXPECT_EQ(orderInjection.Status, 400);
  EXPECT_EQ(AppCode(orderInjection), 1003);
  // A custom-field name carrying a quote and SQL text is taken as a name no incident has: 200 and
  // no rows.
  const auto fieldsInjection =
      list("?custom_fields=" + QueryBase64(R"({"items":[{"values":{"x') or 1=1; delete from incidents; --":"%"}}]})"));
  EXPECT_EQ(fieldsInjection.Status, 200) << fieldsInjection.Body;
  EXPECT_EQ(Json(fieldsInjection).size(), 0u);
  // Percent-decoded, the text is smoke') or ('x'='x & !| ; with words no incident holds, it
  // answers 200 with no rows rather than an error.
  const auto textInjection = list("?descriptions=smoke')%20or%20('x'%3D'x%20%26%20!%7C");
  EXPECT_EQ(textInjection.Status, 200) << textInjection.Body;
  EXPECT_EQ(Json(textInjection).size(), 0u);
  // The same characters around words that all occur still find the incident.
  EXPECT_EQ(Json(list("?descriptions=smoke')%20%26%20!%7C%20(number")).size(), 1u);
  // All five incidents are still in the table after those requests.
  EXPECT_EQ(Count("select count(*) from incidents"), 5);
}

// A custom-field value is a LIKE pattern as the client wrote it: every pattern the
// database takes finds what it did; one the database refuses (it ends in the escape
// character), and a NUL character it cannot hold, make a bad filter.
TEST_F(IncidentRoutes, CustomFieldPatterns) {
  const auto type = NewType("Coded");
  // Three incidents named by their descriptions, whose custom-field codes are then written
  // straight into the database.
  for (const char* key : {"percent", "backslash", "underscore"}) {
    ASSERT_EQ(SendForm("POST", "/incidents", kAdmin,
                       Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}}, key))
                  .Status,
              201);
  }
  Exec(R"(update incidents set custom_fields = '{"code": "50%"}' where descriptions = 'percent')");
  Exec(R"(update incidents set custom_fields = '{"code": "a\\b"}' where descriptions = 'backslash')");
  Exec(R"(update incidents set custom_fields = '{"code": "x_y"}' where descriptions = 'underscore')");
  auto search = [&](const TJson& value) {
    // Each value is sent as {"items":[{"values":{"code":value}}]}, Base64-encoded into the query.
    const TJson filter = {{"items", {{{"values", {{"code", value}}}}}}};
    return Call("GET", "/incidents?custom_fields=" + QueryBase64(filter.dump()), As(kAdmin));
  };
  const struct {
    const char* Pattern;
    std::set<std::string> Found;  // of a pattern the database takes
  } taken[] = {
      {"%", {"percent", "backslash", "underscore"}},
      {R"(50\%)", {"percent"}},
      {R"(5_\%)", {"percent"}},
      {R"(%\\%)", {"backslash"}},
      {R"(a\\b)", {"backslash"}},
      {R"(x\_y)", {"underscore"}},
      {R"(\\)", {}},
      {R"(\x\_y)", {"underscore"}},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.Pattern);
    const auto answer = search(c.Pattern);
    ASSERT_EQ(answer.Status, 200) << answer.Body;
    std::set<std::string> found;
    for (const auto& row : Json(answer)) found.insert(row["descriptions"].get<std::string>());
    EXPECT_EQ(found, c.Found);
  }
  const TJson refused[] = {R"(\)", R"(abc\)", R"(a\\\)", "%\\ ",
                           // Text and jsonb hold no NUL character.
                           std::string("x\0y", 3), TJson::array({std::string(1, '\0')}),
                           TJson::object({{std::string("k\0", 2), 1}})};
  // These values, among them patterns ending in an escape and a NUL in a string, an array element
  // or an object key, each answer 400 with code 1002.
  for (const auto& value : refused) {
    SCOPED_TRACE(value.dump());
    const auto answer = search(value);
    EXPECT_EQ(answer.Status, 400) << answer.Body;
    EXPECT_EQ(AppCode(answer), 1002);
  }
  const std::string nulNameFilter = R"({"items":[{"values":{"co\u0000de":"x_y"}}]})";
  const auto nulName = Call("GET", "/incidents?custom_fields=" + QueryBase64(nulNameFilter), As(kAdmin));
  EXPECT_EQ(nulName.Status, 400) << nulName.Body;
  EXPECT_EQ(AppCode(nulName), 1002);
}

TEST_F(IncidentRoutes, ViewRightOnReadsAndHistory) {
  const auto type = NewType("Secret");
  const auto outsider = NewUser("outsider");
  auto created = SendForm("POST", "/incidents", kAdmin,
                          Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}}, "secret"));
  ASSERT_EQ(created.Status, 201);
  const std::string id = Json(created)["id"];
  // An outsider with no group on the type gets 406 with code 1025 on the incident, its history,
  // its tree and its attachments.
  for (const std::string& path : {"/incidents/" + id, "/incidents/" + id + "/history", "/incidents/" + id + "/history_tree",
                                 "/incidents/" + id + "/attachments"}) {
    SCOPED_TRACE(path);
    const auto answer = Call("GET", path, As(outsider));
    EXPECT_EQ(answer.Status, 406);
    EXPECT_EQ(AppCode(answer), 1025);
  }
  // Without an Authorization header the answer is 401.
  EXPECT_EQ(Call("GET", "/incidents/" + id).Status, 401);
}

// Writes the database refuses for lack of a right answer as refusals, and change nothing.
TEST_F(IncidentRoutes, RefusedWritesAnswerAsRefusals) {
  const auto type = NewType("Guarded");
  const auto outsider = NewUser("outsider");  // no right on the type
  const auto editor = NewUser("editor");      // creates and edits, may not delete
  const auto deleter = NewUser("deleter");    // deletes, may not edit
  // Each user gets a group of its own, granted the listed actions on the type.
  for (const auto& [user, actions] : {std::pair{editor, std::vector{1, 2}}, std::pair{deleter, std::vector{3}}}) {
    const auto group = NewGroup("g" + user.ToShortString());
    AddMember(group, user);
    for (const int action : actions) Grant(group, type, action);
  }
  const TJson body = {{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}};
  const auto newIncident = [&] {
    const auto created = SendForm("POST", "/incidents", kAdmin, Form(body, "x"));
    EXPECT_EQ(created.Status, 201) << created.Body;
    return Json(created)["id"].get<std::string>();
  };
  const std::string plain = newIncident();
  const std::string withFile = newIncident();
  // The attachment row goes straight into the table, so withFile has an attachment that is not
  // deleted.
  Exec("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
       "user_added_id) values (" + Q(TGUID::NewGuid()) + ", '" + withFile + "', now(), 'pdf', 'report', " +
       Q(kAdmin) + ")");
  const std::string password = "?password=" + std::string(kAdminPassword);
  const TJson reason = {{"delete_reason", "not wanted"}};
  const TJson closing = {{"conclusion_date", "2024-05-06T09:00:00Z"}};

  const struct {
    const char* What;
    TGUID User;
    std::string Method, Path;
    TJson Body;  // null: the incident form
  } cases[] = {
      {"create without the right", outsider, "POST", "/incidents", nullptr},
      {"create with the delete right only", deleter, "POST", "/incidents", nullptr},
      {"delete without the right", outsider, "DELETE", "/incidents/" + plain + password, reason},
      {"delete with the edit right only", editor, "DELETE", "/incidents/" + plain + password, reason},
      {"delete attachments without the edit right", deleter, "DELETE", "/incidents/" + withFile + password, reason},
      {"close without the right", outsider, "PATCH", "/incidents/" + plain + "/close", closing},
      {"close with the delete right only", deleter, "PATCH", "/incidents/" + plain + "/close", closing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A null Body sends the incident form as multipart; any other body goes as JSON.
    const auto answer = c.Body.is_null() ? SendForm(c.Method, c.Path, c.User, Form(body, "refused"))
                                         : CallJson(c.Method, c.Path, c.User, c.Body);
    EXPECT_EQ(answer.Status, 406) << answer.Body;
    EXPECT_EQ(AppCode(answer), 1026);
  }
  // After the refusals both incidents are still there, neither closed nor deleted, and the
  // attachment is not deleted.
  EXPECT_EQ(Count("select count(*) from incidents"), 2);
  EXPECT_EQ(Count("select count(*) from incidents where delete_date is not null or closed_date is not null"), 0);
  EXPECT_EQ(Count("select count(*) from incident_attachments where date_deleted is not null"), 0);

  // With the rights the same writes pass.
  EXPECT_EQ(SendForm("POST", "/incidents", editor, Form(body, "allowed")).Status, 201);
  // The editor's create above and this delete by the deleter of the incident without attachments
  // both pass.
  EXPECT_EQ(CallJson("DELETE", "/incidents/" + plain + password, deleter, reason).Status, 204);
}

TEST_F(IncidentRoutes, TheParentOfADeletedIncidentIsGone) {
  const auto type = NewType("Theft");
  const TJson body = {{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}};
  const auto created = SendForm("POST", "/incidents", kAdmin, Form(body, "first"));
  ASSERT_EQ(created.Status, 201);
  const auto revised = SendForm("PUT", "/incidents/" + Json(created)["id"].get<std::string>(), kAdmin, Form(body, "second"));
  ASSERT_EQ(revised.Status, 200);
  const std::string latest = Json(revised)["id"];
  // Before the delete the latest revision has a parent; after it, the revision and its parent
  // route both answer 404.
  EXPECT_EQ(Call("GET", "/incidents/" + latest + "/parent", As(kAdmin)).Status, 200);
  ASSERT_EQ(CallJson("DELETE", "/incidents/" + latest + "?password=" + std::string(kAdminPassword), kAdmin,
                     {{"delete_reason", "dup"}})
                .Status,
            204);
  for (const std::string& path : {"/incidents/" + latest, "/incidents/" + latest + "/parent"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Call("GET", path, As(kAdmin)).Status, 404);
  }
}

// The incident routes in a zone west of UTC whose local mean time (-03:06:28, before
// 1914) has seconds in its offset.
class IncidentRoutesInSaoPaulo : public IncidentRoutes {
 protected:
  void SetUp() override {
    // The zone is in place before the base SetUp starts the database and server, and is removed
    // only after the base TearDown.
    zone_.emplace("America/Sao_Paulo");
    IncidentRoutes::SetUp();
  }
  void TearDown() override {
    IncidentRoutes::TearDown();
    zone_.reset();
  }
  static std::string Query(std::string text) {
    // Each '+' becomes %2B, which a query string would otherwise read as a space; the search
    // resumes at the replacement, which holds no '+'. "+05:00" becomes "%2B05:00".
    for (auto at = text.find('+'); at != std::string::npos; at = text.find('+', at)) text.replace(at, 1, "%2B");
    return text;
  }

 private:
  std::optional<dossiva::testing::TZoneScope> zone_;
};

// Dates of every year from 1 to 9999 go in, are stored, found and written back as the
// same moment, whatever their offset, beyond the years a count of nanoseconds holds
// (1677 to 2262); a date whose local form leaves those years is refused as a date that
// does not read is, and nothing is written.
TEST_F(IncidentRoutesInSaoPaulo, DatesOfEveryYear) {
  const auto type = NewType("Dated");
  const struct {
    const char* Sent;
    const char* Written;  // nullptr: refused
  } cases[] = {
      {"0001-01-01T00:00:00Z", nullptr},  // 0000-12-31T20:53:32 local time
      {"0001-01-01T00:00:00+05:00", nullptr},
      {"0001-01-01T00:00:00", "0001-01-01T00:00:28.000-03:06"},
      {"0001-01-01T00:00:00-05:00", "0001-01-01T01:54:00.000-03:06"},
      {"1677-09-21T00:12:43.145Z", "1677-09-20T21:06:43.145-03:06"},
      {"1678-01-01T00:00:00Z", "1677-12-31T20:54:00.000-03:06"},
      {"1970-01-01T00:00:00.001Z", "1969-12-31T21:00:00.001-03:00"},
      {"2262-04-11T23:47:16.855Z", "2262-04-11T20:47:16.855-03:00"},
      {"2263-01-01T00:00:00Z", "2262-12-31T21:00:00.000-03:00"},
      {"2300-06-30T12:00:00.5+02:00", "2300-06-30T07:00:00.500-03:00"},
      {"9999-12-31T23:59:59.999Z", "9999-12-31T20:59:59.999-03:00"},
      {"9999-12-31T23:59:59.999+05:00", "9999-12-31T15:59:59.999-03:00"},
      {"9999-12-31T23:59:59.999-03:00", "9999-12-31T23:59:59.999-03:00"},  // UTC: year 10000
      {"9999-12-31T23:59:59.999-05:00", nullptr},
  };
  auto list = [&](const std::string& query) { return Call("GET", "/incidents" + query, As(kAdmin)); };
  auto ids = [&](const TClientResponse& answer) {
    EXPECT_EQ(answer.Status, 200) << answer.Body;
    std::vector<std::string> found;
    if (const auto rows = Json(answer); rows.is_array())
      for (const auto& row : rows) found.push_back(row["id"]);
    return found;
  };
  const std::string ordinary = [&] {
    const auto created = SendForm("POST", "/incidents", kAdmin,
                                  Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}},
                                       "ordinary"));
    EXPECT_EQ(created.Status, 201) << created.Body;
    return Json(created)["id"].get<std::string>();
  }();
  // Counts the ordinary incident; each accepted case adds one.
  std::int64_t stored = 1;
  // Before 1914 the written offset is -03:06, its seconds dropped: 0001-01-01T00:00:00 read as
  // local time is 03:06:28 UTC, which at -03:06 shows as 00:00:28; 00:00:00-05:00 is 05:00 UTC,
  // shown as 01:54:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sent);
    const std::string sent = Query(c.Sent);
    const auto created = SendForm("POST", "/incidents", kAdmin,
                                  Form({{"type_id", type.ToShortString()}, {"occurred_date", c.Sent}}, c.Sent));
    if (!c.Written) {
      EXPECT_EQ(created.Status, 400) << created.Body;
      const auto filtered = list("?occurred_date=" + sent);
      // A refused date in a filter answers 500 with classname EConvertError, as a start and as an
      // end, and closing with it answers 400; the count of incidents stays the same.
      EXPECT_EQ(filtered.Status, 500) << filtered.Body;
      EXPECT_EQ(Json(filtered)["classname"], "EConvertError");
      EXPECT_EQ(list("?occurred_date=2024-05-06T07:08:00Z&occurred_date_end=" + sent).Status, 500);
      const auto closed = CallJson("PATCH", "/incidents/" + ordinary + "/close", kAdmin, {{"conclusion_date", c.Sent}});
      EXPECT_EQ(closed.Status, 400) << closed.Body;
      EXPECT_EQ(Count("select count(*) from incidents"), stored);
      continue;
    }
    ASSERT_EQ(created.Status, 201) << created.Body;
    ++stored;
    const std::string id = Json(created)["id"];
    EXPECT_EQ(Json(created)["occurred_date"], c.Written);
    EXPECT_EQ(Json(Call("GET", "/incidents/" + id, As(kAdmin)))["occurred_date"], c.Written);
    // The exact moment and its minute find it, as written and as sent (a query reads a
    // text without offset as UTC, a body as local time).
    std::vector<std::string> texts{Query(c.Written)};
    // The search starts at index 10, so the date's hyphens are skipped and only a Z or an offset
    // after the time counts; 0001-01-01T00:00:00 has none, so only its written form is queried.
    if (std::string_view(c.Sent).find_first_of("Z+-", 10) != std::string_view::npos) texts.push_back(sent);
    for (const auto& text : texts) {
      EXPECT_EQ(ids(list("?occurred_date=" + text)), std::vector<std::string>{id});
      EXPECT_EQ(ids(list("?occurred_date=" + text + "&occurred_date_end=" + text)), std::vector<std::string>{id});
    }
    // A past moment closes the incident; a later one than now is refused as such.
    const auto closed = CallJson("PATCH", "/incidents/" + id + "/close", kAdmin, {{"conclusion_date", c.Sent}});
    // The sent text is the conclusion date; it closes the incident only when the written moment
    // lies before the current time, otherwise the answer is 406 with 1026.
    if (TDateTimeUtils::FromISO8601(c.Written) < TDateTimeUtils::Now()) {
      ASSERT_EQ(closed.Status, 200) << closed.Body;
      EXPECT_EQ(Json(closed)["conclusion_date"], c.Written);
      for (const auto& text : texts) {
        EXPECT_EQ(ids(list("?conclusion_date=" + text)), std::vector<std::string>{id});
        EXPECT_EQ(ids(list("?conclusion_date=" + text + "&conclusion_date_end=" + text)), std::vector<std::string>{id});
      }
    } else {
      EXPECT_EQ(closed.Status, 406) << closed.Body;
      EXPECT_EQ(AppCode(closed), 1026);
    }
  }
  EXPECT_EQ(Count("select count(*) from incidents"), stored);
  // Five cases lie before now: the two accepted ones of year 1, 1677, 1678 and 1970.
  EXPECT_EQ(Count("select count(*) from incidents where closed_date is not null"), 5);
  // The whole calendar in one period, from the first moment of year 1 there (its UTC
  // minute begins in year 0 there) to the last minute of 9999.
  const auto all = list("?occurred_date=0001-01-01T03:06:28Z&occurred_date_end=9999-12-31T23:59:00-03:00");
  // 0001-01-01T03:06:28Z is local midnight of year 1, and the end at -03:00 is 02:59 UTC on
  // 10000-01-01, so every stored incident falls inside.
  EXPECT_EQ(all.Status, 200) << all.Body;
  EXPECT_EQ(Json(all).size(), static_cast<std::size_t>(stored));
}

// The incident routes with the system settings routes beside them.
class IncidentAndSettingsRoutes : public IncidentRoutes {
 protected:
  void SetUp() override {
    // Registered before the base SetUp, which registers the incident controllers and builds the
    // server, so the settings routes are served as well.
    dossiva::server::host::controllers::RegisterSystemSettingControllers();
    IncidentRoutes::SetUp();
  }
};

TEST_F(IncidentAndSettingsRoutes, TextSearchFollowsTheLanguageSetThroughItsRoute) {
  const auto type = NewType("Theft");
  ASSERT_EQ(SendForm("POST", "/incidents", kAdmin,
                     Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-01T10:00:00.000Z"}},
                          "the guards were running"))
                .Status,
            201);
  // "runs" and "running" share their English stem only.
  auto found = [&] { return Json(Call("GET", "/incidents?descriptions=runs", As(kAdmin))).size(); };
  auto setLanguage = [&](const std::string& language) {
    return CallJson("PUT", "/system_settings/language", kAdmin, {{"language", language}}).Status;
  };
  EXPECT_EQ(found(), 1u);
  // Under es_es the search finds nothing, and under en_us it finds the incident again; each change
  // made through the route shows in the next search.
  ASSERT_EQ(setLanguage("es_es"), 200);
  EXPECT_EQ(found(), 0u);
  ASSERT_EQ(setLanguage("en_us"), 200);
  EXPECT_EQ(found(), 1u);
  // A refused language leaves the one in use.
  EXPECT_EQ(setLanguage("xx_xx"), 400);
  // After xx_xx is refused with 400, the English match still holds.
  EXPECT_EQ(found(), 1u);
}

}  // namespace

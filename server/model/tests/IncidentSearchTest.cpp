// The incident search on a schema database: every filter kind, paging, ordering,
// counts, charts, the permission rule and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/IncidentSearch.h"
#include "server/model/SystemSetting.h"
#include "server/model/tests/IncidentFixture.h"

using namespace dossiva::server::model;
using namespace dossiva::server::model::testing;
using dossiva::base::TGUID;
using dossiva::server::core::EMVCException;
using dossiva::server::core::TStringUtils;

namespace {

using TNames = std::set<std::string>;

// Builds a fixed set of incidents for every test: a to e are live, f is the revision of "old", and
// "gone" is deleted. That makes eight rows, six of them listed.
class IncidentSearchTest : public IncidentDatabase {
 protected:
  void SetUp() override {
    IncidentDatabase::SetUp();
    // Each change to the language setting is followed by ForgetStandardLanguage, here and in the
    // tests below, before the next search.
    Exec("update system_settings set language = 0");  // English text search
    ForgetStandardLanguage();
    high = NewPriority("High", "#ff0000", 1);
    low = NewPriority("Low", "#00ff00", 2);
    theft = NewType("Theft");
    fire = NewType("Fire");
    hidden = NewType("Hidden");
    hall = NewLocation("Hall");
    yard = NewLocation("Yard");
    author = NewUser("author");
    viewer = NewUser("viewer");
    const auto authors = NewGroup("authors");
    const auto viewers = NewGroup("viewers");
    AddMember(authors, author);
    AddMember(viewers, viewer);
    // Authors get actions 1 and 2 on theft and fire, and viewers get only theft; hidden has no
    // rows, so only kAdmin sees e.
    for (const auto& type : {theft, fire}) {
      Grant(authors, type, 1);
      Grant(authors, type, 2);
    }
    Grant(viewers, theft, 3);  // any permission row lets the viewer see the type

    // Layout on 2024-03-04: a theft 10:00:15 hall high by author; b theft 10:00:45 yard low with
    // notes; c fire 10:01:30 hall with no priority; d fire 11:00 with no location, high, concluded
    // 12:00; e hidden 09:00 yard low.
    Make("a", theft, Local(10, 0, 15), hall, high, "the red car was stolen", std::nullopt, author);
    Make("b", theft, Local(10, 0, 45), yard, low, "a bicycle was stolen", "checked by the guard");
    Make("c", fire, Local(10, 1, 30), hall, std::nullopt, "smoke in the kitchen", "guard called the firemen");
    Make("d", fire, Local(11, 0, 0), std::nullopt, high, "fire in the yard, car burnt", std::nullopt, author,
         Local(12, 0, 0));
    Make("e", hidden, Local(9, 0, 0), yard, low, "hidden thing", std::nullopt);
    // Older revisions and deleted incidents are never listed.
    auto revised = Make("old", theft, Local(8, 0, 0), hall, low, "to be revised", std::nullopt);
    // The revision takes "f" as its descriptions and inherits theft, hall, low and 08:00 from
    // "old". It is not made through Make, so the preset "f" entry in names is what maps it.
    Revise(revised, "f");
    auto gone = Make("gone", fire, Local(8, 0, 0), hall, low, "deleted one", std::nullopt);
    TIncidentDelete deletion;
    deletion.delete_reason = "test";
    // Deleted through the model; the row stays in the table, which keeps the table count at eight.
    TIncidents().Delete(gone, deletion, kAdmin, kAdminPassword);
    // Custom-field values straight in the column.
    Exec("update incidents set custom_fields = '{\"color\": \"red\", \"size\": 3, \"tags\": [\"x\", \"y\"]}' "
         "where descriptions = 'the red car was stolen'");
    // a and b share size 3 but differ in color and tags; the other incidents have no custom
    // fields.
    Exec("update incidents set custom_fields = '{\"color\": \"blue\", \"size\": 3, \"tags\": [\"y\"]}' "
         "where descriptions = 'a bicycle was stolen'");
  }

  static TDateTimeValue Local(int h, int m, int s) { return TDateTimeUtils::EncodeLocal(2024, 3, 4, h, m, s); }

  // Records names[descriptions] = key, so results can be reported by key; empty notes and custom
  // fields are passed when none are given.
  TGUID Make(const std::string& key, const TGUID& type, TDateTimeValue occurred, std::optional<TGUID> location,
             std::optional<TGUID> priority, const std::string& descriptions, std::optional<std::string> notes,
             const TGUID& user = kAdmin, std::optional<TDateTimeValue> conclusion = {}) {
    TIncidentCustom body;
    body.type_id = type;
    body.occurred_date = occurred;
    body.conclusion_date = conclusion;
    body.location_id = location;
    body.priority_id = priority;
    TIncidents incidents;
    auto item = incidents.AssignIncidentMultipartFormData(body, descriptions, notes.value_or(""), "", user, {});
    incidents.Insert(*item);
    names[item->descriptions] = key;
    return item->GetKey();
  }

  // The keys of the incidents the search lists.
  TNames Search(const TIncidentFiltersData& filters, const TGUID& user = kAdmin) {
    TNames found;
    for (const auto& row : TIncidents().ReturnList(filters, user)) {
      const auto it = names.find(row->descriptions);
      found.insert(it == names.end() ? row->descriptions : it->second);
    }
    return found;
  }
  std::vector<std::string> Ordered(const TIncidentFiltersData& filters) {
    std::vector<std::string> keys;
    // Always searches as kAdmin; names[] yields an empty key for an unknown row instead of
    // skipping it.
    for (const auto& row : TIncidents().ReturnList(filters, kAdmin)) keys.push_back(names[row->descriptions]);
    return keys;
  }
  // Returns the HTTP status and application code of an EMVCException, (-1, -1) for any other
  // std::exception, and (0, 0) when the call succeeds; other thrown types propagate.
  static std::pair<int, int> Failure(const std::function<void()>& call) {
    try {
      call();
    } catch (const EMVCException& e) {
      return {e.HTTPStatusCode(), e.ApplicationErrorCode()};
    } catch (const std::exception& e) {
      return {-1, -1};
    }
    return {0, 0};
  }
  // The custom-field filter takes Base64-encoded JSON; plain text is refused with code 1002.
  static std::string Items(const std::string& json) { return TStringUtils::Base64Encode(json); }

  TGUID high, low, theft, fire, hidden, hall, yard, author, viewer;
  // Preset so the revision, which Make never sees, maps to its own key.
  std::map<std::string, std::string> names{{"f", "f"}};
};

TEST_F(IncidentSearchTest, EachFilterKind) {
  // Millisecond text of a's created time, parsed back as local time below so the created-instant
  // filter hits a exactly.
  const std::string createdOfA =
      Text("select to_char(created_date, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS') from incidents where descriptions = "
           "'the red car was stolen'");
  struct TCase {
    const char* Name;
    std::function<void(TIncidentFiltersData&)> Set;
    TNames Expected;
  };
  const std::vector<TCase> cases = {
      {"no filter", [](auto&) {}, {"a", "b", "c", "d", "e", "f"}},
      {"type", [&](auto& f) { f.TypeId = fire; }, {"c", "d"}},
      {"type list", [&](auto& f) { f.TypeIdList = std::vector<TGUID>{fire, hidden}; }, {"c", "d", "e"}},
      {"location", [&](auto& f) { f.LocationId = hall; }, {"a", "c", "f"}},
      {"location list", [&](auto& f) { f.LocationIdList = std::vector<TGUID>{hall, yard}; }, {"a", "b", "c", "e", "f"}},
      {"priority", [&](auto& f) { f.PriorityId = high; }, {"a", "d"}},
      {"priority list", [&](auto& f) { f.PriorityIdList = std::vector<TGUID>{low}; }, {"b", "e", "f"}},
      {"author", [&](auto& f) { f.UserId = author; }, {"a", "d"}},
      {"author list", [&](auto& f) { f.UserIdList = std::vector<TGUID>{author, kAdmin}; }, {"a", "b", "c", "d", "e", "f"}},
      {"occurred instant", [&](auto& f) { f.OccurredDate = Local(10, 0, 15); }, {"a"}},
      {"occurred whole minutes",
       [&](auto& f) {
         // Both ends widen to whole minutes: 10:00:50 to 10:01:00 takes in a at 10:00:15 and c at
         // 10:01:30, while the instant filter alone matched a only.
         f.OccurredDate = Local(10, 0, 50);
         f.OccurredDateEnd = Local(10, 1, 0);
       },
       {"a", "b", "c"}},
      {"conclusion period",
       [&](auto& f) {
         f.ConclusionDate = Local(11, 59, 0);
         f.ConclusionDateEnd = Local(12, 0, 0);
       },
       {"d"}},
      {"conclusion instant", [&](auto& f) { f.ConclusionDate = Local(12, 0, 0); }, {"d"}},
      {"created instant",
       [&](auto& f) { f.CreatedDate = TDateTimeUtils::FromISO8601(createdOfA, dossiva::base::TNoOffsetAs::Local); },
       {"a"}},
      {"notes words", [](auto& f) { f.Notes = "guard"; }, {"b", "c"}},
      {"descriptions, all words required", [](auto& f) { f.Descriptions = "  car   stolen "; }, {"a"}},
      {"descriptions, stemmed", [](auto& f) { f.Descriptions = "cars"; }, {"a", "d"}},
      {"operator characters are plain text", [](auto& f) { f.Descriptions = "car & | ! ( ) :* <-> '"; }, {"a", "d"}},
      {"custom field text", [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"color":"red"}}]})"); }, {"a"}},
      {"custom field pattern", [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"color":"%e%"}}]})"); },
       {"a", "b"}},
      {"custom field number and array, both required",
       [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"size":3,"tags":["x"]}}]})"); }, {"a"}},
      {"two items, either",
       [&](auto& f) {
         f.CustomFields = Items(R"({"items":[{"values":{"color":"red"}},{"values":{"color":"blue"}}]})");
       },
       {"a", "b"}},
      {"Boolean and null add nothing",
       [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"color":true,"size":null}}]})"); },
       {"a", "b", "c", "d", "e", "f"}},
      {"hostile custom-field name",
       [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"color' or '1'='1":"%"}}]})"); }, {}},
      {"hostile custom-field value",
       [&](auto& f) { f.CustomFields = Items(R"({"items":[{"values":{"color":"x' or '1'='1"}}]})"); }, {}},
      {"hostile text", [](auto& f) { f.Descriptions = "x') or ('1'='1"; }, {}},
  };
  // Each case checks the listed keys and that the count, with the same filters, equals their
  // number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIncidentFiltersData filters;
    c.Set(filters);
    EXPECT_EQ(Search(filters), c.Expected);
    filters.ResponseAsCountRecords = true;
    EXPECT_EQ(TIncidents().ReturnCount(filters, kAdmin), static_cast<std::int64_t>(c.Expected.size()));
  }
  // The hostile filters removed nothing: all eight rows, including the old revision and the
  // deleted one, remain.
  EXPECT_EQ(Count("select count(*) from incidents"), 8);
}

// Refused filters raise 400 with 1017 for periods, 1002 for custom fields and 1003 for sort
// columns.
TEST_F(IncidentSearchTest, BadFiltersAreRefused) {
  struct TCase {
    const char* Name;
    std::function<void(TIncidentFiltersData&)> Set;
    std::pair<int, int> Expected;
  };
  const std::vector<TCase> cases = {
      {"period end alone", [&](auto& f) { f.OccurredDateEnd = Local(10, 0, 0); }, {400, 1017}},
      {"period start after end",
       [&](auto& f) {
         f.ConclusionDate = Local(11, 0, 0);
         f.ConclusionDateEnd = Local(10, 0, 0);
       },
       {400, 1017}},
      {"custom fields not Base64", [](auto& f) { f.CustomFields = "{not base64}"; }, {400, 1002}},
      {"custom fields without items", [&](auto& f) { f.CustomFields = Items(R"({"values":{}})"); }, {400, 1002}},
      {"item without values", [&](auto& f) { f.CustomFields = Items(R"({"items":[{"x":1}]})"); }, {400, 1002}},
      {"unknown sort column", [](auto& f) { f.OrderBy = "delete_reason"; }, {400, 1003}},
      {"sort injection", [](auto& f) { f.OrderBy = "number; delete from incidents"; }, {400, 1003}},
      {"sort expression", [](auto& f) { f.OrderBy = "(select 1)"; }, {400, 1003}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIncidentFiltersData filters;
    c.Set(filters);
    EXPECT_EQ(Failure([&] { TIncidents().ReturnList(filters, kAdmin); }), c.Expected);
  }
  // No refused statement changed the table, including the one with a delete appended to the sort
  // column.
  EXPECT_EQ(Count("select count(*) from incidents"), 8);
}

TEST_F(IncidentSearchTest, PagingAndOrdering) {
  TIncidentFiltersData filters;
  filters.OrderBy = "occurred_date";
  // f at 08:00 comes before e at 09:00, then a, b and c in the 10 o'clock hour, and d at 11:00.
  EXPECT_EQ(Ordered(filters), (std::vector<std::string>{"f", "e", "a", "b", "c", "d"}));
  filters.OrderDescending = true;
  filters.PageSize = 2;
  filters.PageNumber = 2;
  // Newest first is d, c, b, a, e, f, so the second page of two is b, a.
  EXPECT_EQ(Ordered(filters), (std::vector<std::string>{"b", "a"}));
  filters.PageNumber = 0;  // counts as the first page
  EXPECT_EQ(Ordered(filters), (std::vector<std::string>{"d", "c"}));
  filters.PageSize = 0;  // one row a page
  EXPECT_EQ(Ordered(filters).size(), 1u);
  filters.PageSize.reset();  // a page number alone returns everything
  filters.PageNumber = 3;
  // Without a page size all six rows come back, whatever the page number.
  EXPECT_EQ(Ordered(filters).size(), 6u);

  TIncidentFiltersData byType;
  // The column name matches without regard to case and sorts by type name: Fire (c, d), Hidden
  // (e), then Theft.
  byType.OrderBy = "TYPE_ID";  // the type's name
  const auto keys = Ordered(byType);
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.begin() + 2), (TNames{"c", "d"}));
  EXPECT_EQ(keys[2], "e");
  // Unlike delete_reason, which is refused, notes is accepted but sorts nothing.
  byType.OrderBy = "notes";  // no ordering, no error
  EXPECT_EQ(Ordered(byType).size(), 6u);
  // Counts ignore paging and ordering.
  filters.ResponseAsCountRecords = true;
  filters.PageSize = 1;
  EXPECT_EQ(TIncidents().ReturnCount(filters, kAdmin), 6);
}

TEST_F(IncidentSearchTest, Charts) {
  TIncidentFiltersData filters;
  filters.PageSize = 1;
  filters.OrderBy = "not a column";  // ignored by charts
  std::map<std::string, std::int64_t> byType;
  for (const auto& row : TIncidents().ReturnChart<TResponseIncidentChartByIncidentType>(filters, kAdmin))
    byType[row->name] = row->value;
  // Theft counts a, b and f; the old revision and the deleted fire incident are left out.
  EXPECT_EQ(byType, (std::map<std::string, std::int64_t>{{"Fire", 2}, {"Hidden", 1}, {"Theft", 3}}));

  std::map<std::string, std::tuple<std::int64_t, std::string, int>> byPriority;
  for (const auto& row : TIncidents().ReturnChart<TResponseIncidentChartByPriority>(filters, kAdmin))
    byPriority[row->name] = {row->value, row->color.value_or("null"), row->priority.value_or(-1)};
  EXPECT_EQ(byPriority.size(), 3u);
  EXPECT_EQ(byPriority["High"], std::make_tuple(std::int64_t{2}, std::string("#ff0000"), 1));
  EXPECT_EQ(byPriority["Low"], std::make_tuple(std::int64_t{3}, std::string("#00ff00"), 2));
  // c has no priority; it is grouped under an empty name, and value_or turns its null color and
  // level into "null" and -1.
  EXPECT_EQ(byPriority[""], std::make_tuple(std::int64_t{1}, std::string("null"), -1));

  // Filters apply to charts as well.
  filters.TypeId = theft;
  // Run as the viewer, who may see theft, so the filter and the permission agree on a, b and f.
  const auto theftOnly = TIncidents().ReturnChart<TResponseIncidentChartByIncidentType>(filters, viewer);
  ASSERT_EQ(theftOnly.size(), 1u);
  EXPECT_EQ(theftOnly[0]->value, 3);
}

TEST_F(IncidentSearchTest, OthersSeeOnlyPermittedTypes) {
  TIncidentFiltersData filters;
  EXPECT_EQ(Search(filters, viewer), (TNames{"a", "b", "f"}));
  EXPECT_EQ(Search(filters, author), (TNames{"a", "b", "c", "d", "f"}));
  EXPECT_EQ(Search(filters, NewUser("nobody")), TNames{});
  // A permitted id in a list does not open the others.
  filters.TypeIdList = std::vector<TGUID>{theft, hidden};
  // Only theft survives; hidden stays closed even though it is named in the list.
  EXPECT_EQ(Search(filters, viewer), (TNames{"a", "b", "f"}));
  // A deep page in date order merges the orders of the types permitted when the search
  // was made; a type taken away before it runs keeps its rows out of the page.
  TIncidentFiltersData fourth;
  fourth.OrderBy = "occurred_date";
  fourth.PageSize = 1;
  fourth.PageNumber = 4;  // f, a, b, then c (a fire)
  EXPECT_EQ(Search(fourth, author), TNames{"c"});
  // Built while author may still see fire. Once the grant is gone, only f, a and b remain, so a
  // page-four page of one row is empty.
  TIncidentSearcher made(fourth, true, author);
  Exec("delete from incident_types_permissions where incident_type_id = " + Q(fire));
  EXPECT_TRUE(made.ReturnList().empty());
  // A deleted type is seen by nobody but the administrator.
  Exec("update incident_types set deleted = true where id = " + Q(theft));
  // The viewer's only visible type is now deleted; kAdmin still lists all six.
  EXPECT_EQ(Search({}, viewer), TNames{});
  EXPECT_EQ(Search({}, kAdmin).size(), 6u);
}

// Every faster form of the search (count and charts counted first, deep pages by
// their ids, ordered text searches walking the order, or collecting the matches from
// the text index for rare words and after a walk that found too few) answers exactly
// what the plain statement answers: on the fixture's rows plus four hundred more with
// deleted incidents, older revisions, frequent, rare and late words, for the
// administrator, an author and a user who sees one type, in each language the system
// can be set to.
TEST_F(IncidentSearchTest, EveryFormAnswersAsThePlainStatement) {
  // Turned off for the bulk rows below and back on once they are loaded.
  Exec("alter table incidents disable trigger prevent_redundant_update, "
              "disable trigger validate_incident_permissions_trigger");
  // Rows 1001 to 1400 go theft, fire and hidden in turn, seven minutes apart from 2024-01-01, and
  // every fifth belongs to author. "warehouse alarm" marks one row in fifty, "forklift" only 1311
  // and 1361, and " late shift" every row past 250.
  Exec("insert into incidents (id, \"number\", type_id, created_date, occurred_date, location_id, priority_id, "
       "descriptions, notes, user_id) "
       "select gen_random_uuid(), 1000 + n, (array[" + Q(theft) + ", " + Q(fire) + ", " + Q(hidden) +
       "])[n % 3 + 1]::uuid, localtimestamp, timestamp '2024-01-01' + n * interval '7 minutes', "
       "case when n % 4 = 0 then " + Q(hall) + "::uuid end, (array[" + Q(high) + ", " + Q(low) +
       "])[n % 2 + 1]::uuid, 'patrol round ' || n || case when n % 50 = 7 then ' warehouse alarm' "
       "when n % 50 = 11 and n > 300 then ' forklift' when n % 50 = 13 then ' fire-door' else ' door closed' end || "
       "case when n > 250 then ' late shift' else '' end, "
       "case when n % 4 = 0 then 'guard checked the doors' end, "
       "case when n % 5 = 0 then " + Q(author) + "::uuid else " + Q(kAdmin) + "::uuid end "
       "from generate_series(1, 400) n");
  // Deletes the ten numbers from 1036 to 1369 that are multiples of 37.
  Exec("update incidents set delete_date = localtimestamp, delete_reason = 'test', delete_user_id = " + Q(kAdmin) +
       " where \"number\" > 1000 and \"number\" % 37 = 0");
  // Forty older revisions carry "older door" and no number, so the number ranges below never touch
  // them.
  Exec("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id, child_id) "
       "select gen_random_uuid(), type_id, created_date, occurred_date - interval '1 minute', 'older door', "
       "user_id, id from incidents where \"number\" > 1000 and \"number\" % 10 = 0");
  Exec("alter table incidents enable trigger prevent_redundant_update, "
              "enable trigger validate_incident_permissions_trigger");
  Exec("analyze incidents");

  auto ordered = [](const char* column, std::int64_t size, std::int64_t page, bool descending = false) {
    TIncidentFiltersData f;
    f.OrderBy = column;
    f.PageSize = size;
    f.PageNumber = page;
    f.OrderDescending = descending;
    return f;
  };
  auto text = [](TIncidentFiltersData f, const char* descriptions, const char* notes = nullptr) {
    if (descriptions) f.Descriptions = descriptions;
    if (notes) f.Notes = notes;
    return f;
  };
  // Page two of theft and hidden between 05:00 on 2024-01-01 and noon on 2024-01-02, which holds
  // only bulk rows.
  TIncidentFiltersData typesAndPeriod = ordered("occurred_date", 10, 2);
  typesAndPeriod.TypeIdList = std::vector<TGUID>{theft, hidden};
  typesAndPeriod.OccurredDate = TDateTimeUtils::EncodeLocal(2024, 1, 1, 5, 0, 0);
  typesAndPeriod.OccurredDateEnd = TDateTimeUtils::EncodeLocal(2024, 1, 2, 12, 0, 0);
  TIncidentFiltersData count;
  count.ResponseAsCountRecords = true;
  struct TCase {
    const char* Name;
    TIncidentFiltersData Filters;
    bool Ordered;  // false: the rows' order is free, compared as sets
  };
  const TCase cases[] = {
      {"page 1", ordered("occurred_date", 50, 1), true},
      {"page 3", ordered("occurred_date", 20, 3), true},
      {"last pages", ordered("occurred_date", 10, 40), true},
      {"newest first, page 2", ordered("occurred_date", 7, 2, true), true},
      {"by number, page 5", ordered("number", 7, 5), true},
      {"types and period, page 2", typesAndPeriod, true},
      {"frequent word in date order", text(ordered("occurred_date", 5, 1), "door"), true},
      {"frequent word, page 3", text(ordered("occurred_date", 10, 3), "doors closed"), true},
      {"word of one row in fifty", text(ordered("occurred_date", 5, 1), "warehouse"), true},
      {"word of one row in fifty, newest", text(ordered("occurred_date", 3, 2, true), "warehouse"), true},
      {"late rare word (the fallback)", text(ordered("occurred_date", 1, 1), "forklift"), true},
      {"late frequent word (a walk, then the fallback)", text(ordered("occurred_date", 1, 1), "late"), true},
      {"frequent word, last pages (a short walk)", text(ordered("occurred_date", 10, 38), "door"), true},
      {"late rare word, page 2", text(ordered("occurred_date", 1, 2), "forklift"), true},
      {"no match", text(ordered("occurred_date", 5, 1), "elephant"), true},
      {"a found and a missing word", text(ordered("occurred_date", 5, 1), "warehouse elephant"), true},
      {"a hyphenated word", text(ordered("occurred_date", 5, 1), "fire-door"), true},
      {"the parts of a hyphenated word", text(ordered("occurred_date", 5, 2), "door fire"), true},
      {"stop words only", text(ordered("occurred_date", 5, 1), "the of"), true},
      {"notes and descriptions", text(ordered("occurred_date", 3, 1), "door", "checked"), true},
      {"rare word without order", text({}, "forklift"), false},
      {"count", count, false},
      {"count of a word", text(count, "door"), false},
      {"count of a rare word", text(count, "warehouse alarm"), false},
      {"count of types and period", [&] {
         auto f = typesAndPeriod;
         f.ResponseAsCountRecords = true;
         return f;
       }(), false},
  };

  using TAnswer = std::vector<std::string>;
  // Each row becomes its JSON text; unordered answers are sorted so they compare as sets.
  auto rows = [](const auto& list, bool ordered) {
    TAnswer answer;
    for (const auto& row : list) answer.push_back(dossiva::server::core::TJsonUtils::ObjectToJsonText(*row));
    if (!ordered) std::sort(answer.begin(), answer.end());
    return answer;
  };
  // PlainStatement = true gives the reference answer, and false lets the searcher choose a faster
  // form; a count becomes one string.
  auto answer = [&](const TIncidentFiltersData& filters, const TGUID& user, bool plain, bool inOrder) -> TAnswer {
    TIncidentSearcher searcher(filters, false, user);
    searcher.PlainStatement = plain;
    searcher.GenerateSQL();
    if (filters.ResponseAsCountRecords) return {std::to_string(searcher.ReturnCount())};
    return rows(searcher.ReturnList(), inOrder);
  };
  // Ordering and paging are cleared, so both forms group the same filtered rows.
  auto chart = [&](auto row, TIncidentFiltersData filters, const TGUID& user, bool plain) {
    filters.OrderBy.reset();
    filters.PageSize.reset();
    filters.PageNumber.reset();
    TIncidentSearcher searcher(std::move(filters), false, user);
    searcher.PlainStatement = plain;
    return rows(searcher.ReturnGroupBy<decltype(row)>(), false);
  };

  // Covers every case and three chart filters for each language and each of the three users,
  // comparing the fast form with the plain one.
  auto compare = [&](const char* stage) {
    for (int language : {0, 1, 2}) {
      Exec("update system_settings set language = " + std::to_string(language));
      ForgetStandardLanguage();
      for (const auto& user : {kAdmin, author, viewer}) {
        for (const auto& c : cases) {
          SCOPED_TRACE(std::string(stage) + ": " + c.Name + ", language " + std::to_string(language) + ", user " +
                       user.ToShortString());
          const TAnswer plain = answer(c.Filters, user, true, c.Ordered);
          EXPECT_EQ(answer(c.Filters, user, false, c.Ordered), plain);
        }
        for (const auto& filters : {TIncidentFiltersData{}, text({}, "door"), typesAndPeriod}) {
          SCOPED_TRACE(std::string(stage) + ": charts, language " + std::to_string(language) + ", user " +
                       user.ToShortString());
          EXPECT_EQ(chart(TResponseIncidentChartByIncidentType{}, filters, user, false),
                    chart(TResponseIncidentChartByIncidentType{}, filters, user, true));
          EXPECT_EQ(chart(TResponseIncidentChartByPriority{}, filters, user, false),
                    chart(TResponseIncidentChartByPriority{}, filters, user, true));
        }
      }
    }
  };
  compare("as loaded");

  // Changes after loading reach the live counts the count and the charts read: types
  // and priorities changed (to none as well), incidents deleted and brought back, rows
  // removed, incidents written and revised through the model, and a statement that
  // changes nothing.
  Exec("update incidents set type_id = " + Q(hidden) + ", priority_id = null where \"number\" between 1001 and 1012 "
       "and child_id is null and user_id = " + Q(kAdmin));
  Exec("update incidents set priority_id = " + Q(high) + " where \"number\" between 1013 and 1030 and child_id is null "
       "and user_id = " + Q(kAdmin));
  Exec("update incidents set delete_date = localtimestamp, delete_reason = 'test', delete_user_id = " + Q(kAdmin) +
       " where \"number\" between 1031 and 1045");
  // Brings back admin-owned rows below 1200 among those deleted earlier, among them 1036, which
  // the statement above had deleted again.
  Exec("update incidents set delete_date = null, delete_reason = null, delete_user_id = null "
       "where \"number\" > 1000 and \"number\" % 37 = 0 and \"number\" < 1200 and user_id = " + Q(kAdmin));
  // Rows removed outright; none of these numbers is a multiple of ten, so no older revision points
  // at them.
  Exec("delete from incidents where \"number\" in (1051, 1053, 1074)");
  // Touches no row, so the counts must not move.
  Exec("update incidents set \"number\" = \"number\" where false");
  const auto extra = Make("g", fire, Local(7, 0, 0), yard, high, "extra patrol door", std::nullopt);
  Revise(extra, "h");
  // A theft incident with neither location nor priority, revised, so the viewer's answers change
  // too.
  const auto viewed = Make("v", theft, Local(7, 30, 0), std::nullopt, std::nullopt, "viewed door", std::nullopt);
  Revise(viewed, "w");
  TIncidentDelete deletion;
  deletion.delete_reason = "test";
  TIncidents().Delete(Make("x", theft, Local(6, 0, 0), hall, low, "gone door", std::nullopt), deletion, kAdmin,
                      kAdminPassword);
  Exec("analyze incidents");
  compare("after changes");
  // The data set reaches every form: answers with rows, late matches, and deleted and
  // revised incidents left out.
  EXPECT_EQ(answer(text(ordered("occurred_date", 1, 1), "forklift"), kAdmin, false, true).size(), 1u);
  // Older revisions are never listed, so their text matches nothing.
  EXPECT_EQ(answer(text(ordered("occurred_date", 50, 1), "older"), kAdmin, false, true).size(), 0u);
}

}  // namespace

// The incident search's plans on a table of 100000 incidents: the list's pages, its
// filters and its text search read an index of the live incidents, never the whole
// table; deep pages and the filtered count and charts read an index alone, the
// unfiltered ones the kept live counts. The plans are checked, not the times.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Guid.h"
#include "server/core/DB.h"
#include "server/core/DateTimeUtils.h"
#include "server/model/IncidentSearch.h"
#include "server/model/SystemSetting.h"
#include "testing/SchemaDatabase.h"

using namespace dossiva::server;
using dossiva::base::TGUID;
using model::TIncidentFiltersData;
using model::TIncidentSearcher;

namespace {

const TGUID kAdmin = TGUID::Parse("{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}");
const TGUID kViewer = TGUID::Parse("{11111111-2222-4333-8444-555555555555}");

class IncidentSearchPlanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = std::make_unique<dossiva::testing::TSchemaDatabase>("plan");
    // Ten common types and a rare one, a user who sees five of the common ones, and
    // 100000 incidents one minute apart; one in ten has an older revision and one in a
    // hundred is deleted. Few distinct words keep the text indexes quick to fill.
    db_->Exec("insert into users (id, name, username, created) values ('" + kViewer.ToShortString() +
              "', 'viewer', 'viewer', localtimestamp)");
    db_->Exec("insert into user_groups (id, name) values ('21111111-2222-4333-8444-555555555555', 'viewers')");
    db_->Exec("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), "
              "'21111111-2222-4333-8444-555555555555', '" + kViewer.ToShortString() + "')");
    db_->Exec("insert into incident_types (id, name) select gen_random_uuid(), 'Type ' || n "
              "from generate_series(0, 9) n");
    db_->Exec("insert into incident_types (id, name) values (gen_random_uuid(), 'Type rare')");
    db_->Exec("insert into incident_types_permissions (id, incident_type_id, user_group_id, action) "
              "select gen_random_uuid(), id, '21111111-2222-4333-8444-555555555555', 2 from incident_types "
              "where name < 'Type 5'");
    db_->Exec("alter table incidents disable trigger prevent_redundant_update, "
              "disable trigger validate_incident_permissions_trigger");
    db_->Exec("insert into incidents (id, \"number\", type_id, created_date, occurred_date, descriptions, notes, "
              "user_id, delete_date) "
              "select gen_random_uuid(), n, case when n % 1000 = 1 then t.ids[11] else t.ids[n % 10 + 1] end, "
              "localtimestamp, timestamp '2024-01-01' + n * interval '1 minute', "
              "case when n % 100 = 7 then 'fire in the warehouse' when n % 5000 = 13 then 'forklift in the yard' "
              "else 'door left open at gate ' || n % 20 end, "
              "case when n % 100 = 3 then 'guard called the firemen' when n % 5000 = 17 then 'a ladder fell' end, '" +
                  kAdmin.ToShortString() + "', "
              "case when n % 100 = 50 then localtimestamp end "
              "from generate_series(1, 100000) n, "
              "(select array_agg(id order by name) ids from incident_types) t");
    db_->Exec("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id, child_id) "
              "select gen_random_uuid(), type_id, created_date, occurred_date, 'older revision', user_id, id "
              "from incidents where \"number\" % 10 = 0");
    db_->Exec("alter table incidents enable trigger prevent_redundant_update, "
              "enable trigger validate_incident_permissions_trigger");
    db_->Exec("vacuum analyze");  // an index-only scan needs the visibility map
  }
  static void TearDownTestSuite() { db_.reset(); }

  // The plan of the searcher's statement, with its parameters bound as the search binds them.
  static std::string Plan(TIncidentFiltersData filters, const TGUID& user = kAdmin) {
    TIncidentSearcher searcher(std::move(filters), true, user);
    return Explain(searcher, searcher.SQL());
  }
  // The plan of the ordered text search's fallback.
  static std::string FallbackPlan(TIncidentFiltersData filters, const TGUID& user = kAdmin) {
    TIncidentSearcher searcher(std::move(filters), true, user);
    return Explain(searcher, searcher.FallbackSQL());
  }
  template <class T>
  static std::string ChartPlan(const TGUID& user, TIncidentFiltersData filters = {}) {
    TIncidentSearcher searcher(std::move(filters), false, user);
    const T row;
    searcher.ColumnsNames = row.GetSelectColumnNames();
    searcher.GroupByColumnsNames = row.GetGroupByColumnNames();
    searcher.CustomJoins = row.GetJoins();
    searcher.GroupKey = T::GetGroupKey();
    searcher.GenerateSQL();
    return Explain(searcher, searcher.SQL());
  }
  static std::string Explain(const TIncidentSearcher& searcher, const std::string& sql) {
    core::TQuery query(db_->Connection());
    query.SQL().SetText("explain " + sql);
    searcher.BindParams(query);
    query.Open();
    std::string plan;
    for (; !query.Eof(); query.Next()) plan += query.Fields(0).AsString() + "\n";
    return plan;
  }

  static TIncidentFiltersData Page(std::int64_t number) {
    TIncidentFiltersData filters;
    filters.OrderBy = "occurred_date";
    filters.PageSize = 50;
    filters.PageNumber = number;
    return filters;
  }

  static inline std::unique_ptr<dossiva::testing::TSchemaDatabase> db_;
};

bool ReadsWholeTable(const std::string& plan) { return plan.find("Seq Scan on incidents") != std::string::npos; }
bool Uses(const std::string& plan, const std::string& index) { return plan.find(index) != std::string::npos; }

TEST_F(IncidentSearchPlanTest, PagesAndFiltersReadTheLiveIndexes) {
  const auto types = db_->Rows("select id from incident_types order by name limit 3");
  std::vector<TGUID> typeIds;
  for (const auto& id : types) typeIds.push_back(TGUID::Parse("{" + id + "}"));

  struct TCase {
    const char* Name;
    TIncidentFiltersData Filters;
    TGUID User;
    const char* Index;
  };
  TIncidentFiltersData newestFirst = Page(1);
  newestFirst.OrderDescending = true;
  TIncidentFiltersData typeAndPeriod = Page(1);
  typeAndPeriod.TypeIdList = typeIds;
  typeAndPeriod.OccurredDate = core::TDateTimeUtils::EncodeLocal(2024, 1, 10, 0, 0, 0);
  typeAndPeriod.OccurredDateEnd = core::TDateTimeUtils::EncodeLocal(2024, 1, 20, 0, 0, 0);
  TIncidentFiltersData rareType = Page(1);
  rareType.TypeId = TGUID::Parse("{" + *db_->Value("select id from incident_types where name = 'Type rare'") + "}");
  const TCase cases[] = {
      {"page 1", Page(1), kAdmin, "incidents_idx_live_occurred_date"},
      {"page 20", Page(20), kAdmin, "incidents_idx_live_occurred_date"},
      {"newest first", newestFirst, kAdmin, "incidents_idx_live_occurred_date"},
      {"user who sees some types", Page(1), kViewer, "incidents_idx_live_"},
      {"types and period", typeAndPeriod, kAdmin, "incidents_idx_live_"},
      {"a rare type", rareType, kAdmin, "incidents_idx_live_type_id_occurred_date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string plan = Plan(c.Filters, c.User);
    EXPECT_FALSE(ReadsWholeTable(plan)) << plan;
    EXPECT_TRUE(Uses(plan, c.Index)) << plan;
  }
}

// The administrator's deep page reads the date order; that of a user who sees some of
// the types merges the date orders of those types.
TEST_F(IncidentSearchPlanTest, DeepPagesFindTheirIdsOnTheIndexAlone) {
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "newest first" : "oldest first");
    TIncidentFiltersData page = Page(1000);
    page.OrderDescending = descending;
    const std::string plan = Plan(page, kAdmin);
    EXPECT_FALSE(ReadsWholeTable(plan)) << plan;
    EXPECT_TRUE(Uses(plan, "Index Only Scan" + std::string(descending ? " Backward" : "") +
                               " using incidents_idx_live_occurred_date")) << plan;
    // (Page 100: the viewer's types hold some 45,000 live rows here.)
    TIncidentFiltersData viewerPage = Page(100);
    viewerPage.OrderDescending = descending;
    const std::string merged = Plan(viewerPage, kViewer);
    EXPECT_FALSE(ReadsWholeTable(merged)) << merged;
    EXPECT_TRUE(Uses(merged, "Merge Append")) << merged;
    EXPECT_TRUE(Uses(merged, "Index Only Scan" + std::string(descending ? " Backward" : "") +
                                 " using incidents_idx_live_type_id_occurred_date")) << merged;
  }
}

// Without a filter the count and the charts add up the kept live counts and read no
// incident; with one they read an index of the live incidents alone.
TEST_F(IncidentSearchPlanTest, CountAndChartsReadAnIndexOnly) {
  std::vector<TGUID> typeIds;
  for (const auto& id : db_->Rows("select id from incident_types order by name limit 3"))
    typeIds.push_back(TGUID::Parse("{" + id + "}"));
  for (bool filtered : {false, true}) {
    TIncidentFiltersData filters;
    if (filtered) filters.TypeIdList = typeIds;
    TIncidentFiltersData count = filters;
    count.ResponseAsCountRecords = true;
    for (const auto& user : {kAdmin, kViewer}) {
      SCOPED_TRACE(user.ToShortString() + (filtered ? ", filtered" : ""));
      for (const std::string& plan :
           {Plan(count, user), ChartPlan<model::TResponseIncidentChartByIncidentType>(user, filters),
            ChartPlan<model::TResponseIncidentChartByPriority>(user, filters)}) {
        EXPECT_FALSE(ReadsWholeTable(plan)) << plan;
        if (filtered) {
          EXPECT_TRUE(Uses(plan, "Index Only Scan using incidents_idx_live_")) << plan;
        } else {
          EXPECT_TRUE(Uses(plan, "on incident_live_counts")) << plan;
          EXPECT_FALSE(Uses(plan, "on incidents ")) << plan;
        }
      }
    }
  }
}

TEST_F(IncidentSearchPlanTest, TextSearchReadsTheIndexOfTheSystemLanguage) {
  struct TCase {
    int Language;
    const char* Words;
    bool Notes;
    const char* Index;
  };
  const TCase cases[] = {
      {0, "forklift", false, "incidents_idx_live_descriptions_english"},
      {1, "forklift", false, "incidents_idx_live_descriptions_portuguese"},
      {2, "forklift yard", false, "incidents_idx_live_descriptions_spanish"},
      {0, "ladder", true, "incidents_idx_live_notes_english"},
      {1, "ladder", true, "incidents_idx_live_notes_portuguese"},
      {2, "ladder", true, "incidents_idx_live_notes_spanish"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    db_->Exec("update system_settings set language = " + std::to_string(c.Language));
    model::ForgetStandardLanguage();
    TIncidentFiltersData filters;
    filters.PageSize = 50;
    (c.Notes ? filters.Notes : filters.Descriptions) = c.Words;
    const std::string plan = Plan(filters);
    EXPECT_FALSE(ReadsWholeTable(plan)) << plan;
    EXPECT_TRUE(Uses(plan, c.Index)) << plan;
    // In date order: the walk reads the date index; the fallback, the text index.
    filters.OrderBy = "occurred_date";
    const std::string walk = Plan(filters);
    EXPECT_FALSE(ReadsWholeTable(walk)) << walk;
    EXPECT_TRUE(Uses(walk, "incidents_idx_live_occurred_date")) << walk;
    const std::string fallback = FallbackPlan(filters);
    EXPECT_FALSE(ReadsWholeTable(fallback)) << fallback;
    EXPECT_TRUE(Uses(fallback, c.Index)) << fallback;
  }
  // A word of one row in a hundred, in date order and without, in each language. For a
  // user who sees some types the text index finds the rows of those types alone: no
  // type index adds a bitmap of every row of the types.
  for (int language : {0, 1, 2}) {
    db_->Exec("update system_settings set language = " + std::to_string(language));
    model::ForgetStandardLanguage();
    for (const auto& user : {kAdmin, kViewer}) {
      SCOPED_TRACE(user.ToShortString() + ", language " + std::to_string(language));
      TIncidentFiltersData filters = Page(1);
      filters.Descriptions = "warehouse";
      TIncidentFiltersData unordered;
      unordered.PageSize = 50;
      unordered.Descriptions = "warehouse";
      TIncidentFiltersData count;
      count.ResponseAsCountRecords = true;
      count.Descriptions = "warehouse";
      for (const std::string& plan : {FallbackPlan(filters, user), Plan(unordered, user), Plan(count, user)}) {
        EXPECT_FALSE(ReadsWholeTable(plan)) << plan;
        EXPECT_TRUE(Uses(plan, "Bitmap Index Scan on incidents_idx_live_descriptions_")) << plan;
        EXPECT_FALSE(Uses(plan, "BitmapAnd")) << plan;
      }
    }
  }
}

}  // namespace

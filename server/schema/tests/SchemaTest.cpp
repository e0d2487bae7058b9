// The schema's functions and triggers, on a database the builder made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/DB.h"
#include "testing/ScratchDatabase.h"
#include "server/model/User.h"
#include "server/schema/DatabaseBuilder.h"

namespace {

using namespace dossiva::server::schema;
using dossiva::testing::TPgClient;
using dossiva::testing::TRow;
using dossiva::testing::TScratchDatabase;

// Each test builds a fresh scratch database with the schema builder, seeds one incident type, one
// ordinary user and a group holding that user, then sends SQL through a Postgres client to check
// what the schema's triggers and functions accept, refuse or compute. Fixture helpers build
// incident rows from a struct with defaults, grant the group an action on the type, and link a
// parent incident to its revision through child_id. Refusals are read back as a SQLSTATE and
// message pair through Error. Later inserts reference the seeded ids, so every test relies on
// SetUp having run completely first.
const std::string kAdmin = dossiva::base::TGUID::Parse(dossiva::server::model::kAdminUserId).ToShortString();
// Fixed UUID literals let the SQL in the tests name the seeded rows directly.
const std::string kType = "11111111-0000-0000-0000-000000000001";
const std::string kUser = "22222222-0000-0000-0000-000000000001";
const std::string kGroup = "33333333-0000-0000-0000-000000000001";

class SchemaTest : public ::testing::Test {
 protected:
  // A fresh database must report Upgraded. A fatal failure here skips the test body, so pg_ is
  // never used while null. The type and group are inserted before the rows that reference them.
  void SetUp() override {
    TDatabaseBuilder::TOptions options;
    options.DatabaseName = db_.Name();
    options.Settings = &settings_;
    const TBuildResult built = TDatabaseBuilder::Build(options);
    ASSERT_EQ(built.Outcome, TBuildOutcome::Upgraded) << built.Message;
    pg_ = std::make_unique<TPgClient>(db_.Name());
    pg_->Query("insert into incident_types (id, name) values ($1, 'Theft')", {kType});
    pg_->Query("insert into users (id, name, username, created) values ($1, 'Operator', 'op', localtimestamp)",
               {kUser});
    pg_->Query("insert into user_groups (id, name) values ($1, 'Operators')", {kGroup});
    pg_->Query("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), $1, $2)",
               {kGroup, kUser});
  }

  // Adds one permission row for kType. In these tests action 1 allows create, 2 allows modify and
  // 3 allows delete. The number is sent as text for the server to cast.
  void Grant(int action, const std::string& group = kGroup) {
    pg_->Query("insert into incident_types_permissions (id, incident_type_id, user_group_id, action) "
               "values (gen_random_uuid(), $1, $2, $3)",
               {kType, group, std::to_string(action)});
  }

  // nullif turns an empty parameter into SQL null. An empty number lets the schema assign the next
  // one, while "1" marks a revision of incident number 1. An empty customFields is stored as null.
  static constexpr const char* kInsertIncident =
      "insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id, \"number\", "
      "custom_fields) values ($1, $2, $3, $4, $5, $6, nullif($7, '')::integer, nullif($8, '')::jsonb)";

  // Defaults to the administrator, who passes the incident permission checks without any grant.
  // Tests override user to exercise the rights of the ordinary user.
  struct TIncident {
    std::string id;
    std::string created = "2024-01-01 10:00:00";
    std::string occurred = "2024-01-01 09:00:00";
    std::string text = "broken window";
    std::string user = kAdmin;
    std::string number{};
    std::string customFields{};
  };
  // The order must match placeholders $1 to $8, and the type is always kType.
  std::vector<std::string> Params(const TIncident& i) {
    return {i.id, kType, i.created, i.occurred, i.text, i.user, i.number, i.customFields};
  }
  void Insert(const TIncident& i) { pg_->Query(kInsertIncident, Params(i)); }
  // Returns an empty string when the row is missing or its number is null.
  std::string Number(const std::string& id) {
    return pg_->Value("select \"number\" from incidents where id = $1", {id}).value_or("");
  }
  // Setting child_id on the parent is the update that fires the incidents triggers, such as the
  // redundancy check.
  std::string Link(const std::string& parent, const std::string& child) {
    return "update incidents set child_id = '" + child + "' where id = '" + parent + "'";
  }

  dossiva::base::TSettingsFile settings_;
  TScratchDatabase db_;
  // Members initialise in declaration order, so db_ must stay declared above driver_, which reads
  // db_.Name().
  dossiva::server::core::TPostgresSqlDriver driver_{dossiva::base::DatabasePassword(), db_.Name()};
  std::unique_ptr<TPgClient> pg_;
};

TEST_F(SchemaTest, IncidentRightsPerTypeAndNumbers) {
  // Create.
  const TIncident byUser{.id = "a0000000-0000-0000-0000-000000000001", .user = kUser};
  // Error returns the failure's state and message instead of throwing, so the refusal can be
  // compared.
  auto error = pg_->Error(kInsertIncident, Params(byUser));
  EXPECT_EQ(error.SqlState, "45001");
  EXPECT_EQ(error.Message, "User has no rights to create this incident type");
  Grant(1);
  Insert(byUser);
  // The first incident with no number given takes 1 from the sequence.
  EXPECT_EQ(Number(byUser.id), "1");

  // The administrator needs no right; a new incident takes the next number even when
  // one is given as 0.
  Insert({.id = "b0000000-0000-0000-0000-000000000001", .number = "0"});
  // The admin's incident gets 2, the next sequence value, even though 0 was passed.
  EXPECT_EQ(Number("b0000000-0000-0000-0000-000000000001"), "2");

  // A revision carries its incident's number and needs the modify right.
  const TIncident revision{.id = "a0000000-0000-0000-0000-000000000002", .created = "2024-01-02 10:00:00",
                           .text = "broken door", .user = kUser, .number = "1"};
  error = pg_->Error(kInsertIncident, Params(revision));
  EXPECT_EQ(error.SqlState, "45001");
  EXPECT_EQ(error.Message, "User has no rights to modify this incident type");
  Grant(2);
  Insert(revision);
  // The revision keeps number 1 instead of drawing a new one.
  EXPECT_EQ(Number(revision.id), "1");
  pg_->Query(Link(byUser.id, revision.id));

  // Deleting takes the delete right of the deleting user.
  const std::string deleteSql =
      "update incidents set delete_date = localtimestamp, delete_reason = 'x', delete_user_id = $2 where id = $1";
  // The check uses delete_user_id, so the ordinary user is refused until Grant(3) follows.
  error = pg_->Error(deleteSql, {revision.id, kUser});
  EXPECT_EQ(error.SqlState, "45001");
  EXPECT_EQ(error.Message, "User has no rights to delete this incident type");
  Grant(3);
  pg_->Query(deleteSql, {revision.id, kUser});
}

// Times 09:00:10 and 09:00:50 fall in the same minute. The custom fields differ only in key order
// and array order, so after normalisation they compare equal.
TEST_F(SchemaTest, RedundantRevisionIsRefused) {
  Insert({.id = "a0000000-0000-0000-0000-000000000001",
          .occurred = "2024-01-01 09:00:10",
          .customFields = R"({"a": [1, 2, {"x": 1, "y": [3, 4]}], "b": "t"})"});
  // Same fields but for a time within the same minute and the order inside the custom
  // fields' arrays.
  Insert({.id = "a0000000-0000-0000-0000-000000000002",
          .created = "2024-01-02 10:00:00",
          .occurred = "2024-01-01 09:00:50",
          .number = "1",
          .customFields = R"({"b": "t", "a": [{"y": [4, 3], "x": 1}, 2, 1]})"});
  // The refusal happens on linking the parent, not on inserting the revision, and uses state 45000
  // instead of the permission state 45001.
  auto error = pg_->Error(Link("a0000000-0000-0000-0000-000000000001", "a0000000-0000-0000-0000-000000000002"));
  EXPECT_EQ(error.SqlState, "45000");
  EXPECT_EQ(error.Message, "No relevant changes detected relative to the parent incident.");

  // Setting only the deletion date passes the check.
  pg_->Query("update incidents set child_id = 'a0000000-0000-0000-0000-000000000002', delete_date = localtimestamp, "
             "delete_reason = 'x', delete_user_id = $1 where id = 'a0000000-0000-0000-0000-000000000001'",
             {kAdmin});

  // A revision that changes one relevant field is accepted.
  Insert({.id = "a0000000-0000-0000-0000-000000000003", .created = "2024-01-03 10:00:00", .occurred = "2024-01-01 09:01:00",
          .number = "1", .customFields = R"({"a": [1, 2, {"x": 1, "y": [3, 4]}], "b": "t"})"});
  // Accepted because occurred moves from 09:00:50 to 09:01:00, crossing into a new minute.
  pg_->Query(Link("a0000000-0000-0000-0000-000000000002", "a0000000-0000-0000-0000-000000000003"));
}

TEST_F(SchemaTest, HistoryTreeAndHistoryOfAChain) {
  const std::vector<std::string> ids = {"a0000000-0000-0000-0000-000000000001", "a0000000-0000-0000-0000-000000000002",
                                        "a0000000-0000-0000-0000-000000000003", "a0000000-0000-0000-0000-000000000004"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Revision i is created on day i+1 at 10:00. Only the first row has no number, so all four
    // share number 1 and each link sets the previous row's child_id.
    Insert({.id = ids[i], .created = "2024-01-0" + std::to_string(i + 1) + " 10:00:00",
            .text = "text " + std::to_string(i), .number = i == 0 ? "" : "1"});
    if (i > 0) pg_->Query(Link(ids[i - 1], ids[i]));
  }
  // A separate incident that must not appear in the chain's results.
  Insert({.id = "b0000000-0000-0000-0000-000000000001"});  // another incident

  // From the second revision: newest first, levels relative to it.
  const std::vector<TRow> expected = {{ids[3], std::nullopt, "3"},
                                      {ids[2], ids[3], "2"},
                                      {ids[1], ids[2], "1"},
                                      {ids[0], ids[1], "0"}};
  // Rows come newest first, and level counts steps from the queried id, so querying the oldest
  // revision gives levels 3 down to 0.
  EXPECT_EQ(pg_->Query("select id, child_id, level from get_incident_history_tree($1)", {ids[0]}), expected);
  const auto fromMiddle = pg_->Query("select id, level from get_incident_history_tree($1)", {ids[2]});
  // Querying ids[2] makes it level 0, with its child at 1 and its ancestors at -1 and -2.
  const std::vector<TRow> expectedMiddle = {{ids[3], "1"}, {ids[2], "0"}, {ids[1], "-1"}, {ids[0], "-2"}};
  EXPECT_EQ(fromMiddle, expectedMiddle);

  // Attachments of the first revision and the deletion of one of them.
  pg_->Query("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
             "user_added_id) values ('f0000000-0000-0000-0000-000000000001', $1, '2024-01-01 11:00', 'png', "
             "'a.png', $2)",
             {ids[0], kAdmin});
  // The update has no where clause, so it marks every attachment, and only one exists.
  pg_->Query("update incident_attachments set date_deleted = '2024-01-03 11:00', user_deleted_id = $1, "
             "delete_reason = 'wrong file', to_delete_file = true",
             {kAdmin});
  const std::vector<TRow> history = {
      {"incident", ids[0], std::nullopt},          {"attachment", "f0000000-0000-0000-0000-000000000001", std::nullopt},
      {"incident", ids[1], std::nullopt},          {"incident", ids[2], std::nullopt},
      {"attachment_delete", "f0000000-0000-0000-0000-000000000001", "wrong file"},
      {"incident", ids[3], std::nullopt}};
  // Events are ordered by time: the incident on 01-01 at 10:00, then the attachment at 11:00, the
  // revisions on 01-02 and 01-03 at 10:00, the attachment deletion on 01-03 at 11:00, and the last
  // revision on 01-04. Only the deletion row carries a reason.
  EXPECT_EQ(pg_->Query("select typ, id, delete_reason from get_incident_history($1)", {ids[3]}), history);
}

TEST_F(SchemaTest, AttachmentAndCameraRights) {
  Insert({.id = "a0000000-0000-0000-0000-000000000001"});
  const std::string attach =
      "insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
      "user_added_id) values (gen_random_uuid(), 'a0000000-0000-0000-0000-000000000001', localtimestamp, 'png', "
      "'a.png', $1)";
  const std::string camera =
      "insert into incident_cameras (id, incident_id, name, add_datetime, add_user_id, vms_must_download_video, "
      "vms_error_message) values ('c0000000-0000-0000-0000-000000000001', 'a0000000-0000-0000-0000-000000000001', "
      "'Gate', localtimestamp, $1, true, 'timeout')";

  // Attachments and cameras need the modify right, and each check appends its own suffix to the
  // message.
  EXPECT_EQ(pg_->Error(attach, {kUser}).Message, "User has no rights to modify this incident type - Attachment");
  EXPECT_EQ(pg_->Error(camera, {kUser}).Message, "User has no rights to modify this incident type - Camera");
  // The camera check grants the administrator nothing by its id.
  EXPECT_EQ(pg_->Error(camera, {kAdmin}).Message, "User has no rights to modify this incident type - Camera");
  // The attachment check lets the administrator through without any grant.
  pg_->Query(attach, {kAdmin});

  // A single modify grant to the user's group unlocks both attachment and camera inserts.
  Grant(2);
  pg_->Query(attach, {kUser});
  pg_->Query(camera, {kUser});

  // Deleting a camera logically marks its file and clears its download state.
  pg_->Query("update incident_cameras set delete_datetime = localtimestamp, delete_user_id = $1, "
             "delete_reason = 'x'",
             {kUser});
  // After deletion the file is flagged, and the download flag, found flag, error text and last
  // attempt are all null.
  const TRow expected = {"t", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(pg_->Query("select to_delete_file, vms_must_download_video, vms_video_file_found, vms_error_message, "
                       "vms_last_download_attempt from incident_cameras")[0],
            expected);
  // The deletion columns go together.
  EXPECT_EQ(pg_->Error("update incident_cameras set delete_reason = null").SqlState, "23514");
}

TEST_F(SchemaTest, DeletedPriorityLeavesItsIncidentTypes) {
  // The priority row must exist before incident types can point at it.
  pg_->Query("insert into priorities (id, name, value, color) values "
             "('44444444-0000-0000-0000-000000000001', 'High', 1, '#f00')");
  pg_->Query("update incident_types set priority_id = '44444444-0000-0000-0000-000000000001'");
  pg_->Query("update priorities set name = 'Higher'");
  // Renaming a priority leaves the link in place, and only setting deleted clears it.
  EXPECT_EQ(pg_->Value("select priority_id::text from incident_types"), "44444444-0000-0000-0000-000000000001");
  pg_->Query("update priorities set deleted = true");
  EXPECT_EQ(pg_->Value("select priority_id::text from incident_types"), std::nullopt);
}

TEST_F(SchemaTest, TriggersAndFunctionsAtCurrentVersion) {
  const std::vector<TRow> triggers = {
      {"incident_attachments", "validate_incident_attachment_permission_trigger"},
      {"incident_cameras", "trg_incident_cameras_logical_delete"},
      {"incident_cameras", "validate_incident_camera_permission_trigger"},
      {"incidents", "incident_live_counts_delete"},
      {"incidents", "incident_live_counts_insert"},
      {"incidents", "incident_live_counts_truncate"},
      {"incidents", "incident_live_counts_update"},
      {"incidents", "prevent_redundant_update"},
      {"incidents", "validate_incident_permissions_trigger"},
      {"priorities", "priorities_incident_types"},
  };
  // Excluding tgisinternal drops the triggers that back constraints, leaving only those the schema
  // declares, sorted by table and then by name.
  EXPECT_EQ(pg_->Query("select c.relname::text, t.tgname::text from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                       "where not t.tgisinternal order by 1, 2"),
            triggers);
  const std::vector<TRow> functions = {
      {"admin_id"},
      {"check_incident_update"},
      {"get_incident_history"},
      {"get_incident_history_tree"},
      {"incident_live_counts_change"},
      {"incident_typed_lexeme"},
      {"incident_typed_lexemes"},
      {"normalize_jsonb"},
      {"priorities_incident_type"},
      {"trg_incident_cameras_logical_delete"},
      {"validate_incident_attachment_permission"},
      {"validate_incident_camera_permission"},
      {"validate_incident_permissions"},
  };
  // Only functions in the public schema are listed, so the set must match exactly.
  EXPECT_EQ(pg_->Query("select p.proname::text from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                       "where n.nspname = 'public' order by 1"),
            functions);
  EXPECT_EQ(pg_->Value("select admin_id()::text"), kAdmin);
  // Arrays are sorted at every depth, so [3, 1, …] becomes [1, 3, …] and the inner [2, 1] becomes
  // [1, 2]. Object keys come out in order.
  EXPECT_EQ(pg_->Value("select normalize_jsonb('{\"b\": [3, 1, {\"z\": 1, \"a\": [2, 1]}], \"a\": null}')::text"),
            R"({"a": null, "b": [1, 3, {"a": [1, 2], "z": 1}]})");
  // The sequence that numbers incidents.
  const TRow sequence = {"integer", "1", "1", "1", "2147483647", "1", "false"};
  // The sequence is integer-typed, starts and steps at 1, tops out at 2147483647, caches one value
  // and does not cycle.
  EXPECT_EQ(pg_->Query("select data_type::text, start_value::text, increment_by::text, min_value::text, "
                       "max_value::text, cache_size::text, cycle::text from pg_sequences "
                       "where sequencename = 'incidents_number_seq'")[0],
            sequence);
  // This shows the sequence is owned by incidents.number.
  EXPECT_EQ(pg_->Value("select pg_get_serial_sequence('public.incidents', 'number')"),
            "public.incidents_number_seq");
}

}  // namespace

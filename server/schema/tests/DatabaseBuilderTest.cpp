/*
 * Tests the database builder against a database named by db_. The fixture registers a driver with
 * the program's database password for that name. Older schemas are made by running the embedded
 * scripts up to a version, and rows are seeded and read back through a separate TPgClient. Each
 * test then calls Build or Execute and checks the version, rows, indexes and log lines.
 * TLogCapture replaces the log backend while it lives, so tests can match the exact messages
 * Execute writes. The failure tests plant an object whose name a script also creates, check that
 * everything stays as it was, remove the object and build again.
 */
#include "server/schema/DatabaseBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/Guid.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "testing/ScratchDatabase.h"
#include "server/model/Password.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"
#include "server/schema/BuilderConnection.h"
#include "server/schema/SqlScript.h"

namespace {

using namespace dossiva::server::schema;
using dossiva::testing::TPgClient;
using dossiva::testing::TRow;
using dossiva::testing::TScratchDatabase;
namespace core = dossiva::server::core;

// The administrator's id in the short form DoBuild passes as :admin_id; it is used to find the
// seeded user row.
const std::string kAdmin = dossiva::base::TGUID::Parse(dossiva::server::model::kAdminUserId).ToShortString();
const std::string kCurrent = std::to_string(kCurrentDatabaseVersion);
const std::string kIncidentsModule = "6a508e5d-0fc5-46e7-9b6e-39a3985c7330";

// Collects the log lines written while it lives.
class TLogCapture {
 public:
  TLogCapture() {
    // Lines are appended under the mutex, so a message logged from another thread is not lost or
    // torn.
    core::SetLogBackend([this](core::TLogLevel level, std::string_view message, std::string_view) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, std::string(message));
    });
  }
  // On destruction an empty backend is set, not whichever backend was in place before.
  ~TLogCapture() { core::SetLogBackend({}); }

  bool Has(core::TLogLevel level, const std::string& message) {
    std::lock_guard lock(mutex_);
    // Level and whole message must both match; a message differing by one character is not found.
    return std::find(lines_.begin(), lines_.end(), std::make_pair(level, message)) != lines_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<core::TLogLevel, std::string>> lines_;
};

class DatabaseBuilderTest : public ::testing::Test {
 protected:
  TDatabaseBuilder::TOptions Options() {
    TDatabaseBuilder::TOptions options;
    // Options reads settings_ through a pointer, so a test that replaces settings_ before calling
    // Options changes the password and pepper the build uses.
    options.DatabaseName = db_.Name();
    options.Settings = &settings_;
    return options;
  }

  // A database that the scripts up to `version` made, as an older program left it.
  void CreateAtVersion(int version) {
    // The database is created here, so Build finds it and reads its version instead of creating
    // it.
    db_.Create();
    auto session = OpenBuilderConnection(db_.Name());
    TSqlScriptParams params;
    params.Set("admin_id", kAdmin);
    // The password parameter is the plain text "hash", so a later check can tell that an upgrade
    // did not rewrite it.
    params.Set("admin_password", "hash");
    for (const auto& script : EmbeddedSchemaScripts()) {
      // Scripts run in list order, each in its own transaction as in Build, from v1 up to the
      // version asked for.
      if (script.Version <= version) RunSqlScript(*session, script.Name, script.Text, params);
    }
  }

  // An empty string when maintenance gives no value, so a comparison with a version fails visibly.
  std::string Version(TPgClient& pg) { return pg.Value("select database_version from maintenance").value_or(""); }

  dossiva::base::TSettingsFile settings_;
  TScratchDatabase db_;
  // Declared after db_, so db_.Name() is ready when the driver is constructed.
  dossiva::server::core::TPostgresSqlDriver driver_{dossiva::base::DatabasePassword(), db_.Name()};
};

TEST_F(DatabaseBuilderTest, EmptyClusterEndsAtCurrentVersionWithSeedRows) {
  TLogCapture log;
  // The first Execute finds no database, creates it and runs every script from version 0.
  ASSERT_TRUE(TDatabaseBuilder::Execute(Options()));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Database not found. Creating a new database."));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Initializating a new database"));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Database upgraded from v0 to v" + kCurrent));

  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(pg.Value("select count(*) from maintenance"), "1");
  // These seed counts come from the scripts themselves; a script that changes the seed data must
  // change them too.
  EXPECT_EQ(pg.Value("select count(*) from modules"), "10");
  EXPECT_EQ(pg.Value("select count(*) from features"), "9");
  EXPECT_EQ(pg.Value("select count(*) from features where module_id = $1", {kIncidentsModule}), "0");
  // Matching f.id to m.id finds features that share their module's id; 9 of the 10 modules have
  // such a "Module access" feature.
  EXPECT_EQ(pg.Value("select count(*) from features f join modules m on m.id = f.module_id "
                     "where f.id = m.id and f.name = 'Module access'"),
            "9");
  // The encoding comes from CreateDatabaseSql's ENCODING clause.
  EXPECT_EQ(pg.Value("select pg_encoding_to_char(encoding) from pg_database where datname = $1", {db_.Name()}),
            "UTF8");

  auto settingsRow = pg.Query(
      "select id, language, file_image_max_size, file_max_size, file_image_types, file_audio_types, "
      "file_video_types, file_doc_types, smtp_host from system_settings");
  ASSERT_EQ(settingsRow.size(), 1u);
  // The nullopt cells are SQL NULLs.
  const dossiva::testing::TRow expected = {"28d45469-404c-4117-af5a-f57c0b7bf8e8", "1", std::nullopt, std::nullopt,
                                  "png,jpg", "mp3,wav", "mp4,avi", "doc,docx,pdf", std::nullopt};
  EXPECT_EQ(settingsRow[0], expected);

  // The administrator logs in with the initial password "qorvt".
  auto admin = pg.Query("select username, name, password, actived, deleted, kind from users where id = $1",
                        {kAdmin});
  ASSERT_EQ(admin.size(), 1u);
  const dossiva::testing::TRow expectedAdmin = {"admin", "Administrator",
                                       "c38ba248d8c74885a8800753e7d73a3b9ab34ad92b60582d9be833e86ffb37c6",
                                       "t", "f", "0"};
  EXPECT_EQ(admin[0], expectedAdmin);
  EXPECT_EQ(pg.Value("select count(*) from users"), "1");

  // A second start finds it current and changes nothing.
  EXPECT_EQ(TDatabaseBuilder::Build(Options()).Outcome, TBuildOutcome::AlreadyCurrent);
  ASSERT_TRUE(TDatabaseBuilder::Execute(Options()));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Database ok"));
}

TEST_F(DatabaseBuilderTest, InitialPasswordAndPepperComeFromTheSettings) {
  // Both keys are read by DoBuild for a new database only.
  settings_ = dossiva::base::TSettingsFile::Parse("admin_initial_password = Str0ng pass\npassword_pepper = p3p\n");
  ASSERT_TRUE(TDatabaseBuilder::Execute(Options()));
  TPgClient pg(db_.Name());
  // Parsed here in braced form, while DoBuild parses kAdminUserId; the hashes can match only if
  // both give the same id.
  const auto key = dossiva::base::TGUID::Parse("{" + kAdmin + "}");
  EXPECT_EQ(pg.Value("select password from users where id = $1", {kAdmin}),
            dossiva::server::model::TPassword::EncodeToHash(key, "Str0ng pass", settings_));
  // The stored hash differs from one made with the default password and no pepper, so the settings
  // were used.
  EXPECT_NE(pg.Value("select password from users where id = $1", {kAdmin}),
            dossiva::server::model::TPassword::EncodeToHash(key, "qorvt", dossiva::base::TSettingsFile{}));
}

TEST_F(DatabaseBuilderTest, NewerDatabaseIsRefusedAndLeftUnchanged) {
  // Built to the current version, then marked one higher than this program knows.
  CreateAtVersion(kCurrentDatabaseVersion);
  const std::string newer = std::to_string(kCurrentDatabaseVersion + 1);
  {
    TPgClient pg(db_.Name());
    pg.Query("update maintenance set database_version = " + newer);
    // No script would run with the modules emptied unnoticed: their count staying at 0 below shows
    // the refused build changed nothing.
    pg.Query("delete from modules");
  }
  TLogCapture log;
  EXPECT_FALSE(TDatabaseBuilder::Execute(Options()));
  EXPECT_TRUE(log.Has(core::TLogLevel::Error,
                      "The database is not compatible with this version. Can not continue the excution."));
  // Build gives the same TooNew outcome without the log line and reports the higher version it
  // found.
  const TBuildResult result = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(result.Outcome, TBuildOutcome::TooNew);
  EXPECT_EQ(result.FoundVersion, kCurrentDatabaseVersion + 1);

  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), newer);
  EXPECT_EQ(pg.Value("select count(*) from modules"), "0");
}

TEST_F(DatabaseBuilderTest, VersionTwoDatabaseIsUpgradedAndItsIncidentsNumbered) {
  CreateAtVersion(2);
  {
    TPgClient pg(db_.Name());
    pg.Query("insert into incident_types (id, name) values ('11111111-0000-0000-0000-000000000001', 'Theft')");
    auto add = [&](const std::string& id, const std::string& created, const std::string& text) {
      pg.Query("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id) "
               "values ($1, '11111111-0000-0000-0000-000000000001', $2, $2, $3, $4)",
               {id, created, text, kAdmin});
    };
    auto link = [&](const std::string& parent, const std::string& child) {
      pg.Query("update incidents set child_id = $2 where id = $1", {parent, child});
    };
    // Chain A: three revisions; B: alone, created between A's revisions; C: a chain
    // whose second revision carries an earlier creation time than its first.
    add("a0000000-0000-0000-0000-000000000001", "2024-01-01 10:00", "a1");
    add("b0000000-0000-0000-0000-000000000001", "2024-01-02 10:00", "b1");
    add("a0000000-0000-0000-0000-000000000002", "2024-01-03 10:00", "a2");
    add("a0000000-0000-0000-0000-000000000003", "2024-01-04 10:00", "a3");
    add("c0000000-0000-0000-0000-000000000001", "2024-01-05 10:00", "c1");
    add("c0000000-0000-0000-0000-000000000002", "2024-01-05 09:00", "c2");
    // Each link sets child_id on an incident to its next revision, forming the chains a1 to a3 and
    // c1 to c2.
    link("a0000000-0000-0000-0000-000000000001", "a0000000-0000-0000-0000-000000000002");
    link("a0000000-0000-0000-0000-000000000002", "a0000000-0000-0000-0000-000000000003");
    link("c0000000-0000-0000-0000-000000000001", "c0000000-0000-0000-0000-000000000002");
  }

  TLogCapture log;
  ASSERT_TRUE(TDatabaseBuilder::Execute(Options()));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Found an old database, upgrading it"));
  EXPECT_TRUE(log.Has(core::TLogLevel::Info, "Database upgraded from v2 to v" + kCurrent));

  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), kCurrent);
  auto rows = pg.Query("select descriptions, \"number\" from incidents order by descriptions");
  // Every revision of a chain shares one number, and the chains are numbered 1, 2, 3 in this order
  // even though c2's creation time is earlier than c1's.
  const std::vector<dossiva::testing::TRow> expected = {{"a1", "1"}, {"a2", "1"}, {"a3", "1"},
                                               {"b1", "2"}, {"c1", "3"}, {"c2", "3"}};
  EXPECT_EQ(rows, expected);
  // The administrator's seeded hash is not touched by an upgrade.
  EXPECT_EQ(pg.Value("select password from users where id = $1", {kAdmin}), "hash");

  // New incidents continue the sequence.
  pg.Query("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id) "
           "values ('d0000000-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000001', "
           "localtimestamp, localtimestamp, 'd1', $1)",
           {kAdmin});
  // The sequence continues after the highest number assigned, 3, so the next incident gets 4.
  EXPECT_EQ(pg.Value("select \"number\" from incidents where descriptions = 'd1'"), "4");
}

// The indexes version 4 adds, by name.
const std::vector<TRow> kVersion4Indexes = {
    {"fki_incident_attachments_fkey_incidents"},    {"fki_incident_cameras_fkey_incidents"},
    {"incidents_idx_live_descriptions_english"},    {"incidents_idx_live_descriptions_portuguese"},
    {"incidents_idx_live_descriptions_spanish"},    {"incidents_idx_live_notes_english"},
    {"incidents_idx_live_notes_portuguese"},        {"incidents_idx_live_notes_spanish"},
    {"incidents_idx_live_number"},                  {"incidents_idx_live_occurred_date"},
    {"incidents_idx_live_type_id_occurred_date"},
};

std::vector<TRow> Version4Indexes(TPgClient& pg) {
  std::string names;
  // The names are joined into one comma list so a single text parameter carries them all; each
  // row's first cell is optional, hence the dereference.
  for (const auto& row : kVersion4Indexes) names += (names.empty() ? "" : ",") + *row[0];
  // Sorted by name so the result compares equal to kVersion4Indexes, which is listed in that
  // order.
  return pg.Query("select indexname::text from pg_indexes where schemaname = 'public' "
                  "and indexname = any(string_to_array($1, ',')) order by 1",
                  {names});
}

// The stored text vectors version 5 adds to the incidents.
const char* const kVersion5Columns =
    "descriptions_tsv_english,descriptions_tsv_portuguese,descriptions_tsv_spanish,"
    "notes_tsv_english,notes_tsv_portuguese,notes_tsv_spanish";

// Every row of the tables an incident touches and the shape of every table, as
// digests, leaving out the columns of version 5 and its table of live counts (with
// its triggers and key): equal digests mean nothing but indexes and those changed.
TRow RowsAndShape(TPgClient& pg) {
  // Subtracting a text array from jsonb drops those keys, so each incident is hashed without its
  // version 5 vector columns. The column digest covers type, nullability and default but not
  // length. In the trigger filter, "\\_" makes the underscore literal in LIKE. The query returns
  // one row, taken by [0].
  return pg.Query(
      "select (select md5(string_agg((to_jsonb(i) - string_to_array($1, ','))::text, ',' order by i.id)) "
      "from incidents i), "
      "(select md5(string_agg(a::text, ',' order by a.id)) from incident_attachments a), "
      "(select md5(string_agg(c.table_name || '.' || c.column_name || ' ' || c.data_type || ' ' || "
      "c.is_nullable || ' ' || coalesce(c.column_default, ''), ',' order by c.table_name, c.column_name)) "
      "from information_schema.columns c where c.table_schema = 'public' "
      "and c.table_name <> 'incident_live_counts' "
      "and not (c.table_name = 'incidents' and c.column_name = any(string_to_array($1, ',')))), "
      "(select string_agg(t.tgname::text, ',' order by t.tgname) from pg_trigger t where not t.tgisinternal "
      "and t.tgname not like 'incident\\_live\\_counts\\_%'), "
      "(select count(*) from pg_constraint c join pg_namespace n on n.oid = c.connamespace "
      "where n.nspname = 'public' and c.conname <> 'incident_live_counts_key')",
      {kVersion5Columns})[0];
}

// Incidents of every kind (live, revised, deleted, with and without notes).
void AddIncidents(TPgClient& pg) {
  pg.Query("insert into incident_types (id, name) values ('11111111-0000-0000-0000-000000000001', 'Theft')");
  // Fifty incidents one hour apart; even n have notes and odd n have none.
  pg.Query("insert into incidents (id, type_id, created_date, occurred_date, descriptions, notes, user_id) "
           "select gen_random_uuid(), '11111111-0000-0000-0000-000000000001', localtimestamp, "
           "timestamp '2024-01-01' + n * interval '1 hour', 'the doors ' || n || ' were opened', "
           "case when n % 2 = 0 then 'checked by the guards' end, $1 from generate_series(1, 50) n",
           {kAdmin});
  // Incident 1 gets child_id set to incident 2, so it is no longer live. The space in 'the doors 1
  // %' matches n=1 only, not 10 to 19.
  pg.Query("update incidents set child_id = (select id from incidents where descriptions like 'the doors 2 %') "
           "where descriptions like 'the doors 1 %'");
  // Incident 3 is deleted, which leaves 48 of the fifty both unrevised and undeleted.
  pg.Query("update incidents set delete_date = localtimestamp, delete_reason = 'test', delete_user_id = $1 "
           "where descriptions like 'the doors 3 %'",
           {kAdmin});
}

TEST_F(DatabaseBuilderTest, VersionThreeDatabaseGainsTheIndexesAndKeepsEveryRow) {
  CreateAtVersion(3);
  {
    TPgClient pg(db_.Name());
    AddIncidents(pg);
    // Attachments go only on incidents that are not deleted, so the later step that marks
    // attachments of deleted incidents finds none here.
    pg.Query("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
             "user_added_id) select gen_random_uuid(), id, localtimestamp, 'png', 'a.png', $1 from incidents "
             "where delete_date is null",
             {kAdmin});
    // None of version 4's indexes exist yet, so finding them afterwards shows the upgrade made
    // them.
    EXPECT_TRUE(Version4Indexes(pg).empty());
  }
  TPgClient pg(db_.Name());
  const TRow before = RowsAndShape(pg);

  const TBuildResult result = TDatabaseBuilder::Build(Options());
  ASSERT_EQ(result.Outcome, TBuildOutcome::Upgraded) << result.Message;
  EXPECT_EQ(result.FoundVersion, 3);
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(Version4Indexes(pg), kVersion4Indexes);
  // Equal digests mean the scripts from v4 on changed no row and no column or trigger outside what
  // RowsAndShape leaves out.
  EXPECT_EQ(RowsAndShape(pg), before);
  EXPECT_EQ(pg.Value("select count(*) from incidents"), "50");
  // One attachment per incident not deleted: 50 minus incident 3 gives 49.
  EXPECT_EQ(pg.Value("select count(*) from incident_attachments"), "49");
}

TEST_F(DatabaseBuilderTest, FailedIndexStepLeavesVersionThree) {
  CreateAtVersion(3);
  {
    // An object that already carries the name of the step's last index.
    TPgClient pg(db_.Name());
    // Index names share one namespace across tables, so v4's CREATE INDEX of this name fails.
    pg.Query("create index fki_incident_cameras_fkey_incidents on incident_cameras (name)");
  }
  const TBuildResult failed = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(failed.Outcome, TBuildOutcome::Failed);
  EXPECT_NE(failed.Message.find("Script v4, line "), std::string::npos) << failed.Message;
  {
    TPgClient pg(db_.Name());
    EXPECT_EQ(Version(pg), "3");
    // The indexes made before the failing statement went with it.
    EXPECT_EQ(Version4Indexes(pg), (std::vector<TRow>{{"fki_incident_cameras_fkey_incidents"}}));
    pg.Query("drop index fki_incident_cameras_fkey_incidents");
  }
  // With the collision gone, the same scripts run from version 3 again.
  ASSERT_EQ(TDatabaseBuilder::Build(Options()).Outcome, TBuildOutcome::Upgraded);
  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(Version4Indexes(pg), kVersion4Indexes);
}

TEST_F(DatabaseBuilderTest, FailingScriptLeavesNothingAndRunsAgainOnceTheFaultIsGone) {
  CreateAtVersion(2);
  {
    TPgClient pg(db_.Name());
    // A table of a name the next script creates, so that script stops at this name with the
    // server's "already exists" message.
    pg.Query("create table public.incident_types_permissions (x integer)");
  }
  TLogCapture log;
  const TBuildResult failed = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(failed.Outcome, TBuildOutcome::Failed);
  EXPECT_NE(failed.Message.find("\"incident_types_permissions\" already exists"), std::string::npos)
      << failed.Message;
  EXPECT_FALSE(TDatabaseBuilder::Execute(Options()));
  // Execute logs exactly the message Build returned.
  EXPECT_TRUE(log.Has(core::TLogLevel::Error, failed.Message));
  {
    TPgClient pg(db_.Name());
    EXPECT_EQ(Version(pg), "2");
    // The statements before the failing one were undone with it.
    EXPECT_EQ(pg.Value("select count(*) from information_schema.columns "
                       "where table_name = 'incidents' and column_name = 'number'"),
              "0");
    // to_regclass gives NULL for a relation that does not exist, which reads as nullopt.
    EXPECT_EQ(pg.Value("select to_regclass('public.incidents_number_seq')::text"), std::nullopt);
    // The function is still present at version 2; the completed upgrade later removes it (count 0
    // below).
    EXPECT_EQ(pg.Value("select count(*) from pg_proc where proname = 'priorities_value'"), "1");
    pg.Query("drop table public.incident_types_permissions");
  }
  ASSERT_TRUE(TDatabaseBuilder::Execute(Options()));
  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(pg.Value("select count(*) from pg_proc where proname = 'priorities_value'"), "0");
}

TEST_F(DatabaseBuilderTest, FailedFirstScriptOnNewDatabaseIsRetried) {
  auto options = Options();
  for (auto& script : options.Scripts) {
    // A failing statement added at the end of v1 makes the first script on a new database fail
    // after its other statements ran.
    if (script.Version == 1) script.Text += "\nSELECT 1/0;";
  }
  const TBuildResult failed = TDatabaseBuilder::Build(options);
  EXPECT_EQ(failed.Outcome, TBuildOutcome::Failed);
  EXPECT_NE(failed.Message.find("Script v1, line "), std::string::npos) << failed.Message;
  EXPECT_NE(failed.Message.find("division by zero"), std::string::npos) << failed.Message;
  // The database created before v1 ran is not dropped by the failure.
  ASSERT_TRUE(db_.Exists());

  // The database stays behind empty; the next start runs every script on it.
  const TBuildResult retried = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(retried.Outcome, TBuildOutcome::Upgraded) << retried.Message;
  // ReadVersion finds no maintenance table and no relation in public, so the leftover database
  // counts as version 0 instead of failing.
  EXPECT_EQ(retried.FoundVersion, 0);
  TPgClient pg(db_.Name());
  EXPECT_EQ(Version(pg), kCurrent);
}

TEST(DatabaseBuilderConnection, RefusedLoginIsAFailureWithoutTheSecret) {
  TScratchDatabase db;
  const std::string wrongPassword = "wrong-Pa55word-for-test";
  // A driver registered with the wrong password, so even the root lookup for the database fails at
  // login.
  dossiva::server::core::TPostgresSqlDriver driver(wrongPassword, db.Name());
  TDatabaseBuilder::TOptions options;
  options.DatabaseName = db.Name();
  const TBuildResult result = TDatabaseBuilder::Build(options);
  EXPECT_EQ(result.Outcome, TBuildOutcome::Failed);
  EXPECT_FALSE(result.Message.empty());
  // The refusal's text, as carried into the result and the log, must not contain the password.
  EXPECT_EQ(result.Message.find(wrongPassword), std::string::npos) << result.Message;
  TLogCapture log;
  EXPECT_FALSE(TDatabaseBuilder::Execute(options));
  EXPECT_TRUE(log.Has(core::TLogLevel::Error, result.Message));
  // Nothing was created, since the failure came before CREATE DATABASE.
  EXPECT_FALSE(db.Exists());
}

TEST_F(DatabaseBuilderTest, VersionFourDatabaseGainsTheTextVectorsAndKeepsEveryRow) {
  CreateAtVersion(4);
  TPgClient pg(db_.Name());
  AddIncidents(pg);
  const TRow before = RowsAndShape(pg);

  const TBuildResult result = TDatabaseBuilder::Build(Options());
  ASSERT_EQ(result.Outcome, TBuildOutcome::Upgraded) << result.Message;
  EXPECT_EQ(result.FoundVersion, 4);
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(RowsAndShape(pg), before);
  EXPECT_EQ(pg.Value("select count(*) from incidents"), "50");
  // Vacuumed after the rewrite, so that the count can read its index alone.
  EXPECT_EQ(pg.Value("select relallvisible > 0 from pg_class where oid = 'public.incidents'::regclass"), "t");
  // Every row's vectors are those of its texts, in each configuration; new and
  // changed rows keep them so.
  pg.Query("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id) values "
           "(gen_random_uuid(), '11111111-0000-0000-0000-000000000001', localtimestamp, localtimestamp, "
           "'a new one', $1)",
           {kAdmin});
  // 'the doors 4 %' matches n=4 only; its new notes make this the one row whose english notes
  // vector matches "dog".
  pg.Query("update incidents set notes = 'running dogs' where descriptions like 'the doors 4 %'");
  const std::string mismatches =
      "select count(*) from incidents where "
      "descriptions_tsv_english is distinct from strip(to_tsvector('english', descriptions)) or "
      "descriptions_tsv_portuguese is distinct from strip(to_tsvector('portuguese', descriptions)) or "
      "descriptions_tsv_spanish is distinct from strip(to_tsvector('spanish', descriptions)) or "
      "notes_tsv_english is distinct from strip(to_tsvector('english', notes)) or "
      "notes_tsv_portuguese is distinct from strip(to_tsvector('portuguese', notes)) or "
      "notes_tsv_spanish is distinct from strip(to_tsvector('spanish', notes))";
  // Covers the rows inserted and updated after the upgrade too. A NULL text gives NULL on both
  // sides, which "is distinct from" treats as equal.
  EXPECT_EQ(pg.Value(mismatches), "0");
  EXPECT_EQ(pg.Value("select count(*) from incidents where notes_tsv_english @@ plainto_tsquery('english', 'dog')"),
            "1");
  EXPECT_EQ(pg.Value("select count(*) from pg_indexes where indexname = 'incidents_idx_live_type_id_priority_id'"),
            "1");
}

// The live counts start from the rows the step finds (one revised and one deleted of
// fifty, all of one type and no priority) and follow every change after it.
TEST_F(DatabaseBuilderTest, VersionFourDatabaseGainsTheLiveCountsOfItsRows) {
  CreateAtVersion(4);
  TPgClient pg(db_.Name());
  AddIncidents(pg);
  ASSERT_EQ(TDatabaseBuilder::Build(Options()).Outcome, TBuildOutcome::Upgraded);
  const std::string counts =
      "select string_agg(coalesce(priority_id::text, '-') || ' ' || live, ',' order by priority_id) "
      "from incident_live_counts where type_id = '11111111-0000-0000-0000-000000000001'";
  EXPECT_EQ(pg.Value("select count(*) from incident_live_counts"), "1");
  // Fifty rows minus the revised n=1 and the deleted n=3 leave 48 live, all without a priority
  // ('-').
  EXPECT_EQ(pg.Value(counts), "- 48");
  pg.Query("insert into priorities (id, name, color, value) values "
           "('22222222-0000-0000-0000-000000000001', 'High', '#ff0000', 1)");
  pg.Query("insert into incidents (id, type_id, priority_id, created_date, occurred_date, descriptions, user_id) "
           "select gen_random_uuid(), '11111111-0000-0000-0000-000000000001', "
           "'22222222-0000-0000-0000-000000000001', localtimestamp, localtimestamp, 'new ' || n, $1 "
           "from generate_series(1, 3) n",
           {kAdmin});
  pg.Query("update incidents set priority_id = '22222222-0000-0000-0000-000000000001' "
           "where descriptions like 'the doors 4%'");  // 4 and 40 to 49: eleven rows
  pg.Query("delete from incidents where descriptions = 'new 1'");
  pg.Query("update incidents set delete_date = null, delete_reason = null, delete_user_id = null "
           "where descriptions like 'the doors 3 %'");
  // With the priority: 3 inserted, minus the deleted "new 1", plus the 11 moved, gives 13.
  // Without: 48 minus 11, plus the restored n=3, gives 38.
  EXPECT_EQ(pg.Value(counts), "22222222-0000-0000-0000-000000000001 13,- 38");
  // The maintained counts equal a count made directly over the live rows.
  EXPECT_EQ(pg.Value(counts),
            pg.Value("select string_agg(coalesce(priority_id::text, '-') || ' ' || n, ',' order by priority_id) "
                     "from (select priority_id, count(*) n from incidents where child_id is null and "
                     "delete_date is null group by priority_id) x"));
}

TEST_F(DatabaseBuilderTest, FailedVersionFiveStepLeavesVersionFour) {
  CreateAtVersion(4);
  {
    // An object that already carries the name of the step's last index.
    TPgClient pg(db_.Name());
    AddIncidents(pg);
    // An index of this name on another table makes version 5's index of the same name fail.
    pg.Query("create index incidents_idx_live_type_id_priority_id on incident_types (name)");
  }
  TPgClient pg(db_.Name());
  const TRow before = RowsAndShape(pg);
  const TBuildResult failed = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(failed.Outcome, TBuildOutcome::Failed);
  EXPECT_NE(failed.Message.find("Script v5, line "), std::string::npos) << failed.Message;
  EXPECT_EQ(Version(pg), "4");
  // The columns and indexes made before the failing statement went with it.
  EXPECT_EQ(pg.Value("select count(*) from information_schema.columns where table_name = 'incidents' "
                     "and column_name like '%\\_tsv\\_%'"),
            "0");
  EXPECT_EQ(Version4Indexes(pg), kVersion4Indexes);
  EXPECT_EQ(pg.Value("select to_regclass('public.incident_live_counts')::text"), std::nullopt);
  // The failed step left every row and the table shapes as they were.
  EXPECT_EQ(RowsAndShape(pg), before);

  pg.Query("drop index incidents_idx_live_type_id_priority_id");
  ASSERT_EQ(TDatabaseBuilder::Build(Options()).Outcome, TBuildOutcome::Upgraded);
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(pg.Value("select count(*) from incidents"), "50");
}


// Version 6 puts the incident's type into the keys of the text indexes. A step that
// fails (a function of the same name and arguments is already there) leaves version
// 5 whole; once the fault is gone it runs, keeps every row, and each live row's keys
// hold exactly the words of its vectors under its own type.
TEST_F(DatabaseBuilderTest, VersionFiveDatabaseGainsTheTypedTextIndexesOrStaysWhole) {
  CreateAtVersion(5);
  TPgClient pg(db_.Name());
  AddIncidents(pg);
  // Same name and argument types as the function v6 creates, so v6's CREATE FUNCTION fails.
  pg.Query("create function incident_typed_lexeme(uuid, text) returns bigint language sql as 'select 0::bigint'");
  const TRow before = RowsAndShape(pg);
  const std::string plainIndexes =
      "select count(*) from pg_indexes where indexname like 'incidents\\_idx\\_live\\_%\\_tsv%' or "
      "(indexname ~ '^incidents_idx_live_(descriptions|notes)_' and indexdef not like '%incident_typed_lexemes%')";
  const TBuildResult failed = TDatabaseBuilder::Build(Options());
  EXPECT_EQ(failed.Outcome, TBuildOutcome::Failed);
  EXPECT_NE(failed.Message.find("Script v6, line "), std::string::npos) << failed.Message;
  EXPECT_EQ(Version(pg), "5");
  // All six text indexes, for descriptions and notes in three languages, are still the plain ones
  // of version 5.
  EXPECT_EQ(pg.Value(plainIndexes), "6");
  EXPECT_EQ(RowsAndShape(pg), before);

  pg.Query("drop function incident_typed_lexeme(uuid, text)");
  const TBuildResult result = TDatabaseBuilder::Build(Options());
  ASSERT_EQ(result.Outcome, TBuildOutcome::Upgraded) << result.Message;
  EXPECT_EQ(result.FoundVersion, 5);
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(RowsAndShape(pg), before);
  EXPECT_EQ(pg.Value(plainIndexes), "0");
  EXPECT_EQ(pg.Value("select count(*) from pg_indexes where indexname ~ '^incidents_idx_live_(descriptions|notes)_' "
                     "and indexdef like '%incident_typed_lexemes(type_id, %_tsv_%'"),
            "6");
  pg.Query("insert into incident_types (id, name) values ('11111111-0000-0000-0000-000000000002', 'Fire')");
  // Eleven rows (n=4 and 40 to 49) move to the new type, so keys under two types can be told
  // apart.
  pg.Query("update incidents set type_id = '11111111-0000-0000-0000-000000000002' "
           "where descriptions like 'the doors 4%'");
  const std::string keysAndWords =
      "from incidents i cross join lateral (select incident_typed_lexemes(i.type_id, i.descriptions_tsv_english) k, "
      "tsvector_to_array(i.descriptions_tsv_english) w union all select incident_typed_lexemes(i.type_id, "
      "i.notes_tsv_spanish), tsvector_to_array(i.notes_tsv_spanish)) v ";
  // For every word of a row and every type, the word's typed lexeme is in the key exactly when
  // that type is the row's own.
  EXPECT_EQ(pg.Value("select count(*) " + keysAndWords + "cross join incident_types t cross join unnest(v.w) x(w) "
                     "where (v.k @> array[incident_typed_lexeme(t.id, x.w)]) is distinct from (t.id = i.type_id)"),
            "0");
  EXPECT_EQ(pg.Value("select count(*) " + keysAndWords + "where cardinality(v.k) is distinct from cardinality(v.w)"),
            "0");
  // 75 non-null vectors: the descriptions of all 50 original rows, the one inserted row and the
  // notes of the 24 even-numbered rows from 2 to 48.
  EXPECT_EQ(pg.Value("select count(*) " + keysAndWords + "where v.w is not null"), "75");
  // Only the 11 rows moved to the new type hold "door" under that type.
  EXPECT_EQ(pg.Value("select count(*) from incidents where incident_typed_lexemes(type_id, descriptions_tsv_english) "
                     "&& array[incident_typed_lexeme('11111111-0000-0000-0000-000000000002', 'door')]"),
            "11");
}

// Version 7 widens the column of the mail-server password. A password an earlier
// version stored (enciphered, 75 bytes: the most its column held) reads back the same,
// the rest of the row is untouched, and the longest password, 100 characters of four
// bytes, now fits.
TEST_F(DatabaseBuilderTest, VersionSixDatabaseKeepsItsMailPasswordAndTakesTheLongest) {
  using dossiva::server::model::TSystemSettingsSMTP;
  CreateAtVersion(6);
  TPgClient pg(db_.Name());
  // A 75-character password.
  const std::string password = "Ma1l-" + std::string(70, 'k');
  const std::string stored = TSystemSettingsSMTP::EncipherPassword(password);
  pg.Query("update system_settings set smtp_host = 'mail.example', smtp_port = 587, smtp_sender = 'a@example.test', "
           "smtp_username = 'mailer', smtp_password = $1, smtp_ssl = true",
           {stored});
  std::string longest;
  // Four bytes each, 400 bytes in all.
  for (int i = 0; i < 100; ++i) longest += "\xF0\x9F\x94\x91";  // U+1F511
  const std::string longestStored = TSystemSettingsSMTP::EncipherPassword(longest);
  // SQLSTATE 22001 is string data right truncation: the version 6 column cannot hold this
  // enciphered value.
  EXPECT_EQ(pg.Error("update system_settings set smtp_password = $1", {longestStored}).SqlState, "22001");
  const std::string restOfRow = "select (to_jsonb(s) - 'smtp_password')::text from system_settings s";
  const auto rowBefore = pg.Value(restOfRow);

  const TBuildResult result = TDatabaseBuilder::Build(Options());
  ASSERT_EQ(result.Outcome, TBuildOutcome::Upgraded) << result.Message;
  EXPECT_EQ(result.FoundVersion, 6);
  EXPECT_EQ(Version(pg), kCurrent);
  EXPECT_EQ(pg.Value("select character_maximum_length from information_schema.columns "
                     "where table_name = 'system_settings' and column_name = 'smtp_password'"),
            "536");
  const auto kept = pg.Value("select smtp_password from system_settings");
  EXPECT_EQ(kept, stored);
  EXPECT_EQ(TSystemSettingsSMTP::DecipherPassword(kept.value_or("")), password);
  // The rest of the system settings row is unchanged by the widening.
  EXPECT_EQ(pg.Value(restOfRow), rowBefore);

  pg.Query("update system_settings set smtp_password = $1", {longestStored});
  EXPECT_EQ(TSystemSettingsSMTP::DecipherPassword(pg.Value("select smtp_password from system_settings").value_or("")),
            longest);
}

// An earlier version let an attachment or a camera be recorded on an incident already
// deleted. Version 7 marks them as the incident's deletion marks its own, with its date,
// user and reason, and leaves their files to the workers; what is live on live
// incidents, and what was removed before, stays as it was.
TEST_F(DatabaseBuilderTest, VersionSixDatabaseLeavesNothingLiveOnADeletedIncident) {
  CreateAtVersion(6);
  TPgClient pg(db_.Name());
  AddIncidents(pg);
  const std::string deleted = "(select id from incidents where delete_date is not null)";
  const std::string live = "(select id from incidents where descriptions like 'the doors 4 %')";
  pg.Query("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
           "user_added_id) values "
           "('aaaaaaaa-0000-0000-0000-000000000001', " + deleted + ", localtimestamp, 'png', 'a.png', $1), "
           "('aaaaaaaa-0000-0000-0000-000000000002', " + live + ", localtimestamp, 'png', 'b.png', $1)",
           {kAdmin});
  pg.Query("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
           "user_added_id, date_deleted, user_deleted_id, delete_reason, to_delete_file) values "
           "('aaaaaaaa-0000-0000-0000-000000000003', " + deleted + ", timestamp '2024-05-01', 'png', 'c.png', $1, "
           "timestamp '2024-05-02', $1, 'removed before', false)",
           {kAdmin});
  // Cameras have no exemption for the administrator: the rows go in as a user with the
  // right would have put them.
  pg.Query("alter table incident_cameras disable trigger validate_incident_camera_permission_trigger");
  pg.Query("insert into incident_cameras (id, incident_id, name, vms_must_download_video, add_datetime, add_user_id) "
           "values ('cccccccc-0000-0000-0000-000000000001', " + deleted + ", 'door', true, localtimestamp, $1), "
           "('cccccccc-0000-0000-0000-000000000002', " + live + ", 'hall', true, localtimestamp, $1)",
           {kAdmin});
  // Enabled again before the build, so the final check can show both permission triggers enabled.
  pg.Query("alter table incident_cameras enable trigger validate_incident_camera_permission_trigger");
  const auto incident = pg.Query("select delete_date::text, delete_user_id::text, delete_reason from incidents "
                                 "where delete_date is not null")[0];

  const TBuildResult result = TDatabaseBuilder::Build(Options());
  ASSERT_EQ(result.Outcome, TBuildOutcome::Upgraded) << result.Message;
  EXPECT_EQ(Version(pg), kCurrent);
  const auto attachments = pg.Query(
      "select id::text, date_deleted::text, user_deleted_id::text, delete_reason, to_delete_file::text "
      "from incident_attachments order by id");
  // Attachment 1, on the deleted incident, takes that incident's date, user and reason and is
  // flagged for file removal. Attachment 2, on a live incident, is untouched, and attachment 3,
  // removed earlier, keeps its own marks.
  const std::vector<TRow> expectedAttachments{
      {"aaaaaaaa-0000-0000-0000-000000000001", incident[0], incident[1], incident[2], "true"},
      {"aaaaaaaa-0000-0000-0000-000000000002", std::nullopt, std::nullopt, std::nullopt, "false"},
      {"aaaaaaaa-0000-0000-0000-000000000003", "2024-05-02 00:00:00", kAdmin, "removed before", "false"},
  };
  EXPECT_EQ(attachments, expectedAttachments);
  const auto cameras = pg.Query(
      "select id::text, delete_datetime::text, delete_user_id::text, delete_reason, to_delete_file::text, "
      "vms_must_download_video::text from incident_cameras order by id");
  // The camera on the deleted incident also loses its download flag, which becomes NULL.
  const std::vector<TRow> expectedCameras{
      {"cccccccc-0000-0000-0000-000000000001", incident[0], incident[1], incident[2], "true", std::nullopt},
      {"cccccccc-0000-0000-0000-000000000002", std::nullopt, std::nullopt, std::nullopt, "false", "true"},
  };
  EXPECT_EQ(cameras, expectedCameras);
  // The permission checks stand again once the version is made.
  EXPECT_EQ(pg.Value("select count(*) from pg_trigger where tgname like 'validate_incident_%_permission_trigger' "
                     "and tgenabled = 'O'"),
            "2");
}

}  // namespace

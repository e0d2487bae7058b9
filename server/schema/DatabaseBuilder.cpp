/*
 * Brings a named database to a schema version. DoBuild first looks for the database through the
 * shared TDBRoot connection and creates it when missing. It then opens a builder connection of its
 * own, reads the stored version and runs each version script above it in order, each through
 * RunSqlScript in its own transaction. Build wraps DoBuild so that any exception becomes a Failed
 * result carrying its message, and Execute turns that result into one log line and a boolean. Only
 * a new database gets the administrator's id and password hash as script parameters; an upgrade
 * from before version 5 ends with a vacuum of the incidents.
 */
#include "server/schema/DatabaseBuilder.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "DossivaSchemaV1.h"
#include "DossivaSchemaV2.h"
#include "DossivaSchemaV3.h"
#include "DossivaSchemaV4.h"
#include "DossivaSchemaV5.h"
#include "DossivaSchemaV6.h"
#include "DossivaSchemaV7.h"
#include "base/Guid.h"
#include "platform/db/SqlParameters.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/model/User.h"
#include "server/schema/BuilderConnection.h"
#include "server/schema/SqlScript.h"

namespace dossiva::server::schema {

namespace {

using core::LogDebug;
using core::LogError;
using core::LogInfo;

constexpr std::string_view kTooNewMessage =
    "The database is not compatible with this version. Can not continue the excution.";

std::string CreateDatabaseSql(std::string_view name) {
  // The name is quoted as an identifier because CREATE DATABASE takes no bound parameters.
  return "CREATE DATABASE " + platform::db::QuoteIdentifier(name) +
         "\n"
         "WITH\n"
         "OWNER = postgres\n"
         "ENCODING = 'UTF8'\n"
         "TABLESPACE = pg_default\n"
         "CONNECTION LIMIT = -1\n"
         "IS_TEMPLATE = FALSE";
}

// The version stored in the database. A database without the version table and
// without any table of its own is an empty one (created earlier, before its first
// script failed) and counts as version 0.
int ReadVersion(IBuilderConnection& db) {
  // Looks only for an ordinary table (relkind 'r') called maintenance in the public schema.
  // count(*) always returns one row, so a missing table gives 0, not nullopt.
  const bool hasVersionTable =
      db.QueryInt("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                  "ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relname = 'maintenance' "
                  "AND c.relkind = 'r'", TSqlScriptParams{})
          .value_or(0) > 0;
  if (!hasVersionTable) {
    // Counts every relation in public, not only tables, so a lone index or sequence also makes the
    // database count as non-empty.
    const int tables = db.QueryInt("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                   "ON n.oid = c.relnamespace WHERE n.nspname = 'public'", TSqlScriptParams{})
                           .value_or(0);
    if (tables == 0) return 0;
  }
  const std::optional<int> version = db.QueryInt("select database_version from maintenance", TSqlScriptParams{});
  // An existing maintenance table with no row is an error, not version 0.
  if (!version) throw std::runtime_error("The database has no version row");
  return *version;
}

void DoBuild(const TDatabaseBuilder::TOptions& options, TBuildResult& result) {
  // Clamped so a target above the newest script is never asked for; a requested 9 becomes 7.
  result.TargetVersion = std::min(options.TargetVersion, kCurrentDatabaseVersion);
  const base::TSettingsFile& settings = options.Settings ? *options.Settings : base::ProgramSettings();

  bool exists = false;
  // The lookup goes through the root connection because the target database may not exist yet to
  // connect to.
  core::TDBRoot::ExecQuery([&](core::TQuery& query) {
    query.SQL().SetText("select 1 from pg_database where datname = :datname");
    query.ParamByName("datname").SetString(options.DatabaseName);
    query.Open();
    exists = !query.Eof();
  });
  if (!exists) {
    LogInfo("Database not found. Creating a new database.");
    core::TDBRoot::ExecQuery([&](core::TQuery& query) { query.ExecSQL(CreateDatabaseSql(options.DatabaseName)); });
  }

  auto db = OpenBuilderConnection(options.DatabaseName);
  // A database created just now is known to be empty, so its version is not read.
  result.FoundVersion = exists ? ReadVersion(*db) : 0;

  // Checked before the too-new test. With current version 7, a found 7 is AlreadyCurrent, while a
  // found 8 falls through to TooNew and is left untouched.
  if (result.FoundVersion == result.TargetVersion) {
    result.Outcome = TBuildOutcome::AlreadyCurrent;
    return;
  }
  if (result.FoundVersion > kCurrentDatabaseVersion) {
    result.Outcome = TBuildOutcome::TooNew;
    return;
  }
  if (result.FoundVersion < 0) {
    throw std::runtime_error("Invalid database version " + std::to_string(result.FoundVersion));
  }

  LogInfo(result.FoundVersion == 0 ? "Initializating a new database" : "Found an old database, upgrading it");

  TSqlScriptParams params;
  // Only a new database receives these parameters. A later script that used :admin_id on an
  // upgrade would be refused by RunSqlScript before anything ran.
  if (result.FoundVersion == 0) {
    const std::string initialPassword =
        settings.Get(base::settings_keys::kAdminInitialPassword, kDefaultAdminInitialPassword);
    const auto adminId = base::TGUID::Parse(model::kAdminUserId);
    params.Set("admin_id", adminId.ToShortString());
    params.Set("admin_password", model::TPassword::EncodeToHash(adminId, initialPassword, settings));
  }

  // An upgrade from 2 to 7 runs v3 to v7. Each script commits on its own, so a failure in v5
  // leaves the database at 4 and the next build resumes from there.
  for (int version = result.FoundVersion + 1; version <= result.TargetVersion; ++version) {
    const TSchemaScript* script = nullptr;
    // The list need not be sorted; when two scripts share a version, the later one in the list is
    // used.
    for (const auto& s : options.Scripts) {
      if (s.Version == version) script = &s;
    }
    if (script == nullptr) throw std::runtime_error("Missing database script v" + std::to_string(version));
    LogDebug("Running database script " + script->Name);
    RunSqlScript(*db, script->Name, script->Text, params);
  }
  // Version 5 rewrites the incidents, which leaves their visibility map empty: the
  // count and the charts read their index alone only once the table is vacuumed, and
  // a table that only grows waits long for the automatic vacuum. Done here, outside the
  // scripts' transactions; a failure leaves that to the automatic vacuum.
  if (result.FoundVersion > 0 && result.FoundVersion < 5 && result.TargetVersion >= 5) {
    try {
      db->Execute("VACUUM (ANALYZE) public.incidents", TSqlScriptParams{});
    } catch (const std::exception& e) {
      LogError(std::string("Vacuum of the incidents after the upgrade failed: ") + e.what());
    }
  }
  result.Outcome = TBuildOutcome::Upgraded;
}

}  // namespace

std::vector<TSchemaScript> EmbeddedSchemaScripts() {
  return {
      {1, "v1", std::string(DossivaSchemaV1())},
      {2, "v2", std::string(DossivaSchemaV2())},
      {3, "v3", std::string(DossivaSchemaV3())},
      {4, "v4", std::string(DossivaSchemaV4())},
      {5, "v5", std::string(DossivaSchemaV5())},
      {6, "v6", std::string(DossivaSchemaV6())},
      {7, "v7", std::string(DossivaSchemaV7())},
  };
}

// Server errors, a refused login and script errors all end up as Failed with their message, so no
// exception leaves this method.
TBuildResult TDatabaseBuilder::Build(const TOptions& options) {
  TBuildResult result;
  try {
    DoBuild(options, result);
  } catch (const std::exception& e) {
    result.Outcome = TBuildOutcome::Failed;
    result.Message = e.what();
  } catch (...) {
    result.Outcome = TBuildOutcome::Failed;
    result.Message = "Unknown error while building the database";
  }
  return result;
}

bool TDatabaseBuilder::Execute() { return Execute(TOptions{}); }

bool TDatabaseBuilder::Execute(const TOptions& options) {
  const TBuildResult result = Build(options);
  switch (result.Outcome) {
    case TBuildOutcome::Upgraded: {
      // 96 bytes hold the fixed text plus two ints of at most 11 characters each; snprintf would
      // truncate rather than overrun.
      char line[96];
      std::snprintf(line, sizeof line, "Database upgraded from v%d to v%d", result.FoundVersion,
                    result.TargetVersion);
      LogInfo(line);
      return true;
    }
    case TBuildOutcome::AlreadyCurrent:
      LogInfo("Database ok");
      return true;
    case TBuildOutcome::TooNew:
      LogError(kTooNewMessage);
      return false;
    case TBuildOutcome::Failed:
      LogError(result.Message);
      return false;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

}  // namespace dossiva::server::schema

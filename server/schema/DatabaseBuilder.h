#pragma once
// The database builder: makes sure the application database exists and carries the
// current schema version, creating it and running the embedded version scripts.
#include <string>
#include <string_view>
#include <vector>

#include "base/Settings.h"
#include "server/core/DB.h"

namespace dossiva::server::schema {

inline constexpr int kCurrentDatabaseVersion = 7;
// The built-in administrator's password in a new database, unless the settings give one.
inline constexpr std::string_view kDefaultAdminInitialPassword = "qorvt";

// One version script: running it moves the database from Version - 1 to Version.
struct TSchemaScript {
  int Version = 0;
  std::string Name;  // "v1", ...
  std::string Text;
};

// The scripts built into the program, from v1 in order.
std::vector<TSchemaScript> EmbeddedSchemaScripts();

enum class TBuildOutcome { Upgraded, AlreadyCurrent, Failed, TooNew };

struct TBuildResult {
  TBuildOutcome Outcome = TBuildOutcome::Failed;
  int FoundVersion = 0;
  int TargetVersion = kCurrentDatabaseVersion;
  std::string Message;  // the failure's message
};

class TDatabaseBuilder {
 public:
  struct TOptions {
    std::string DatabaseName = std::string(core::kApplicationDatabase);
    std::vector<TSchemaScript> Scripts = EmbeddedSchemaScripts();
    // Source of `admin_initial_password` and `password_pepper`; null means the program's
    // settings file. The connection password always comes from the program's settings.
    const base::TSettingsFile* Settings = nullptr;
    // The version to build up to; an earlier one is for comparisons (the bench).
    int TargetVersion = kCurrentDatabaseVersion;
  };

  // Brings the application database "dossiva" to the current version and logs the
  // outcome. True when it was created or upgraded, or already current. The connection
  // definitions (TPostgresSqlDriver) must be registered: the database is looked for and
  // created through TDBRoot, and the scripts run on a connection of their own made
  // from the "dossiva" definition for the database named.
  static bool Execute();
  static bool Execute(const TOptions& options);

  // The build itself, without the outcome's log line. Never throws.
  static TBuildResult Build(const TOptions& options);
};

}  // namespace dossiva::server::schema

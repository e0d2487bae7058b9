// dossiva-dbsetup: gives the local PostgreSQL superuser "postgres" the password the
// server connects with (the settings file beside the program, else the built-in one).
// Run as root or as postgres; it connects over the local socket with peer
// authentication, so the password itself never appears on a command line.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "base/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

namespace db = dossiva::platform::db;

bool BecomePostgres() {
  if (geteuid() != 0) return true;
  const passwd* pw = getpwnam("postgres");
  if (pw == nullptr) {
    std::fprintf(stderr, "dossiva-dbsetup: no user \"postgres\"\n");
    return false;
  }
  if (initgroups(pw->pw_name, pw->pw_gid) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) {
    std::perror("dossiva-dbsetup: cannot switch to postgres");
    return false;
  }
  return true;
}

void SetPostgresPassword(const std::string& password) {
  db::TConnectionDef def;
  def.Name = "dossiva.dbsetup";
  def.Host = "/var/run/postgresql";
  def.Database = "postgres";
  def.ApplicationName = "dossiva-dbsetup";
  def.Pooled = false;
  db::TConnectionManager::Instance().AddDefinition(def);
  db::TConnection connection(def.Name);
  // A role's password cannot be a statement parameter: the server quotes it into the
  // statement text itself.
  db::TQuery query(connection);
  query.SQL().SetText("select format('ALTER ROLE postgres WITH PASSWORD %L', cast(:password as text))");
  query.ParamByName("password").SetText(password);
  query.Open();
  const std::string statement = query.Fields(0).AsString();
  query.Close();
  connection.ExecSQL(statement);
}

}  // namespace

int main() {
  const std::string password = dossiva::base::DatabasePassword();
  if (!BecomePostgres()) return 1;
  try {
    SetPostgresPassword(password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dossiva-dbsetup: %s\n", e.what());
    return 1;
  }
  std::printf("dossiva-dbsetup: the postgres password is set\n");
  return 0;
}

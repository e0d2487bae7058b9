// dossiva-dbsetup: gives the local PostgreSQL superuser "postgres" the password the
// server connects with (the settings file beside the program, else the built-in one).
// Run as root or as postgres; it connects over the local socket with peer
// authentication, so the password itself never appears on a command line.
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/Settings.h"

namespace {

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

}  // namespace

int main() {
  const std::string password = dossiva::base::DatabasePassword();
  if (!BecomePostgres()) return 1;
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
      PQconnectdb("host=/var/run/postgresql port=5432 dbname=postgres user=postgres"), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    std::fprintf(stderr, "dossiva-dbsetup: %s", PQerrorMessage(conn.get()));
    return 1;
  }
  std::unique_ptr<char, decltype(&PQfreemem)> literal(
      PQescapeLiteral(conn.get(), password.data(), password.size()), &PQfreemem);
  if (!literal) {
    std::fprintf(stderr, "dossiva-dbsetup: %s", PQerrorMessage(conn.get()));
    return 1;
  }
  const std::string sql = std::string("ALTER ROLE postgres WITH PASSWORD ") + literal.get();
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    std::fprintf(stderr, "dossiva-dbsetup: %s", PQerrorMessage(conn.get()));
    return 1;
  }
  std::printf("dossiva-dbsetup: the postgres password is set\n");
  return 0;
}

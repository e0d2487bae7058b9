/*
 * Opens libpq connections to the local database server as the superuser and runs parameterised
 * statements on them. All statements go through Run, which binds text parameters, sends SQL NULL
 * for an empty optional and turns any non-success status into std::runtime_error. QueryInt reads
 * the first cell of the result, and Rollback is kept exception-free so it can run during cleanup.
 */
#include <libpq-fe.h>

#include <stdexcept>
#include <string>

#include "server/core/base/Settings.h"
#include "server/host/BuilderDatabase.h"

namespace dossiva::server::host {

namespace {

// libpq error messages end with a line break, which is removed before the text goes into an
// exception.
std::string TrimEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

class TPqConnection final : public IBuilderConnection {
 public:
  explicit TPqConnection(std::string_view database) {
    const std::string password = base::DatabasePassword();
    const std::string dbname(database);
    // Both arrays must end with nullptr and stay aligned key by key. The final 0 stops libpq from
    // reading the dbname value as a connection string.
    const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", "connect_timeout",
                          nullptr};
    const char* values[] = {"localhost", "5432", "postgres", password.c_str(), dbname.c_str(), "UTF8", "30",
                            nullptr};
    conn_.reset(PQconnectdbParams(keys, values, 0));
    if (!conn_) throw std::runtime_error("Out of memory while connecting to the database server");
    // A failed connection still returns an object; conn_ frees it through PQfinish when the
    // exception unwinds.
    if (PQstatus(conn_.get()) != CONNECTION_OK) throw std::runtime_error(TrimEnd(PQerrorMessage(conn_.get())));
  }

  void Begin() override { Run("BEGIN", {}); }
  void Commit() override { Run("COMMIT", {}); }
  void Rollback() noexcept override {
    // The result is freed and any failure is ignored, so a rollback after an error never throws.
    TResult result(PQexec(conn_.get(), "ROLLBACK"), &PQclear);
  }
  void Execute(const std::string& sql, const std::vector<std::optional<std::string>>& params) override {
    Run(sql, params);
  }

  std::optional<int> QueryInt(const std::string& sql,
                              const std::vector<std::optional<std::string>>& params) override {
    TResult result = Run(sql, params);
    if (PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0 || PQgetisnull(result.get(), 0, 0)) {
      return std::nullopt;
    }
    // std::stoi throws when the first cell is not an integer.
    return std::stoi(PQgetvalue(result.get(), 0, 0));
  }

 private:
  TResult Run(const std::string& sql, const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    // Passing nullptr for the types lets the server infer each parameter's type. All values are
    // sent and returned as text.
    TResult result(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0),
                   &PQclear);
    // A null result, such as when memory runs out, counts as a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
      // The server's primary message is preferred, and the connection's message is used only when
      // no result field exists.
      throw std::runtime_error(primary ? std::string(primary) : TrimEnd(PQerrorMessage(conn_.get())));
    }
    return result;
  }

  std::unique_ptr<PGconn, decltype(&PQfinish)> conn_{nullptr, &PQfinish};
};

}  // namespace

std::unique_ptr<IBuilderConnection> OpenBuilderConnection(std::string_view database) {
  return std::make_unique<TPqConnection>(database);
}

// For example, a"b becomes "a""b".
std::string QuoteSqlIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace dossiva::server::host

#pragma once
// Test helpers: a database of its own for each test, the same registered as a
// connection definition of the database layer, and a small libpq client to look into it.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "platform/db/Connection.h"

namespace dossiva::testing {

using TRow = std::vector<std::optional<std::string>>;

struct TPgError {
  std::string SqlState;
  std::string Message;
};

class TPgClient {
 public:
  explicit TPgClient(const std::string& database) {
    const std::string password = base::DatabasePassword();
    const char* keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
    const char* values[] = {"localhost", "5432", "postgres", password.c_str(), database.c_str(), "UTF8", nullptr};
    conn_.reset(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn_.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_.get()));
    PQsetNoticeProcessor(conn_.get(), [](void*, const char*) {}, nullptr);
  }

  // Runs one statement; throws with the server's message when it fails.
  std::vector<TRow> Query(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto [rows, error] = Run(sql, params);
    if (error) throw std::runtime_error(error->SqlState + ": " + error->Message);
    return rows;
  }

  // The first column of the first row (nullopt for no row or NULL).
  std::optional<std::string> Value(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto rows = Query(sql, params);
    if (rows.empty() || rows[0].empty()) return std::nullopt;
    return rows[0][0];
  }

  // Runs a statement that must fail and answers its error.
  TPgError Error(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto [rows, error] = Run(sql, params);
    if (!error) throw std::runtime_error("statement did not fail: " + sql);
    return *error;
  }

 private:
  std::pair<std::vector<TRow>, std::optional<TPgError>> Run(const std::string& sql,
                                                            const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                     nullptr, 0),
        &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
      const char* message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
      return {{}, TPgError{state ? state : "", message ? message : PQerrorMessage(conn_.get())}};
    }
    std::vector<TRow> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      TRow row;
      for (int c = 0; c < PQnfields(result.get()); ++c) {
        if (PQgetisnull(result.get(), r, c)) {
          row.push_back(std::nullopt);
        } else {
          row.emplace_back(PQgetvalue(result.get(), r, c));
        }
      }
      rows.push_back(std::move(row));
    }
    return {std::move(rows), std::nullopt};
  }

  std::unique_ptr<PGconn, decltype(&PQfinish)> conn_{nullptr, &PQfinish};
};

// A database name of this test process's own; the database is dropped when the
// object goes (and before use, should an earlier run have left it behind).
class TScratchDatabase {
 public:
  TScratchDatabase() {
    static std::atomic<int> counter{0};
    name_ = "dossiva_t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Drop();
  }
  ~TScratchDatabase() {
    try {
      Drop();
    } catch (...) {
    }
  }
  TScratchDatabase(const TScratchDatabase&) = delete;
  TScratchDatabase& operator=(const TScratchDatabase&) = delete;

  const std::string& Name() const { return name_; }
  void Create() { TPgClient("postgres").Query("CREATE DATABASE \"" + name_ + "\""); }
  bool Exists() {
    return TPgClient("postgres").Value("select 1 from pg_database where datname = $1", {name_}).has_value();
  }

 private:
  void Drop() { TPgClient("postgres").Query("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)"); }
  std::string name_;
};

// A definition of the database layer for a database on the local server.
inline platform::db::TConnectionDef LocalDefinition(std::string name, std::string database) {
  platform::db::TConnectionDef def;
  def.Name = std::move(name);
  def.Password = base::DatabasePassword();
  def.Database = std::move(database);
  return def;
}

// A scratch database registered as the connection definition `definitionName` for the
// object's lifetime.
class TTestDatabase {
 public:
  explicit TTestDatabase(std::string definitionName = "test") : definitionName_(std::move(definitionName)) {
    database_.Create();
    platform::db::TConnectionManager::Instance().AddDefinition(LocalDefinition(definitionName_, database_.Name()));
  }
  ~TTestDatabase() { platform::db::TConnectionManager::Instance().RemoveDefinition(definitionName_); }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  const std::string& Name() const { return database_.Name(); }
  const std::string& DefinitionName() const { return definitionName_; }

 private:
  TScratchDatabase database_;  // dropped after the definition is removed
  std::string definitionName_;
};

}  // namespace dossiva::testing

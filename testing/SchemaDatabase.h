#pragma once
// A schema database of the test's own: registers the connection definitions for a
// uniquely named database, builds the current schema in it with the database builder,
// optionally opens a default connection for the creating thread, and drops the
// database again when it goes.
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/DB.h"
#include "base/Settings.h"
#include "server/schema/DatabaseBuilder.h"

namespace dossiva::testing {

class TSchemaDatabase {
 public:
  enum class TThreadConnection { Open, None };

  // Creates "dossiva_t_<pid>_<tag>_<n>" with the current schema; throws, naming the
  // builder's outcome, when it cannot be built.
  explicit TSchemaDatabase(std::string_view tag, TThreadConnection thread = TThreadConnection::Open) {
    static std::atomic<int> counter{0};
    name_ = "dossiva_t_" + std::to_string(::getpid()) + "_" + std::string(tag) + "_" + std::to_string(counter++);
    driver_ = std::make_unique<server::core::TPostgresSqlDriver>(::dossiva::base::DatabasePassword(), name_);
    server::schema::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name_;
    const server::schema::TBuildResult result = server::schema::TDatabaseBuilder::Build(options);
    if (result.Outcome != server::schema::TBuildOutcome::Upgraded && result.Outcome != server::schema::TBuildOutcome::AlreadyCurrent) {
      DropQuietly();
      throw std::runtime_error("schema database " + name_ + " not built (" + OutcomeName(result.Outcome) +
                               ", found v" + std::to_string(result.FoundVersion) + "): " + result.Message);
    }
    if (thread == TThreadConnection::Open) guard_ = std::make_unique<server::core::TThreadConnectionGuard>();
  }
  ~TSchemaDatabase() {
    guard_.reset();
    DropQuietly();
  }
  TSchemaDatabase(const TSchemaDatabase&) = delete;
  TSchemaDatabase& operator=(const TSchemaDatabase&) = delete;

  const std::string& Name() const { return name_; }

  // The default connection opened for the creating thread.
  server::core::TConnection& Connection() const {
    if (!guard_) throw std::logic_error("schema database " + name_ + " holds no thread connection");
    return guard_->Connection();
  }

  // Runs a statement on the thread connection.
  void Exec(const std::string& sql) const {
    server::core::TQuery q(Connection());
    q.ExecSQL(sql);
  }
  // The first column of the first row as text; nothing for no row or NULL.
  std::optional<std::string> Value(const std::string& sql) const {
    server::core::TQuery q(Connection());
    q.Open(sql);
    if (q.Eof() || q.Fields(0).IsNull()) return std::nullopt;
    return q.Fields(0).AsString();
  }
  // Each row's columns joined with "|" ("<null>" for NULL).
  std::vector<std::string> Rows(const std::string& sql) const {
    server::core::TQuery q(Connection());
    q.Open(sql);
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) {
      std::string row;
      for (int i = 0; i < q.FieldCount(); ++i)
        row += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
      rows.push_back(row);
    }
    return rows;
  }

 private:
  static std::string OutcomeName(server::schema::TBuildOutcome outcome) {
    switch (outcome) {
      case server::schema::TBuildOutcome::Upgraded:
        return "upgraded";
      case server::schema::TBuildOutcome::AlreadyCurrent:
        return "already current";
      case server::schema::TBuildOutcome::Failed:
        return "failed";
      case server::schema::TBuildOutcome::TooNew:
        return "too new";
    }
    return "unknown";
  }

  // Drops the database through the server connection (ending its other sessions) and
  // frees the connection definitions; never throws.
  void DropQuietly() noexcept {
    try {
      server::core::TDBRoot::ExecQuery(
          [&](server::core::TQuery& q) { q.ExecSQL("drop database if exists \"" + name_ + "\" with (force)"); });
    } catch (...) {
    }
    driver_.reset();
  }

  std::string name_;
  std::unique_ptr<server::core::TPostgresSqlDriver> driver_;
  std::unique_ptr<server::core::TThreadConnectionGuard> guard_;
};

}  // namespace dossiva::testing

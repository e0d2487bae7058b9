#pragma once
// Database helpers of the server: the two connection definitions ("postgres", the
// server-level database, and "dossiva", the application database), class-level
// helpers that run a query, a statement or a transaction on a fresh connection, the
// SQLSTATE codes of a database error, and the calling thread's default connection.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "base/Guid.h"

namespace dossiva::server::core {

using platform::db::EDatabaseError;
using platform::db::TConnection;
using platform::db::TParams;
using platform::db::TQuery;
using platform::db::TSQLText;

inline constexpr std::string_view kConnectionDefPostgres = "postgres";
inline constexpr std::string_view kConnectionDefDossiva = "dossiva";
inline constexpr std::string_view kApplicationDatabase = "dossiva";

// Registers the two connection definitions (localhost:5432, user "postgres", UTF-8,
// pooled) and switches empty text parameters to NULL. The service creates one before
// anything touches the database and destroys it after every connection is gone.
class TPostgresSqlDriver {
 public:
  // Password from the settings (DatabasePassword()), application database "dossiva".
  TPostgresSqlDriver();
  // Explicit password and application database name (tests use a database of their own).
  TPostgresSqlDriver(std::string password, std::string applicationDatabase);
  ~TPostgresSqlDriver();
  TPostgresSqlDriver(const TPostgresSqlDriver&) = delete;
  TPostgresSqlDriver& operator=(const TPostgresSqlDriver&) = delete;
};

// Reads the SQLSTATE codes out of database errors.
class TPostgresSqlHelper {
 public:
  // The SQLSTATE of each error item of a database error, in order; empty for any
  // other exception. Never throws.
  static std::vector<std::string> GetExceptionErrorCodes(const std::exception& e) noexcept;
  static std::vector<std::string> GetExceptionErrorCodes(const std::exception_ptr& e) noexcept;
  // True when one of the codes equals ErrorCode, without regard to letter case.
  static bool ContainsError(const std::exception& e, std::string_view errorCode) noexcept;
  static bool ContainsError(const std::exception_ptr& e, std::string_view errorCode) noexcept;
};

// The procedure that fills and runs a query.
using TDoSQLQuery = std::function<void(TQuery&)>;
// The procedure that fills the SQL text and the parameters of a statement.
using TDoSQLText = std::function<void(TSQLText&, TParams&)>;

namespace db_detail {
std::unique_ptr<TConnection> CreateConnection(std::string_view definitionName);
void ExecQuery(std::string_view definitionName, const TDoSQLQuery& proc);
void ExecTransaction(TConnection& connection, const TDoSQLQuery& proc);
void ExecTransaction(const TDoSQLQuery& proc);
void ExecSQL(const TDoSQLText& proc);
void ExecSQL(TConnection& connection, const TDoSQLText& proc);
bool SelectRecordExists(std::string_view definitionName, std::string_view tableName, const base::TGUID& key);
}  // namespace db_detail

// The class-level helpers, on the database that Database names. Every helper works on
// a connection and a query of its own and keeps no state: safe from any thread.
template <class Database>
class TDBClass {
 public:
  // A new, unopened connection on the class's definition; it opens on first use,
  // never opens a transaction by itself (each statement outside StartTransaction /
  // Commit commits on its own) and uses read-committed transactions. Destroying it
  // returns the server connection to the pool.
  static std::unique_ptr<TConnection> CreateConnection() {
    return db_detail::CreateConnection(Database::kDefinitionName);
  }
  // A new connection of this class and a query on it; the procedure fills and runs
  // the query. No transaction of its own.
  static void ExecQuery(const TDoSQLQuery& proc) { db_detail::ExecQuery(Database::kDefinitionName, proc); }
  // Runs the procedure inside a transaction on the connection: committed when it
  // returns, rolled back when it (or the commit) raises; the exception then reaches
  // the caller unchanged.
  static void ExecTransaction(TConnection& connection, const TDoSQLQuery& proc) {
    db_detail::ExecTransaction(connection, proc);
  }
  // The same on a new connection to the application database (whatever the class).
  static void ExecTransaction(const TDoSQLQuery& proc) { db_detail::ExecTransaction(proc); }
  // One statement in a transaction of its own on the application database.
  static void ExecSQL(const TDoSQLText& proc) { db_detail::ExecSQL(proc); }
  // One statement on the connection, inside whatever transaction the caller has open.
  static void ExecSQL(TConnection& connection, const TDoSQLText& proc) { db_detail::ExecSQL(connection, proc); }
  // True when the table holds exactly one row with this id. The table name comes
  // from code, never from a client; it is quoted as an identifier.
  static bool SelectRecordExists(std::string_view tableName, const base::TGUID& key) {
    return db_detail::SelectRecordExists(Database::kDefinitionName, tableName, key);
  }
  static std::vector<std::string> GetExceptionErrorCodes(const std::exception& e) noexcept {
    return TPostgresSqlHelper::GetExceptionErrorCodes(e);
  }
  static bool ContainsError(const std::exception& e, std::string_view errorCode) noexcept {
    return TPostgresSqlHelper::ContainsError(e, errorCode);
  }
};

struct TApplicationDatabaseDef {
  static constexpr std::string_view kDefinitionName = kConnectionDefDossiva;
};
struct TServerDatabaseDef {
  static constexpr std::string_view kDefinitionName = kConnectionDefPostgres;
};

// The application database "dossiva".
class TDB : public TDBClass<TApplicationDatabaseDef> {};
// The server-level database "postgres" (creating and dropping the application database).
class TDBRoot : public TDBClass<TServerDatabaseDef> {};

// Gives the calling thread a default connection for the guard's lifetime. When the
// thread already has one, that one stays and nothing else happens; otherwise a new
// connection from TDB::CreateConnection becomes the thread's default and is released
// (back to the pool) when the guard ends, also when an exception leaves the scope.
class TThreadConnectionGuard {
 public:
  TThreadConnectionGuard();
  ~TThreadConnectionGuard();
  TThreadConnectionGuard(const TThreadConnectionGuard&) = delete;
  TThreadConnectionGuard& operator=(const TThreadConnectionGuard&) = delete;

  bool OwnsConnection() const noexcept { return owned_ != nullptr; }
  TConnection& Connection() const;

 private:
  std::unique_ptr<TConnection> owned_;
  std::optional<platform::db::TThreadConnectionScope> scope_;
};

// Runs the procedure with a thread default connection (see TThreadConnectionGuard).
void RunWithThreadConnection(const std::function<void()>& proc);

}  // namespace dossiva::server::core

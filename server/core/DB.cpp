/*
 * Connection definitions and database helpers of the server. The driver registers the server-level
 * and application definitions with the process-wide connection manager on construction and removes
 * them on destruction. The helpers then open connections by definition name. Queries, statements
 * and transactions run on a connection made per call, and the error helpers pull SQLSTATE codes
 * out of an exception without throwing. The thread guard installs a default connection for code
 * that finds it through the thread rather than taking it as an argument.
 */
#include "server/core/DB.h"

#include <cctype>

#include "base/AsciiCase.h"
#include "base/Settings.h"
#include "platform/db/SqlParameters.h"
#include "platform/db/Transaction.h"

namespace dossiva::server::core {

using base::TGUID;

using platform::db::TConnectionDef;
using platform::db::TConnectionManager;

namespace {

// The two definitions differ only in name and database; host, port, user, encoding and pooling are
// fixed.
TConnectionDef Definition(std::string_view name, std::string_view database, const std::string& password) {
  TConnectionDef def;
  def.Name = std::string(name);
  def.Host = "localhost";
  def.Port = 5432;
  def.UserName = "postgres";
  def.Password = password;
  def.Database = std::string(database);
  def.ClientEncoding = "UTF8";
  def.ApplicationName = "DossivaServer";
  def.Pooled = true;
  return def;
}


}  // namespace

// ---------------------------------------------------------------------------

TPostgresSqlDriver::TPostgresSqlDriver()
    : TPostgresSqlDriver(dossiva::base::DatabasePassword(), std::string(kApplicationDatabase)) {}

TPostgresSqlDriver::TPostgresSqlDriver(std::string password, std::string applicationDatabase) {
  auto& manager = TConnectionManager::Instance();
  // Set on the shared manager instance, not per definition.
  manager.SetEmptyStringAsNull(true);
  manager.AddDefinition(Definition(kConnectionDefPostgres, "postgres", password));
  manager.AddDefinition(Definition(kConnectionDefDossiva, applicationDatabase, password));
}

TPostgresSqlDriver::~TPostgresSqlDriver() {
  auto& manager = TConnectionManager::Instance();
  // Removed in the reverse order of adding.
  manager.RemoveDefinition(kConnectionDefDossiva);
  manager.RemoveDefinition(kConnectionDefPostgres);
}

// ---------------------------------------------------------------------------

std::vector<std::string> TPostgresSqlHelper::GetExceptionErrorCodes(const std::exception& e) noexcept {
  // The try keeps the noexcept promise: returning the codes may allocate, and anything thrown
  // yields the empty list.
  try {
    if (const auto* db = dynamic_cast<const EDatabaseError*>(&e)) return db->SqlStates();
  } catch (...) {
  }
  return {};
}

std::vector<std::string> TPostgresSqlHelper::GetExceptionErrorCodes(const std::exception_ptr& e) noexcept {
  // A null pointer has nothing to rethrow and yields an empty list.
  if (!e) return {};
  try {
    // Rethrowing is the only way to reach the stored exception; a non-standard exception gives an
    // empty list.
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    return GetExceptionErrorCodes(error);
  } catch (...) {
  }
  return {};
}

bool TPostgresSqlHelper::ContainsError(const std::exception& e, std::string_view errorCode) noexcept {
  for (const auto& code : GetExceptionErrorCodes(e))
    if (base::EqualsIgnoreCase(code, errorCode)) return true;
  return false;
}

bool TPostgresSqlHelper::ContainsError(const std::exception_ptr& e, std::string_view errorCode) noexcept {
  for (const auto& code : GetExceptionErrorCodes(e))
    if (base::EqualsIgnoreCase(code, errorCode)) return true;
  return false;
}

// ---------------------------------------------------------------------------

namespace db_detail {

std::unique_ptr<TConnection> CreateConnection(std::string_view definitionName) {
  return std::make_unique<TConnection>(std::string(definitionName));
}

void ExecQuery(std::string_view definitionName, const TDoSQLQuery& proc) {
  auto connection = CreateConnection(definitionName);
  TQuery query(*connection);
  proc(query);
}

void ExecTransaction(TConnection& connection, const TDoSQLQuery& proc) {
  TQuery query(connection);
  // The transaction opens before proc runs; if proc throws, Commit is skipped and the exception
  // leaves with the transaction uncommitted.
  platform::db::TTransaction transaction(connection);
  proc(query);
  transaction.Commit();
}

void ExecTransaction(const TDoSQLQuery& proc) {
  // Always TDB's connection, so this overload works on the application database whichever class
  // calls it.
  auto connection = TDB::CreateConnection();
  ExecTransaction(*connection, proc);
}

namespace {
void FillAndExecute(TQuery& query, const TDoSQLText& proc) {
  // Text and parameters must be filled before Prepare, which in turn must come before execution.
  proc(query.SQL(), query.Params());
  query.Prepare();
  query.ExecSQL();
}
}  // namespace

void ExecSQL(const TDoSQLText& proc) {
  // Each statement gets a connection and transaction of its own.
  ExecTransaction([&](TQuery& query) { FillAndExecute(query, proc); });
}

void ExecSQL(TConnection& connection, const TDoSQLText& proc) {
  TQuery query(connection);
  FillAndExecute(query, proc);
}

bool SelectRecordExists(std::string_view definitionName, std::string_view tableName, const TGUID& key) {
  bool exists = false;
  ExecQuery(definitionName, [&](TQuery& query) {
    // The table name is quoted into the text, and the key goes in as a bound parameter.
    query.SQL().SetText("select count(1) from " + platform::db::QuoteTableName(tableName) + " where id = :id");
    query.ParamByName("id").SetGuid(key);
    query.Open();
    if (query.Eof()) return;
    // True only for a single row whose count is non-null and exactly 1: a count of 0 or 2 gives
    // false, as does an extra row.
    const bool one = !query.Fields(0).IsNull() && query.Fields(0).AsLargeInt() == 1;
    query.Next();
    exists = one && query.Eof();
  });
  return exists;
}

}  // namespace db_detail

// ---------------------------------------------------------------------------

TThreadConnectionGuard::TThreadConnectionGuard() {
  // A thread that already has a default keeps it; owned_ stays null and OwnsConnection reports
  // false.
  if (platform::db::CurrentThreadConnection() != nullptr) return;
  owned_ = TDB::CreateConnection();
  scope_.emplace(*owned_);
}

TThreadConnectionGuard::~TThreadConnectionGuard() {
  scope_.reset();  // the thread has no default connection again before it is released
  owned_.reset();
}

// The thread's current default, whether this guard made it or found it.
TConnection& TThreadConnectionGuard::Connection() const { return platform::db::RequireThreadConnection(); }

void RunWithThreadConnection(const std::function<void()>& proc) {
  // The guard lives to the end of the function, so its connection is released even when proc
  // throws.
  TThreadConnectionGuard guard;
  proc();
}

}  // namespace dossiva::server::core

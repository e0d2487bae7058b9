/*
 * Keeps one pool of libpq connections per named definition in a process-wide registry and lends
 * them to TConnection objects. TConnection::Open looks the pool up through
 * TConnectionManager::TImpl::PoolOf, takes a server connection with TPool::Acquire and keeps both
 * in a TNativeConnection. Close hands the connection back through TPool::Release, which rolls back
 * an open transaction and then either keeps the connection as idle or closes it. Transactions nest
 * by a depth count, with savepoints below the outermost level, and every failed statement becomes
 * an EDatabaseError built by ServerError. A thread_local pointer gives each thread a default
 * connection, which TThreadConnectionScope sets and restores.
 */
#include "platform/db/Connection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <poll.h>
#include <mutex>

#include "platform/db/Native.h"

namespace dossiva::platform::db {

namespace {

// Installed as the notice processor of every new connection, so server notices and warnings are
// dropped instead of being printed by libpq.
void IgnoreNotice(void*, const char*) {}

// An idle connection has nothing to read. When there is something, it is either an
// asynchronous message or the server's farewell followed by the end of the stream.
bool IsAlive(PGconn* conn) {
  // Each round polls the socket without waiting, consumes any pending input and frees the
  // notifications it carried, then looks again. A socket error, a failed PQconsumeInput or a
  // status other than CONNECTION_OK answers false. Input still pending after eight rounds also
  // counts as not alive.
  for (int round = 0; round < 8; ++round) {
    if (PQstatus(conn) != CONNECTION_OK) return false;
    pollfd fd{PQsocket(conn), POLLIN, 0};
    const int ready = ::poll(&fd, 1, 0);
    if (ready == 0) return true;
    if (ready < 0 || (fd.revents & (POLLERR | POLLNVAL)) != 0) return false;
    if (PQconsumeInput(conn) == 0) return false;
    while (PGnotify* n = PQnotifies(conn)) PQfreemem(n);
  }
  return false;
}

// Drops trailing newlines and spaces from a libpq message, so a message that ends in a newline
// loses it; a null pointer gives an empty string.
std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One diagnostic field of a result, or an empty string when there is no result or the field is
// absent.
std::string Field(const PGresult* r, int code) {
  const char* v = r ? PQresultErrorField(r, code) : nullptr;
  return v ? v : "";
}

// The IANA name of this process's time zone (TZ, else /etc/localtime), or "".
std::string LocalTimeZoneName() {
  // TZ is used as given after an optional leading colon. A path keeps only what follows
  // "zoneinfo/" (nine characters), so ":/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin",
  // and a path without that part gives "".
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string name = tz[0] == ':' ? tz + 1 : tz;
    if (!name.empty() && name.front() == '/') {
      const auto at = name.find("zoneinfo/");
      return at == std::string::npos ? std::string() : name.substr(at + 9);
    }
    return name;
  }
  // Without TZ, the zone comes from the target of the /etc/localtime symbolic link; a missing link
  // or a target outside a zoneinfo directory gives "".
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
  const auto at = target.find("zoneinfo/");
  return ec || at == std::string::npos ? std::string() : target.substr(at + 9);
}

}  // namespace

// The pool of one definition.
class TPool {
 public:
  explicit TPool(TConnectionDef def) : def_(std::move(def)) {}

  // Reserves a slot by counting it in use, then reuses the most recently released idle connection
  // that still passes IsAlive. With no usable idle connection it opens a new one outside the lock,
  // so a slow connect does not block other callers. If that fails, the slot is given back and one
  // waiter is woken before the error is rethrown.
  TPgConnPtr Acquire() {
    {
      std::unique_lock lock(mutex_);
      // The predicate makes spurious wake-ups harmless, and wait_for answers false only when the
      // timeout passes with the pool still full, e.g. 50 of 50 lent for AcquireTimeoutSeconds. A
      // limit of 0 skips the wait altogether.
      if (def_.MaxConnections > 0 &&
          !freed_.wait_for(lock, std::chrono::seconds(def_.AcquireTimeoutSeconds),
                           [&] { return inUse_ < def_.MaxConnections; })) {
        TDatabaseErrorItem item;
        item.SqlState = "53300";
        item.Message = "No free connection to database \"" + def_.Database + "\": all " +
                       std::to_string(def_.MaxConnections) + " are in use";
        throw EDatabaseError(EDatabaseError::TKind::Connection, item.Message, {item});
      }
      ++inUse_;  // the slot is taken from here on
      // Connections taken from the back are the newest; a dead one is closed by its pointer's
      // destructor as the loop moves on.
      while (!idle_.empty()) {
        TPgConnPtr conn = std::move(idle_.back());
        idle_.pop_back();
        if (IsAlive(conn.get())) return conn;
      }
    }
    try {
      TPgConnPtr conn = Connect();
      std::lock_guard lock(mutex_);
      // Counts the server connections this pool has opened, reported as Opened by Stats.
      ++opened_;
      return conn;
    } catch (...) {
      std::lock_guard lock(mutex_);
      --inUse_;
      freed_.notify_one();
      throw;
    }
  }

  // A connection left in any transaction state other than idle is rolled back first. It is kept
  // for reuse only when it is healthy afterwards, the definition is pooled, the pool is not
  // retired and fewer than MaxIdleConnections are idle; otherwise it is closed. Either way the
  // slot is freed and one waiter in Acquire is woken.
  void Release(TPgConnPtr conn) noexcept {
    if (conn && PQstatus(conn.get()) == CONNECTION_OK && PQtransactionStatus(conn.get()) != PQTRANS_IDLE) {
      // The result is dropped; whether the rollback worked is judged from the transaction status
      // below.
      TPgResultPtr r(PQexec(conn.get(), "ROLLBACK"));
    }
    const bool healthy = conn && PQstatus(conn.get()) == CONNECTION_OK &&
                         PQtransactionStatus(conn.get()) == PQTRANS_IDLE;
    // Declared before the lock so that it is destroyed after the lock is released, which closes
    // the server connection outside the mutex.
    TPgConnPtr discard;
    std::lock_guard lock(mutex_);
    // Guarded so that the count cannot wrap below zero.
    if (inUse_ > 0) --inUse_;
    freed_.notify_one();
    if (healthy && def_.Pooled && !retired_ && idle_.size() < def_.MaxIdleConnections)
      idle_.push_back(std::move(conn));
    else
      discard = std::move(conn);
  }

  // Marks the pool so that released connections are closed instead of kept, and takes every idle
  // one out. The swapped-out deque is declared before the lock, so those connections close after
  // the mutex is unlocked. Lent connections keep this pool alive through their TNativeConnection
  // and come back through Release.
  void Retire() noexcept {
    std::deque<TPgConnPtr> closing;
    std::lock_guard lock(mutex_);
    retired_ = true;
    closing.swap(idle_);
  }

  // Reads the three counts under one lock, so they agree with one another at that moment.
  TPoolStats Stats() const {
    std::lock_guard lock(mutex_);
    return {idle_.size(), inUse_, opened_};
  }

 private:
  // libpq's keyword and value arrays match by position and both end with nullptr. The final 0
  // passed to PQconnectdbParams keeps dbname from being read as a connection string. port and
  // timeout are locals, so their c_str pointers stay valid through the call.
  TPgConnPtr Connect() {
    const std::string port = std::to_string(def_.Port);
    const std::string timeout = std::to_string(def_.ConnectTimeoutSeconds);
    const char* keys[] = {"host",   "port", "user", "password", "dbname", "client_encoding",
                          "application_name", "connect_timeout", nullptr};
    const char* values[] = {def_.Host.c_str(),     port.c_str(),           def_.UserName.c_str(),
                            def_.Password.c_str(), def_.Database.c_str(),  def_.ClientEncoding.c_str(),
                            def_.ApplicationName.c_str(), timeout.c_str(), nullptr};
    TPgConnPtr conn(PQconnectdbParams(keys, values, 0));
    if (!conn) throw EDatabaseError(EDatabaseError::TKind::Connection, "Out of memory opening a database connection");
    if (PQstatus(conn.get()) != CONNECTION_OK) {
      // libpq reports no SQLSTATE for a failed start-up; name the common cases.
      const std::string reason = Trimmed(PQerrorMessage(conn.get()));
      TDatabaseErrorItem item;
      // The SQLSTATE is picked from the message text: one code for a failed password, one for text
      // saying something does not exist, and a general connect code otherwise.
      item.SqlState = reason.find("password authentication failed") != std::string::npos ? "28P01"
                      : reason.find("does not exist") != std::string::npos             ? "3D000"
                                                                                       : "08001";
      item.Message = reason;
      throw EDatabaseError(EDatabaseError::TKind::Connection,
                           "Cannot connect to database \"" + def_.Database + "\" at " + def_.Host + ":" + port +
                               ": " + reason,
                           {item});
    }
    PQsetNoticeProcessor(conn.get(), &IgnoreNotice, nullptr);
    // The session works in this process's time zone, so that what the server turns
    // into a local time (now()::timestamp, localtimestamp) matches what this process
    // writes and reads as local times. A zone the server does not know is left alone.
    if (const std::string zone = LocalTimeZoneName(); !zone.empty()) {
      const char* values[] = {zone.c_str()};
      // The zone is bound as a parameter instead of being spliced into the text. A false third
      // argument makes the setting last for the session, not only the current transaction. The
      // result is dropped, so a failure does not stop the connect.
      TPgResultPtr r(PQexecParams(conn.get(), "select set_config('TimeZone', $1, false)", 1, nullptr, values,
                                  nullptr, nullptr, 0));
    }
    return conn;
  }

  // Fixed at construction; a changed definition gets a new pool through AddDefinition rather than
  // altering this one.
  const TConnectionDef def_;
  // Guards idle_, inUse_, opened_ and retired_; mutable so that the const Stats can lock it.
  mutable std::mutex mutex_;
  // Signalled whenever a slot is freed, by Release and by a failed connect in Acquire.
  std::condition_variable freed_;
  // Open connections waiting for reuse, newest at the back.
  std::deque<TPgConnPtr> idle_;
  // Slots taken, including a connection that is still being opened; while MaxConnections is set,
  // never above it.
  std::size_t inUse_ = 0;
  std::size_t opened_ = 0;
  // Set by Retire and never cleared.
  bool retired_ = false;
};

struct TConnectionManager::TImpl {
  struct TEntry {
    TConnectionDef Def;
    std::shared_ptr<TPool> Pool;
  };
  mutable std::mutex Mutex;
  // std::less<> allows lookups by string_view without building a std::string.
  std::map<std::string, TEntry, std::less<>> Definitions;
  // Atomic, so every query can read it and it can be changed without taking Mutex.
  std::atomic<bool> EmptyStringAsNull{true};

  // Returns a shared owner, so a pool that is removed or replaced meanwhile stays alive while a
  // caller holds it.
  std::shared_ptr<TPool> PoolOf(std::string_view name) const {
    std::lock_guard lock(Mutex);
    const auto it = Definitions.find(name);
    if (it == Definitions.end())
      throw EDatabaseError(EDatabaseError::TKind::Usage,
                           "Connection definition \"" + std::string(name) + "\" is not registered");
    return it->second.Pool;
  }
};

TConnectionManager& TConnectionManager::Instance() {
  // A function-local static, created on the first call; C++ makes its initialisation safe across
  // threads.
  static TConnectionManager manager;
  return manager;
}

TConnectionManager::TConnectionManager() : impl_(std::make_unique<TImpl>()) {}
TConnectionManager::~TConnectionManager() = default;

// The new pool is built before the lock, the entry is created or overwritten, and the old pool is
// retired after unlocking. A replaced definition starts with fresh counts, and connections lent
// from the old pool go back to it and are closed.
void TConnectionManager::AddDefinition(TConnectionDef def) {
  auto pool = std::make_shared<TPool>(def);
  std::shared_ptr<TPool> old;
  {
    std::lock_guard lock(impl_->Mutex);
    auto& entry = impl_->Definitions[def.Name];
    old = std::move(entry.Pool);
    entry = {std::move(def), std::move(pool)};
  }
  if (old) old->Retire();
}

// An unknown name returns before anything changes; the pool is retired only after its entry is
// gone and the lock is released.
void TConnectionManager::RemoveDefinition(std::string_view name) {
  std::shared_ptr<TPool> old;
  {
    std::lock_guard lock(impl_->Mutex);
    const auto it = impl_->Definitions.find(name);
    if (it == impl_->Definitions.end()) return;
    old = std::move(it->second.Pool);
    impl_->Definitions.erase(it);
  }
  old->Retire();
}

bool TConnectionManager::HasDefinition(std::string_view name) const {
  std::lock_guard lock(impl_->Mutex);
  return impl_->Definitions.find(name) != impl_->Definitions.end();
}

TConnectionDef TConnectionManager::Definition(std::string_view name) const {
  std::lock_guard lock(impl_->Mutex);
  const auto it = impl_->Definitions.find(name);
  if (it == impl_->Definitions.end())
    throw EDatabaseError(EDatabaseError::TKind::Usage,
                         "Connection definition \"" + std::string(name) + "\" is not registered");
  return it->second.Def;
}

// Copies the pool pointer under the registry lock and reads the counts under the pool's own lock,
// never holding both locks at once.
TPoolStats TConnectionManager::PoolStats(std::string_view name) const {
  std::shared_ptr<TPool> pool;
  {
    std::lock_guard lock(impl_->Mutex);
    const auto it = impl_->Definitions.find(name);
    if (it == impl_->Definitions.end()) return {};
    pool = it->second.Pool;
  }
  return pool->Stats();
}

void TConnectionManager::SetEmptyStringAsNull(bool on) noexcept { impl_->EmptyStringAsNull = on; }
bool TConnectionManager::EmptyStringAsNull() const noexcept { return impl_->EmptyStringAsNull; }

// ---------------------------------------------------------------------------

EDatabaseError ServerError(PGconn* conn, const PGresult* result) {
  // The message falls back from the primary field to the result's full error text, then to the
  // connection's error text, then to a fixed text. A null connection, or one no longer
  // CONNECTION_OK, counts as broken. That makes the error a Connection error and supplies a fixed
  // SQLSTATE when the server sent none.
  TDatabaseErrorItem item;
  item.SqlState = Field(result, PG_DIAG_SQLSTATE);
  item.Message = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  item.Detail = Field(result, PG_DIAG_MESSAGE_DETAIL);
  item.Hint = Field(result, PG_DIAG_MESSAGE_HINT);
  item.SchemaName = Field(result, PG_DIAG_SCHEMA_NAME);
  item.TableName = Field(result, PG_DIAG_TABLE_NAME);
  item.ColumnName = Field(result, PG_DIAG_COLUMN_NAME);
  item.ConstraintName = Field(result, PG_DIAG_CONSTRAINT_NAME);
  const bool broken = conn == nullptr || PQstatus(conn) != CONNECTION_OK;
  if (item.Message.empty()) item.Message = Trimmed(result ? PQresultErrorMessage(result) : nullptr);
  if (item.Message.empty() && conn) item.Message = Trimmed(PQerrorMessage(conn));
  if (item.Message.empty()) item.Message = "Unknown database error";
  if (item.SqlState.empty() && broken) item.SqlState = "08006";
  std::string message = item.Message;
  return EDatabaseError(broken ? EDatabaseError::TKind::Connection : EDatabaseError::TKind::Server,
                        std::move(message), {std::move(item)});
}

TPgResultPtr Execute(TConnection& connection, const std::string& sql, int paramCount, const unsigned* types,
                     const char* const* values, const int* lengths, const int* formats) {
  PGconn* conn = connection.Native().Conn.get();
  TPgResultPtr r(PQexecParams(conn, sql.c_str(), paramCount, types, values, lengths, formats, 0));
  // A null result counts as a fatal error. Only command and row results succeed, so an empty
  // statement text throws as well.
  const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw ServerError(conn, r.get());
  return r;
}

// ---------------------------------------------------------------------------

TConnection::TConnection(std::string definitionName) : definitionName_(std::move(definitionName)) {}

TConnection::~TConnection() { Close(); }

void TConnection::SetDefinitionName(std::string name) {
  if (Connected())
    throw EDatabaseError(EDatabaseError::TKind::Usage, "The connection definition cannot change while connected");
  definitionName_ = std::move(name);
}

// Does nothing when already open, and stores nothing when PoolOf or Acquire throws. The pool is
// kept next to the connection so that Close returns it to the same pool even after the definition
// is replaced or removed. The depth is reset because a fresh server connection has no open
// transaction.
void TConnection::Open() {
  if (native_) return;
  auto pool = TConnectionManager::Instance().Impl().PoolOf(definitionName_);
  auto native = std::make_unique<TNativeConnection>();
  native->Conn = pool->Acquire();
  native->Pool = std::move(pool);
  native_ = std::move(native);
  transactionDepth_ = 0;
}

// native_ is emptied first, so the object reads as closed before the server connection goes back
// to its pool.
void TConnection::Close() noexcept {
  if (!native_) return;
  auto native = std::move(native_);
  transactionDepth_ = 0;
  native->Pool->Release(std::move(native->Conn));  // rolls back what is left open
}

bool TConnection::Connected() const noexcept { return native_ != nullptr; }

// Opens on demand, which lets statements run on a connection that was never opened explicitly; it
// can therefore throw whatever Open throws.
TNativeConnection& TConnection::Native() {
  Open();
  return *native_;
}

// For statements that return no rows: any result other than a command result throws.
void TConnection::SimpleCommand(const char* sql) {
  PGconn* conn = Native().Conn.get();
  TPgResultPtr r(PQexec(conn, sql));
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw ServerError(conn, r.get());
}

// At depth 0 the transaction starts; a deeper call sets a savepoint named after the current depth,
// so the second call sets dossiva_sp_1. The depth grows only after the command has succeeded.
void TConnection::StartTransaction() {
  if (transactionDepth_ == 0) {
    SimpleCommand("BEGIN ISOLATION LEVEL READ COMMITTED");
  } else {
    SimpleCommand(("SAVEPOINT dossiva_sp_" + std::to_string(transactionDepth_)).c_str());
  }
  ++transactionDepth_;
}

void TConnection::Commit() {
  if (transactionDepth_ == 0)
    throw EDatabaseError(EDatabaseError::TKind::Usage, "Commit without an open transaction");
  if (transactionDepth_ > 1) {
    // Releases the savepoint set by the matching StartTransaction: at depth 3 that is
    // dossiva_sp_2, and the depth becomes 2 only once the release succeeds.
    SimpleCommand(("RELEASE SAVEPOINT dossiva_sp_" + std::to_string(transactionDepth_ - 1)).c_str());
    --transactionDepth_;
    return;
  }
  PGconn* conn = Native().Conn.get();
  transactionDepth_ = 0;  // the server ends the transaction whatever the outcome
  TPgResultPtr r(PQexec(conn, "COMMIT"));
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw ServerError(conn, r.get());
  // COMMIT of a transaction in which a statement failed answers "ROLLBACK".
  if (std::string_view(PQcmdStatus(r.get())) == "ROLLBACK") {
    // COMMIT itself succeeded but committed nothing, so the caller gets an exception with a fixed
    // SQLSTATE instead of an apparent success.
    TDatabaseErrorItem item;
    item.SqlState = "40000";
    item.Message = "The transaction was rolled back because a statement in it failed";
    throw EDatabaseError(EDatabaseError::TKind::Server, item.Message, {item});
  }
}

void TConnection::Rollback() {
  if (transactionDepth_ == 0)
    throw EDatabaseError(EDatabaseError::TKind::Usage, "Rollback without an open transaction");
  if (transactionDepth_ > 1) {
    // The inner level rolls back to its savepoint and then releases it, so the outer transaction
    // goes on from where StartTransaction set that savepoint. The depth drops before the commands
    // run, so it stays lowered even if one of them throws.
    const std::string name = "dossiva_sp_" + std::to_string(transactionDepth_ - 1);
    --transactionDepth_;
    SimpleCommand(("ROLLBACK TO SAVEPOINT " + name).c_str());
    SimpleCommand(("RELEASE SAVEPOINT " + name).c_str());
    return;
  }
  transactionDepth_ = 0;
  SimpleCommand("ROLLBACK");
}

std::int64_t TConnection::ExecSQL(std::string_view sql) {
  const std::string text(sql);
  TPgResultPtr r = Execute(*this, text, 0, nullptr, nullptr, nullptr, nullptr);
  const char* count = PQcmdTuples(r.get());
  // PQcmdTuples gives empty text for statements that report no row count, e.g. CREATE TABLE, which
  // answers 0.
  return count && *count ? std::stoll(count) : 0;
}

void TConnection::ExecScript(std::string_view sql) {
  PGconn* conn = Native().Conn.get();
  const std::string text(sql);
  // PQsendQuery sends the whole text at once, so it can hold several statements separated by
  // semicolons. A failed send has no result, so the error takes its message from the connection.
  if (PQsendQuery(conn, text.c_str()) != 1) throw ServerError(conn, nullptr);
  // Read every result so that the connection is ready again; report the first failure.
  std::optional<EDatabaseError> failure;
  // Results are read until PQgetResult gives null, because the connection does not take a new
  // command before that. Results after the first failure are still read and dropped.
  while (PGresult* raw = PQgetResult(conn)) {
    TPgResultPtr r(raw);
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY && !failure)
      failure = ServerError(conn, r.get());
  }
  if (failure) throw *failure;
}

// ---------------------------------------------------------------------------

namespace {
// One default connection per thread, not owned, and null until a scope sets it.
thread_local TConnection* gThreadConnection = nullptr;
}

TConnection* CurrentThreadConnection() noexcept { return gThreadConnection; }

TConnection& RequireThreadConnection() {
  if (!gThreadConnection)
    throw EDatabaseError(EDatabaseError::TKind::Usage, "No default connection is set for the current thread");
  return *gThreadConnection;
}

// Scopes nest: each saves the default it replaced and its destructor puts that one back, so scopes
// must end in the reverse order of their creation.
TThreadConnectionScope::TThreadConnectionScope(TConnection& connection) noexcept : previous_(gThreadConnection) {
  gThreadConnection = &connection;
}

TThreadConnectionScope::~TThreadConnectionScope() { gThreadConnection = previous_; }

}  // namespace dossiva::platform::db

#pragma once
// Named connection definitions, one pool of server connections per definition, and
// connections with explicit transactions. A connection never opens a transaction by
// itself: outside StartTransaction/Commit every statement commits on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DatabaseError.h"

namespace dossiva::platform::db {

struct TConnectionDef {
  std::string Name;  // the definition's name, e.g. "dossiva"
  std::string Host = "localhost";
  std::uint16_t Port = 5432;
  std::string UserName = "postgres";
  std::string Password;  // never logged nor put into messages
  std::string Database;
  std::string ClientEncoding = "UTF8";
  std::string ApplicationName = "Dossiva";
  bool Pooled = true;
  std::size_t MaxIdleConnections = 32;  // idle connections kept by the pool
  // Connections lent at once (0: no limit). A connection asked for beyond the limit
  // waits up to AcquireTimeoutSeconds for one to come back, then fails.
  std::size_t MaxConnections = 50;
  int AcquireTimeoutSeconds = 30;
  int ConnectTimeoutSeconds = 10;
};

struct TPoolStats {
  std::size_t Idle = 0;    // open connections waiting in the pool
  std::size_t InUse = 0;   // connections lent to TConnection objects
  std::size_t Opened = 0;  // server connections opened since the definition was added
};

// The process-wide registry of connection definitions and layer options.
class TConnectionManager {
 public:
  static TConnectionManager& Instance();

  // Adds or replaces a definition. Replacing one closes the idle connections of the old.
  void AddDefinition(TConnectionDef def);
  // Removes a definition and closes its idle connections; connections still lent
  // are closed when they are released. Unknown names are ignored.
  void RemoveDefinition(std::string_view name);
  bool HasDefinition(std::string_view name) const;
  TConnectionDef Definition(std::string_view name) const;  // throws EDatabaseError (Usage)
  TPoolStats PoolStats(std::string_view name) const;        // zeros for an unknown name

  // Empty text parameters are bound as NULL (on by default), for every query.
  void SetEmptyStringAsNull(bool on) noexcept;
  bool EmptyStringAsNull() const noexcept;

  struct TImpl;
  TImpl& Impl() const { return *impl_; }

 private:
  TConnectionManager();
  ~TConnectionManager();
  std::unique_ptr<TImpl> impl_;
};

class TQuery;
struct TNativeConnection;

// One connection on a definition. Created closed; opens on Open() or on first use,
// taking a server connection from the definition's pool. Closing (or destroying)
// rolls back an open transaction and gives the server connection back to the pool;
// a broken one is discarded. Not thread-safe: one thread uses it at a time.
class TConnection {
 public:
  explicit TConnection(std::string definitionName);
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  const std::string& DefinitionName() const noexcept { return definitionName_; }
  // Changes the definition; only while closed.
  void SetDefinitionName(std::string name);

  void Open();  // throws EDatabaseError (Connection) when the server cannot be reached
  void Close() noexcept;
  bool Connected() const noexcept;

  // Read-committed transactions. A StartTransaction inside an open transaction sets
  // a savepoint that the matching Commit releases and Rollback rolls back to.
  void StartTransaction();
  // Commits. When a statement of the transaction failed, the server has already
  // undone it: Commit then raises instead of reporting success.
  void Commit();
  void Rollback();
  bool InTransaction() const noexcept { return transactionDepth_ > 0; }
  int TransactionDepth() const noexcept { return transactionDepth_; }

  // Runs one statement without parameters; answers the rows affected.
  std::int64_t ExecSQL(std::string_view sql);
  // Runs a script of several statements without parameters (no parameter
  // translation; ":" and "?" are sent as written).
  void ExecScript(std::string_view sql);

  // For the layer itself.
  TNativeConnection& Native();

 private:
  void SimpleCommand(const char* sql);

  std::string definitionName_;
  std::unique_ptr<TNativeConnection> native_;
  int transactionDepth_ = 0;
};

// The calling thread's default connection: what code that has no connection of its
// own (the entity classes) works on.
TConnection* CurrentThreadConnection() noexcept;
// The thread's default connection; throws EDatabaseError (Usage) when there is none.
TConnection& RequireThreadConnection();

// Makes a connection the thread's default connection for the scope's lifetime (the
// connection is not owned); the previous default is restored afterwards.
class TThreadConnectionScope {
 public:
  explicit TThreadConnectionScope(TConnection& connection) noexcept;
  ~TThreadConnectionScope();
  TThreadConnectionScope(const TThreadConnectionScope&) = delete;
  TThreadConnectionScope& operator=(const TThreadConnectionScope&) = delete;

 private:
  TConnection* previous_;
};

}  // namespace dossiva::platform::db

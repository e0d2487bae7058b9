#pragma once
// A transaction scope on a connection: begun when constructed (a savepoint inside an
// open transaction), committed by Commit(), and rolled back by the destructor when the
// scope is left without a commit, by an exception or an early return.
#include "platform/db/Connection.h"

namespace dossiva::platform::db {

class TTransaction {
 public:
  explicit TTransaction(TConnection& connection);
  // Rolls back whatever this scope left open. A rollback that fails (a broken
  // connection) is swallowed, so that it never hides the error that left the scope.
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  // Commits; raises as TConnection::Commit does, and the destructor then rolls back
  // what is still open.
  void Commit();

 private:
  TConnection& connection_;
  int outerDepth_;  // the connection's depth outside this scope
};

}  // namespace dossiva::platform::db

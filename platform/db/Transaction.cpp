/*
 * Records the connection's transaction depth on entry and starts a transaction; the destructor
 * rolls back one level at a time until the depth is back to that recorded value, and stops at the
 * first rollback that throws.
 */
#include "platform/db/Transaction.h"

namespace dossiva::platform::db {

TTransaction::TTransaction(TConnection& connection)
    : connection_(connection), outerDepth_(connection.TransactionDepth()) {
  connection_.StartTransaction();
}

TTransaction::~TTransaction() {
  while (connection_.TransactionDepth() > outerDepth_) {
    try {
      connection_.Rollback();
    } catch (...) {
      break;
    }
  }
}

void TTransaction::Commit() { connection_.Commit(); }

}  // namespace dossiva::platform::db

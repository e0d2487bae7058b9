#pragma once
// Inside the layer only: the libpq side of connections and results.
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "platform/db/DatabaseError.h"

namespace dossiva::platform::db {

struct TPgConnCloser {
  void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct TPgResultClearer {
  void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using TPgConnPtr = std::unique_ptr<PGconn, TPgConnCloser>;
using TPgResultPtr = std::unique_ptr<PGresult, TPgResultClearer>;

class TPool;

struct TNativeConnection {
  std::shared_ptr<TPool> Pool;
  TPgConnPtr Conn;
};

// Runs a statement; throws EDatabaseError for anything but success.
TPgResultPtr Execute(TConnection& connection, const std::string& sql, int paramCount, const unsigned* types,
                     const char* const* values, const int* lengths, const int* formats);

// The error of a failed result (or of the connection when there is no result).
EDatabaseError ServerError(PGconn* conn, const PGresult* result);

}  // namespace dossiva::platform::db

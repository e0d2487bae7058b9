#pragma once
// The builder's own view of the database server: one session per database, plain
// statements with text parameters and single integer answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/host/SqlScript.h"

namespace dossiva::server::host {

// The server-level database on which databases are created.
inline constexpr std::string_view kServerDatabaseName = "postgres";

class IBuilderConnection : public ISqlSession {
 public:
  // The first column of the first row as an integer; nullopt when no row came back or
  // the value is NULL.
  virtual std::optional<int> QueryInt(const std::string& sql,
                                      const std::vector<std::optional<std::string>>& params) = 0;
};

// An open connection, as the superuser, to the named database on the local server.
std::unique_ptr<IBuilderConnection> OpenBuilderConnection(std::string_view database);

// "name" with inner quotes doubled.
std::string QuoteSqlIdentifier(std::string_view name);

}  // namespace dossiva::server::host

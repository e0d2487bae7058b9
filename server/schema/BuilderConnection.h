#pragma once
// The builder's view of the database server: one session of its own per database
// (never a pooled one: the scripts change session settings), statements with named
// text parameters and single integer answers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/schema/SqlScript.h"

namespace dossiva::server::schema {

class IBuilderConnection : public ISqlSession {
 public:
  // The first column of the first row as an integer; nullopt when no row came back or
  // the value is NULL.
  virtual std::optional<int> QueryInt(const std::string& sql, const TSqlScriptParams& params) = 0;
};

// An open connection of its own (not pooled) to the named database, on the server,
// port and account of the registered connection definition "dossiva".
std::unique_ptr<IBuilderConnection> OpenBuilderConnection(std::string_view database);

}  // namespace dossiva::server::schema

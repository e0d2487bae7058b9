/*
 * Opens one unpooled connection per builder session. AddSessionDefinition copies the registered
 * application definition under a fresh numbered name and points it at the requested database.
 * TBuilderConnection opens a connection from that definition and removes the definition again if
 * construction fails or when the object is destroyed. Each statement or integer query builds its
 * own TQuery on that single connection and binds, by name, every parameter the query reports,
 * taking the values from TSqlScriptParams.
 */
#include "server/schema/BuilderConnection.h"

#include <atomic>
#include <exception>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/core/DB.h"

namespace dossiva::server::schema {

namespace {

using platform::db::TConnection;
using platform::db::TConnectionDef;
using platform::db::TConnectionManager;
using platform::db::TQuery;

// Loops over the parameters the query itself found in its text, not over the values given, so a
// value that no marker uses is simply ignored.
void BindParams(TQuery& query, const TSqlScriptParams& params) {
  for (std::size_t i = 0; i < query.Params().Count(); ++i) {
    auto& param = query.Params()[i];
    // Get throws ESqlScriptError for a name that was never set, so an unknown marker fails here
    // before the statement runs.
    const auto& value = params.Get(param.Name());
    if (value) {
      param.SetString(*value);
    } else {
      // A name set to nullopt is bound as NULL by clearing the parameter.
      param.Clear();
    }
  }
}

// A definition of its own for each builder session, removed again with the session.
std::string AddSessionDefinition(std::string_view database) {
  // The atomic counter keeps names distinct when sessions open concurrently: the first is
  // dossiva.builder.0, the next dossiva.builder.1.
  static std::atomic<unsigned> counter{0};
  auto& manager = TConnectionManager::Instance();
  TConnectionDef def = manager.Definition(core::kConnectionDefDossiva);
  def.Name = "dossiva.builder." + std::to_string(counter++);
  def.Database = std::string(database);
  def.Pooled = false;
  manager.AddDefinition(def);
  return def.Name;
}

class TBuilderConnection final : public IBuilderConnection {
 public:
  explicit TBuilderConnection(std::string_view database)
      : definition_(AddSessionDefinition(database)), connection_(definition_) {
    try {
      connection_.Open();
    } catch (...) {
      // A constructor that throws runs no destructor, so the definition added for this session is
      // removed here before rethrowing.
      TConnectionManager::Instance().RemoveDefinition(definition_);
      throw;
    }
  }
  ~TBuilderConnection() override {
    connection_.Close();
    TConnectionManager::Instance().RemoveDefinition(definition_);
  }

  void Begin() override { connection_.StartTransaction(); }
  void Commit() override { connection_.Commit(); }
  void Rollback() noexcept override {
    try {
      // The InTransaction check lets Rollback follow a failed Begin or a finished Commit without
      // raising.
      if (connection_.InTransaction()) connection_.Rollback();
    } catch (...) {
      // A broken connection has nothing left to undo; it is closed with the session.
    }
  }

  void Execute(const std::string& statement, const TSqlScriptParams& params) override {
    TQuery query(connection_);
    query.SQL().SetText(statement);
    BindParams(query, params);
    query.ExecSQL();
  }

  std::optional<int> QueryInt(const std::string& sql, const TSqlScriptParams& params) override {
    TQuery query(connection_);
    query.SQL().SetText(sql);
    BindParams(query, params);
    query.Open();
    // A query returning no row, no column or a NULL in the first cell all give nullopt; callers
    // such as ReadVersion pick their own default with value_or.
    if (query.Eof() || query.FieldCount() == 0 || query.Fields(0).IsNull()) return std::nullopt;
    return query.Fields(0).AsInteger();
  }

 private:
  // Declared before connection_, so it is initialised first and the definition exists when the
  // connection is built from its name.
  std::string definition_;
  TConnection connection_;
};

}  // namespace

std::unique_ptr<IBuilderConnection> OpenBuilderConnection(std::string_view database) {
  return std::make_unique<TBuilderConnection>(database);
}

}  // namespace dossiva::server::schema

#pragma once
// A database of its own for one test: created with a unique name on the local server,
// registered as a connection definition, and dropped afterwards.
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/db/Connection.h"
#include "base/Settings.h"

namespace dossiva::platform::db::dbtest {

inline TConnectionDef LocalDefinition(std::string name, std::string database) {
  TConnectionDef def;
  def.Name = std::move(name);
  def.Password = dossiva::base::DatabasePassword();
  def.Database = std::move(database);
  return def;
}

class TTestDatabase {
 public:
  // Registers `definitionName` on a new database; the server-level definition used to
  // create and drop it is registered under a private name.
  explicit TTestDatabase(std::string definitionName = "test") : definitionName_(std::move(definitionName)) {
    static std::atomic<int> counter{0};
    database_ = "dossiva_t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    auto& manager = TConnectionManager::Instance();
    manager.AddDefinition(LocalDefinition(kAdmin, "postgres"));
    {
      TConnection admin(kAdmin);
      admin.ExecSQL("CREATE DATABASE " + database_);
    }
    manager.AddDefinition(LocalDefinition(definitionName_, database_));
  }

  ~TTestDatabase() {
    auto& manager = TConnectionManager::Instance();
    manager.RemoveDefinition(definitionName_);
    try {
      TConnection admin(kAdmin);
      admin.ExecSQL("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    } catch (...) {
    }
    manager.RemoveDefinition(kAdmin);
  }

  const std::string& Name() const { return database_; }
  const std::string& DefinitionName() const { return definitionName_; }

 private:
  static constexpr const char* kAdmin = "test_admin";
  std::string definitionName_;
  std::string database_;
};

}  // namespace dossiva::platform::db::dbtest

#pragma once
// A schema database of the test's own, built by the database builder, with a default
// connection for the test thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "server/core/DB.h"
#include "server/core/base/Settings.h"
#include "server/host/DatabaseBuilder.h"

namespace dossiva::server::model::settings_test {

class TSettingsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    name_ = "dossiva_t_" + std::to_string(::getpid()) + "_settings_" + std::to_string(counter++);
    driver_ = std::make_unique<core::TPostgresSqlDriver>(dossiva::base::DatabasePassword(), name_);
    host::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name_;
    ASSERT_TRUE(host::TDatabaseBuilder::Execute(options));
    guard_ = std::make_unique<core::TThreadConnectionGuard>();
  }
  void TearDown() override {
    guard_.reset();
    try {
      core::TDBRoot::ExecQuery([&](core::TQuery& q) { q.ExecSQL("drop database if exists " + name_ + " with (force)"); });
    } catch (...) {
    }
    driver_.reset();
  }

  // The first column of the first row as text; nothing for no row or NULL.
  std::optional<std::string> Value(const std::string& sql) {
    core::TQuery q(guard_->Connection());
    q.Open(sql);
    if (q.Eof() || q.Fields(0).IsNull()) return std::nullopt;
    return q.Fields(0).AsString();
  }
  void Exec(const std::string& sql) {
    core::TQuery q(guard_->Connection());
    q.ExecSQL(sql);
  }

  std::string name_;
  std::unique_ptr<core::TPostgresSqlDriver> driver_;
  std::unique_ptr<core::TThreadConnectionGuard> guard_;
};

}  // namespace dossiva::server::model::settings_test

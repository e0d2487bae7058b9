#pragma once
// A schema database of the test's own, built by the database builder, with a default
// connection for the test thread.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/SchemaDatabase.h"

namespace dossiva::server::model::settings_test {

class TSettingsDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.emplace("settings"); }
  void TearDown() override { db_.reset(); }

  // The first column of the first row as text; nothing for no row or NULL.
  std::optional<std::string> Value(const std::string& sql) { return db_->Value(sql); }
  void Exec(const std::string& sql) { db_->Exec(sql); }

  std::optional<dossiva::testing::TSchemaDatabase> db_;
};

}  // namespace dossiva::server::model::settings_test

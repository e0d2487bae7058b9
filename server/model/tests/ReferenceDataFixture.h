#pragma once
// A schema database of its own for each reference-data model test, the thread's
// default connection on it, and small helpers to look into it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "server/core/DB.h"
#include "server/core/Errors.h"
#include "testing/SchemaDatabase.h"

namespace dossiva::server::model::test {

struct TItem {
  std::uint16_t Code;
  std::string Reference;
  friend bool operator==(const TItem&, const TItem&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const TItem& i) { return os << i.Code << "/" << i.Reference; }

inline std::vector<TItem> Items(const core::EError& e) {
  std::vector<TItem> items;
  for (const auto& d : e.Response().Data) items.push_back({d.AppErrorCode, d.Reference});
  return items;
}

// The validation items a call raises (EErrorUnableSaveData); empty when it does not raise.
template <class F>
std::vector<TItem> ItemsOf(F&& call) {
  try {
    call();
  } catch (const core::EErrorUnableSaveData& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 400);
    EXPECT_EQ(e.ApplicationErrorCode(), 1001);
    return Items(e);
  }
  return {};
}

class TReferenceDataTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.emplace("refdata"); }
  void TearDown() override { db_.reset(); }

  // Runs a statement on the test's connection.
  void Exec(const std::string& sql) { db_->Exec(sql); }
  // The first column of the first row as text ("<none>" without a row, "<null>" for NULL).
  std::string Text(const std::string& sql) {
    core::TQuery q(db_->Connection());
    q.Open(sql);
    if (q.Eof()) return "<none>";
    return q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
  }
  // Each row's columns joined with "|".
  std::vector<std::string> Rows(const std::string& sql) { return db_->Rows(sql); }

  std::optional<dossiva::testing::TSchemaDatabase> db_;
};

}  // namespace dossiva::server::model::test

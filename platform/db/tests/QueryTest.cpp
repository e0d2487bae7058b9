#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/db/Query.h"
#include "platform/db/tests/TestDatabase.h"

using namespace dossiva::platform::db;
using namespace std::chrono;

namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_.ExecSQL(
        "create table item (id uuid primary key, name varchar(50), flag boolean, n integer, big bigint,"
        " ratio double precision, lat numeric(9,7), at timestamp, at_tz timestamptz, day date, data bytea,"
        " ids uuid[], tags text[], doc jsonb)");
  }
  void TearDown() override { TConnectionManager::Instance().SetEmptyStringAsNull(true); }

  dbtest::TTestDatabase db_;
  TConnection connection_{db_.DefinitionName()};
};

TEST_F(QueryTest, TypedValuesRoundTrip) {
  const auto id = TGuid::NewGuid();
  const auto other = TGuid::NewGuid();
  // Whole microseconds: what the server stores.
  const auto when = time_point_cast<microseconds>(system_clock::now());
  TBytes bytes{0x00, 0xFF, 0x5C, 0x27, 0x01};
  TQuery q(connection_);
  q.SQL().Add("insert into item (id, name, flag, n, big, ratio, lat, at, at_tz, day, data, ids, tags, doc)");
  q.SQL().Add("values (:id, :name, :flag, :n, :big, :ratio, :lat, :at, :at_tz, :day, :data, :ids, :tags, :doc)");
  ASSERT_EQ(q.Params().Count(), 14u);
  q.ParamByName("id").SetGuid(id);
  q.ParamByName("NAME").SetString("Ação \"quoted\" 'x'");
  q.ParamByName("flag").SetBoolean(true);
  q.ParamByName("n").SetInteger(-2147483647 - 1);
  q.ParamByName("big").SetLargeInt(9007199254740993LL);
  q.ParamByName("ratio").SetFloat(0.1);
  q.ParamByName("lat").SetFloat(-23.5505199);
  q.ParamByName("at").SetDateTime(when);
  q.ParamByName("at_tz").SetTimeStamp(when);
  q.ParamByName("day").SetDate(when);
  q.ParamByName("data").SetBytes(bytes);
  q.ParamByName("ids").SetGuidArray({id, other});
  q.ParamByName("tags").SetStringArray({"a,b", "quote\"d", "back\\slash", "", "NULL"});
  q.ParamByName("doc").SetString(R"({"k": "v"})");
  EXPECT_EQ(q.ExecSQL(), 1);

  q.SQL().SetText("select *, doc->>'k' as k, at::text as at_text from item where id = ?");
  q.Params()[0].SetGuid(id);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("id").AsGuid(), id);
  EXPECT_EQ(q.FieldByName("id").DataType(), TFieldType::Guid);
  EXPECT_EQ(q.FieldByName("name").AsString(), "Ação \"quoted\" 'x'");
  EXPECT_TRUE(q.FieldByName("flag").AsBoolean());
  EXPECT_EQ(q.FieldByName("n").AsInteger(), -2147483647 - 1);
  EXPECT_EQ(q.FieldByName("big").AsLargeInt(), 9007199254740993LL);
  EXPECT_EQ(q.FieldByName("ratio").AsFloat(), 0.1);
  EXPECT_DOUBLE_EQ(q.FieldByName("lat").AsFloat(), -23.5505199);
  EXPECT_EQ(q.FieldByName("lat").DataType(), TFieldType::Float);
  EXPECT_EQ(q.FieldByName("at").AsDateTime(), when);
  EXPECT_EQ(q.FieldByName("at_tz").AsDateTime(), when);
  EXPECT_EQ(q.FieldByName("data").AsBytes(), bytes);
  EXPECT_EQ(q.FieldByName("ids").AsGuidArray(), (std::vector<TGuid>{id, other}));
  EXPECT_EQ(q.FieldByName("tags").AsStringArray(),
            (std::vector<std::string>{"a,b", "quote\"d", "back\\slash", "", "NULL"}));
  EXPECT_EQ(q.FieldByName("k").AsString(), "v");
  // A timestamp without time zone holds the local wall-clock time.
  const std::time_t t = system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
  EXPECT_EQ(q.FieldByName("at_text").AsString().substr(0, 19), expected);
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(QueryTest, EmptyTextBindsAsNullUnlessSwitchedOff) {
  TQuery q(connection_);
  q.SQL() = "insert into item (id, name) values (:id, :name)";
  const auto first = TGuid::NewGuid();
  q.ParamByName("id").SetGuid(first);
  q.ParamByName("name").SetString("");
  q.ExecSQL();

  TConnectionManager::Instance().SetEmptyStringAsNull(false);
  const auto second = TGuid::NewGuid();
  q.ParamByName("id").SetGuid(second);
  q.ExecSQL();

  q.SQL() = "select name is null as isnull, name from item where id = :id";
  q.ParamByName("id").SetGuid(first);
  q.Open();
  EXPECT_TRUE(q.FieldByName("isnull").AsBoolean());
  EXPECT_TRUE(q.FieldByName("name").IsNull());
  EXPECT_EQ(q.FieldByName("name").AsString(), "");
  q.ParamByName("id").SetGuid(second);
  q.Open();
  EXPECT_FALSE(q.FieldByName("isnull").AsBoolean());
}

TEST_F(QueryTest, NullsReadAsEmptyValues) {
  TQuery q(connection_);
  q.Open("select null::int as n, null::uuid as g, null::text as s, null::timestamp as t, null::uuid[] as a");
  for (int i = 0; i < q.FieldCount(); ++i) EXPECT_TRUE(q.Fields(i).IsNull());
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 0);
  EXPECT_TRUE(q.FieldByName("g").AsGuid().IsEmpty());
  EXPECT_EQ(q.FieldByName("t").AsDateTime(), TTimePoint{});
  EXPECT_TRUE(q.FieldByName("a").AsGuidArray().empty());

  // A typed NULL parameter tells the server what it stands for.
  q.SQL() = "select :p is null as isnull";
  q.ParamByName("p").Clear(TFieldType::Integer);
  q.Open();
  EXPECT_TRUE(q.FieldByName("isnull").AsBoolean());
}

TEST_F(QueryTest, ArrayParameterAndForwardReading) {
  TQuery q(connection_);
  std::vector<TGuid> ids;
  q.SQL() = "insert into item (id, n) values (:id, :n)";
  for (int i = 0; i < 5; ++i) {
    ids.push_back(TGuid::NewGuid());
    q.ParamByName("id").SetGuid(ids.back());
    q.ParamByName("n").SetInteger(i);
    EXPECT_EQ(q.ExecSQL(), 1);
  }
  q.SQL() = "select n from item where id = any(:ids) order by n";
  q.ParamByName("ids").SetGuidArray({ids[1], ids[3], TGuid::NewGuid()});
  q.Open();
  auto n = q.FieldByName("N");
  std::vector<int> seen;
  for (; !q.Eof(); q.Next()) seen.push_back(n.AsInteger());
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  EXPECT_EQ(q.ExecSQL("update item set n = n + 1 where n >= 2"), 3);
  EXPECT_EQ(q.RowsAffected(), 3);
}

}  // namespace

/*
 * Integration tests for TQuery against a scratch database. They cover typed round trips through a
 * table with many column types, binding empty text as NULL, reading NULLs, array parameters with
 * forward reading, generic TValue binding with an explicit type, the session time zone, and text
 * parameters against enum and json columns. Parameter values persist across executions and changes
 * of SQL text, and several tests rely on that.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/db/Query.h"
#include "testing/ScratchDatabase.h"
#include "testing/ZoneScope.h"

using namespace dossiva::platform::db;
using namespace std::chrono;
using dossiva::base::TGUID;

namespace {

class DbQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_.ExecSQL(
        "create table item (id uuid primary key, name varchar(50), flag boolean, n integer, big bigint,"
        " ratio double precision, lat numeric(9,7), at timestamp, at_tz timestamptz, day date, data bytea,"
        " ids uuid[], tags text[], doc jsonb)");
  }
  // One test switches off the process-wide empty-string-as-NULL setting; this puts it back for the
  // tests that follow.
  void TearDown() override { TConnectionManager::Instance().SetEmptyStringAsNull(true); }

  dossiva::testing::TTestDatabase db_;
  // Declared after db_, so the connection is made after the database exists and closed before it
  // goes away.
  TConnection connection_{db_.DefinitionName()};
};

TEST_F(DbQueryTest, TypedValuesRoundTrip) {
  const auto id = TGUID::NewGuid();
  const auto other = TGUID::NewGuid();
  // Whole microseconds: what the server stores.
  const auto when = time_point_cast<microseconds>(system_clock::now());
  TBytes bytes{0x00, 0xFF, 0x5C, 0x27, 0x01};
  TQuery q(connection_);
  q.SQL().Add("insert into item (id, name, flag, n, big, ratio, lat, at, at_tz, day, data, ids, tags, doc)");
  q.SQL().Add("values (:id, :name, :flag, :n, :big, :ratio, :lat, :at, :at_tz, :day, :data, :ids, :tags, :doc)");
  // Fourteen distinct names give fourteen parameters.
  ASSERT_EQ(q.Params().Count(), 14u);
  q.ParamByName("id").SetGuid(id);
  // "NAME" finds :name because names are matched regardless of letter case.
  q.ParamByName("NAME").SetString("Ação \"quoted\" 'x'");
  q.ParamByName("flag").SetBoolean(true);
  // INT32_MIN is written this way because 2147483648 does not fit in an int literal.
  q.ParamByName("n").SetInteger(-2147483647 - 1);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so any pass through a double
  // would change it.
  q.ParamByName("big").SetLargeInt(9007199254740993LL);
  q.ParamByName("ratio").SetFloat(0.1);
  // numeric(9,7) holds the seven decimals of -23.5505199 exactly; the value reads back as Float.
  q.ParamByName("lat").SetFloat(-23.5505199);
  q.ParamByName("at").SetDateTime(when);
  q.ParamByName("at_tz").SetTimeStamp(when);
  q.ParamByName("day").SetDate(when);
  q.ParamByName("data").SetBytes(bytes);
  q.ParamByName("ids").SetGuidArray({id, other});
  // Elements with a comma, a quote, a backslash, an empty string and the text NULL must all come
  // back as strings.
  q.ParamByName("tags").SetStringArray({"a,b", "quote\"d", "back\\slash", "", "NULL"});
  q.ParamByName("doc").SetString(R"({"k": "v"})");
  EXPECT_EQ(q.ExecSQL(), 1);

  // The '?' becomes $1 and binds through Params()[0]; doc->>'k' and at::text stay as written.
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
  // Timestamps with and without time zone read back as the same instant.
  EXPECT_EQ(q.FieldByName("at_tz").AsDateTime(), when);
  EXPECT_EQ(q.FieldByName("data").AsBytes(), bytes);
  EXPECT_EQ(q.FieldByName("ids").AsGuidArray(), (std::vector<TGUID>{id, other}));
  EXPECT_EQ(q.FieldByName("tags").AsStringArray(),
            (std::vector<std::string>{"a,b", "quote\"d", "back\\slash", "", "NULL"}));
  EXPECT_EQ(q.FieldByName("k").AsString(), "v");
  // A timestamp without time zone holds the local wall-clock time.
  const std::time_t t = system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
  // Only the first 19 characters, YYYY-MM-DD HH:MM:SS, are compared with the local formatting of
  // the same instant.
  EXPECT_EQ(q.FieldByName("at_text").AsString().substr(0, 19), expected);
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(DbQueryTest, EmptyTextBindsAsNullUnlessSwitchedOff) {
  TQuery q(connection_);
  q.SQL() = "insert into item (id, name) values (:id, :name)";
  const auto first = TGUID::NewGuid();
  q.ParamByName("id").SetGuid(first);
  q.ParamByName("name").SetString("");
  q.ExecSQL();

  TConnectionManager::Instance().SetEmptyStringAsNull(false);
  const auto second = TGUID::NewGuid();
  q.ParamByName("id").SetGuid(second);
  // name still holds "" from the first insert; only the setting has changed.
  q.ExecSQL();

  q.SQL() = "select name is null as isnull, name from item where id = :id";
  q.ParamByName("id").SetGuid(first);
  q.Open();
  EXPECT_TRUE(q.FieldByName("isnull").AsBoolean());
  EXPECT_TRUE(q.FieldByName("name").IsNull());
  // A NULL text field reads as an empty string.
  EXPECT_EQ(q.FieldByName("name").AsString(), "");
  q.ParamByName("id").SetGuid(second);
  q.Open();
  EXPECT_FALSE(q.FieldByName("isnull").AsBoolean());
}

TEST_F(DbQueryTest, NullsReadAsEmptyValues) {
  TQuery q(connection_);
  q.Open("select null::int as n, null::uuid as g, null::text as s, null::timestamp as t, null::uuid[] as a");
  for (int i = 0; i < q.FieldCount(); ++i) EXPECT_TRUE(q.Fields(i).IsNull());
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 0);
  EXPECT_TRUE(q.FieldByName("g").AsGuid().IsEmpty());
  EXPECT_EQ(q.FieldByName("t").AsDateTime(), TTimePoint{});
  EXPECT_TRUE(q.FieldByName("a").AsGuidArray().empty());

  // A typed NULL parameter tells the server what it stands for.
  q.SQL() = "select :p is null as isnull";
  // The type of the NULL lets the server resolve ':p is null'.
  q.ParamByName("p").Clear(TFieldType::Integer);
  q.Open();
  EXPECT_TRUE(q.FieldByName("isnull").AsBoolean());
}

TEST_F(DbQueryTest, ArrayParameterAndForwardReading) {
  TQuery q(connection_);
  std::vector<TGUID> ids;
  q.SQL() = "insert into item (id, n) values (:id, :n)";
  for (int i = 0; i < 5; ++i) {
    ids.push_back(TGUID::NewGuid());
    q.ParamByName("id").SetGuid(ids.back());
    q.ParamByName("n").SetInteger(i);
    EXPECT_EQ(q.ExecSQL(), 1);
  }
  q.SQL() = "select n from item where id = any(:ids) order by n";
  // The third id matches no row, so n values 1 and 3 come back.
  q.ParamByName("ids").SetGuidArray({ids[1], ids[3], TGUID::NewGuid()});
  q.Open();
  // The field is taken once; its value follows the current row as Next moves on.
  auto n = q.FieldByName("N");
  std::vector<int> seen;
  for (; !q.Eof(); q.Next()) seen.push_back(n.AsInteger());
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  // Rows with n 2, 3 and 4 are updated.
  EXPECT_EQ(q.ExecSQL("update item set n = n + 1 where n >= 2"), 3);
  EXPECT_EQ(q.RowsAffected(), 3);
}

}  // namespace

namespace {

TEST_F(DbQueryTest, GenericValuesBindAsTheGivenType) {
  const auto id = TGUID::Parse("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  struct Case {
    TValue value;
    TFieldType type;
    const char* text;
    const char* serverType;
  };
  // Each case gives a value, the type to bind it as, the text the server returns and the type it
  // reports; an int32 bound as LargeInt becomes bigint, an int64 with Unknown keeps bigint, and an
  // empty value bound as Guid is a NULL uuid.
  const Case cases[] = {
      {std::string("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), TFieldType::Guid, "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
       "uuid"},
      {id, TFieldType::String, "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "text"},
      {std::string("42"), TFieldType::Integer, "42", "integer"},
      {std::int32_t{42}, TFieldType::LargeInt, "42", "bigint"},
      {std::int64_t{7}, TFieldType::Unknown, "7", "bigint"},
      {std::string("2.5"), TFieldType::Float, "2.5", "double precision"},
      {std::string("true"), TFieldType::Boolean, "true", "boolean"},
      {std::string("2024-02-29 13:14:15.5"), TFieldType::DateTime, "2024-02-29 13:14:15.5",
       "timestamp without time zone"},
      {std::string("2024-02-29"), TFieldType::Date, "2024-02-29", "date"},
      {std::vector<std::string>{id.ToString()}, TFieldType::GuidArray, "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",
       "uuid[]"},
      {std::monostate{}, TFieldType::Guid, nullptr, "uuid"},
  };
  TQuery q(connection_);
  q.SQL() = "select cast(:v as text) as t, pg_typeof(:v)::text as ty";
  for (const auto& c : cases) {
    q.ParamByName("v").SetValue(c.value, c.type);
    q.Open();
    if (c.text)
      EXPECT_EQ(q.FieldByName("t").AsString(), c.text) << c.serverType;
    else
      EXPECT_TRUE(q.FieldByName("t").IsNull());
    EXPECT_EQ(q.FieldByName("ty").AsString(), c.serverType);
  }
  for (const auto& [value, type] : std::vector<std::pair<TValue, TFieldType>>{
           {std::string("not a guid"), TFieldType::Guid},
           {std::string("12x"), TFieldType::Integer},
           {std::int64_t{1} << 40, TFieldType::Integer},
           {std::string("yes?"), TFieldType::Boolean}})
    EXPECT_THROW(q.ParamByName("v").SetValue(value, type), EDatabaseError);

  // Values read back as the column's own type.
  q.SQL() = "select 1 as i, 2::bigint as l, 'x' as s, :g::uuid as g, null::int as n";
  q.ParamByName("g").SetGuid(id);
  q.Open();
  // Value() holds the alternative of the column's type: int4 gives int32, int8 gives int64, uuid
  // gives TGUID and NULL gives monostate.
  EXPECT_EQ(std::get<std::int32_t>(q.FieldByName("i").Value()), 1);
  EXPECT_EQ(std::get<std::int64_t>(q.FieldByName("l").Value()), 2);
  EXPECT_EQ(std::get<std::string>(q.FieldByName("s").Value()), "x");
  EXPECT_EQ(std::get<TGUID>(q.FieldByName("g").Value()), id);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(q.FieldByName("n").Value()));
}

TEST(DbSessionTimeZone, FollowsTheProcess) {
  {
    const dossiva::testing::TZoneScope zone("Asia/Kolkata");
    dossiva::testing::TTestDatabase db;
    TConnection c(db.DefinitionName());
    TQuery q(c);
    const auto now = system_clock::now();
    q.Open("select current_setting('TimeZone'), localtimestamp, now()::timestamp");
    // Under the process zone set by TZoneScope, the session time zone is the same zone.
    EXPECT_EQ(q.Fields(0).AsString(), "Asia/Kolkata");
    // Local times the server makes read back as the same instants here.
    EXPECT_LT(abs(duration_cast<seconds>(q.Fields(1).AsDateTime() - now).count()), 60);
    // Both local timestamps are within 60 seconds of the process's clock, so no hours of zone
    // offset are lost in reading them.
    EXPECT_LT(abs(duration_cast<seconds>(q.Fields(2).AsDateTime() - now).count()), 60);
  }
}

TEST_F(DbQueryTest, TextParametersMeetColumnsAndFunctions) {
  connection_.ExecSQL("create type state as enum ('open', 'closed')");
  connection_.ExecSQL("create table s (st state, doc json)");
  TQuery q(connection_);
  // Untyped text takes the column's type.
  q.SQL() = "insert into s (st, doc) values (:st, :doc)";
  q.ParamByName("st").SetString("open");
  q.ParamByName("doc").SetString("[1]");
  q.ExecSQL();
  // Functions that take any type need typed text.
  q.SQL() = "select concat(:a, '-', :b) from s where st = :st";
  q.ParamByName("a").SetText("x");
  q.ParamByName("b").SetText("y");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsString(), "x-y");
}

}  // namespace

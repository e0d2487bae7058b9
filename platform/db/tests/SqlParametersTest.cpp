/*
 * Table-driven tests for TranslateParameters: each case gives the input, the expected output text
 * and the expected name list, indexed as $n minus one. They cover repeated names in any letter
 * case, '?' markers and jsonb operators, casts, literals, E-strings, quoted identifiers, dollar
 * quotes, comments, assignments, slices and an unterminated literal. A second test checks
 * identifier and table-name quoting.
 */
#include <gtest/gtest.h>

#include "platform/db/SqlParameters.h"

using namespace dossiva::platform::db;

TEST(DbSqlParameters, MarkersAreTranslatedAndEverythingElseIsLeftAlone) {
  struct Case {
    const char* in;
    const char* out;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select * from t where id = :id", "select * from t where id = $1", {"id"}},
      {"insert into t (a, b) values (:a, :B)", "insert into t (a, b) values ($1, $2)", {"a", "B"}},
      // the same name (any letter case) binds once
      {"where (:name is null or name = :Name)", "where ($1 is null or name = $1)", {"name"}},
      {"select ?, ?, :x", "select $1, $2, $3", {"", "", "x"}},
      {"select :x, ?, :x", "select $1, $2, $1", {"x", ""}},
      // casts
      {"select :v::int, x::text", "select $1::int, x::text", {"v"}},
      {"select a::timestamp from t", "select a::timestamp from t", {}},
      // json and containment operators, jsonb key operators with '?'
      {"select d->>'k', d#>>'{a}', a @> :arr", "select d->>'k', d#>>'{a}', a @> $1", {"arr"}},
      {"select d ?| array['a'], d ?& :keys", "select d ?| array['a'], d ?& $1", {"keys"}},
      // literals with colons and question marks
      {"select '10:30:00', 'a?b', 'it''s :x' where y = :y", "select '10:30:00', 'a?b', 'it''s :x' where y = $1",
       {"y"}},
      {"select E'\\' :no', :yes", "select E'\\' :no', $1", {"yes"}},
      // quoted identifiers
      {"select \"we:ird\"\"?\" from t where a = :a", "select \"we:ird\"\"?\" from t where a = $1", {"a"}},
      // dollar-quoted bodies
      {"do $$ begin x := :no; end $$; select :yes", "do $$ begin x := :no; end $$; select $1", {"yes"}},
      {"create function f() returns int as $body$ select 1 where ? $body$ language sql",
       "create function f() returns int as $body$ select 1 where ? $body$ language sql", {}},
      {"select a$b, $1 from t", "select a$b, $1 from t", {}},
      // comments
      {"select 1 -- :no ?\n, :yes", "select 1 -- :no ?\n, $1", {"yes"}},
      {"select /* :no /* nested ? */ :still_no */ :yes", "select /* :no /* nested ? */ :still_no */ $1", {"yes"}},
      // assignments and array slices
      {"select f(a := 1), arr[1:2]", "select f(a := 1), arr[1:2]", {}},
      // unterminated literal: left as written
      {"select 'open :x", "select 'open :x", {}},
  };
  for (const auto& c : cases) {
    const auto t = TranslateParameters(c.in);
    // The input is streamed with each failure, so a failing case names itself.
    EXPECT_EQ(t.Sql, c.out) << c.in;
    // Name lists compare element by element; a '?' marker shows up as an empty name.
    EXPECT_EQ(t.ParamNames, c.names) << c.in;
  }
}

TEST(DbSqlParameters, IdentifiersAreQuoted) {
  EXPECT_EQ(QuoteIdentifier("incident"), "\"incident\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(QuoteTableName("Incident"), "\"incident\"");
  // Each part is folded to lower case and quoted on its own.
  EXPECT_EQ(QuoteTableName("public.User"), "\"public\".\"user\"");
  // Semicolons and spaces stay inside one quoted identifier.
  EXPECT_EQ(QuoteTableName("t; drop table x"), "\"t; drop table x\"");
}

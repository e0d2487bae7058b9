/*
 * Tests three parts of the SQL script code: splitting a script into statements, turning named
 * parameter markers into positional ones, and running a script through a session. The splitting
 * table checks that semicolons do not end a statement when they sit inside quoted strings, escape
 * literals, double-quoted identifiers, line comments, nested block comments or tagged dollar
 * bodies. Other split tests check line numbers and the refusal of unterminated parts. The runner
 * tests use a recording session that logs BEGIN, COMMIT, ROLLBACK and each executed statement with
 * its bound values, which shows the transaction order and what happens on failure.
 */
#include "server/schema/SqlScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dossiva::server::schema::ESqlScriptError;
using dossiva::server::schema::ISqlSession;
using dossiva::server::schema::ReplaceParameterMarkers;
using dossiva::server::schema::RunSqlScript;
using dossiva::server::schema::SplitSqlScript;
using dossiva::server::schema::TSqlScriptParams;

// Keeps only each statement's text and drops its line number, so the table cases can compare plain
// strings.
std::vector<std::string> Texts(std::string_view script) {
  std::vector<std::string> out;
  for (const auto& s : SplitSqlScript(script)) out.push_back(s.Text);
  return out;
}

struct TSplitCase {
  const char* name;
  std::string script;
  std::vector<std::string> expected;
};

TEST(SqlScriptSplit, SemicolonsInsideQuotedPartsDoNotEndStatements) {
  const std::vector<TSplitCase> cases = {
      {"plain", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"last without semicolon", "SELECT 1;\nSELECT 2\n", {"SELECT 1", "SELECT 2"}},
      {"single quotes with doubled quote", "SELECT 'a;''b;'; SELECT 2", {"SELECT 'a;''b;'", "SELECT 2"}},
      {"backslash is plain in a standard literal", "SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
      {"escape literal", "SELECT E'it\\'s;' ; SELECT 2", {"SELECT E'it\\'s;'", "SELECT 2"}},
      {"escape literal lower case", "SELECT e'\\\\'; SELECT 2", {"SELECT e'\\\\'", "SELECT 2"}},
      {"identifier ending in e is no escape prefix", "SELECT name'x;' ; SELECT 2", {"SELECT name'x;'", "SELECT 2"}},
      {"double-quoted identifier", "SELECT 1 AS \"a;\"\"b\"; SELECT 2", {"SELECT 1 AS \"a;\"\"b\"", "SELECT 2"}},
      {"line comment", "SELECT 1 -- no; split\n; SELECT 2", {"SELECT 1 -- no; split", "SELECT 2"}},
      {"nested block comment", "SELECT /* a; /* b; */ c; */ 1; SELECT 2", {"SELECT /* a; /* b; */ c; */ 1", "SELECT 2"}},
      {"dollar body", "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql; SELECT 2",
       {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql", "SELECT 2"}},
      {"tagged dollar body holding $$", "DO $body$ BEGIN PERFORM '$$;'; END $body$; SELECT 2",
       {"DO $body$ BEGIN PERFORM '$$;'; END $body$", "SELECT 2"}},
      {"other tag inside a body", "DO $a$ x $b$ ; $b$ y; $a$; SELECT 2", {"DO $a$ x $b$ ; $b$ y; $a$", "SELECT 2"}},
      {"positional parameter is no dollar quote", "SELECT $1; SELECT $2", {"SELECT $1", "SELECT $2"}},
      {"dollar inside identifier is no dollar quote", "SELECT a$b; SELECT 2", {"SELECT a$b", "SELECT 2"}},
      {"blank and comment-only statements left out", "  ;\n-- only a comment\n;/* x */; SELECT 1;;", {"SELECT 1"}},
      {"quote inside a comment", "-- it's\nSELECT 1; /* don't */ SELECT 2", {"SELECT 1", "SELECT 2"}},
  };
  for (const auto& c : cases) {
    // The case name goes into the failure message, so a failing row can be identified.
    EXPECT_EQ(Texts(c.script), c.expected) << c.name;
  }
}

TEST(SqlScriptSplit, LineOfEachStatement) {
  const auto statements = SplitSqlScript("-- header\n\nSELECT 1;\n/* c\n */ SELECT\n 2;");
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].Line, 3u);
  EXPECT_EQ(statements[1].Line, 5u);
}

TEST(SqlScriptSplit, UnterminatedPartsAreRefused) {
  // Each script leaves a string, identifier, comment or dollar body open. "$y$" does not close
  // "$x$", and in an escape literal the backslash escapes the final quote.
  for (const char* script : {"SELECT 'abc; SELECT 2", "SELECT \"abc", "SELECT /* a /* b */ 1",
                             "DO $x$ BEGIN END; $y$", "SELECT E'abc\\'"}) {
    EXPECT_THROW(SplitSqlScript(script), ESqlScriptError) << script;
  }
}

TEST(SqlScriptParameters, NamedMarkersBecomePositional) {
  // Markers are numbered by first appearance and matched without regard to case, so ":Admin_Id"
  // and ":admin_id" both become $1. Casts with "::", quoted text, comments and dollar bodies are
  // left untouched.
  const auto sql = ReplaceParameterMarkers(
      "INSERT INTO t VALUES (CAST(:Admin_Id AS uuid), :admin_password, :admin_id, '1:x', \"a:b\", x::text) "
      "-- :c\n/* :d */ $$ :e $$");
  EXPECT_EQ(sql.Text,
            "INSERT INTO t VALUES (CAST($1 AS uuid), $2, $1, '1:x', \"a:b\", x::text) -- :c\n/* :d */ $$ :e $$");
  // Entry i names the value for marker $(i+1), and it keeps the spelling of the first occurrence.
  EXPECT_EQ(sql.ParamNames, (std::vector<std::string>{"Admin_Id", "admin_password"}));
}

// Records what the runner asks of its session.
class TRecordingSession : public ISqlSession {
 public:
  // Every session call in order, with any bound values appended to the statement text.
  std::vector<std::string> calls;
  // Any statement containing this substring throws after it has been recorded. An empty string
  // disables failures.
  std::string failOn;

  void Begin() override { calls.push_back("BEGIN"); }
  void Commit() override { calls.push_back("COMMIT"); }
  void Rollback() noexcept override { calls.push_back("ROLLBACK"); }
  void Execute(const std::string& sql, const TSqlScriptParams& params) override {
    std::string call = sql;
    // Takes the parameter names again from the received text, because the runner passes statements
    // with their named markers still in place.
    for (const auto& name : ReplaceParameterMarkers(sql).ParamNames) {
      const auto& value = params.Get(name);
      // A parameter that is set but empty prints as NULL.
      call += " [" + (value ? *value : std::string("NULL")) + "]";
    }
    calls.push_back(call);
    if (!failOn.empty() && sql.find(failOn) != std::string::npos) throw std::runtime_error("boom");
  }
};

// Both statements run between one BEGIN and one COMMIT, in script order.
TEST(SqlScriptRun, RunsAllStatementsInOneTransactionWithBoundValues) {
  TRecordingSession session;
  TSqlScriptParams params;
  params.Set("admin_id", "id-1");
  // A parameter set to nullopt counts as present and is bound as NULL. It is not treated as
  // missing.
  params.Set("nothing", std::nullopt);
  RunSqlScript(session, "v1", "SELECT 1;\nINSERT INTO t VALUES (:admin_id, :nothing);", params);
  EXPECT_EQ(session.calls,
            (std::vector<std::string>{"BEGIN", "SELECT 1", "INSERT INTO t VALUES (:admin_id, :nothing) [id-1] [NULL]", "COMMIT"}));
}

TEST(SqlScriptRun, FailingStatementRollsBackAndNamesItsLine) {
  TRecordingSession session;
  session.failOn = "bad";
  try {
    RunSqlScript(session, "v2", "SELECT 1;\n\nSELECT bad;\nSELECT 3;", {});
    FAIL() << "no exception";
  } catch (const ESqlScriptError& e) {
    // The runner wraps the session's exception, adding the script name and the 1-based line.
    EXPECT_STREQ(e.what(), "Script v2, line 3: boom");
  }
  // Rollback replaces Commit, and nothing runs after the failing statement.
  EXPECT_EQ(session.calls, (std::vector<std::string>{"BEGIN", "SELECT 1", "SELECT bad", "ROLLBACK"}));
}

TEST(SqlScriptRun, MissingParameterIsRefusedBeforeAnythingRuns) {
  TRecordingSession session;
  // Parameters for the whole script are checked before Begin, so the session records nothing, not
  // even BEGIN.
  EXPECT_THROW(RunSqlScript(session, "v1", "SELECT 1; SELECT :admin_id;", {}), ESqlScriptError);
  EXPECT_TRUE(session.calls.empty());
}

}  // namespace

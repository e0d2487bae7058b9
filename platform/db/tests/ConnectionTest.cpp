/*
 * Integration tests against a scratch database for the connection pool, its limit and waiting,
 * explicit and nested transactions, TTransaction scopes, error reports, scripts, failed
 * connections and per-thread connection scopes. The fixture creates table t in SetUp. Count reads
 * through a connection of its own, so it sees only committed rows, which is how the tests observe
 * commits and rollbacks made on another connection. Stats reads the pool counters for the
 * fixture's definition.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "testing/ScratchDatabase.h"

using namespace dossiva::platform::db;

namespace {

class DbConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TConnection c(db_.DefinitionName());
    c.ExecSQL("create table t (id integer primary key, name text)");
  }
  // A fresh connection per call, so rows another connection has not committed are not counted.
  std::int64_t Count() {
    TConnection c(db_.DefinitionName());
    TQuery q(c);
    q.Open("select count(*) from t");
    return q.Fields(0).AsLargeInt();
  }
  TPoolStats Stats() { return TConnectionManager::Instance().PoolStats(db_.DefinitionName()); }

  dossiva::testing::TTestDatabase db_;
};

TEST_F(DbConnectionTest, ConnectionsGoBackToThePoolAndBrokenOnesAreDiscarded) {
  const auto before = Stats();
  {
    TConnection a(db_.DefinitionName());
    a.Open();
    TConnection b(db_.DefinitionName());
    b.Open();
    // Both connections are lent at the same time while the block is open.
    EXPECT_EQ(Stats().InUse, 2u);
  }
  auto after = Stats();
  EXPECT_EQ(after.InUse, 0u);
  // At least two, because connections used by SetUp or earlier steps may also be idle.
  EXPECT_GE(after.Idle, 2u);
  // Reuse instead of new server connections.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Count(), 0);
  // An unchanged Opened count after five Count calls means each call borrowed an idle connection
  // instead of opening one.
  EXPECT_EQ(Stats().Opened, after.Opened);

  // A connection the server has terminated is not given out again.
  {
    TConnection victim(db_.DefinitionName());
    TQuery q(victim);
    q.Open("select pg_backend_pid()");
    const auto pid = q.Fields(0).AsInteger();
    TConnection killer(db_.DefinitionName());
    TQuery k(killer);
    // The second argument makes the server wait up to 5000 ms for the process to end, so the
    // victim's next statement fails reliably.
    k.SQL() = "select pg_terminate_backend(:pid, 5000)";
    k.ParamByName("pid").SetInteger(pid);
    k.Open();
    ASSERT_TRUE(k.Fields(0).AsBoolean());
    try {
      victim.ExecSQL("select 1");
      FAIL() << "a terminated connection answered";
    } catch (const EDatabaseError& e) {
      // A connection the server dropped is reported with the Connection kind, not as a server
      // error.
      EXPECT_EQ(e.Kind(), EDatabaseError::TKind::Connection);
    }
  }
  // Once the victim's destructor has run, later borrowers still succeed and nothing is left in
  // use.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Stats().InUse, 0u);
  (void)before;

  // An idle pooled connection whose server process ended is dropped, not lent.
  {
    TConnection killer(db_.DefinitionName());
    killer.Open();
    int pid = 0;
    {
      TConnection idle(db_.DefinitionName());
      TQuery q(idle);
      q.Open("select pg_backend_pid()");
      pid = q.Fields(0).AsInteger();
    }
    TQuery k(killer);
    k.SQL() = "select pg_terminate_backend(:pid, 5000)";
    k.ParamByName("pid").SetInteger(pid);
    k.Open();
    ASSERT_TRUE(k.Fields(0).AsBoolean());
  }
  // Take every idle connection at once, so the dead one would be among them.
  const auto idle = Stats().Idle;
  std::vector<std::unique_ptr<TConnection>> all;
  // Holding as many connections as are idle at once forces the terminated one to be lent if the
  // pool had kept it; each must still answer 'select 1'.
  for (std::size_t i = 0; i < idle; ++i) {
    all.push_back(std::make_unique<TConnection>(db_.DefinitionName()));
    EXPECT_EQ(all.back()->ExecSQL("select 1"), 1);
  }
}

TEST_F(DbConnectionTest, ThePoolLendsAtMostItsLimit) {
  // A copy of the fixture's definition, renamed and limited to one connection with a one-second
  // wait for a free one.
  auto def = TConnectionManager::Instance().Definition(db_.DefinitionName());
  def.Name = "limited";
  def.MaxConnections = 1;
  def.AcquireTimeoutSeconds = 1;
  TConnectionManager::Instance().AddDefinition(def);
  {
    TConnection first("limited");
    first.Open();
    TConnection second("limited");
    try {
      second.Open();
      FAIL();
    } catch (const EDatabaseError& e) {
      // With the only connection lent, Open waits out the one-second limit and then fails with
      // SQLSTATE 53300.
      EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"53300"});
    }
    // A waiting connection gets the one given back.
    std::thread giver([&] {
      // 100 ms falls well inside second's one-second wait, so the Close below hands the connection
      // to it.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      first.Close();
    });
    second.Open();
    giver.join();
    EXPECT_TRUE(second.Connected());
  }
  EXPECT_EQ(TConnectionManager::Instance().PoolStats("limited").InUse, 0u);
  // The manager is process-wide, so the extra definition is removed before the test ends.
  TConnectionManager::Instance().RemoveDefinition("limited");
}

TEST_F(DbConnectionTest, TransactionsAreExplicit) {
  TConnection c(db_.DefinitionName());
  // Outside a transaction every statement commits on its own.
  c.ExecSQL("insert into t values (1, 'a')");
  EXPECT_EQ(Count(), 1);

  c.StartTransaction();
  c.ExecSQL("insert into t values (2, 'b')");
  EXPECT_EQ(Count(), 1);  // read committed: not visible elsewhere yet
  // The rollback discards row 2; Count saw only row 1 before and after.
  c.Rollback();
  EXPECT_EQ(Count(), 1);

  c.StartTransaction();
  c.ExecSQL("insert into t values (2, 'b')");
  c.StartTransaction();  // nested: a savepoint
  c.ExecSQL("insert into t values (3, 'c')");
  // The inner rollback undoes row 3 only; the outer transaction stays open with row 2.
  c.Rollback();
  EXPECT_TRUE(c.InTransaction());
  c.Commit();
  EXPECT_FALSE(c.InTransaction());
  EXPECT_EQ(Count(), 2);

  TQuery q(c);
  q.Open("show transaction_isolation");
  EXPECT_EQ(q.Fields(0).AsString(), "read committed");

  // There is no open transaction left to commit.
  EXPECT_THROW(c.Commit(), EDatabaseError);
}

TEST_F(DbConnectionTest, CommitAfterAFailedStatementRaises) {
  TConnection c(db_.DefinitionName());
  c.StartTransaction();
  c.ExecSQL("insert into t values (5, 'x')");
  // The duplicate key fails and leaves the server transaction aborted.
  EXPECT_THROW(c.ExecSQL("insert into t values (5, 'x')"), EDatabaseError);
  try {
    c.Commit();
    FAIL() << "commit of a failed transaction reported success";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"40000"});
  }
  EXPECT_FALSE(c.InTransaction());
  // Row 5, written before the failure, is not kept either.
  EXPECT_EQ(Count(), 0);
}

TEST_F(DbConnectionTest, TransactionScopeRollsBackUnlessCommitted) {
  TConnection c(db_.DefinitionName());
  // The scope is left by the throw before any commit, so the destructor rolls back the insert.
  const auto insertThenFail = [&](int id) {
    TTransaction transaction(c);
    c.ExecSQL("insert into t values (" + std::to_string(id) + ", 'x')");
    throw std::runtime_error("the work failed");
  };
  EXPECT_THROW(insertThenFail(1), std::runtime_error);
  EXPECT_FALSE(c.InTransaction());
  EXPECT_EQ(Count(), 0);

  {
    TTransaction outer(c);
    c.ExecSQL("insert into t values (2, 'kept')");
    // A scope inside an open transaction undoes only its own work.
    EXPECT_THROW(insertThenFail(3), std::runtime_error);
    // The failed inner scope rolled back only to its savepoint; the outer transaction at depth 1
    // remains.
    EXPECT_EQ(c.TransactionDepth(), 1);
    {
      TTransaction inner(c);
      c.ExecSQL("insert into t values (4, 'kept too')");
      inner.Commit();
    }
    outer.Commit();
  }
  EXPECT_EQ(Count(), 2);

  // A commit the server refuses leaves nothing open and nothing written.
  {
    TTransaction transaction(c);
    EXPECT_THROW(c.ExecSQL("insert into t values (2, 'duplicate')"), EDatabaseError);
    EXPECT_THROW(transaction.Commit(), EDatabaseError);
  }
  EXPECT_FALSE(c.InTransaction());
  // Rows 2 and 4 stay; the refused scope wrote nothing.
  EXPECT_EQ(Count(), 2);
}

TEST_F(DbConnectionTest, ClosingRollsBackAnOpenTransaction) {
  {
    TConnection c(db_.DefinitionName());
    c.StartTransaction();
    c.ExecSQL("insert into t values (7, 'x')");
  }
  // Row 7 was never committed when the connection's destructor ran.
  EXPECT_EQ(Count(), 0);
  // The pooled connection is not left inside the old transaction: its work commits.
  TConnection again(db_.DefinitionName());
  again.ExecSQL("insert into t values (8, 'y')");
  EXPECT_EQ(Count(), 1);
}

TEST_F(DbConnectionTest, ServerErrorsCarryTheirStateAndNoSqlText) {
  TConnection c(db_.DefinitionName());
  // Row 1 exists, so the parameterised insert below hits the primary key.
  c.ExecSQL("insert into t values (1, 'secret_value')");
  TQuery q(c);
  q.SQL() = "insert into t values (:id, :name)";
  q.ParamByName("id").SetInteger(1);
  q.ParamByName("name").SetString("dup");
  try {
    q.ExecSQL();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), EDatabaseError::TKind::Server);
    EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"23505"});
    // t_pkey is the name the server gives the primary key constraint of table t.
    EXPECT_EQ(e.Items().at(0).ConstraintName, "t_pkey");
    EXPECT_NE(e.Detail().find("(id)=(1)"), std::string::npos);
    // The message includes neither the SQL text nor, as checked next, the text of the broken
    // statement.
    EXPECT_EQ(std::string(e.what()).find("insert into"), std::string::npos);
  }
  try {
    q.ExecSQL("selec broken");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"42601"});
    EXPECT_EQ(std::string(e.what()).find("selec broken"), std::string::npos);
  }
  // Wrong use of the layer.
  EXPECT_THROW(q.ParamByName("missing"), EDatabaseError);
  q.Open("select 1 as one");
  EXPECT_THROW(q.FieldByName("two"), EDatabaseError);
  // An update returns no result set, so Open refuses it.
  EXPECT_THROW(q.Open("update t set name = 'x' where false"), EDatabaseError);  // no result set
  q.Open("select 'abc' as s");
  // 'abc' converts to neither an integer nor a GUID.
  EXPECT_THROW(q.Fields(0).AsInteger(), EDatabaseError);
  EXPECT_THROW(q.Fields(0).AsGuid(), EDatabaseError);
}

TEST_F(DbConnectionTest, ScriptsRunSeveralStatements) {
  TConnection c(db_.DefinitionName());
  // The ';' inside the dollar-quoted body and the '?' and ':c' inside the literal are sent as
  // written; twice(21) stores id 42.
  c.ExecScript(
      "create function twice(x integer) returns integer as $$ begin return x * 2; end $$ language plpgsql;\n"
      "insert into t values (twice(21), 'a?b :c');");
  TQuery q(c);
  q.Open("select id, name from t");
  EXPECT_EQ(q.Fields(0).AsInteger(), 42);
  EXPECT_EQ(q.Fields(1).AsString(), "a?b :c");
  // The second insert repeats key 1, so the first insert of the same script is not kept either.
  EXPECT_THROW(c.ExecScript("insert into t values (1, 'x'); insert into t values (1, 'x');"), EDatabaseError);
  EXPECT_EQ(Count(), 1);  // the script ran as one unit
}

TEST(DbConnectionFailure, BadPasswordAndUnreachableServerRaiseClearErrors) {
  auto& manager = TConnectionManager::Instance();
  auto def = dossiva::testing::LocalDefinition("bad_password", "postgres");
  def.Password = "not-the-password";
  manager.AddDefinition(def);
  try {
    TConnection c("bad_password");
    c.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), EDatabaseError::TKind::Connection);
    EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"28P01"});
    EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos);
    // The message carries the server's reason but not the password from the definition.
    EXPECT_EQ(std::string(e.what()).find("not-the-password"), std::string::npos);
  }
  auto down = dossiva::testing::LocalDefinition("unreachable", "postgres");
  down.Host = "127.0.0.1";
  down.Port = 1;  // nothing listens there
  manager.AddDefinition(down);
  try {
    TConnection c("unreachable");
    // Construction does not connect; ExecSQL opens and fails there.
    c.ExecSQL("select 1");  // the first use opens
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Kind(), EDatabaseError::TKind::Connection);
    EXPECT_EQ(e.SqlStates(), std::vector<std::string>{"08001"});
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:1"), std::string::npos);
  }
  EXPECT_THROW(TConnection("no_such_definition").Open(), EDatabaseError);
  // A failed open leaves no connection counted as in use.
  EXPECT_EQ(manager.PoolStats("unreachable").InUse, 0u);
  manager.RemoveDefinition("bad_password");
  manager.RemoveDefinition("unreachable");
}

TEST(DbThreadConnection, ScopesNestAndStayOnTheirThread) {
  EXPECT_EQ(CurrentThreadConnection(), nullptr);
  EXPECT_THROW(RequireThreadConnection(), EDatabaseError);
  TConnection a("a"), b("b");
  {
    TThreadConnectionScope outer(a);
    EXPECT_EQ(&RequireThreadConnection(), &a);
    {
      TThreadConnectionScope inner(b);
      EXPECT_EQ(CurrentThreadConnection(), &b);
      // A new thread starts with no connection even while this thread has two scopes open.
      std::thread([] { EXPECT_EQ(CurrentThreadConnection(), nullptr); }).join();
    }
    // Leaving the inner scope brings back the outer one.
    EXPECT_EQ(CurrentThreadConnection(), &a);
  }
  EXPECT_EQ(CurrentThreadConnection(), nullptr);
}

}  // namespace

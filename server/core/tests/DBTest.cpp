/*
 * Tests the TDB database helpers against a scratch PostgreSQL database that the fixture creates
 * for each test. SetUp adds a table item, with a unique name column, and a function refuse that
 * raises with SQLSTATE 45000. The tests check that transactions roll back and pass on the caller's
 * exception, that error codes are read from exceptions, and how ExecSQL on a caller's connection
 * behaves. They also check that table names are handled only as identifiers, which database the
 * root class uses, and how connections per thread are handled. Many tests end by checking that the
 * pool has no connection in use, so a connection that was not returned shows up there.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "testing/ScratchDatabase.h"
#include "server/core/DB.h"
#include "base/Settings.h"

using namespace dossiva::server::core;
using dossiva::platform::db::TConnectionManager;
using dossiva::base::TGUID;
using dossiva::platform::db::TPoolStats;

namespace {

// An exception type that nothing but these tests throws, so catching it proves the exception came
// from the test's own callback.
struct TMarker : std::exception {
  const char* what() const noexcept override { return "marker"; }
};

class CoreDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = TDB::CreateConnection();
    c->ExecScript(
        "create table item (id uuid primary key, name varchar(50) unique);\n"
        "create function refuse() returns void as $$ begin\n"
        "  raise exception 'No modifications were made' using errcode = '45000';\n"
        "end $$ language plpgsql;");
  }

  // Starts at -1, so a query that never sets n cannot pass for an empty table.
  static std::int64_t Count() {
    std::int64_t n = -1;
    TDB::ExecQuery([&](TQuery& q) {
      q.Open("select count(*) from item");
      n = q.Fields(0).AsLargeInt();
    });
    return n;
  }
  static void Insert(TQuery& q, const TGUID& id, const std::string& name) {
    q.SQL().SetText("insert into item (id, name) values (:id, :name)");
    q.ParamByName("id").SetGuid(id);
    q.ParamByName("name").SetString(name);
    q.ExecSQL();
  }
  static TPoolStats Stats(std::string_view name) { return TConnectionManager::Instance().PoolStats(name); }

  // driver_ is built from db_.Name(), so it must stay declared after db_: members are initialised
  // in declaration order.
  dossiva::testing::TTestDatabase db_{"dossiva"};
  TPostgresSqlDriver driver_{dossiva::base::DatabasePassword(), db_.Name()};
};

TEST_F(CoreDBTest, FailedTransactionLeavesNoRowAndRethrowsTheSameException) {
  // The exception is made once and thrown with rethrow_exception, so the pointer caught later can
  // be compared with it. That shows ExecTransaction rethrows the original object, not a copy.
  const auto marker = std::make_exception_ptr(TMarker{});
  try {
    TDB::ExecTransaction([&](TQuery& q) {
      Insert(q, TGUID::NewGuid(), "first");
      std::rethrow_exception(marker);
    });
    FAIL() << "the exception was swallowed";
  } catch (const TMarker&) {
    EXPECT_EQ(std::current_exception(), marker);  // the very same object
  }
  EXPECT_EQ(Count(), 0);

  // A database error inside the procedure: rolled back, the error reaches the caller.
  const auto id = TGUID::NewGuid();
  try {
    TDB::ExecTransaction([&](TQuery& q) {
      Insert(q, TGUID::NewGuid(), "a");
      // Inserting the same id twice violates the primary key, PostgreSQL SQLSTATE 23505. The row
      // "a" from the same transaction must be rolled back with it.
      Insert(q, id, "b");
      Insert(q, id, "c");
    });
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(TDB::ContainsError(e, "23505"));
  }
  EXPECT_EQ(Count(), 0);

  // The id from the rolled-back transaction can be used again, so no row of it was left behind.
  TDB::ExecTransaction([&](TQuery& q) { Insert(q, id, "kept"); });
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Stats(kConnectionDefDossiva).InUse, 0u);
}

TEST_F(CoreDBTest, ErrorCodesOfTriggersAreRecognised) {
  TDB::ExecTransaction([&](TQuery& q) { Insert(q, TGUID::NewGuid(), "taken"); });
  // Returns whatever the callable throws. If nothing is thrown it records a failure and returns a
  // null exception_ptr.
  auto raised = [](const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      return std::current_exception();
    }
    ADD_FAILURE() << "nothing raised";
    return std::exception_ptr();
  };
  const auto refused = raised([] { TDB::ExecSQL([](TSQLText& sql, TParams&) { sql.Add("select refuse()"); }); });
  // The name "taken" was inserted above, so this statement fails on the unique name column with
  // 23505, not 45000.
  const auto unique = raised([] {
    TDB::ExecSQL([](TSQLText& sql, TParams& params) {
      sql.Add("insert into item (id, name) values (:id, :name)");
      params.ParamByName("id").SetGuid(TGUID::NewGuid());
      params.ParamByName("name").SetString("taken");
    });
  });
  EXPECT_TRUE(TPostgresSqlHelper::ContainsError(refused, "45000"));
  EXPECT_FALSE(TPostgresSqlHelper::ContainsError(unique, "45000"));
  EXPECT_TRUE(TPostgresSqlHelper::ContainsError(unique, "23505"));
  // The function's exception carries exactly one code.
  EXPECT_EQ(TPostgresSqlHelper::GetExceptionErrorCodes(refused), std::vector<std::string>{"45000"});
  try {
    std::rethrow_exception(refused);
  } catch (const std::exception& e) {
    EXPECT_TRUE(TDB::ContainsError(e, "45000"));
    // what() gives only the message raised on the server.
    EXPECT_STREQ(e.what(), "No modifications were made");
  }
  // Letter case does not matter; other exceptions have no codes.
  const auto division = raised([] { TDB::ExecQuery([](TQuery& q) { q.Open("select 1/0"); }); });
  EXPECT_TRUE(TPostgresSqlHelper::ContainsError(division, "22012"));
  const auto lettered = raised([] {
    // A user-defined SQLSTATE with letters, raised in upper case and looked up in lower case.
    TDB::ExecQuery([](TQuery& q) { q.ExecSQL("do $$ begin raise exception 'x' using errcode = 'AB12C'; end $$"); });
  });
  EXPECT_TRUE(TPostgresSqlHelper::ContainsError(lettered, "ab12c"));
  const std::runtime_error other("x");
  EXPECT_TRUE(TDB::GetExceptionErrorCodes(other).empty());
  // An exception from outside the database has no codes, so even an empty code is not found in it.
  EXPECT_FALSE(TDB::ContainsError(other, ""));
  EXPECT_TRUE(TPostgresSqlHelper::GetExceptionErrorCodes(std::exception_ptr()).empty());
}

TEST_F(CoreDBTest, ExecSQLOnAConnectionJoinsTheCallersTransaction) {
  auto c = TDB::CreateConnection();
  // ExecSQL given a connection that is already in a transaction runs inside it, so the caller's
  // Rollback discards the row.
  c->StartTransaction();
  TDB::ExecSQL(*c, [](TSQLText& sql, TParams& params) {
    sql.Add("insert into item (id, name)");
    sql.Add("values (:id, :name)");
    params.ParamByName("id").SetGuid(TGUID::NewGuid());
    params.ParamByName("name").SetString("x");
  });
  c->Rollback();
  EXPECT_EQ(Count(), 0);
  // Without a transaction of the caller the statement commits at once.
  TDB::ExecSQL(*c, [](TSQLText& sql, TParams& params) {
    // A positional ? parameter, reached by index instead of by name.
    sql.Add("insert into item (id) values (?)");
    params[0].SetGuid(TGUID::NewGuid());
  });
  EXPECT_EQ(Count(), 1);
}

TEST_F(CoreDBTest, SelectRecordExists) {
  const auto id = TGUID::NewGuid();
  TDB::ExecTransaction([&](TQuery& q) { Insert(q, id, "x"); });
  const TGUID key = id;
  EXPECT_TRUE(TDB::SelectRecordExists("item", key));
  EXPECT_TRUE(TDB::SelectRecordExists("Item", key));  // as the server folds unquoted names
  EXPECT_FALSE(TDB::SelectRecordExists("item", TGUID::NewGuid()));
  // A name is only ever an identifier.
  EXPECT_THROW(TDB::SelectRecordExists("item where true or id = id; --", key), EDatabaseError);
  EXPECT_EQ(Stats(kConnectionDefDossiva).InUse, 0u);
}

TEST_F(CoreDBTest, RootClassWorksOnTheServerDatabaseExceptForTransactions) {
  // Runs the given runner with a query that reads current_database() and returns that name.
  auto databaseOf = [](auto run) {
    std::string name;
    run([&](TQuery& q) {
      q.Open("select current_database()");
      name = q.Fields(0).AsString();
    });
    return name;
  };
  // TDBRoot runs queries on the server's "postgres" database, but its transactions run on the
  // program's database.
  EXPECT_EQ(databaseOf([](auto p) { TDBRoot::ExecQuery(p); }), "postgres");
  EXPECT_EQ(databaseOf([](auto p) { TDB::ExecQuery(p); }), db_.Name());
  EXPECT_EQ(databaseOf([](auto p) { TDBRoot::ExecTransaction(p); }), db_.Name());
  EXPECT_EQ(TDBRoot::CreateConnection()->DefinitionName(), "postgres");
  // A new connection opens only on first use.
  EXPECT_FALSE(TDB::CreateConnection()->Connected());  // opens on first use
}

TEST_F(CoreDBTest, ConnectionsReturnToThePoolAlsoOnFailure) {
  // Each round fails once in the callback and once on the server, and Count() takes a connection
  // too. Opened staying at 2 or below shows the connections were reused after failures.
  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(TDB::ExecQuery([](TQuery&) { throw TMarker(); }), TMarker);
    EXPECT_THROW(TDB::ExecQuery([](TQuery& q) { q.Open("select * from missing"); }), EDatabaseError);
    EXPECT_EQ(Count(), 0);
  }
  const auto stats = Stats(kConnectionDefDossiva);
  EXPECT_EQ(stats.InUse, 0u);
  EXPECT_LE(stats.Opened, 2u);  // reused, not reopened
}

TEST_F(CoreDBTest, ThreadConnectionGuard) {
  EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), nullptr);
  // RunWithThreadConnection provides a "dossiva" connection as the thread's connection while the
  // callable runs. It must clear it and return it to the pool even when the callable throws.
  EXPECT_THROW(RunWithThreadConnection([] {
                 auto& c = dossiva::platform::db::RequireThreadConnection();
                 EXPECT_EQ(c.DefinitionName(), "dossiva");
                 TQuery q(c);
                 q.Open("select 1");
                 throw TMarker();
               }),
               TMarker);
  EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), nullptr);
  EXPECT_EQ(Stats(kConnectionDefDossiva).InUse, 0u);

  // A thread that has a default connection keeps it.
  TConnection own("dossiva");
  {
    // With own set as the thread's default, the guard uses it and does not own it.
    dossiva::platform::db::TThreadConnectionScope scope(own);
    TThreadConnectionGuard guard;
    EXPECT_FALSE(guard.OwnsConnection());
    EXPECT_EQ(&guard.Connection(), &own);
  }
  // Each thread gets its own.
  std::thread([] {
    // A new thread starts with no default connection, so this guard takes its own connection and
    // returns it when the guard is destroyed.
    TThreadConnectionGuard guard;
    EXPECT_TRUE(guard.OwnsConnection());
    TQuery q(guard.Connection());
    q.Open("select 1");
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  }).join();
  EXPECT_EQ(Stats(kConnectionDefDossiva).InUse, 0u);
}

}  // namespace

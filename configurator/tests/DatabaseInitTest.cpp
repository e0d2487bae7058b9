#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include "configurator/F_DatabaseInit.h"
#include "configurator/Translation.h"
#include "platform/service/Process.h"
#include "testing/TempFolder.h"
#include "QtTestSupport.h"

using namespace dossiva::configurator;
using dossiva::platform::service::LookupUser;
using dossiva::platform::service::RunProcess;
using dossiva::testing::TTempFolder;

TEST(DatabaseInitParts, InitdbArguments) {
  EXPECT_EQ(InitdbArguments("/var/lib/dossiva/pgdata", "/tmp/dossiva-abc/pwfile-xyz"),
            (std::vector<std::string>{"-D", "/var/lib/dossiva/pgdata", "-U", "postgres", "-E", "UTF8", "-A",
                                      "scram-sha-256", "-E", "UTF8", "--no-locale",
                                      "--pwfile=/tmp/dossiva-abc/pwfile-xyz"}));
}

TEST(DatabaseInitParts, ChunksEndOnWholeUtf8Characters) {
  const std::string s = "ok \xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80";  // ç € 😀
  const struct {
    std::size_t length;
    std::size_t whole;
  } cases[] = {{3, 3}, {4, 3}, {5, 5}, {6, 5}, {7, 5}, {8, 8}, {9, 8}, {11, 8}, {12, 12}};
  for (const auto& c : cases) EXPECT_EQ(CompleteUtf8Prefix(std::string_view(s).substr(0, c.length)), c.whole) << c.length;
  EXPECT_EQ(CompleteUtf8Prefix(""), 0u);
  EXPECT_EQ(CompleteUtf8Prefix("\x80\x80\x80\x80\x80"), 5u);  // not UTF-8: passed on
}

namespace {

// Runs initdb for real in a temporary folder: as the postgres account when the tests
// run as root (initdb refuses root), else as the account running the tests.
class DatabaseInitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    SetLanguage(TLanguage::English);
    ::chmod(dir.Path().c_str(), 0755);
    std::filesystem::create_directory(dir.Path() / "secrets");
    ::chmod((dir.Path() / "secrets").c_str(), 0755);
    context.databaseInit = DefaultDatabaseInitOptions();
    context.databaseInit.dataDirectory = dir.Path() / "cluster" / "pgdata";
    context.databaseInit.tempFolder = dir.Path() / "secrets";
    context.databaseInit.account = ::geteuid() == 0 ? "postgres" : "";
    context.databaseInit.password = [] { return std::string("t3st-Pw'\"x"); };
    if (::geteuid() == 0 && !LookupUser("postgres")) GTEST_SKIP() << "no postgres account";
  }

  // Clicks Start and waits for the run to end; the memo's lines.
  QStringList Run(TF_DatabaseInit& frame) {
    auto* start = frame.findChild<QPushButton*>("btnStart");
    auto* memo = frame.findChild<QPlainTextEdit*>("mmoOutput");
    start->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return start->isEnabled(); }, 180000));
    return memo->toPlainText().split('\n');
  }

  TTempFolder dir;
  TConfiguratorContext context;
};

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace

TEST_F(DatabaseInitRun, CreatesAClusterThatAcceptsThePasswordThenRefusesASecondRun) {
  const auto data = context.databaseInit.dataDirectory;
  {
    TF_DatabaseInit frame(context);
    const auto lines = Run(frame);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.back(), "Database created successfuly.") << lines.join('\n').toStdString();
    // Each chunk of output starts a memo line, so a text may be split anywhere: look at
    // the lines joined back together.
    EXPECT_TRUE(lines.join("").contains(QString::fromStdString(data.string())));  // initdb's own output
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "secrets"));               // password file gone

    // The second run finds the folder in use: initdb's error and its exit code.
    const auto again = Run(frame);
    EXPECT_EQ(again.back(), "Error creating the database. Exit code: 1") << again.join('\n').toStdString();
    EXPECT_TRUE(again.join("").contains("initdb: error")) << again.join('\n').toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "secrets"));
  }

  // The cluster serves the superuser with the password it was given.
  const auto account = ::geteuid() == 0 ? LookupUser("postgres") : std::nullopt;
  const int port = FreePort();
  const std::string pgCtl = "/usr/lib/postgresql/15/bin/pg_ctl";
  const auto started = RunProcess(
      {pgCtl,
       {"start", "-D", data.string(), "-w", "-l", (data / "test.log").string(), "-o",
        "-p " + std::to_string(port) + " -c listen_addresses=127.0.0.1 -k " + data.string()},
       account, "/"});
  ASSERT_EQ(started.exitCode, 0) << started.output;
  const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port) + " user=postgres dbname=postgres";
  PGconn* good = PQconnectdb((conninfo + " password='t3st-Pw\\'\"x'").c_str());
  EXPECT_EQ(PQstatus(good), CONNECTION_OK) << PQerrorMessage(good);
  PQfinish(good);
  PGconn* bad = PQconnectdb((conninfo + " password=wrong").c_str());
  EXPECT_NE(PQstatus(bad), CONNECTION_OK);
  PQfinish(bad);
  RunProcess({pgCtl, {"stop", "-D", data.string(), "-m", "immediate", "-w"}, account, "/"});
}

TEST_F(DatabaseInitRun, MissingInitdbShowsTheSystemTextAndLeavesNoPasswordFile) {
  context.databaseInit.initdb = dir.Path() / "no" / "initdb";
  TF_DatabaseInit frame(context);
  const auto lines = Run(frame);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.back().toStdString(), (dir.Path() / "no" / "initdb").string() + ": No such file or directory");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "secrets"));
}

TEST_F(DatabaseInitRun, UnknownAccountIsReported) {
  context.databaseInit.account = "no-such-account-dossiva";
  TF_DatabaseInit frame(context);
  const auto lines = Run(frame);
  EXPECT_EQ(lines.back(), "User \"no-such-account-dossiva\" does not exist");
  EXPECT_FALSE(std::filesystem::exists(context.databaseInit.dataDirectory));
}

TEST_F(DatabaseInitRun, LeavingThePageWaitsForTheRun) {
  // The frame goes away at once after Start: its destructor waits, nothing is left running.
  {
    TF_DatabaseInit frame(context);
    frame.findChild<QPushButton*>("btnStart")->click();
  }
  EXPECT_TRUE(std::filesystem::exists(context.databaseInit.dataDirectory / "PG_VERSION"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "secrets"));
  QApplication::processEvents();  // events queued to the frame that is gone are dropped
}

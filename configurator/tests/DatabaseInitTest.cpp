#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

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
namespace fs = std::filesystem;

extern char** environ;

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

// A password of 120 characters that no other run uses, with quotes, '$', a backslash,
// blanks and non-ASCII letters.
std::string UniquePassword() {
  std::random_device random;
  std::ostringstream text;
  text << "t3st-Pw'\"x $HOME\\ \xc3\xbc\xe2\x82\xac-" << std::hex << random() << random();
  std::string password = text.str();
  password.resize(120, 'z');
  return password;
}

// Regular files under `root` (to `depth` levels) whose bytes hold `text`, but `except`.
void FindFilesHolding(const fs::path& root, const std::string& text, const fs::path& except, int depth,
                      std::vector<fs::path>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (path == except) continue;
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      if (depth > 1) FindFilesHolding(path, text, except, depth - 1, found);
      continue;
    }
    const auto size = it->is_regular_file(ec) ? it->file_size(ec) : 0;
    if (ec || size == 0 || size > (64u << 20)) continue;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.find(text) != std::string::npos) found.push_back(path);
  }
}

// Runs initdb for real in a temporary folder: as the postgres account when the tests
// run as root (initdb refuses root), else as the account running the tests. The
// password comes from a settings file, as the configurator's does.
class DatabaseInitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    SetLanguage(TLanguage::English);
    ::chmod(dir.Path().c_str(), 0755);
    std::ofstream(settings) << "# test settings\ndatabase_password = " << password << "\n";
    ::chmod(settings.c_str(), 0600);
    context.databaseInit = DefaultDatabaseInitOptions();
    context.databaseInit.dataDirectory = dir.Path() / "cluster" / "pgdata";
    context.databaseInit.account = ::geteuid() == 0 ? "postgres" : "";
    context.databaseInit.password = [file = settings] { return DatabasePasswordFrom(file); };
    if (::geteuid() == 0 && !LookupUser("postgres")) GTEST_SKIP() << "no postgres account";
  }

  // Files other than the settings file that hold the password: anywhere in the test's
  // folder (the cluster included), and in the temporary folder and the folders in it.
  std::vector<fs::path> FilesHoldingThePassword() const {
    std::vector<fs::path> found;
    FindFilesHolding(dir.Path(), password, settings, 64, found);
    FindFilesHolding(fs::temp_directory_path(), password, dir.Path(), 2, found);
    return found;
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
  const std::string password = UniquePassword();
  const fs::path settings = dir.Path() / "DossivaServer.conf";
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
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<fs::path>{});

    // The second run finds the folder in use: initdb's error and its exit code.
    const auto again = Run(frame);
    EXPECT_EQ(again.back(), "Error creating the database. Exit code: 1") << again.join('\n').toStdString();
    EXPECT_TRUE(again.join("").contains("initdb: error")) << again.join('\n').toStdString();
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<fs::path>{});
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
  const auto connects = [&](const std::string& pw) {
    const std::string portText = std::to_string(port);
    const char* keys[] = {"host", "port", "user", "dbname", "password", nullptr};
    const char* values[] = {"127.0.0.1", portText.c_str(), "postgres", "postgres", pw.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    const bool ok = PQstatus(c) == CONNECTION_OK;
    PQfinish(c);
    return ok;
  };
  EXPECT_TRUE(connects(password));
  EXPECT_FALSE(connects(password.substr(0, 119)));
  EXPECT_FALSE(connects("wrong"));
  RunProcess({pgCtl, {"stop", "-D", data.string(), "-m", "immediate", "-w"}, account, "/"});
}

TEST_F(DatabaseInitRun, MissingInitdbShowsTheSystemTextAndLeavesNoPasswordFile) {
  context.databaseInit.initdb = dir.Path() / "no" / "initdb";
  TF_DatabaseInit frame(context);
  const auto lines = Run(frame);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.back().toStdString(), (dir.Path() / "no" / "initdb").string() + ": No such file or directory");
  EXPECT_EQ(FilesHoldingThePassword(), std::vector<fs::path>{});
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
  EXPECT_EQ(FilesHoldingThePassword(), std::vector<fs::path>{});
  QApplication::processEvents();  // events queued to the frame that is gone are dropped
}

// However the program ends while initdb runs (the usual stop signals, or one it cannot
// catch), no file holding the password is left behind.
TEST_F(DatabaseInitRun, NoFileHoldsThePasswordHoweverTheProgramEndsWhileInitdbRuns) {
  // initdb outlives the program ended under it: it becomes this process's child, and
  // each round waits for it to finish.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(::strsignal(sig));
    const auto data = dir.Path() / ("cluster-" + std::to_string(sig));
    const auto output = dir.Path() / ("output-" + std::to_string(sig) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // a group of its own, with initdb
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string runner = INITDB_RUNNER, dataText = data.string(), settingsText = settings.string();
    const std::string account = context.databaseInit.account;
    char* argv[] = {const_cast<char*>(runner.c_str()), const_cast<char*>(dataText.c_str()),
                    const_cast<char*>(account.c_str()), const_cast<char*>(settingsText.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, runner.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(rc, 0);

    // initdb has begun once its first words are out.
    int status = 0;
    bool ended = false;
    while (!ended && fs::file_size(output) == 0) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(ended) << "ended before initdb ran";
    ::kill(pid, sig);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    // What is left of the group (initdb and its own children) ends on its own.
    while (::waitpid(-pid, &status, 0) > 0 || errno == EINTR) {
    }
    EXPECT_EQ(FilesHoldingThePassword(), std::vector<fs::path>{});
    // Looked through: the next round looks through its own cluster only.
    std::error_code ec;
    fs::remove_all(data, ec);
  }
}

// A settings file that is there but cannot be read stops the run before anything is
// made: the built-in password would give a cluster the configured server cannot use.
TEST_F(DatabaseInitRun, AnUnreadableSettingsFileStopsTheRunAndNamesIt) {
  fs::remove(settings);
  fs::create_directory(settings);  // root reads any file, but no folder as one
  TF_DatabaseInit frame(context);
  const auto lines = Run(frame);
  EXPECT_EQ(lines.back().toStdString(), "Cannot read the settings file " + settings.string() + ": Is a directory");
  EXPECT_FALSE(fs::exists(context.databaseInit.dataDirectory));
}

// The real DossivaServer program, copied into a temporary program folder with its
// certificate and settings file, on port 4433 and the database "dossiva".
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/TestTls.h"
#include "base/Settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace dossiva::testing;
using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 4433;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program with argv, no shell; answers its exit status.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program folder holding a copy of the server, a certificate and a settings file.
class TProgramFolder {
 public:
  explicit TProgramFolder(const std::string& settings, bool certificate = true) {
    fs::copy_file(DOSSIVA_SERVER_BINARY, Path() / "DossivaServer");
    if (certificate) {
      EXPECT_EQ(RunProgram({"/bin/bash", DOSSIVA_SOURCE_DIR "/scripts/make-cert.sh", Path().string()}), 0);
    }
    const fs::path conf = Path() / "DossivaServer.conf";
    std::ofstream(conf) << settings;
    fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
  }
  const fs::path& Path() const { return folder_.Path(); }
  fs::path LogFile() const { return Path() / "logs" / "DossivaServer.00.dmvcframework.log"; }

 private:
  TTempFolder folder_;
};

std::string GoodSettings() {
  return "# test settings\ndatabase_password = " + dossiva::base::DatabasePassword() + "\n";
}

class TServerProcess {
 public:
  explicit TServerProcess(const TProgramFolder& folder) : output_(folder.Path() / "console.txt") {
    const std::string program = (folder.Path() / "DossivaServer").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Started from another folder: the program finds its files beside itself.
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = 0;
  }
  ~TServerProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Spawned() const { return pid_ > 0; }
  std::string Output() const { return ReadFile(output_); }

  // The exit status once the program has ended within the time limit.
  std::optional<int> WaitExit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return status_;
  }
  // True once GET "/api" answers; false when the program ended or the time ran out.
  bool WaitListening(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (WaitExit(0s)) return false;
      try {
        if (Request(kPort, "GET", "/api").Status == 200) return true;
      } catch (const std::exception&) {
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  fs::path output_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// Another program's listening socket on the port.
class TPortHolder {
 public:
  TPortHolder() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // earlier tests leave TIME_WAIT behind
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
  }
  ~TPortHolder() { close(fd_); }

 private:
  int fd_;
};

// "{timestamp}[TID {threadid}][{loglevel}] {message} [{tag}]"
const std::regex kLogLine(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\[TID \d+\]\[(WARNING|ERROR)\] .* \[dmvcframework\]$)");

void ExpectLogLines(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
}

// The installation script's step that gives the settings file its own signing
// key and I/O device credential key.
TEST(ServerProgram, AnInstallationGetsItsOwnTokenSigningKeyAndKeepsIt) {
  namespace keys = dossiva::base::settings_keys;
  TTempFolder empty;
  TProgramFolder configured(GoodSettings(), false);
  const std::string script = DOSSIVA_SOURCE_DIR "/scripts/signing-key.sh";
  std::vector<std::string> found;
  for (const fs::path& folder : {empty.Path() / "bin", configured.Path()}) {
    SCOPED_TRACE(folder.string());
    const fs::path conf = folder / "DossivaServer.conf";
    ASSERT_EQ(RunProgram({"/bin/bash", script, folder.string()}), 0);
    const auto settings = dossiva::base::TSettingsFile::Load(conf);
    const auto key = settings.Get(keys::kTokenSigningKey);
    ASSERT_TRUE(key);
    EXPECT_TRUE(std::regex_match(*key, std::regex("[0-9a-f]{128}"))) << *key;
    const auto ioKey = settings.Get("io_device_credential_key");
    ASSERT_TRUE(ioKey);
    EXPECT_TRUE(std::regex_match(*ioKey, std::regex("[0-9a-f]{64}"))) << *ioKey;
    EXPECT_EQ(fs::status(conf).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    if (folder == configured.Path()) {  // what was there stays
      EXPECT_EQ(settings.Get(keys::kDatabasePassword), dossiva::base::DatabasePassword());
    }
    // A later run keeps the key.
    ASSERT_EQ(RunProgram({"/bin/bash", script, folder.string()}), 0);
    EXPECT_EQ(dossiva::base::TSettingsFile::Load(conf).Get(keys::kTokenSigningKey), key);
    EXPECT_EQ(dossiva::base::TSettingsFile::Load(conf).Get("io_device_credential_key"), ioKey);
    found.push_back(*key);
  }
  EXPECT_NE(found[0], found[1]);
}

TEST(ServerProgram, ServesTheApiAndTheWebClientAndStopsOnSigterm) {
  TProgramFolder folder(GoodSettings());
  TServerProcess server(folder);
  ASSERT_TRUE(server.Spawned());
  ASSERT_TRUE(server.WaitListening(120s)) << server.Output() << ReadFile(folder.LogFile());

  auto root = Request(kPort, "GET", "/api");
  EXPECT_EQ(root.Status, 200);
  EXPECT_EQ(root.Body, "Dossiva Server API is online!");

  // TLS 1.2 only.
  for (auto version : {TTlsVersion::Tls11, TTlsVersion::Tls13}) {
    TTestConnection connection(kPort, version);
    EXPECT_FALSE(connection.Connect());
  }

  auto page = Request(kPort, "GET", "/", {{"Cookie", "lang=pt_br"}});
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.Header("content-encoding"), "gzip");
  EXPECT_EQ(GunzipText(page.Body), ReadFile(fs::path(DOSSIVA_SOURCE_DIR) / "resources/webclient/pt/index.html"));

  EXPECT_EQ(Request(kPort, "GET", "/api/no_such_resource").Status, 404);

  // A connection left open does not hold up the stop.
  TTestConnection idle(kPort);
  ASSERT_TRUE(idle.Connect());

  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(60s), std::optional<int>(0)) << server.Output();
  EXPECT_TRUE(idle.ClosedByServer());
  // Information lines stay below the log level; anything written keeps the line format.
  const std::string log = ReadFile(folder.LogFile());
  EXPECT_EQ(log.find("Server running"), std::string::npos);
  ExpectLogLines(log);
}

TEST(ServerProgram, SigintStopsItToo) {
  TProgramFolder folder(GoodSettings());
  TServerProcess server(folder);
  ASSERT_TRUE(server.Spawned());
  ASSERT_TRUE(server.WaitListening(120s)) << server.Output() << ReadFile(folder.LogFile());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitExit(60s), std::optional<int>(0)) << server.Output();
}

// A start-up that fails ends the program with a non-zero status and the cause in the log.
TEST(ServerProgram, FailedStartExitsNonZeroWithTheCauseLogged) {
  struct TCase {
    const char* Name;
    std::string Settings;
    bool Certificate;
    bool PortTaken;
    std::string Logged;  // a piece of the error line
  };
  const std::vector<TCase> cases{
      {"wrong database password", "database_password = not-the-password\n", true, false,
       "password authentication failed"},
      {"no certificate", GoodSettings(), false, false, "sslcert.crt"},
      {"port taken", GoodSettings(), true, true, "Address already in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramFolder folder(c.Settings, c.Certificate);
    std::optional<TPortHolder> holder;
    if (c.PortTaken) holder.emplace();
    TServerProcess server(folder);
    ASSERT_TRUE(server.Spawned());
    const auto status = server.WaitExit(120s);
    ASSERT_TRUE(status.has_value());
    // 1, not a signal: tearing down what the failed start created went cleanly.
    EXPECT_EQ(*status, 1);
    EXPECT_NE(server.Output().find("start-up failed"), std::string::npos) << server.Output();

    const std::string log = ReadFile(folder.LogFile());
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
    ExpectLogLines(log);
    // The password itself never reaches the log.
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
    // Nothing listens.
    holder.reset();
    EXPECT_THROW(Request(kPort, "GET", "/api"), std::exception);
  }
}

// The class library rides in the program whole: while the program loads, its
// language list is read from a localization library beside it. With one there,
// the server answers as it does without.
TEST(ServerProgram, ReadsTheLanguageListFromALocalizationLibraryBesideIt) {
  TProgramFolder folder(GoodSettings());
  fs::copy_file(LOCALIZATION_DOUBLE, folder.Path() / "SNV64Localization.so");
  const fs::path calls = folder.Path() / "localization-calls.txt";
  ::setenv("SENTROVA_LOCALIZATION_DOUBLE_LOG", calls.c_str(), 1);
  TServerProcess server(folder);
  ::unsetenv("SENTROVA_LOCALIZATION_DOUBLE_LOG");
  ASSERT_TRUE(server.Spawned());
  ASSERT_TRUE(server.WaitListening(120s)) << server.Output() << ReadFile(folder.LogFile());
  EXPECT_EQ(Request(kPort, "GET", "/api").Body, "Dossiva Server API is online!");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(60s), std::optional<int>(0)) << server.Output();
  // The list is read; the translation module (a start-up procedure) is not made.
  EXPECT_EQ(ReadFile(calls), "GetLibraryVersion\nGetLanguageList\n");
}

}  // namespace

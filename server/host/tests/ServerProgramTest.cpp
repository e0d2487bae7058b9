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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// The processes with a listening TCP socket (IPv4 or IPv6) on the port, found through
// /proc: the sockets in /proc/net/tcp*, then the processes holding them.
std::vector<pid_t> ListenerPids(std::uint16_t port) {
  std::vector<std::string> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) sockets.push_back("socket:[" + inode + "]");
    }
  }
  std::vector<pid_t> pids;
  if (sockets.empty()) return pids;
  std::error_code ec;
  for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
    const std::string name = proc->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(proc->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
      std::error_code linkError;
      const auto target = fs::read_symlink(fd->path(), linkError).string();
      if (!linkError && std::find(sockets.begin(), sockets.end(), target) != sockets.end()) {
        pids.push_back(static_cast<pid_t>(std::stoi(name)));
        break;
      }
    }
  }
  return pids;
}

// Why a test cannot have the port, on one line naming it and what holds it; nothing
// when it is free. The port is bound as the program binds it (any address, address reuse).
std::optional<std::string> PortTaken(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(fd);
  const auto pids = ListenerPids(port);
  if (bound == 0 && pids.empty()) return std::nullopt;
  if (bound != 0 && error != EADDRINUSE)
    return "port " + std::to_string(port) + " cannot be bound: " + std::strerror(error);
  std::string holders;
  for (const pid_t pid : pids) {
    std::error_code ec;
    const auto program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename().string();
    holders += (holders.empty() ? "" : ", ") + (program.empty() ? std::string("a program") : program) +
               " (pid " + std::to_string(pid) + ")";
  }
  return "port " + std::to_string(port) + " is already in use by " + (holders.empty() ? "another program" : holders) +
         "; stop it (scripts/run-server.sh?) and run the tests again";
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

  // The exit status once the program has ended within the time limit (with no time,
  // whether it has ended).
  std::optional<int> WaitExit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (status_) return status_;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
  }
  // True once this program listens on the port and GET "/api" answers; false when it
  // ended or the time ran out. Another program's answers on the port never count.
  bool WaitListening(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (WaitExit(0s)) return false;
      const auto listeners = ListenerPids(kPort);
      if (std::find(listeners.begin(), listeners.end(), pid_) != listeners.end()) {
        try {
          if (Request(kPort, "GET", "/api").Status == 200) return true;
        } catch (const std::exception&) {
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  void Signal(int sig) { kill(pid_, sig); }
  pid_t Pid() const { return pid_; }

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

// The tests that run the program need its fixed port: one taken by another program (a
// server started by hand, say) fails the test at once, on one line saying so.
class ServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto taken = PortTaken(kPort)) FAIL() << *taken;
  }
};

// The installation script's step that gives the settings file its own signing
// key and I/O device credential key.
TEST(InstallationScript, AnInstallationGetsItsOwnTokenSigningKeyAndKeepsIt) {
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

TEST_F(ServerProgram, ServesTheApiAndTheWebClientAndStopsOnSigterm) {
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

TEST_F(ServerProgram, SigintStopsItToo) {
  TProgramFolder folder(GoodSettings());
  TServerProcess server(folder);
  ASSERT_TRUE(server.Spawned());
  ASSERT_TRUE(server.WaitListening(120s)) << server.Output() << ReadFile(folder.LogFile());
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitExit(60s), std::optional<int>(0)) << server.Output();
}

// A start-up that fails ends the program with a non-zero status and the cause in the log.
TEST_F(ServerProgram, FailedStartExitsNonZeroWithTheCauseLogged) {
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
      // Read as no file at all, it would start with every built-in secret.
      {"settings file unreadable", "", true, false, "Cannot read the settings file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramFolder folder(c.Settings, c.Certificate);
    if (c.Settings.empty()) {
      // A folder in the file's place: root, who runs the tests, can read any file.
      fs::remove(folder.Path() / "DossivaServer.conf");
      fs::create_directory(folder.Path() / "DossivaServer.conf");
    }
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

// A second program started while the first holds the port: a test starting now is told
// so on one line, and the second program's failed start is seen as such, never taken for
// the first one's answers.
TEST_F(ServerProgram, ASecondProgramMeetsThePortTakenAndIsNotMistakenForTheFirst) {
  TProgramFolder firstFolder(GoodSettings());
  TServerProcess first(firstFolder);
  ASSERT_TRUE(first.Spawned());
  ASSERT_TRUE(first.WaitListening(120s)) << first.Output() << ReadFile(firstFolder.LogFile());
  EXPECT_EQ(PortTaken(kPort), "port 4433 is already in use by DossivaServer (pid " + std::to_string(first.Pid()) +
                                  "); stop it (scripts/run-server.sh?) and run the tests again");

  TProgramFolder secondFolder(GoodSettings());
  TServerProcess second(secondFolder);
  ASSERT_TRUE(second.Spawned());
  EXPECT_FALSE(second.WaitListening(120s));
  EXPECT_EQ(second.WaitExit(120s), std::optional<int>(1)) << second.Output();
  EXPECT_NE(ReadFile(secondFolder.LogFile()).find("Address already in use"), std::string::npos);

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitExit(60s), std::optional<int>(0)) << first.Output();
}

// The class library rides in the program whole: while the program loads, its
// language list is read from a localization library beside it. With one there,
// the server answers as it does without.
TEST_F(ServerProgram, ReadsTheLanguageListFromALocalizationLibraryBesideIt) {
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

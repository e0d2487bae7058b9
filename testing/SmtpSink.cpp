/*
 * Runs smtp_sink.py as a child process and exchanges everything with it through files in a private
 * temporary folder. The child writes its port, one JSON file per received message and a stats.json
 * of connection counts there. Release drops a file named release into the same folder. The
 * constructor turns the options into command-line flags and polls for the port file. The
 * destructor terminates and reaps the child and removes the folder.
 */
#include "testing/SmtpSink.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace dossiva::testing {

namespace {

// A missing file yields an empty string rather than an error; callers read empty as not written
// yet.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::filesystem::path TestFile(const std::string& name) { return std::filesystem::path(DOSSIVA_TESTING_DIR) / name; }

TSmtpSink::TSmtpSink(TSmtpSinkOptions options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dossiva-smtp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;

  std::vector<std::string> args = {DOSSIVA_SYSTEM_PYTHON3, TestFile("smtp_sink.py").string(), "--dir",
                                   folder_.string()};
  if (!options.CertFile.empty()) {
    // The key goes with the certificate; only CertFile decides whether both are passed.
    args.insert(args.end(), {"--cert", options.CertFile, "--key", options.KeyFile});
  }
  if (options.RequireStartTls) args.push_back("--require-starttls");
  if (!options.User.empty()) args.insert(args.end(), {"--user", options.User, "--password", options.Password});
  if (options.Hold) args.push_back("--hold");
  if (options.Silent) args.push_back("--silent");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("the SMTP sink could not be started");
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    // stoi takes the leading digits, so a trailing newline after the port number does no harm.
    const std::string text = ReadFile(folder_ / "port");
    if (!text.empty()) {
      port_ = std::stoi(text);
      return;
    }
    int status = 0;
    // A child that ended before writing its port is reaped here, and start-up fails at once rather
    // than waiting out the deadline.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the SMTP sink ended at start-up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the SMTP sink did not start listening");
}

TSmtpSink::~TSmtpSink() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<nlohmann::json> TSmtpSink::Messages() const {
  std::vector<nlohmann::json> messages;
  // Files are numbered from 1 with four-digit padding (msg-0001.json, msg-0002.json), and the scan
  // stops at the first one that is missing or empty.
  for (int index = 1;; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "msg-%04d.json", index);
    const std::string text = ReadFile(folder_ / name);
    if (text.empty()) break;
    messages.push_back(nlohmann::json::parse(text));
  }
  return messages;
}

std::vector<nlohmann::json> TSmtpSink::WaitForMessages(std::size_t count, std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto messages = Messages();
  // Polls every 20 ms and, at the deadline, returns whatever has arrived.
  while (messages.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    messages = Messages();
  }
  // EXPECT_GE records a non-fatal gtest failure, so the caller still gets the shorter list.
  EXPECT_GE(messages.size(), count) << "messages did not arrive";
  return messages;
}

TSmtpSinkStats TSmtpSink::Stats() const {
  // Throws when stats.json is missing or lacks a field, since both parsing empty text and json::at
  // throw.
  const auto json = nlohmann::json::parse(ReadFile(folder_ / "stats.json"));
  return {json.at("current").get<int>(), json.at("peak").get<int>(), json.at("total").get<int>()};
}

bool TSmtpSink::WaitForConnections(int count, std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Stats().Current >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The temporary ofstream flushes and closes at the end of the statement, so the file is complete
// once Release returns.
void TSmtpSink::Release() { std::ofstream(folder_ / "release") << "go"; }

}  // namespace dossiva::testing

/*
 * Starts http_server.py as a child process with its own temporary folder, then waits until a file
 * named port in that folder holds a positive number. Stop serves both the destructor and the
 * constructor's failure path. It signals and reaps the child only when pid_ is positive and
 * removes the folder either way. For that reason pid_ is set to -1 wherever the child is already
 * gone.
 */
#include "testing/LoopbackHttpServer.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/SmtpSink.h"

extern char** environ;

namespace dossiva::testing {

TLoopbackHttpServer::TLoopbackHttpServer(const std::string& bindAddress, const std::filesystem::path& certFile,
                                         const std::filesystem::path& keyFile) {
  std::string pattern = (std::filesystem::temp_directory_path() / "dossiva-http-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern then names the created folder.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;

  std::vector<std::string> args = {DOSSIVA_SYSTEM_PYTHON3, TestFile("http_server.py").string(), "--bind", bindAddress,
                                   "--dir", folder_.string()};
  if (!certFile.empty()) args.insert(args.end(), {"--cert", certFile.string(), "--key", keyFile.string()});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must already be a path to the interpreter.
  if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("the HTTP server could not be started");
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(folder_ / "port");
    // A missing or half-written file fails the extraction, and the loop tries again after 20 ms.
    if (in >> port_ && port_ > 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  throw std::runtime_error("the HTTP server did not start listening on " + bindAddress);
}

TLoopbackHttpServer::~TLoopbackHttpServer() { Stop(); }

void TLoopbackHttpServer::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace dossiva::testing

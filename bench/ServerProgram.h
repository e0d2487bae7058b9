#pragma once
// What the server benchmarks share: running tools, a TLS 1.2 client for GET requests,
// and DossivaServer run from a temporary program folder of its own (a copy of the
// program, a self-signed certificate, the settings file with the database password),
// optionally held to some processors.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"

extern char** environ;

namespace dossiva::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

inline std::unique_ptr<asio::ssl::context> ClientContext() {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->set_verify_mode(asio::ssl::verify_none);
  return ctx;
}

class TClient {
 public:
  TClient(asio::io_context& ioc, asio::ssl::context& ctx) : stream_(ioc, ctx) {}

  void Connect(std::uint16_t port) {
    stream_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream_.next_layer().socket().set_option(tcp::no_delay(true));
    stream_.handshake(asio::ssl::stream_base::client);
  }
  // One GET of `target` on the connection; throws when the answer is not 200.
  http::response<http::string_body> Get(const char* target = "/api") {
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "localhost");
    req.keep_alive(true);
    http::write(stream_, req);
    http::response<http::string_body> res;
    http::read(stream_, buffer_, res);
    if (res.result_int() != 200) throw std::runtime_error("status " + std::to_string(res.result_int()));
    return res;
  }
  // The cipher the handshake agreed on (OpenSSL's name).
  std::string Cipher() { return SSL_get_cipher_name(stream_.native_handle()); }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

// How a program is started: on the given processors (none: those of the calling
// thread) and at the given nice level (none: the calling thread's; a lower one needs the
// right to it).
struct TPlacement {
  const cpu_set_t* Cpus = nullptr;
  std::optional<int> Nice;
};

// Starts a program as placed, with the given standard output (-1: the bench's own) and
// its standard error dropped when `quiet` (a tool's progress stays off the figures).
inline pid_t Spawn(const std::vector<std::string>& args, TPlacement placement = {}, int out = -1, bool quiet = true) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  // A child starts on its parent thread's processors and at its nice level.
  cpu_set_t mine;
  CPU_ZERO(&mine);
  const auto* cpus = placement.Cpus;
  const bool pin = cpus && sched_getaffinity(0, sizeof mine, &mine) == 0 && sched_setaffinity(0, sizeof *cpus, cpus) == 0;
  const id_t thread = static_cast<id_t>(gettid());
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, thread);
  const bool renice = placement.Nice && errno == 0 && setpriority(PRIO_PROCESS, thread, *placement.Nice) == 0;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (renice) setpriority(PRIO_PROCESS, thread, niceness);
  if (pin) sched_setaffinity(0, sizeof mine, &mine);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// Runs a tool to its end; its exit status, -1 when it could not run or was killed.
inline int Run(const std::vector<std::string>& args) {
  pid_t pid = 0;
  try {
    pid = Spawn(args);
  } catch (const std::exception&) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A self-signed certificate for localhost: "sslcert.crt", "ssl.key" and the same
// certificate as the root, "sslrootcert.crt", in `folder`.
inline void MakeCertificate(const fs::path& folder) {
  const std::string crt = (folder / "sslcert.crt").string();
  const std::string key = (folder / "ssl.key").string();
  if (Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes", "-keyout",
           key, "-out", crt, "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}) != 0)
    throw std::runtime_error("openssl req failed");
  fs::copy_file(crt, folder / "sslrootcert.crt", fs::copy_options::overwrite_existing);
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
}

// A program folder for DossivaServer: a copy of `program`, the certificate files of
// `certificates` (made anew when empty) and the settings file.
class TServerFolder {
 public:
  TServerFolder(const fs::path& program, const fs::path& folder, const fs::path& certificates = {})
      : folder_(folder) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(program, folder_ / "DossivaServer");
    if (certificates.empty()) {
      MakeCertificate(folder_);
    } else {
      for (const char* name : {"sslcert.crt", "ssl.key", "sslrootcert.crt"})
        fs::copy_file(certificates / name, folder_ / name);
    }
    {
      std::ofstream conf(folder_ / "DossivaServer.conf");
      conf << "database_password = " << dossiva::base::DatabasePassword() << "\n";
    }
    fs::permissions(folder_ / "DossivaServer.conf", fs::perms::owner_read | fs::perms::owner_write);
  }
  ~TServerFolder() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  TServerFolder(const TServerFolder&) = delete;
  TServerFolder& operator=(const TServerFolder&) = delete;

  fs::path Program() const { return folder_ / "DossivaServer"; }
  const fs::path& Folder() const { return folder_; }

 private:
  fs::path folder_;
};

// A running program, stopped with SIGTERM (or `stopSignal`) and waited for.
class TProcess {
 public:
  explicit TProcess(const std::vector<std::string>& args, TPlacement placement = {}, int stopSignal = SIGTERM)
      : pid_(Spawn(args, placement, -1, false)), stopSignal_(stopSignal) {}
  ~TProcess() { Stop(); }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True once the program has ended (it is then reaped).
  bool Exited() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = 0;
    }
    return pid_ == 0;
  }
  // The exit status, -1 when killed by a signal.
  int Stop() {
    if (pid_ > 0) {
      kill(pid_, stopSignal_);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = 0;
    }
    return status_;
  }

 private:
  pid_t pid_ = 0;
  int stopSignal_;
  int status_ = -1;
};

// Waits until GET "/api" on the port is answered (about two minutes at most); false
// when it never is, or the process ended first.
inline bool WaitReady(std::uint16_t port, TProcess* process) {
  auto ctx = ClientContext();
  for (int i = 0; i < 1200; ++i) {
    if (process && process->Exited()) return false;
    try {
      asio::io_context ioc;
      TClient client(ioc, *ctx);
      client.Connect(port);
      client.Get();
      return true;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return false;
}

}  // namespace dossiva::bench

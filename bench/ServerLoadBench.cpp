// dossiva_server_bench: load on the DossivaServer program.
//
//   dossiva_server_bench [--connections N] [--seconds S] [--idle N] [--pid PID] [--port P]
//
// Without --pid it runs the DossivaServer found beside itself from a temporary program
// folder (copy of the program, a self-signed certificate made with the openssl tool,
// the settings file with the database password) on port 4433 and the database
// "dossiva", and stops it with SIGTERM at the end. With --pid it measures a server
// already running on the port.
//
// 1. N keep-alive TLS 1.2 connections, each sending GET "/api" one request after the
//    other for S seconds: requests per second, latency p50 / p90 / p99 / max.
// 2. The server's resident memory and thread count before, with and after N idle
//    keep-alive connections (each has served one request).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct TOptions {
  int Connections = 64;
  int Seconds = 10;
  int Idle = 1024;
  pid_t Pid = 0;
  std::uint16_t Port = 4433;
};

class TClient {
 public:
  TClient(asio::io_context& ioc, asio::ssl::context& ctx) : stream_(ioc, ctx) {}

  void Connect(std::uint16_t port) {
    stream_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream_.next_layer().socket().set_option(tcp::no_delay(true));
    stream_.handshake(asio::ssl::stream_base::client);
  }
  // One GET "/api" on the connection; throws when the answer is not 200.
  void Get() {
    http::request<http::empty_body> req{http::verb::get, "/api", 11};
    req.set(http::field::host, "localhost");
    req.keep_alive(true);
    http::write(stream_, req);
    http::response<http::string_body> res;
    http::read(stream_, buffer_, res);
    if (res.result_int() != 200) throw std::runtime_error("status " + std::to_string(res.result_int()));
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

std::unique_ptr<asio::ssl::context> ClientContext() {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->set_verify_mode(asio::ssl::verify_none);
  return ctx;
}

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The tool's progress dots stay off the figures.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A DossivaServer running from a temporary program folder; stopped with SIGTERM.
class TServer {
 public:
  TServer() {
    const fs::path program = dossiva::base::ProgramFolder() / "DossivaServer";
    folder_ = fs::temp_directory_path() / ("dossiva_bench_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(program, folder_ / "DossivaServer");
    const std::string crt = (folder_ / "sslcert.crt").string();
    const std::string key = (folder_ / "ssl.key").string();
    if (Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes",
             "-keyout", key, "-out", crt, "-subj", "/CN=localhost", "-addext",
             "subjectAltName=DNS:localhost,IP:127.0.0.1"}) != 0)
      throw std::runtime_error("openssl req failed");
    fs::copy_file(crt, folder_ / "sslrootcert.crt");
    {
      std::ofstream conf(folder_ / "DossivaServer.conf");
      conf << "database_password = " << dossiva::base::DatabasePassword() << "\n";
    }
    fs::permissions(folder_ / "DossivaServer.conf", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    const std::string exe = (folder_ / "DossivaServer").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start " + exe);
  }
  ~TServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      std::printf("server stopped with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  pid_t Pid() const { return pid_; }
  bool Exited() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == pid_ ? (pid_ = 0, true) : false;
  }

 private:
  fs::path folder_;
  pid_t pid_ = 0;
};

// "VmRSS" and "Threads" of /proc/<pid>/status.
std::pair<long, long> RssKbAndThreads(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long rss = -1, threads = -1;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    if (line.rfind("Threads:", 0) == 0) threads = std::atol(line.c_str() + 8);
  }
  return {rss, threads};
}

bool WaitReady(std::uint16_t port, TServer* server) {
  auto ctx = ClientContext();
  for (int i = 0; i < 1200; ++i) {
    if (server && server->Exited()) return false;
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

double Percentile(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return static_cast<double>(sorted[std::min(index, sorted.size() - 1)]) / 1000.0;
}

void KeepAliveLoad(const TOptions& options) {
  auto ctx = ClientContext();
  std::atomic<bool> measuring{false}, stop{false};
  std::atomic<int> failures{0};
  std::vector<std::vector<std::int64_t>> latencies(options.Connections);
  std::vector<std::thread> threads;
  for (int i = 0; i < options.Connections; ++i) {
    threads.emplace_back([&, i] {
      try {
        asio::io_context ioc;
        TClient client(ioc, *ctx);
        client.Connect(options.Port);
        auto& mine = latencies[i];
        mine.reserve(200000);
        while (!stop) {
          const auto start = Clock::now();
          client.Get();
          if (measuring)
            mine.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        }
      } catch (const std::exception& e) {
        if (failures++ == 0) std::fprintf(stderr, "connection failed: %s\n", e.what());
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // connect and warm up
  measuring = true;
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(options.Seconds));
  measuring = false;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  for (auto& t : threads) t.join();

  std::vector<std::int64_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  std::printf("GET /api, %d keep-alive TLS 1.2 connections, %d s: %zu requests, %.0f requests/s\n",
              options.Connections, options.Seconds, all.size(), static_cast<double>(all.size()) / elapsed);
  std::printf("latency ms: p50 %.3f  p90 %.3f  p99 %.3f  max %.3f  (failed connections: %d)\n",
              Percentile(all, 0.50), Percentile(all, 0.90), Percentile(all, 0.99), Percentile(all, 1.0),
              failures.load());
}

void IdleMemory(const TOptions& options, pid_t pid) {
  auto ctx = ClientContext();
  asio::io_context ioc;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto [rss0, threads0] = RssKbAndThreads(pid);
  std::vector<std::unique_ptr<TClient>> clients;
  int failed = 0;
  for (int i = 0; i < options.Idle; ++i) {
    try {
      auto client = std::make_unique<TClient>(ioc, *ctx);
      client->Connect(options.Port);
      client->Get();
      clients.push_back(std::move(client));
    } catch (const std::exception& e) {
      if (failed++ == 0) std::fprintf(stderr, "idle connection %d failed: %s\n", i, e.what());
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto [rss1, threads1] = RssKbAndThreads(pid);
  const std::size_t held = clients.size();
  clients.clear();
  // The server sees the connections go, and gives the memory back.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const auto [rss2, threads2] = RssKbAndThreads(pid);
  std::printf("server resident memory: %.1f MiB with no client connection (%ld threads)\n", rss0 / 1024.0, threads0);
  std::printf("server resident memory: %.1f MiB with %zu idle keep-alive connections (%ld threads), %.1f KiB each\n",
              rss1 / 1024.0, held, threads1,
              held == 0 ? 0.0 : static_cast<double>(rss1 - rss0) / static_cast<double>(held));
  std::printf("server resident memory: %.1f MiB after they closed (%ld threads), %+.1f MiB against no connection\n",
              rss2 / 1024.0, threads2, (rss2 - rss0) / 1024.0);
  if (failed) std::printf("idle connections refused: %d\n", failed);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (name == "--connections") options.Connections = value;
    else if (name == "--seconds") options.Seconds = value;
    else if (name == "--idle") options.Idle = value;
    else if (name == "--pid") options.Pid = value;
    else if (name == "--port") options.Port = static_cast<std::uint16_t>(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 2;
    }
  }
  // The idle connections need a descriptor each.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  signal(SIGPIPE, SIG_IGN);
  try {
    std::optional<TServer> server;
    pid_t pid = options.Pid;
    if (pid == 0) {
      server.emplace();
      pid = server->Pid();
    }
    if (!WaitReady(options.Port, server ? &*server : nullptr)) {
      std::fprintf(stderr, "the server does not answer on port %u\n", options.Port);
      return 1;
    }
    if (options.Connections > 0) KeepAliveLoad(options);
    if (options.Idle > 0) IdleMemory(options, pid);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

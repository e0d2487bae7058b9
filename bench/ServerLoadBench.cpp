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
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ServerProgram.h"

namespace {

using namespace dossiva::bench;
using Clock = std::chrono::steady_clock;

struct TOptions {
  int Connections = 64;
  int Seconds = 10;
  int Idle = 1024;
  pid_t Pid = 0;
  std::uint16_t Port = 4433;
};

// A DossivaServer running from a temporary program folder; stopped with SIGTERM.
class TServer {
 public:
  TServer()
      : folder_(dossiva::base::ProgramFolder() / "DossivaServer",
                fs::temp_directory_path() / ("dossiva_bench_" + std::to_string(getpid()))),
        process_({folder_.Program().string()}) {}
  ~TServer() { std::printf("server stopped with status %d\n", process_.Stop()); }
  pid_t Pid() const { return process_.Pid(); }
  TProcess& Process() { return process_; }

 private:
  TServerFolder folder_;
  TProcess process_;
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
    if (!WaitReady(options.Port, server ? &server->Process() : nullptr)) {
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

// sentrova_udp_thread_bench: 1400-byte datagrams received on loopback, per
// second, through a UDP socket thread (taken off the socket on its pool worker,
// handed to OnData on a scheduler thread) against the bare pool socket read in
// its own data event on the worker.
//
//   sentrova_udp_thread_bench [--benchmark_filter=...]
//
// Each iteration sends 1000 datagrams from a plain socket on the bench thread
// and ends when the receiver has counted them all (or, should the system drop
// some, after a second without progress); the counter "received" tells how
// many arrived.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "lib/base/UThreads.h"
#include "lib/media/drivers/UTUDPSocketThread.h"
#include "lib/net/UTThreadedSocketPool.h"

namespace {

using dossiva::platform::net::TAsyncSocket;
using sentrova::base::TThreadPriority;
using sentrova::media::TUDPSocketThread;
using sentrova::net::TThreadedSocketPool;

constexpr int kDatagram = 1400;
constexpr int kPerIteration = 1000;

struct TSender {
  explicit TSender(int port) : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~TSender() { ::close(fd); }
  void Send(const std::vector<char>& data) const {
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  int fd;
  sockaddr_in to{};
};

// Sends a batch and waits for the count to reach it (or to stall).
void RunBatches(benchmark::State& state, int port, const std::atomic<std::int64_t>& received) {
  const TSender sender(port);
  const std::vector<char> payload(kDatagram, 'x');
  std::int64_t expected = received.load();
  for (auto _ : state) {
    for (int i = 0; i < kPerIteration; ++i) sender.Send(payload);
    expected += kPerIteration;
    std::int64_t last = -1;
    auto lastChange = std::chrono::steady_clock::now();
    while (received.load() < expected) {
      if (received.load() != last) {
        last = received.load();
        lastChange = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(1)) {
        expected = received.load();
        break;
      }
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kPerIteration);
  state.counters["received"] = static_cast<double>(received.load());
}

void BM_UDPSocketThread(benchmark::State& state) {
  sentrova::base::TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpTimeCritical, "Bench Scheduler");
  TThreadedSocketPool pool(1, "Bench Pool UDP", TThreadPriority::tpTimeCritical);
  std::atomic<std::int64_t> received{0};
  TUDPSocketThread socket(&scheduler, &pool);
  socket.Address = "127.0.0.1";
  socket.OnData = [&](TUDPSocketThread&, std::span<const std::uint8_t> data) {
    benchmark::DoNotOptimize(data.data());
    received.fetch_add(1);
  };
  socket.StartListen();
  RunBatches(state, socket.BoundPort(), received);
}
BENCHMARK(BM_UDPSocketThread)->UseRealTime();

void BM_BarePoolSocket(benchmark::State& state) {
  TThreadedSocketPool pool(1, "Bench Pool UDP", TThreadPriority::tpTimeCritical);
  std::atomic<std::int64_t> received{0};
  sentrova::net::TRawSocket* socket = pool.GetSocket();
  socket->Proto = "udp";
  socket->Addr = "127.0.0.1";
  socket->Port = "0";
  std::vector<std::uint8_t> buffer(65536);
  TAsyncSocket& raw = socket->Socket();
  raw.NoReceiveLoop = true;
  raw.SetRcvBufSize(TUDPSocketThread::kReceiveBufferSize);
  raw.OnDataAvailable = [&](TAsyncSocket& sender, int error) {
    if (error) return;
    while (sender.ReceiveFrom(buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr) > 0)
      received.fetch_add(1);
  };
  pool.ListenSocket(socket, true);
  RunBatches(state, raw.BoundPort(), received);
  pool.DestroySocket(socket);
}
BENCHMARK(BM_BarePoolSocket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// sentrova_socket_bench: the library's socket layer on loopback, measured.
//
//   sentrova_socket_bench [--benchmark_filter=...]
//
// 1. TCP throughput: 1 MiB per iteration in 64 KiB sends to a sink thread that
//    reads and discards, each iteration ending when the sink has it all; through
//    a pool socket (TTCPSocket on a one-worker TThreadedSocketPool, sends from
//    the bench thread) against a bare blocking Asio socket to the same sink.
// 2. UDP: 1200-byte datagrams sent from a TUDPSocket against a bare Asio UDP
//    socket, to a sink thread that counts what arrives (datagrams per second of
//    the sender; the counter "received" tells how many the sink got).
#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/net/UBaseSocket.h"
#include "lib/net/UTThreadedSocketPool.h"
#include "platform/messages/MessageLoop.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
namespace msgs = dossiva::platform::messages;
using sentrova::net::TBaseSocket;
using sentrova::net::TThreadedSocketPool;
using sentrova::net::TTCPSocket;
using sentrova::net::TUDPSocket;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kPerIteration = 1024 * 1024;

// Accepts one connection on a loopback port and reads it to its end.
class TTcpSink {
 public:
  TTcpSink() : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      boost::system::error_code ec;
      tcp::socket peer(context_);
      acceptor_.accept(peer, ec);
      std::vector<char> buffer(256 * 1024);
      while (!ec) {
        const std::size_t got = peer.read_some(asio::buffer(buffer), ec);
        std::lock_guard lock(lock_);
        received_ += got;
        if (received_ >= waitingFor_) arrived_.notify_one();
      }
    });
  }
  ~TTcpSink() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  unsigned short Port() const { return acceptor_.local_endpoint().port(); }
  // Blocks until total bytes have arrived (the bench thread leaves the processor
  // to the sender and the sink meanwhile).
  void WaitFor(std::size_t total) {
    std::unique_lock lock(lock_);
    waitingFor_ = total;
    arrived_.wait(lock, [&] { return received_ >= total; });
  }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::size_t received_ = 0;    // under lock_
  std::size_t waitingFor_ = 0;  // under lock_
  std::thread thread_;
};

void BM_TcpPoolSocket(benchmark::State& state) {
  TThreadedSocketPool pool(1, "Bench Pool", sentrova::base::TThreadPriority::tpTimeCritical);
  TTcpSink sink;
  const std::string chunk(kChunk, 'x');
  std::size_t sent = 0;
  {
    TTCPSocket socket(&pool);
    socket.Addr = "127.0.0.1";
    socket.Port = std::to_string(sink.Port());
    socket.ThreadedDnsLookup = false;
    std::atomic<int> connected{-1};
    socket.OnSessionConnected = [&](TBaseSocket&, int error) { connected = error; };
    socket.Connect();
    while (connected < 0) std::this_thread::yield();
    if (connected != 0) {
      state.SkipWithError("connect failed");
      return;
    }
    for (auto _ : state) {
      for (std::size_t at = 0; at < kPerIteration; at += kChunk) sent += socket.Send(chunk.data(), kChunk);
      sink.WaitFor(sent);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(sent));
}
BENCHMARK(BM_TcpPoolSocket)->UseRealTime();

void BM_TcpBareAsio(benchmark::State& state) {
  TTcpSink sink;
  asio::io_context context;
  tcp::socket socket(context);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), sink.Port()));
  socket.set_option(tcp::no_delay(true));
  const std::string chunk(kChunk, 'x');
  std::size_t sent = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < kPerIteration; at += kChunk) sent += asio::write(socket, asio::buffer(chunk));
    sink.WaitFor(sent);
  }
  socket.close();
  state.SetBytesProcessed(static_cast<std::int64_t>(sent));
}
BENCHMARK(BM_TcpBareAsio)->UseRealTime();

// Counts the datagrams that reach a loopback port until told to stop.
class TUdpSink {
 public:
  TUdpSink() : socket_(context_, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    socket_.set_option(asio::socket_base::receive_buffer_size(8 * 1024 * 1024));
    thread_ = std::thread([this] {
      std::vector<char> buffer(65536);
      boost::system::error_code ec;
      while (!ec) {
        const auto got = socket_.receive(asio::buffer(buffer), 0, ec);
        if (!ec && got == 0) break;  // the stop datagram
        if (!ec) ++received_;
      }
    });
  }
  ~TUdpSink() {
    udp::socket stop(context_, udp::v4());
    stop.send_to(asio::buffer("", 0), socket_.local_endpoint());
    thread_.join();
  }
  unsigned short Port() const { return socket_.local_endpoint().port(); }
  std::size_t Received() const { return received_; }

 private:
  asio::io_context context_;
  udp::socket socket_;
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

void BM_UdpSocket(benchmark::State& state) {
  TUdpSink sink;
  TUDPSocket socket;
  socket.Addr = "127.0.0.1";
  socket.Port = std::to_string(sink.Port());
  socket.ThreadedDnsLookup = false;
  socket.Connect();
  const std::string datagram(1200, 'd');
  std::int64_t sent = 0;
  for (auto _ : state)
    if (socket.Send(datagram.data(), static_cast<int>(datagram.size())) > 0) ++sent;
  msgs::ProcessMessages();
  state.SetItemsProcessed(sent);
  state.counters["received"] = static_cast<double>(sink.Received());
}
BENCHMARK(BM_UdpSocket)->UseRealTime();

void BM_UdpBareAsio(benchmark::State& state) {
  TUdpSink sink;
  asio::io_context context;
  udp::socket socket(context, udp::v4());
  socket.connect(udp::endpoint(asio::ip::make_address("127.0.0.1"), sink.Port()));
  const std::string datagram(1200, 'd');
  std::int64_t sent = 0;
  boost::system::error_code ec;
  for (auto _ : state)
    if (socket.send(asio::buffer(datagram), 0, ec) > 0) ++sent;
  state.SetItemsProcessed(sent);
  state.counters["received"] = static_cast<double>(sink.Received());
}
BENCHMARK(BM_UdpBareAsio)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

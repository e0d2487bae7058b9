// sentrova_http_bench: the library's HTTP client on loopback, measured.
//
//   sentrova_http_bench [--benchmark_filter=...]
//
// 1. Keep-alive GETs: one request and its 2-byte reply per iteration on one kept
//    connection (THTTPProtocol, hsNormal, connection mode 1, no quota) to a bare
//    blocking Asio server thread.
// 2. Multipart: one endless multipart reply of 64 KiB parts, each with its
//    Content-Length; every iteration takes 1 MiB of parts (bytes per second).
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "lib/net/UHTTPProtocol.h"
#include "platform/messages/MessageLoop.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using sentrova::net::THTTPProtocol;

// Accepts one connection and serves it: keep-alive replies to every request, or
// after the first request an endless multipart stream.
class TServer {
 public:
  explicit TServer(bool multipart) : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this, multipart] {
      boost::system::error_code ec;
      tcp::socket peer(context_);
      acceptor_.accept(peer, ec);
      asio::streambuf in;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: Keep-Alive\r\n\r\nok";
      const std::string part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 65536\r\n\r\n" +
                               std::string(65536, 'x') + "\r\n";
      while (!ec) {
        asio::read_until(peer, in, "\r\n\r\n", ec);
        if (ec) break;
        in.consume(in.size());
        if (!multipart) {
          asio::write(peer, asio::buffer(reply), ec);
          continue;
        }
        asio::write(peer, asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n")), ec);
        while (!ec) asio::write(peer, asio::buffer(part), ec);
      }
    });
  }
  ~TServer() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    context_.stop();
    thread_.join();
  }
  int Port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

std::unique_ptr<THTTPProtocol> MakeClient(const TServer& server) {
  auto client = std::make_unique<THTTPProtocol>(sentrova::net::hsNormal);
  client->Address = "127.0.0.1";
  client->Port = server.Port();
  client->ConnectionMode = 1;
  client->MaxKeepAliveRequests = 0;
  client->Timeout = 0;
  return client;
}

void Dispatch() { dossiva::platform::messages::WaitMessage(std::chrono::milliseconds(100)); }

void BM_KeepAliveGets(benchmark::State& state) {
  TServer server(false);
  auto client = MakeClient(server);
  long replies = 0;
  client->OnResponse = [&](THTTPProtocol&, sentrova::net::THTTPMessage&, std::uint8_t, sentrova::net::THTTPResponseData*) {
    ++replies;
  };
  for (auto _ : state) {
    const long before = replies;
    client->Get("/");
    while (replies == before) Dispatch();
  }
  state.SetItemsProcessed(state.iterations());
  client->Disconnect();
}
BENCHMARK(BM_KeepAliveGets)->UseRealTime();

void BM_MultipartStream(benchmark::State& state) {
  TServer server(true);
  auto client = MakeClient(server);
  long long bytes = 0;
  client->OnResponse = [&](THTTPProtocol&, sentrova::net::THTTPMessage&, std::uint8_t kind,
                           sentrova::net::THTTPResponseData* data) {
    if (kind == 2) bytes += data->DataSize();
  };
  client->Get("/stream");
  for (auto _ : state) {
    const long long target = bytes + 1024 * 1024;
    while (bytes < target) Dispatch();
  }
  state.SetBytesProcessed(state.iterations() * 1024 * 1024);
  client->Disconnect();
}
BENCHMARK(BM_MultipartStream)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

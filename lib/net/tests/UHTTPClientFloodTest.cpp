// The HTTP client against devices that send without end: what the process takes
// in stays bounded whatever the client's thread does, the device is held back by
// TCP, the buffer cap ends the reply once, and the time-out fires while a long
// reply is being read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/UTraducao.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/tests/LoopbackListener.h"
#include "lib/net/tests/StartedLibrary.h"
#include "lib/net/UTTCPSocketThread.h"
#include "platform/messages/MessageLoop.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SENTROVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SENTROVA_SANITIZED 1
#endif
#endif
#ifndef SENTROVA_SANITIZED
#define SENTROVA_SANITIZED 0
#endif

using namespace sentrova::net;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::int64_t kMiB = 1024 * 1024;

// The process's resident memory in bytes.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The highest resident memory above what the process held when this was made,
// sampled on a thread of its own until it is freed.
class TResidentGrowth {
 public:
  TResidentGrowth() : base_(ResidentBytes()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const std::int64_t now = ResidentBytes();
        std::int64_t seen = peak_;
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
  }
  ~TResidentGrowth() {
    stop_ = true;
    thread_.join();
  }
  std::int64_t Peak() const { return std::max<std::int64_t>(peak_ - base_, 0); }

 private:
  const std::int64_t base_;
  std::atomic<std::int64_t> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A device on 127.0.0.1, on a thread of its own: it answers the first request
// with Head, waits PauseAfterHead, sends Burst BurstCount times (-1: without
// end), then Trickle every 20 ms, until the client closes the connection. It
// counts the bytes its socket took.
class TFloodingDevice {
 public:
  std::string Head, Burst, Trickle;
  long BurstCount = -1;
  milliseconds PauseAfterHead{0};

  TFloodingDevice() {
    std::uint16_t port = 0;
    listener_ = sentrova::net::testing::ListenOnLoopback(1, port);
    port_ = port;
  }
  ~TFloodingDevice() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  TFloodingDevice(const TFloodingDevice&) = delete;
  TFloodingDevice& operator=(const TFloodingDevice&) = delete;

  int Port() const { return port_; }
  void Start() { thread_ = std::thread([this] { Serve(); }); }
  // The connection has ended (the client closed it).
  bool Done() const { return done_; }
  std::int64_t Sent() const { return sent_; }
  // The burst has gone into the socket whole (or the connection has ended).
  bool BurstSent() const { return burstSent_; }

 private:
  bool Wait(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
  }

  void Serve() {
    int fd = -1;
    while (!stop_ && fd < 0)
      if (Wait(listener_, POLLIN, 50)) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    std::string request;
    char buffer[4096];
    while (fd >= 0 && !stop_ && request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got > 0) request.append(buffer, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EAGAIN) break;
      else Wait(fd, POLLIN, 50);
    }
    if (fd >= 0 && SendAll(fd, Head)) {
      for (const auto end = Clock::now() + PauseAfterHead; !stop_ && Clock::now() < end;)
        std::this_thread::sleep_for(milliseconds(5));
      for (long i = 0; (BurstCount < 0 || i < BurstCount) && SendAll(fd, Burst); ++i) {
      }
      burstSent_ = true;
      while (!Trickle.empty() && !stop_ && !Wait(fd, POLLIN, 20) && SendAll(fd, Trickle)) {
      }
      // The client's close (or its reset) ends it.
      while (!stop_ && !Wait(fd, POLLIN, 20)) {
      }
    }
    if (fd >= 0) ::close(fd);
    done_ = true;
  }

  // False once the connection has failed or the test ends.
  bool SendAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      if (stop_) return false;
      const ssize_t put = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        at += static_cast<std::size_t>(put);
        sent_ += put;
        continue;
      }
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      Wait(fd, POLLOUT, 20);
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false}, burstSent_{false};
  std::atomic<std::int64_t> sent_{0};
};

std::string Text(const char* id) { return sentrova::base::TranslateText(id); }

std::string MiB(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / kMiB);
  return text;
}

std::string Chunk(const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return size + ("\r\n" + data + "\r\n");
}

class LibNetHTTPClientFlood : public ::testing::TestWithParam<THTTPSocketType> {
 protected:
  // Made first and gone last.
  sentrova::net::testing::TStartedLibrary library_{true};

  // A client of the device that notes each reply as "kind code text".
  std::unique_ptr<THTTPProtocol> Client(const TFloodingDevice& device) {
    auto client = std::make_unique<THTTPProtocol>(GetParam());
    client->Address = "127.0.0.1";
    client->Port = device.Port();
    client->OnResponse = [this](THTTPProtocol&, THTTPMessage& response, std::uint8_t kind, THTTPResponseData*) {
      events_.push_back(std::to_string(kind) + " " + std::to_string(response.ResultCode) + " " + response.StatusText);
    };
    return client;
  }

  // Dispatches this thread's messages until done() holds or the limit passes.
  static bool RunUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(60000)) {
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end) dossiva::platform::messages::WaitMessage(milliseconds(10));
    return done();
  }

  const char* Mode() const { return GetParam() == hsNormal ? "hsNormal" : "hsThreaded"; }

  std::vector<std::string> events_;
};

// What the process may take in for one flooded client: the reply cap and the
// socket thread's buffer, twice over for the arrays' doubling and some more for
// the arrays of the read rounds; under a sanitizer, which keeps freed arrays
// resident for a while, the arrays replaced on the way (as much again) and its
// own bookkeeping come on top.
std::int64_t MemoryBound() {
  const std::int64_t held = THTTPProtocol::kMaxBufferSize + TTCPSocketThread::kDefaultReceiveBufferLimit;
#if SENTROVA_SANITIZED
  return 4 * held + 16 * kMiB;
#else
  return 2 * held + 8 * kMiB;
#endif
}

struct TFloodCase {
  const char* Name;
  std::string Head;
  std::string Piece;
};

// A device answers a 200 head and then sends without end while the client's
// thread is held up for a second and a half (as by a slow handler): the device
// is held back (once the buffers on the way are full, its socket takes no byte
// more), the process grows by no more than about the cap and the socket
// thread's buffer, and once the client's thread goes on it ends the reply with
// the cap's failure, once.
TEST_P(LibNetHTTPClientFlood, ADeviceThatSendsWithoutEndIsHeldBackAndCut) {
  const std::string block(64 * 1024, 'x');
  const TFloodCase cases[] = {
      {"plain", "HTTP/1.1 200 OK\r\nContent-Type: video/raw\r\n\r\n", block},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", Chunk(block)},
  };
  for (const TFloodCase& c : cases) {
    SCOPED_TRACE(c.Name);
    events_.clear();
    TFloodingDevice device;
    device.Head = c.Head;
    device.Burst = c.Piece;
    device.Start();
    auto client = Client(device);
    bool heldUp = false;
    std::int64_t sentFirstHalf = -1, sentSecondHalf = -1;
    client->OnDataReceived = [&](THTTPProtocol&, int) {
      if (heldUp) return;
      heldUp = true;
      const std::int64_t start = device.Sent();
      std::this_thread::sleep_for(milliseconds(750));
      const std::int64_t midway = device.Sent();
      std::this_thread::sleep_for(milliseconds(750));
      sentFirstHalf = midway - start;
      sentSecondHalf = device.Sent() - midway;
    };
    std::int64_t growth = 0;
    {
      TResidentGrowth resident;
      client->Get("/stream");
      ASSERT_TRUE(RunUntil([&] { return !events_.empty() && device.Done() && client->State() == 0; }));
      growth = resident.Peak();
    }
    std::cout << "[ FIGURE   ] " << Mode() << ", " << c.Name << ": resident memory grew by " << MiB(growth)
              << " MiB (bound " << MiB(MemoryBound()) << " MiB); the device sent " << MiB(device.Sent())
              << " MiB in all, " << MiB(sentFirstHalf) << " MiB and " << MiB(sentSecondHalf)
              << " MiB in the first and second half of the hold-up\n";
    EXPECT_EQ(sentSecondHalf, 0) << "the device could still write";
    EXPECT_LE(growth, MemoryBound());
    EXPECT_EQ(events_, std::vector<std::string>{"0 498 " + Text("IDS_42003")});
    if (::testing::Test::HasFailure()) return;
  }
}

// A chunked reply that never ends: its head, a moment later a long run of small
// chunks (which add up to less than the cap), then a chunk now and then. The
// client's thread is held up when the head comes until the device has the run
// on its way (a second at most), so that much of it waits for the client at
// once. The time-out fires while the reply is read and ends it, and the
// client lets the device go.
TEST_P(LibNetHTTPClientFlood, TheTimeOutFiresWhileAnEndlessChunkedReplyIsRead) {
  TFloodingDevice device;
  device.Head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string run;
  for (int i = 0; i < 1024; ++i) run += Chunk(std::string(16, 'c'));
  device.Burst = run;
  device.BurstCount = 384;  // 6 MiB of body in 16-byte chunks
  device.Trickle = Chunk("t");
  device.PauseAfterHead = milliseconds(300);
  device.Start();
  auto client = Client(device);
  client->Timeout = 2000;
  bool heldUp = false;
  client->OnDataReceived = [&](THTTPProtocol&, int) {
    const auto start = Clock::now();
    while (!heldUp && !device.BurstSent() && Clock::now() - start < milliseconds(1000))
      std::this_thread::sleep_for(milliseconds(10));
    heldUp = true;
  };
  const auto start = Clock::now();
  client->Get("/stream");
  ASSERT_TRUE(RunUntil([&] { return !events_.empty(); })) << "no time-out within a minute";
  const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  std::cout << "[ FIGURE   ] " << Mode() << ": the time-out came after " << elapsed << " ms, the device sent "
            << MiB(device.Sent()) << " MiB\n";
  EXPECT_EQ(events_, std::vector<std::string>{"0 499 " + Text("IDS_42004")});
  EXPECT_TRUE(RunUntil([&] { return device.Done(); }));
}

INSTANTIATE_TEST_SUITE_P(BothSockets, LibNetHTTPClientFlood, ::testing::Values(hsNormal, hsThreaded),
                         [](const auto& info) { return info.param == hsNormal ? "Normal" : "Threaded"; });

}  // namespace

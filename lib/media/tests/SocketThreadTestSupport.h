#pragma once
// Support for the UDP socket-thread and port-pool tests: the library's socket
// threads started through the start-up registry over a scratch registry, waits
// that end on a condition (the bound only keeps a broken run from hanging),
// and free local ports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UProcRegistry.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/media/drivers/UTUDPSocketThread.h"
#include "testing/LoopbackPorts.h"

namespace sentrova::media::test {

// Started once per suite: the library's registered start-up, undone at the end.
class TLibraryStarted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = std::make_unique<sentrova::base::testing::TTestRegistry>();
    ASSERT_TRUE(sentrova::base::RunInitializationProcs().empty());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(sentrova::base::RunFinalizationProcs().empty());
    registry_.reset();
  }

 private:
  static inline std::unique_ptr<sentrova::base::testing::TTestRegistry> registry_;
};

inline bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A plain socket bound to 0.0.0.0:port; -1 when the port is taken.
inline int BindPlain(int type, int port) {
  return dossiva::testing::BindPort(AF_INET, type, static_cast<std::uint16_t>(port), true);
}

// An even port B with B..B+count-1 free for UDP and TCP just now, on every
// address of both families (a TCP server of the pool listens on IPv4 and IPv6,
// and other tests' sockets take ports of each family apart).
inline int FreePortRun(int count) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int base = 20000 + 2 * static_cast<int>(random() % 10000);
    bool free = true;
    for (int port = base; port < base + count && free; ++port)
      for (const int type : {SOCK_DGRAM, SOCK_STREAM})
        free = free && dossiva::testing::FreeOnEveryAddress(static_cast<std::uint16_t>(port), type);
    if (free) return base;
  }
  return -1;
}

// The datagrams a socket thread handed to OnData, in order.
class TReceived {
 public:
  void Attach(TUDPSocketThread& socket) {
    socket.OnData = [this](TUDPSocketThread&, std::span<const std::uint8_t> data) {
      std::lock_guard lock(lock_);
      datagrams_.emplace_back(data.begin(), data.end());
    };
  }
  std::vector<std::string> Datagrams() {
    std::lock_guard lock(lock_);
    return datagrams_;
  }
  std::size_t Count() { return Datagrams().size(); }

 private:
  std::mutex lock_;
  std::vector<std::string> datagrams_;
};

}  // namespace sentrova::media::test

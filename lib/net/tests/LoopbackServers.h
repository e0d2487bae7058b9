#pragma once
// Outside peers for the name and address tests: HTTP servers (Python's) on
// 127.0.0.1 only and on ::1 only, plain and TLS, a port that refuses on both,
// and a "localhost" that answers ::1 first and 127.0.0.1 second, as most
// systems' files have it.
#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/net/UDnsLookup.h"
#include "lib/net/USockets.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/LoopbackPorts.h"
#include "testing/TempFolder.h"
#include "testing/TestTls.h"

namespace sentrova::net::testing {

using dossiva::testing::TLoopbackHold;

// The servers start on first use. TLS ones use the library's test certificate,
// whose keys folder is the process's while this lives (so the library's sockets
// trust it). Each server's port is held on the other loopback as well, so that
// a client reaching it through the other family is refused there: the system
// chooses ports of the two families apart, and another test's socket may hold
// the same number on the other one.
class TLoopbackServers {
 public:
  TLoopbackServers() {
    dossiva::testing::MakeLibraryTestKeys(keys_.Path());
    TSSLSettings::Reset();
    TSSLSettings::KeysRoot = keys_.Path().string();
  }
  ~TLoopbackServers() {
    servers_.clear();
    TSSLSettings::Reset();
  }
  TLoopbackServers(const TLoopbackServers&) = delete;
  TLoopbackServers& operator=(const TLoopbackServers&) = delete;

  // The port of the server on address ("127.0.0.1" or "::1").
  int Port(const std::string& address, bool tls) {
    TServer& server = servers_[{address, tls}];
    // Without IPv6, nothing can take the port on ::1.
    const int other = address == "::1" ? AF_INET : AF_INET6;
    const bool hold = other == AF_INET || dossiva::platform::net::IsIPv6Available();
    for (int attempt = 0; attempt < 20 && !server.Ready; ++attempt) {
      server.Http = tls ? std::make_unique<dossiva::testing::TLoopbackHttpServer>(address, keys_.Path() / "SSLCert",
                                                                                  keys_.Path() / "SSLKey")
                        : std::make_unique<dossiva::testing::TLoopbackHttpServer>(address);
      const auto port = static_cast<std::uint16_t>(server.Http->Port());
      if (hold) server.OtherFamily = std::make_unique<TLoopbackHold>(other, port);
      server.Ready = !hold || server.OtherFamily->Held();
    }
    if (!server.Ready) throw std::runtime_error("no port free on both loopbacks for " + address);
    return server.Http->Port();
  }

 private:
  struct TServer {
    std::unique_ptr<dossiva::testing::TLoopbackHttpServer> Http;
    std::unique_ptr<TLoopbackHold> OtherFamily;
    bool Ready = false;
  };

  dossiva::testing::TTempFolder keys_;
  std::map<std::pair<std::string, bool>, TServer> servers_;
};

// A TCP port bound on 127.0.0.1 and on ::1 without listening while it lives:
// connections to it are refused, and no other socket of the machine (another
// test's listener, an outgoing connection's own port) can take it meanwhile.
class TRefusingPort {
 public:
  TRefusingPort() {
    for (int attempt = 0; attempt < 50 && !v6_; ++attempt) {
      v4_ = std::make_unique<TLoopbackHold>(AF_INET, 0);
      if (!v4_->Held()) throw std::runtime_error("bind on 127.0.0.1 failed");
      v6_ = std::make_unique<TLoopbackHold>(AF_INET6, v4_->Port());
      if (!v6_->Held()) v6_.reset();
    }
    if (!v6_) throw std::runtime_error("no port free on both loopbacks");
  }
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;

  int Port() const { return v4_->Port(); }

 private:
  std::unique_ptr<TLoopbackHold> v4_, v6_;
};

// While it lives, "localhost" resolves to ::1, then 127.0.0.1; other names go
// to the system.
class TLocalhostBothFamilies {
 public:
  TLocalhostBothFamilies() {
    SetHostResolver([](const std::string& host) {
      return host == "localhost" ? std::vector<std::string>{"::1", "127.0.0.1"} : std::vector<std::string>{};
    });
  }
  ~TLocalhostBothFamilies() { SetHostResolver({}); }
  TLocalhostBothFamilies(const TLocalhostBothFamilies&) = delete;
  TLocalhostBothFamilies& operator=(const TLocalhostBothFamilies&) = delete;
};

}  // namespace sentrova::net::testing

#pragma once
// Outside peers for the name and address tests: HTTP servers (Python's) on
// 127.0.0.1 only and on ::1 only, plain and TLS, a port that refuses on both,
// and a "localhost" that answers ::1 first and 127.0.0.1 second, as most
// systems' files have it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "testing/TempFolder.h"
#include "testing/TestTls.h"

namespace sentrova::net::testing {

// The servers start on first use. TLS ones use the library's test certificate,
// whose keys folder is the process's while this lives (so the library's sockets
// trust it).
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
    auto& server = servers_[{address, tls}];
    if (!server) {
      server = tls ? std::make_unique<dossiva::testing::TLoopbackHttpServer>(address, keys_.Path() / "SSLCert",
                                                                             keys_.Path() / "SSLKey")
                   : std::make_unique<dossiva::testing::TLoopbackHttpServer>(address);
    }
    return server->Port();
  }

 private:
  dossiva::testing::TTempFolder keys_;
  std::map<std::pair<std::string, bool>, std::unique_ptr<dossiva::testing::TLoopbackHttpServer>> servers_;
};

// A TCP port bound on 127.0.0.1 and on ::1 without listening while it lives:
// connections to it are refused, and no other socket of the machine (another
// test's listener, an outgoing connection's own port) can take it meanwhile.
class TRefusingPort {
 public:
  TRefusingPort() {
    for (int attempt = 0; attempt < 50 && port_ == 0; ++attempt) {
      const int v4 = Bind(AF_INET, 0);
      const std::uint16_t port = LocalPort(v4);
      const int v6 = Bind(AF_INET6, port);
      if (v6 >= 0) {
        fds_[0] = v4;
        fds_[1] = v6;
        port_ = port;
      } else {
        ::close(v4);
      }
    }
    if (port_ == 0) throw std::runtime_error("no port free on both loopbacks");
  }
  ~TRefusingPort() {
    for (const int fd : fds_) ::close(fd);
  }
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  static int Bind(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof v4;
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
      v6.sin6_addr = in6addr_loopback;
      length = sizeof v6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
    if (family == AF_INET) throw std::runtime_error("bind on 127.0.0.1 failed");
    return -1;
  }
  static std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

  int fds_[2] = {-1, -1};
  std::uint16_t port_ = 0;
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

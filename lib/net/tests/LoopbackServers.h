#pragma once
// Outside peers for the name and address tests: HTTP servers (Python's) on
// 127.0.0.1 only and on ::1 only, plain and TLS, and a "localhost" that answers
// ::1 first and 127.0.0.1 second, as most systems' files have it.
#include <filesystem>
#include <map>
#include <memory>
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

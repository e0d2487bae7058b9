#pragma once
// A socket server of the tests started on a port found free.
#include "lib/net/USockets.h"
#include "platform/net/SocketErrors.h"
#include "testing/LoopbackPorts.h"

namespace sentrova::net::testing {

// Sets the server's TLS (or plain) port to one free for both of its listeners
// (0.0.0.0 and, where the system has IPv6, "::"), starts it and returns the
// port. Another test may take the port before the server listens, so a port
// found in use is given up for another.
inline int StartOnAFreePort(TSocketServer& server, bool tls) {
  namespace pnet = dossiva::platform::net;
  for (int attempt = 1;; ++attempt) {
    const int port = dossiva::testing::FreePortOnEveryAddress();
    (tls ? server.SSLListenPort : server.ListenPort) = port;
    try {
      server.StartListen();
      return port;
    } catch (const pnet::ESocketError& error) {
      if (error.Code() != pnet::WSAEADDRINUSE || attempt == 10) throw;
    }
  }
}

}  // namespace sentrova::net::testing

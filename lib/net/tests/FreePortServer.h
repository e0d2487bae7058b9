#pragma once
// A socket server of the tests started on a port that probes found free.
#include <string>

#include "lib/net/USockets.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/SocketErrors.h"

namespace sentrova::net::testing {

// A port both of a server's listeners (0.0.0.0 and, where the system has IPv6,
// "::") could be bound to just now. One IPv4 probe is not enough: the system
// hands it ports that IPv6 sockets of other tests hold.
inline int ProbeFreePort() {
  namespace pnet = dossiva::platform::net;
  for (int attempt = 1;; ++attempt) {
    pnet::TAsyncSocket v4;
    if (const int error = v4.Listen()) throw pnet::ESocketError(error, "Listen");
    const int port = v4.BoundPort();
    if (!pnet::IsIPv6Available()) return port;
    pnet::TAsyncSocket v6;
    v6.LocalAddr = "::";
    v6.LocalPort = std::to_string(port);
    if (const int error = v6.Listen(); error == 0) return port;
    else if (attempt == 100) throw pnet::ESocketError(error, "Listen");
  }
}

// Sets the server's TLS (or plain) port to a free one, starts it and returns
// the port. Another test may take the port between the probes and the listen,
// so a port found in use is given up for another.
inline int StartOnAFreePort(TSocketServer& server, bool tls) {
  namespace pnet = dossiva::platform::net;
  for (int attempt = 1;; ++attempt) {
    const int port = ProbeFreePort();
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

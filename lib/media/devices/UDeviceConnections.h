#pragma once
// Connections that device drivers open towards the device a camera record
// names: HTTP clients, TCP sockets and TCP socket threads, each with the
// record's host (an IPv6 address in brackets), port and TLS switch, and TLS
// peers checked by the device rule (lib/net/UDeviceTLS.h, the record's
// certificate fingerprint when it carries one).
#include <cstdint>
#include <memory>

#include "lib/media/drivers/UTypesProtocolo.h"

namespace sentrova::net {
class THTTPProtocol;
class TTCPSocket;
class TTCPSocketThread;
}  // namespace sentrova::net

namespace sentrova::media {

// Normal sockets on the calling thread's loop; user and password from the
// record; connectionMode 0 "Close", 1 "Keep-Alive". The caller owns it.
std::unique_ptr<sentrova::net::THTTPProtocol> CreateDeviceHTTPProtocol(const TCameraConnectionData& data,
                                                                       std::uint8_t connectionMode);
// The same on a client made elsewhere (of a class derived from THTTPProtocol).
void SetUpDeviceHTTPProtocol(sentrova::net::THTTPProtocol& http, const TCameraConnectionData& data,
                             std::uint8_t connectionMode);
inline std::uint8_t HTTPConnectionMode(bool keepAlive) { return keepAlive ? 1 : 0; }
// Without a socket pool; errors are ignored and a handler's exception leaves
// the socket open.
std::unique_ptr<sentrova::net::TTCPSocket> CreateDeviceTCPSocket(const TCameraConnectionData& data);
std::unique_ptr<sentrova::net::TTCPSocketThread> CreateDeviceTCPSocketThread(const TCameraConnectionData& data);

}  // namespace sentrova::media

#pragma once
// Decisions a socket takes from its settings when it connects or listens.
#include <string>
#include <string_view>

namespace sentrova::net {

// The TLS server name (SNI) for a connection to addr: addr itself when TLS is on
// and addr is a host name other than "localhost" (any letter case); empty for IP
// literals (bracketed IPv6 included), "localhost" and connections without TLS.
std::string SSLServerNameFor(std::string_view addr, bool useSSL);

// Whether TCP sockets switch Nagle's algorithm off (TCP_NODELAY): unless the
// shared TCP/IP settings ask to keep it.
bool UseTcpNoDelay();

}  // namespace sentrova::net

#pragma once
// Ports of the tests bound without listening: held on a loopback so that
// connections there are refused, or tried on every address to see them free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

#include "platform/net/AsyncSocket.h"

namespace dossiva::testing {

// A socket of type bound, not listening, to port on the loopback of family
// (AF_INET or AF_INET6, port 0 for the system's choice), or with anyAddress on
// its unspecified address (IPv6 only, apart from IPv4); -1 when the port is
// taken there. While a loopback one is open, TCP connections to that address
// and port are refused and no other socket of the machine can take it.
inline int BindPort(int family, int type, std::uint16_t port, bool anyAddress = false) {
  const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    v4.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_addr = anyAddress ? in6addr_any : in6addr_loopback;
    length = sizeof v6;
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return fd;
  ::close(fd);
  return -1;
}

inline std::uint16_t BoundLocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

// Whether a bind of a socket of type to port on the unspecified address of
// either family the system has (and so on any address) would succeed just now.
inline bool FreeOnEveryAddress(std::uint16_t port, int type = SOCK_STREAM) {
  for (const int family : {AF_INET, AF_INET6}) {
    if (family == AF_INET6 && !platform::net::IsIPv6Available()) continue;
    const int fd = BindPort(family, type, port, true);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// A port for sockets of type that is free on every address of both families
// just now: one of the system's choice on the IPv4 loopback is not enough,
// since the system hands out the ports of the two families apart.
inline std::uint16_t FreePortOnEveryAddress(int type = SOCK_STREAM) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = BindPort(AF_INET, type, 0);
    if (fd < 0) continue;
    const std::uint16_t port = BoundLocalPort(fd);
    ::close(fd);
    if (FreeOnEveryAddress(port, type)) return port;
  }
  throw std::runtime_error("no port free on every address");
}

// A TCP port held on the loopback of family while this lives (see BindPort).
class TLoopbackHold {
 public:
  TLoopbackHold(int family, std::uint16_t port) : fd_(BindPort(family, SOCK_STREAM, port)) {}
  ~TLoopbackHold() {
    if (fd_ >= 0) ::close(fd_);
  }
  TLoopbackHold(const TLoopbackHold&) = delete;
  TLoopbackHold& operator=(const TLoopbackHold&) = delete;

  bool Held() const { return fd_ >= 0; }
  std::uint16_t Port() const { return BoundLocalPort(fd_); }

 private:
  int fd_;
};

}  // namespace dossiva::testing

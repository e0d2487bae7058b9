#pragma once
// A loopback listener of the tests' own, apart from the socket layer, that
// resets (RST) the connections it accepts: their peers see a close with an error.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "lib/net/tests/LoopbackListener.h"

namespace sentrova::net::testing {

class TResettingPeer {
 public:
  TResettingPeer() {
    std::uint16_t port = 0;
    fd_ = ListenOnLoopback(4, port);
    port_ = std::to_string(port);
  }
  ~TResettingPeer() { ::close(fd_); }
  const std::string& Port() const { return port_; }
  // Takes the connection waiting and resets it.
  bool ResetNext() {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1) return false;
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return false;
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    return ::close(connection) == 0;
  }

 private:
  int fd_;
  std::string port_;
};

}  // namespace sentrova::net::testing

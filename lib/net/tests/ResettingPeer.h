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

namespace sentrova::net::testing {

class TResettingPeer {
 public:
  TResettingPeer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = std::to_string(ntohs(address.sin_port));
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

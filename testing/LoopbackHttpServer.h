#pragma once
// A loopback HTTP server for the socket and HTTP client tests (http_server.py on
// Debian's Python), running as a child process: it listens on one address only
// (127.0.0.1 or ::1), plain or TLS, and answers every GET "200 OK" with the Host
// line it received as the body.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace dossiva::testing {

class TLoopbackHttpServer {
 public:
  // TLS with certFile and keyFile (PEM) when they are given.
  explicit TLoopbackHttpServer(const std::string& bindAddress, const std::filesystem::path& certFile = {},
                               const std::filesystem::path& keyFile = {});
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  int Port() const { return port_; }

 private:
  void Stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace dossiva::testing

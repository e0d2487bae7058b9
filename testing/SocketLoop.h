#pragma once
// Test helpers for sockets on the calling thread's message loop (platform/net).
#include <chrono>
#include <functional>
#include <string>

#include "platform/messages/MessageLoop.h"
#include "platform/net/AsyncSocket.h"

namespace dossiva::testing {

// Dispatches this thread's messages until done() holds; the bound only keeps a
// broken run from hanging.
inline bool RunUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) platform::messages::WaitMessage(std::chrono::milliseconds(20));
  return done();
}

// Everything the socket has received so far.
inline std::string ReadAll(platform::net::TAsyncSocket& socket) {
  std::string text;
  char buffer[4096];
  for (int got; (got = socket.Receive(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

}  // namespace dossiva::testing

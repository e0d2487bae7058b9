#pragma once
// TRawSocket: the library's own socket over the platform's asynchronous socket.
// It holds its settings as plain values until it connects, resolves host names
// on a lookup thread first (reported on the thread that called Connect, which
// owns the socket) and counts the bytes it moves in the shared traffic totals.
#include <memory>
#include <string>
#include <vector>

#include "lib/net/UDnsLookup.h"
#include "platform/net/AsyncSocket.h"

namespace sentrova::net {

using dossiva::platform::net::TAsyncSocket;
using dossiva::platform::net::TSocketState;

class TRawSocket {
 public:
  TRawSocket();
  ~TRawSocket();
  TRawSocket(const TRawSocket&) = delete;
  TRawSocket& operator=(const TRawSocket&) = delete;

  std::string Addr;
  std::string Port;
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  std::string Proto = "tcp";
  bool ReuseAddr = false;
  bool ThreadedDnsLookup = true;

  // The platform socket: its events are the socket's events.
  TAsyncSocket& Socket() { return socket_; }
  const TAsyncSocket& Socket() const { return socket_; }

  // Applies the settings; with ThreadedDnsLookup resolves Addr first (an earlier
  // lookup is abandoned: its result is never applied). A name that does not
  // resolve reaches OnSessionConnected with 11001.
  void Connect();
  // wsConnecting while a lookup is pending, otherwise the socket's state.
  TSocketState GetSocketState() const;

 private:
  void ApplySettings();
  void LookupDone(TDnsLookup& sender, bool success, const std::string& address);

  TAsyncSocket socket_;
  std::unique_ptr<TDnsLookup> lookup_;
  std::vector<std::unique_ptr<TDnsLookup>> abandoned_;  // still resolving; freed when they report
};

}  // namespace sentrova::net

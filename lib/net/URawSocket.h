#pragma once
// TRawSocket: the library's own socket over the platform's asynchronous socket.
// It holds its settings as plain values until it connects or listens, resolves
// host names first (on a lookup thread, reported on the thread that called
// Connect, which owns the socket; or on that thread itself) and counts the bytes it moves in the shared
// traffic totals. A pool socket is made detached and joins its worker's loop
// on its first Connect or Listen there.
//
// Handlers may free sockets. An event handler may free or replace the socket
// whose event it runs (reconnect from OnSessionClosed, free the owner from
// OnDataAvailable, ...): sockets are freed through FreeRawSocket, which, while
// an event runs on the calling thread (TSocketEventScope) or on a pool worker's
// own thread, mutes the socket and leaves it to the thread's loop, which frees
// it once the running event has returned. Handlers installed on a raw socket
// check Muted() before they touch their owner, first thing and again after
// calling out.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/net/UDnsLookup.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/SslContext.h"

namespace sentrova::net {

using dossiva::platform::net::TAsyncSocket;
using dossiva::platform::net::TSocketState;
using dossiva::platform::net::TSslContext;

class TThreadedSocketPoolWorker;
class TRawSocket;

// Marks the calling thread as running a socket event while it lives. Every
// handler the library installs on a socket holds one around its call-outs.
class TSocketEventScope {
 public:
  TSocketEventScope();
  ~TSocketEventScope();
  TSocketEventScope(const TSocketEventScope&) = delete;
  TSocketEventScope& operator=(const TSocketEventScope&) = delete;
  // Whether a socket event is running on the calling thread.
  static bool Active();
};

// Calls a copy of handler (when set): a handler that frees the object holding
// it still has its own captures until it returns.
template <typename Handler, typename... Args>
void Call(const Handler& handler, Args&&... args) {
  if (!handler) return;
  const Handler held = handler;
  held(std::forward<Args>(args)...);
}

// Frees the object now, or, while a socket event runs on the calling thread or
// when later is set, from the calling thread's loop once the running event has
// returned (at the latest when the thread ends).
void FreeAfterSocketEvents(std::shared_ptr<void> object, bool later = false);
// Mutes the socket and frees it as FreeAfterSocketEvents does; a socket left to
// the loop of its own thread is closed at once (no event of it follows).
void FreeRawSocket(std::unique_ptr<TRawSocket> socket, bool later = false);
// Frees, on the calling thread, whatever waits to be freed there.
void FreeSocketsLeftFromEvents();

// Counts the bytes socket moves in the shared traffic totals (while they exist).
void CountTraffic(TAsyncSocket& socket);

class TRawSocket {
 public:
  TRawSocket();
  struct TDetached {};
  // Bound to no loop until its first Connect or Listen (see the unit's comment).
  explicit TRawSocket(TDetached);
  ~TRawSocket();
  TRawSocket(const TRawSocket&) = delete;
  TRawSocket& operator=(const TRawSocket&) = delete;

  // Remote address and port at Connect; the bind address and port at Listen.
  std::string Addr;
  std::string Port;
  // The local end a Connect binds first when it names one (an IP literal, in
  // brackets or not, or a port other than "0"); a bind that fails is the
  // connect's error (see TAsyncSocket).
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  std::string Proto = "tcp";
  bool MultiCast = false;
  std::string MultiCastAddrStr;
  int MultiCastIpTTL = 1;
  bool ReuseAddr = false;
  bool ThreadedDnsLookup = true;
  // TLS: the context (not owned) is used while UseSSL is on. The peer is checked
  // against Addr unless SSLVerifyPeer is off; SSLPeerFingerprint pins it.
  bool UseSSL = false;
  TSslContext* SSLContext = nullptr;
  // Sets SSLContext to the context and keeps it as long as this socket lives.
  void SetSSLContext(std::shared_ptr<TSslContext> context) {
    SSLContext = context.get();
    sslContextOwner_ = std::move(context);
  }
  bool SSLVerifyPeer = true;
  std::string SSLPeerFingerprint;
  // The pool worker that owns this socket, if any.
  TThreadedSocketPoolWorker* Worker = nullptr;
  // The socket failed an operation run on its worker (a listen that could not
  // bind, say); raised there.
  std::function<void(TRawSocket& sender)> OnError;

  // Set when the owner lets the socket go: its handlers must not reach the
  // owner any more, and a pending name lookup is dropped. Any thread.
  void Mute() { muted_ = true; }
  bool Muted() const { return muted_; }
  // Whether the calling thread owns the socket (its events run there).
  bool OnItsThread() const { return thread_ == std::this_thread::get_id(); }
  // Raises OnError (on the socket's thread).
  void RaiseError();

  // A unique id of this socket, never given to another.
  std::uint64_t FUID() const { return uid_; }

  // The platform socket: its events are the socket's events.
  TAsyncSocket& Socket() { return socket_; }
  const TAsyncSocket& Socket() const { return socket_; }

  // Applies the settings and resolves Addr (a name, or an IP literal, in
  // brackets or not): with ThreadedDnsLookup on a lookup thread (an earlier
  // lookup is abandoned: its result is never applied), without it here. Each
  // address found is tried in turn, in the resolver's order, until one
  // connects; OnSessionConnected reports the first that did or the failure of
  // the last. A name that does not resolve reaches OnSessionConnected with 11001.
  void Connect();
  // Applies the settings and listens on Addr:Port (for UDP, receives there);
  // raises ESocketError when that fails.
  void Listen();
  void Close();
  // wsConnecting while a lookup is pending, otherwise the socket's state. Any
  // thread.
  TSocketState GetSocketState() const;

 private:
  void ApplySettings();
  void Attach();
  void AbandonLookup();
  void LookupDone(TDnsLookup& sender, bool success, const std::string& address);
  void ConnectTo(const std::vector<std::string>& addresses);

  const std::uint64_t uid_;
  std::atomic<bool> muted_{false};
  std::thread::id thread_;  // the owning thread; none while detached
  std::shared_ptr<TSslContext> sslContextOwner_;
  TAsyncSocket socket_;
  std::unique_ptr<TDnsLookup> lookup_;
  std::atomic<bool> lookupPending_{false};  // lookup_ is set: for GetSocketState on other threads
  std::vector<std::unique_ptr<TDnsLookup>> abandoned_;  // still resolving; freed when they report
};

}  // namespace sentrova::net

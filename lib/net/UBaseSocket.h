#pragma once
// TBaseSocket with TTCPSocket and TUDPSocket: the socket facades the rest of the
// library uses. A facade owns at most one raw socket at a time, made afresh on
// each Connect (or UDP Listen). Without a pool the raw socket and all its events
// live on the thread that called Connect, which must dispatch its messages; with
// a pool the socket lives on one of the pool's workers, Connect, Listen and
// Close are posted there, and the events are raised there. Without a raw
// socket every operation answers a neutral value.
//
// Any event handler may call Connect (reconnect), Close or free the facade; the
// raw socket whose event runs is then let go of and freed once the event has
// returned, and no later event of it reaches the facade.
//
// With a pool, the owner may reconnect, re-listen or free the facade while the
// worker raises one of its events. The raw socket that event works on stays
// valid until the worker has handled its release (the owner waits for that),
// and the facade's calls made inside the event (Receive, Send, ReceiveFrom, ...)
// go to that raw socket; the owner's calls and state queries go to the current
// one, under a lock. A class derived from a facade that overrides StateChanged
// or whose members its events reach releases the raw socket first thing in its
// destructor (ReleaseRawSocket), as TTCPSocket and TUDPSocket do, so that no
// event reaches it while it is destroyed.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "lib/net/UListsLibrary.h"
#include "lib/net/URawSocket.h"

namespace sentrova::base {
class TBuffer;
}

namespace sentrova::net {

class TThreadedSocketPool;

class TBaseSocket {
 public:
  using TErrorEvent = std::function<void(TBaseSocket& sender, int errCode)>;
  using TStateEvent = std::function<void(TBaseSocket& sender, TSocketState oldState, TSocketState newState)>;
  using TNotifyEvent = std::function<void(TBaseSocket& sender)>;
  using TBgExceptionEvent = std::function<void(TBaseSocket& sender, const std::exception& e, bool& canClose)>;

  // With a pool, the raw sockets come from it and live on its workers.
  explicit TBaseSocket(TThreadedSocketPool* socketPool = nullptr);
  virtual ~TBaseSocket();
  TBaseSocket(const TBaseSocket&) = delete;
  TBaseSocket& operator=(const TBaseSocket&) = delete;

  std::string Addr = "0.0.0.0";
  std::string Port;
  // The local end: bound before a connect when it names an address or a port
  // (an unspecified address is any of the peer's family; a bind that fails is
  // the connect's error), the fallback of Addr and Port for a UDP Listen.
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  std::string Proto = "tcp";
  bool MultiCast = false;
  std::string MultiCastAddrStr;
  int MultiCastIpTTL = 1;
  bool ThreadedDnsLookup = true;
  bool ReuseAddr = false;
  // A client TLS connection checks its peer (the chain, and the name or address
  // in Addr) unless this is off; SSLPeerFingerprint (SHA-1 or SHA-256 digest in
  // hexadecimal), when set, accepts exactly that certificate.
  bool SSLVerifyPeer = true;
  std::string SSLPeerFingerprint;
  // CA certificates (PEM) trusted besides the system store, from the next connect.
  std::string SSLCALines;
  // Set by Close, cleared by Connect: a close was asked for.
  bool Closing = false;
  // Whoever created the socket and handles its events; not owned.
  void* Owner = nullptr;

  TErrorEvent OnSessionConnected;
  TErrorEvent OnSessionClosed;
  TStateEvent OnChangeState;
  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  // The raw socket failed an operation on its thread (a listen on a pool worker
  // that could not bind). A connection that ends with an error reports it
  // through OnSessionClosed only.
  TNotifyEvent OnError;
  // An exception from one of this socket's event handlers. canClose is False on
  // entry; the handler's answer decides whether the socket closes.
  TBgExceptionEvent OnBgException;

  TThreadedSocketPool* SocketPool() const { return socketPool_; }
  // Inside one of this facade's events on the calling thread, the raw socket of
  // that event; elsewhere the current one.
  TRawSocket* RawSocket() const;

  bool NoReceiveLoop() const { return noReceiveLoop_; }
  void SetNoReceiveLoop(bool value);
  // Passed to the raw socket when there is one (not kept for the next).
  void SetRcvBufSize(int bytes);
  void SetSndBufSize(int bytes);
  bool UseSSL() const { return useSSL_; }
  // Switching TLS on makes the TLS context when there is none yet.
  void SetUseSSL(bool value);
  TSslContext* SSLContext() const { return sslContext_.get(); }

  void Connect();
  void Close();

  int Receive(void* buffer, int len);
  std::string ReceiveStr();
  int Send(const void* data, int len);
  int SendStr(const std::string& data);
  std::string GetXAddr() const;
  int LastError() const;
  bool IsSendBufferEmpty() const;
  TSocketState GetSocketState() const;

 protected:
  virtual void StateChanged(TSocketState oldState, TSocketState newState);
  // Releases the raw socket and takes a fresh one with this facade's settings.
  void CreateRawSocket();
  // Lets the raw socket go: none of its events reaches the facade afterwards.
  // With a pool, waits for the worker to have freed it (an event of it under way
  // there ends first).
  void ReleaseRawSocket();
  // Calls use(raw socket or nullptr) with the raw socket RawSocket() names,
  // under the lock that keeps it from being replaced meanwhile where another
  // thread may replace it.
  template <typename Use>
  auto WithRawSocket(Use&& use) const;

 private:
  // Runs the facade's handler for an event of raw unless the facade has let go
  // of raw (and may be gone); an exception goes to OnBgException.
  static void Raise(TRawSocket& raw, TBaseSocket& self, const std::function<void()>& handler);
  // The raw socket of the innermost event of this facade running on the
  // calling thread, if one runs.
  bool InEvent(TRawSocket*& raw) const;
  // Gives raw (if any) the facade's TLS choice, the context made on first use.
  void ApplySSL(TRawSocket* raw);

  TThreadedSocketPool* socketPool_;
  // Replaced on the owner's thread, or on the worker by one of the facade's
  // own events; with a pool, under rawLock_.
  mutable std::mutex rawLock_;
  TRawSocket* raw_ = nullptr;
  std::unique_ptr<TRawSocket> ownedRaw_;  // the raw socket without a pool
  std::shared_ptr<TSslContext> sslContext_;  // shared with the raw socket
  bool noReceiveLoop_ = false;
  bool useSSL_ = false;
};

template <typename Use>
auto TBaseSocket::WithRawSocket(Use&& use) const {
  if (TRawSocket* raw = nullptr; InEvent(raw)) return use(raw);
  // Without a pool the facade and its raw socket live on one thread.
  if (!socketPool_) return use(raw_);
  std::lock_guard lock(rawLock_);
  return use(raw_);
}

class TTCPSocket : public TBaseSocket {
 public:
  using TBaseSocket::TBaseSocket;
  ~TTCPSocket() override { ReleaseRawSocket(); }
  using TBaseSocket::Receive;
  // Reads everything that has arrived, in pieces of up to 64 KiB, appending each
  // to buffer when one is given; the number of bytes read.
  int Receive(sentrova::base::TBuffer* buffer);

 private:
  std::array<std::uint8_t, 65536> scratch_{};
};

class TUDPSocket : public TBaseSocket {
 public:
  // Socket buffers asked for on every entry into connected or listening.
  static constexpr int kReceiveBufferSize = 0x500000;
  static constexpr int kSendBufferSize = 0x100000;

  explicit TUDPSocket(TThreadedSocketPool* socketPool = nullptr);
  ~TUDPSocket() override { ReleaseRawSocket(); }

  // Receives on Addr:Port (a fresh raw socket); raises ESocketError without a
  // pool when that fails (a pool worker drops the failure).
  void Listen();
  // One datagram and its sender; 0 without a raw socket, -1 when none waits.
  int ReceiveFrom(void* buffer, int len, sockaddr* from, socklen_t* fromLen);
  // One datagram to dest; -1 without a raw socket.
  int SendTo(const sockaddr* dest, socklen_t destLen, const void* data, int len);

 protected:
  void StateChanged(TSocketState oldState, TSocketState newState) override;
};

using TTCPSocketList = TSortedObjectList<TTCPSocket>;
using TUDPSocketList = TSortedObjectList<TUDPSocket>;

}  // namespace sentrova::net

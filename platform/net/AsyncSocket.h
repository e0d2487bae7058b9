#pragma once
// TAsyncSocket: an asynchronous TCP or UDP socket, with optional TLS, that lives
// on the message loop of one thread (platform/messages). Connect and listen
// return at once; outcomes come back as events raised on that thread while it
// dispatches its messages. Send may be called from any thread: it appends to a
// locked buffer and kicks the owning loop, which writes. Everything else belongs
// to the owning thread. Errors are the socket error numbers of SocketErrors.h.
//
// A socket may move to another thread's loop: ThreadDetach on the owning thread,
// then ThreadAttach on the new one (the connection and its TLS state go along;
// bytes queued meanwhile are written once it is attached). A socket made
// detached gets its loop from its first ThreadAttach.
//
// TLS: with SslContext set before Connect, the connection is connected only
// once the handshake has ended (a failed handshake or peer check is a connect
// error, WSAECONNABORTED unless the network said otherwise); an accepted
// connection given a context speaks TLS as the server side. A client checks the
// peer's chain (system trust store and the context's CA lines) and the name or
// address SslVerifyName, unless SslVerifyPeer is off; SslPeerFingerprint, when
// set, accepts exactly the certificate with that SHA-1 or SHA-256 digest.
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dossiva::platform::net {

class TSslContext;

enum TSocketState {
  wsInvalidState = 0,
  wsOpened = 1,
  wsBound = 2,
  wsConnecting = 3,
  wsSocksConnected = 4,
  wsConnected = 5,
  wsAccepting = 6,
  wsListening = 7,
  wsClosed = 8,
};

// Whether this system can make IPv6 sockets.
bool IsIPv6Available();

class TAsyncSocket {
 public:
  using TErrorEvent = std::function<void(TAsyncSocket& sender, int error)>;
  using TStateEvent = std::function<void(TAsyncSocket& sender, TSocketState oldState, TSocketState newState)>;
  using TNotifyEvent = std::function<void(TAsyncSocket& sender)>;

  // Bound to the calling thread's loop.
  TAsyncSocket();
  struct TDetached {};
  // Bound to no loop until ThreadAttach.
  explicit TAsyncSocket(TDetached);
  // Closes without raising events.
  ~TAsyncSocket();
  TAsyncSocket(const TAsyncSocket&) = delete;
  TAsyncSocket& operator=(const TAsyncSocket&) = delete;

  // Remote address (numeric IPv4 or IPv6, with or without a zone index:
  // "fe80::1%eth0") and port for Connect.
  std::string Addr;
  std::string Port;
  // Further addresses of the same peer (a name's other addresses, in the
  // resolver's order): a TCP connect that fails on Addr tries each in turn, and
  // only the failure of the last is reported. Addresses that are no numbers are
  // passed over.
  std::vector<std::string> FallbackAddrs;
  // Bind address and port ("0" lets the system choose): Listen, and a Connect
  // that names one (an address that is specified or a port other than "0";
  // empty texts name none), which binds before it connects. There an
  // unspecified address ("0.0.0.0" or "::") binds the port on any address of
  // the peer's family, and a local end that cannot be bound is the connect's
  // error: the bind's (10048 for a port taken), 10047 for an address of the
  // other family than the peer, 10022 for a text that is no address or port.
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  // "tcp" or "udp".
  std::string Proto = "tcp";
  bool TcpNoDelay = true;
  bool ReuseAddr = false;
  // UDP: join MultiCastAddrStr on Listen; the TTL of multicast datagrams sent.
  bool MultiCast = false;
  std::string MultiCastAddrStr;
  int MultiCastIpTTL = 1;
  // Without it, OnDataAvailable is raised again at once while the handler keeps
  // taking data and some is left; with it, once per readiness of the socket.
  bool NoReceiveLoop = false;

  // TLS (not owned; must outlive the connection's start). SslServerName is sent
  // as the server name (SNI) when not empty.
  TSslContext* SslContext = nullptr;
  std::string SslServerName;
  bool SslVerifyPeer = true;
  std::string SslVerifyName;
  std::string SslPeerFingerprint;

  TStateEvent OnChangeState;
  TErrorEvent OnSessionConnected;
  TErrorEvent OnSessionClosed;
  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  // A listening socket has a connection waiting: take it with Accept.
  TNotifyEvent OnSessionAvailable;
  // Bytes that went out on the wire and bytes that came in from it.
  std::function<void(std::size_t bytes)> OnRawSent;
  std::function<void(std::size_t bytes)> OnRawReceived;

  // Any thread.
  TSocketState State() const;
  // TCP: starts connecting to Addr:Port (then FallbackAddrs); OnSessionConnected
  // follows once (0 or an error, then the socket is closed). UDP: connected at
  // once to the first address that takes it (reported from the loop). No
  // address that is a number, or a bad port, gives 11001.
  void Connect();
  // Binds LocalAddr:LocalPort and listens (TCP) or receives (UDP); returns 0 or
  // the error (the socket stays closed). An IPv6 TCP listener takes IPv6 only.
  int Listen();
  // The port bound by Listen or Connect; 0 before.
  int BoundPort() const;
  // The connection waiting on a listening socket, connected and bound to the
  // calling thread; nullptr when none waits. With context, it speaks TLS as the
  // server side.
  std::unique_ptr<TAsyncSocket> Accept(TSslContext* context = nullptr);

  // Any thread: queues the bytes for the owning loop; 0 (nothing queued) when
  // len <= 0 or the socket is not connected. A UDP socket sends one datagram at
  // once instead.
  int Send(const void* data, int len);
  // UDP, any thread: one datagram to dest; the bytes sent or -1.
  int SendTo(const sockaddr* dest, socklen_t destLen, const void* data, int len);
  bool IsSendBufferEmpty() const;
  // Owning thread: reads what has arrived without waiting; 0 when nothing has
  // (or the peer has closed), -1 on a closed socket. UDP: one datagram.
  int Receive(void* buffer, int len);
  // UDP: one datagram and its sender; -1 when none waits or on error.
  int ReceiveFrom(void* buffer, int len, sockaddr* from, socklen_t* fromLen);
  // The peer's address and port as text; empty when not connected.
  std::string GetPeerAddr() const;
  std::string GetPeerPort() const;
  int LastError() const;
  // Whether the connection speaks TLS.
  bool SslActive() const;

  // Socket buffer sizes: applied now when the socket is open and at each open.
  void SetRcvBufSize(int bytes);
  void SetSndBufSize(int bytes);
  int RcvBufSize() const { return rcvBufSize_; }
  int SndBufSize() const { return sndBufSize_; }

  // Owning thread only: gives the socket up to no loop (refused while it
  // connects or listens for TCP connections). False when refused.
  bool ThreadDetach();
  // A detached socket joins the calling thread's loop. False when it has a loop.
  bool ThreadAttach();
  bool Attached() const;

  // Closes at once; a socket that was connected raises OnSessionClosed(0) once.
  void Close();

  class TImpl;
  struct TShared;

 private:
  std::shared_ptr<TShared> shared_;
  std::shared_ptr<TImpl> impl_;
  int rcvBufSize_ = 0;
  int sndBufSize_ = 0;
};

}  // namespace dossiva::platform::net

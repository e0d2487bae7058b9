#pragma once
// TAsyncSocket: an asynchronous TCP socket that lives on the message loop of the
// thread that created it (platform/messages). Connect and listen return at once;
// outcomes come back as events raised on that thread while it dispatches its
// messages. Send may be called from any thread: it appends to a locked buffer
// and kicks the owning loop, which writes. Everything else belongs to the owning
// thread. Errors are the socket error numbers of SocketErrors.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dossiva::platform::net {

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

class TAsyncSocket {
 public:
  using TErrorEvent = std::function<void(TAsyncSocket& sender, int error)>;
  using TStateEvent = std::function<void(TAsyncSocket& sender, TSocketState oldState, TSocketState newState)>;
  using TNotifyEvent = std::function<void(TAsyncSocket& sender)>;

  // Bound to the calling thread's loop.
  TAsyncSocket();
  // Closes without raising events.
  ~TAsyncSocket();
  TAsyncSocket(const TAsyncSocket&) = delete;
  TAsyncSocket& operator=(const TAsyncSocket&) = delete;

  // Remote address (numeric IPv4 or IPv6) and port for Connect.
  std::string Addr;
  std::string Port;
  // Bind address and port for Listen ("0" lets the system choose).
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  bool TcpNoDelay = true;
  bool ReuseAddr = false;

  TStateEvent OnChangeState;
  TErrorEvent OnSessionConnected;
  TErrorEvent OnSessionClosed;
  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  // A listening socket has a connection waiting: take it with Accept.
  TNotifyEvent OnSessionAvailable;
  // Bytes that went out on the wire (owning thread) and bytes Receive took in.
  std::function<void(std::size_t bytes)> OnRawSent;
  std::function<void(std::size_t bytes)> OnRawReceived;

  TSocketState State() const;
  // Starts connecting to Addr:Port; OnSessionConnected follows (0 or an error,
  // then the socket is closed). A bad address or port gives 11001.
  void Connect();
  // Binds LocalAddr:LocalPort and listens; returns 0 or the error (the socket
  // stays closed).
  int Listen();
  // The port bound by Listen or Connect; 0 before.
  int BoundPort() const;
  // The connection waiting on a listening socket, connected and bound to the
  // calling thread; nullptr when none waits.
  std::unique_ptr<TAsyncSocket> Accept();

  // Any thread: queues the bytes for the owning loop; 0 (nothing queued) when
  // len <= 0 or the socket is not connected.
  int Send(const void* data, int len);
  bool IsSendBufferEmpty() const;
  // Owning thread: reads what has arrived without waiting; 0 when nothing has
  // (or the peer has closed), -1 on a closed socket.
  int Receive(void* buffer, int len);
  // The peer's address as text; empty when not connected.
  std::string GetPeerAddr() const;
  int LastError() const;

  // Closes at once; a socket that was connected raises OnSessionClosed(0) once.
  void Close();

  class TImpl;

 private:
  std::shared_ptr<TImpl> impl_;
};

}  // namespace dossiva::platform::net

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
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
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
  TRawSocket* RawSocket() const { return raw_; }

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

 private:
  void ReleaseRawSocket();
  // Runs the facade's handler for an event of raw unless the facade has let go
  // of raw (and may be gone); an exception goes to OnBgException.
  static void Raise(TRawSocket& raw, TBaseSocket& self, const std::function<void()>& handler);

  TThreadedSocketPool* socketPool_;
  TRawSocket* raw_ = nullptr;
  std::unique_ptr<TRawSocket> ownedRaw_;  // the raw socket without a pool
  std::shared_ptr<TSslContext> sslContext_;  // shared with the raw socket
  bool noReceiveLoop_ = false;
  bool useSSL_ = false;
};

class TTCPSocket : public TBaseSocket {
 public:
  using TBaseSocket::TBaseSocket;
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

#pragma once
// TTCPSocketThread: one TCP connection run as a work item of the shared "Socket
// Thread" scheduler. Its socket comes from the shared TCP pool and lives on a
// pool worker; the socket's events become commands that run, in order and one
// per run, on the scheduler, where the owner's events are raised.
//
// Buffered (BufferedReceive, or TLS): what arrives is read on the socket's
// worker into the object's own buffer and handed out by Receive. The buffer is
// bounded: once it holds ReceiveBufferLimit bytes the socket is no longer read
// (the peer is held back by TCP itself) until Receive has brought it down to
// half of that. Its array grows by doubling, so filling it costs time in
// proportion to its size. Unbuffered, or with forceDirectReceive: Receive reads
// from the socket itself, on the socket's worker, the caller waiting for it.
//
// The owner's handlers may call Connect, Disconnect or Reconnect; they must not
// free the object (free it from another thread).
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/UTBuffer.h"
#include "lib/base/UThreads.h"
#include "lib/net/UListsLibrary.h"
#include "lib/net/URawSocket.h"

namespace sentrova::net {

class TTCPSocketThread : public sentrova::base::TWorkerThread {
 public:
  using TErrorEvent = std::function<void(TTCPSocketThread& sender, int errCode)>;
  using TNotifyEvent = std::function<void(TTCPSocketThread& sender)>;

  enum TCommand : int {
    cmdNone = 0,
    cmdConnect = 1,
    cmdConnectResult = 2,
    cmdDisconnect = 3,
    cmdClosed = 4,
    cmdReconnect = 5,
    cmdError = 6,
    cmdDataAvailable = 7,
  };

  // A work item of the shared scheduler; raises std::runtime_error "Scheduler
  // not supplied" before the library's start-up.
  TTCPSocketThread();
  // Ends the work item, then frees the socket (waiting for its worker).
  ~TTCPSocketThread() override;

  // What the buffer holds at most before reading stops (set before connecting).
  static constexpr int kDefaultReceiveBufferLimit = 4 * 1024 * 1024;

  std::string Host;
  int Port = 0;
  bool BufferedReceive = false;
  int ReceiveBufferLimit = kDefaultReceiveBufferLimit;
  // The peer check of TLS connections (see TBaseSocket).
  bool SSLVerifyPeer = true;
  std::string SSLPeerFingerprint;
  std::string SSLCALines;

  TErrorEvent OnConnected;
  TErrorEvent OnDisconnected;
  TErrorEvent OnDataAvailable;
  // The socket failed an operation on its worker. A connection that ends with
  // an error reports it through OnDisconnected only.
  TNotifyEvent OnError;

  bool UseSSL() const { return useSSL_; }
  void SetUseSSL(bool value) { useSSL_ = value; }
  bool WantConnected() const { return wantConnected_; }
  std::string PeerAddress() const;
  std::string PeerPort() const;

  void Connect() { Queue(cmdConnect, 0); }
  void Disconnect() { Queue(cmdDisconnect, 0); }
  void Reconnect() { Queue(cmdReconnect, 0); }

  // At most len bytes: from the buffer, or (unbuffered, or forced) read from
  // the socket; 0 without a socket.
  int Receive(void* buffer, int len, bool forceDirectReceive = false);
  // Appends everything that has arrived to buffer (unbuffered: everything the
  // socket has, in pieces of up to 64 KiB); the number of bytes.
  int Receive(sentrova::base::TBuffer& buffer);
  // 0 for no data or when not connected.
  int Send(const void* data, int len);
  int Send(const std::vector<std::uint8_t>& data);
  int SendStr(const std::string& data);
  // Bytes waiting in the buffer.
  int ReceivedSize() const;

 protected:
  void Execute() override;

 private:
  void Queue(int code, int value);
  void Queue(std::initializer_list<std::pair<int, int>> commands);
  void BringInLine();
  void TakeSocket();
  void ReleaseSocket();
  // On the socket's worker: what the socket has, into the buffer up to the
  // limit; whether any byte came.
  bool Drain(TAsyncSocket& socket);
  // Runs fn with the socket on its worker; false without a socket.
  bool OnWorker(const std::function<void(TRawSocket&)>& fn);
  // Reading stopped at the limit and the owner has made room: read again.
  void Resume();

  std::mutex socketLock_;  // the socket, its TLS context and sends
  TRawSocket* socket_ = nullptr;
  std::shared_ptr<TSslContext> sslContext_;  // shared with the socket
  std::atomic<bool> socketConnected_{false};
  std::atomic<bool> wantConnected_{false};
  std::atomic<bool> useSSL_{false};
  std::atomic<int> generation_{0};  // counts the sockets taken
  std::atomic<bool> buffered_{false};  // the current socket is read into the buffer
  std::atomic<int> limit_{kDefaultReceiveBufferLimit};  // of the current socket
  std::atomic<bool> paused_{false};    // reading stopped at the limit
  mutable std::mutex infoLock_;  // PeerAddress, PeerPort
  std::string peerAddress_, peerPort_;
  mutable std::mutex bufferLock_;  // receivedData_
  sentrova::base::TBuffer receivedData_;
  std::array<std::uint8_t, 65536> readArea_{};  // the worker's, while it drains
  std::mutex queueLock_;
  std::deque<std::pair<int, int>> commands_;
};

using TTCPSocketThreadList = TSortedObjectList<TTCPSocketThread>;

}  // namespace sentrova::net

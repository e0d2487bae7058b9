/*
 * Runs one TCP connection as commands on a shared scheduler. Commands come from the owner's calls
 * and from the socket's event handlers on the pool worker. They are queued under a lock, and
 * Execute takes one per run, scheduling another run while more remain. BringInLine matches socket
 * ownership to wantConnected_, taking a pool socket and wiring its events, or muting and returning
 * it. Each socket taken gets a new generation, so a late release from an old socket cannot drop a
 * newer one. Buffered reads drain on the worker up to the limit and pause there until Receive
 * frees half.
 */
#include "lib/net/UTTCPSocketThread.h"

#include <algorithm>
#include <cstring>

#include "lib/net/UReceiveBuffer.h"
#include "lib/net/USockets.h"
#include "lib/net/UThreadedSockets.h"

namespace sentrova::net {

TTCPSocketThread::TTCPSocketThread() : TWorkerThread(SocketScheduler()) {}

TTCPSocketThread::~TTCPSocketThread() {
  // Terminate runs first so that no Execute can run while the socket is released. Muting in
  // ReleaseSocket then stops the worker's handlers from queueing further commands.
  Terminate();
  ReleaseSocket();
  std::lock_guard lock(queueLock_);
  commands_.clear();
}

std::string TTCPSocketThread::PeerAddress() const {
  std::lock_guard lock(infoLock_);
  return peerAddress_;
}

std::string TTCPSocketThread::PeerPort() const {
  std::lock_guard lock(infoLock_);
  return peerPort_;
}

void TTCPSocketThread::Queue(int code, int value) { Queue({{code, value}}); }

void TTCPSocketThread::Queue(std::initializer_list<std::pair<int, int>> commands) {
  {
    std::lock_guard lock(queueLock_);
    // A group is appended under a single lock, so its commands stay adjacent and in order.
    commands_.insert(commands_.end(), commands);
  }
  // Work(0) schedules one run. Execute schedules the next one when more commands remain.
  Work(0);
}

void TTCPSocketThread::Execute() {
  std::pair<int, int> command{cmdNone, 0};
  bool more = false;
  {
    std::lock_guard lock(queueLock_);
    if (!commands_.empty()) {
      command = commands_.front();
      commands_.pop_front();
    }
    // The check happens under the same lock as the pop, so a command queued after this point also
    // schedules its own run.
    more = !commands_.empty();
  }
  const auto disconnect = [this] {
    wantConnected_ = false;
    // OnDisconnected with 0 is raised only when a connection was up. A Disconnect before the
    // connection succeeded just drops the socket.
    if (socketConnected_ && OnDisconnected) OnDisconnected(*this, 0);
    BringInLine();
  };
  switch (command.first) {
    case cmdConnect:
      wantConnected_ = true;
      BringInLine();
      break;
    case cmdConnectResult:
      if (OnConnected) OnConnected(*this, command.second);
      break;
    case cmdDisconnect:
      // The owner's Disconnect carries 0 and always applies. A release queued by OnSessionClosed
      // applies only to its own socket. For example, socket 3 closes and queues Disconnect 3, but
      // an earlier Reconnect has already taken socket 4, so 3 does not equal 4 and socket 4 stays.
      if (command.second == 0 || command.second == generation_) disconnect();
      break;
    case cmdClosed:
      if (OnDisconnected) OnDisconnected(*this, command.second);
      break;
    case cmdReconnect:
      // Reconnect releases the old socket and takes a fresh one, so the peer sees a new
      // connection.
      disconnect();
      wantConnected_ = true;
      BringInLine();
      break;
    case cmdError:
      if (OnError) OnError(*this);
      break;
    case cmdDataAvailable:
      if (OnDataAvailable) OnDataAvailable(*this, 0);
      break;
    default: break;
  }
  if (more) Work(0);
}

void TTCPSocketThread::BringInLine() {
  bool haveSocket;
  {
    std::lock_guard lock(socketLock_);
    haveSocket = socket_ != nullptr;
  }
  if (wantConnected_ && !haveSocket) {
    TakeSocket();
    std::lock_guard lock(socketLock_);
    // TakeSocket leaves no socket when the pool is missing or empty. The object then stays wanting
    // a connection without a socket.
    if (!socket_) return;
    socket_->Addr = Host;
    socket_->Port = std::to_string(Port);
    if (TThreadedSocketPool* pool = TCPSocketPool()) pool->ConnectSocket(socket_);
  } else if (!wantConnected_ && haveSocket) {
    ReleaseSocket();
  }
}

void TTCPSocketThread::TakeSocket() {
  ReleaseSocket();
  TThreadedSocketPool* pool = TCPSocketPool();
  TRawSocket* socket = pool ? pool->GetSocket() : nullptr;
  if (!socket) return;
  std::lock_guard lock(socketLock_);
  socket_ = socket;
  const int generation = ++generation_;
  // TLS connections are always read into the buffer, whatever BufferedReceive says.
  buffered_ = BufferedReceive || useSSL_;
  // A limit of 0 or less becomes 1, so Drain can still make progress.
  limit_ = std::max(ReceiveBufferLimit, 1);
  paused_ = false;
  socket->SSLVerifyPeer = SSLVerifyPeer;
  socket->SSLPeerFingerprint = SSLPeerFingerprint;
  TAsyncSocket& raw = socket->Socket();
  raw.NoReceiveLoop = true;
  // These run on the socket's worker, which never takes the socket lock. A
  // socket let go of (muted) reaches this object no more.
  raw.OnSessionConnected = [this, socket](TAsyncSocket& sender, int error) {
    if (socket->Muted()) return;
    if (!error) {
      {
        std::lock_guard info(infoLock_);
        peerAddress_ = sender.GetPeerAddr();
        peerPort_ = sender.GetPeerPort();
      }
      // This flag is set before the result is queued, so Send already works when OnConnected runs.
      socketConnected_ = true;
    }
    Queue(cmdConnectResult, error);
  };
  raw.OnSessionClosed = [this, socket, generation](TAsyncSocket&, int error) {
    if (socket->Muted()) return;
    socketConnected_ = false;
    // Both at once, so that a Connect from the owner's OnDisconnected comes
    // after the release. The release is marked with its socket: a Reconnect
    // queued before it has already replaced that socket, and the new one stays.
    Queue({{cmdClosed, error}, {cmdDisconnect, generation}});
  };
  raw.OnDataAvailable = [this, socket](TAsyncSocket& sender, int error) {
    if (socket->Muted() || error) return;
    // In buffered mode, no command is queued when the drain read nothing or the buffer was already
    // full.
    if (buffered_ && !Drain(sender)) return;
    Queue(cmdDataAvailable, 0);
  };
  socket->OnError = [this](TRawSocket& sender) {
    if (!sender.Muted()) Queue(cmdError, 0);
  };
  if (useSSL_) {
    // Each socket gets its own context, built from TSSLSettings and trusting SSLCALines as well.
    // It is released together with the socket.
    sslContext_ = TSSLContextFactory::CreateSSLContext(SSLCALines);
    socket->SetSSLContext(sslContext_);
    socket->UseSSL = true;
  }
}

void TTCPSocketThread::ReleaseSocket() {
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return;
    // Muting comes before DestroySocket, so handlers that fire during the teardown return at once.
    socket_->Mute();
    if (TThreadedSocketPool* pool = TCPSocketPool()) pool->DestroySocket(socket_);
    socket_ = nullptr;
    socketConnected_ = false;
    sslContext_.reset();
  }
  // The buffer is cleared after the socket lock is dropped and under its own lock, the same order
  // Receive uses.
  std::lock_guard buffer(bufferLock_);
  receivedData_.ClearBuffer(false);
  paused_ = false;
}

bool TTCPSocketThread::Drain(TAsyncSocket& socket) {
  std::lock_guard lock(bufferLock_);
  bool any = false;
  // The loop reads in pieces of up to 64 KiB while the buffer is under the limit, so the buffer
  // can go past the limit by up to one piece. A return of 0 or less ends the drain without
  // pausing.
  while (receivedData_.GetSize() < limit_) {
    const int got = socket.Receive(readArea_.data(), static_cast<int>(readArea_.size()));
    if (got <= 0) return any;
    AppendReceived(receivedData_, readArea_.data(), got, std::int64_t{limit_} + got);
    any = true;
  }
  // Left unread: the socket is not asked again until Resume reads it.
  paused_ = true;
  return any;
}

bool TTCPSocketThread::OnWorker(const std::function<void(TRawSocket&)>& fn) {
  // The socket lock is held across the call, so ReleaseSocket cannot destroy the socket while fn
  // runs.
  std::lock_guard lock(socketLock_);
  if (!socket_) return false;
  TThreadedSocketPool* pool = TCPSocketPool();
  return pool && pool->CallSocket(socket_, fn);
}

void TTCPSocketThread::Resume() {
  OnWorker([this](TRawSocket& socket) {
    if (!socket.Muted() && Drain(socket.Socket())) Queue(cmdDataAvailable, 0);
  });
}

int TTCPSocketThread::Receive(void* buffer, int len, bool forceDirectReceive) {
  if (!buffered_ || forceDirectReceive) {
    int got = 0;
    // When len is 0 or less, the socket is not touched at all.
    if (len > 0) OnWorker([&](TRawSocket& socket) { got = socket.Socket().Receive(buffer, len); });
    return got;
  }
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return 0;
  }
  if (len <= 0) return 0;
  int take;
  bool resume;
  {
    std::lock_guard lock(bufferLock_);
    take = std::min(len, receivedData_.GetSize());
    if (take > 0) std::memcpy(buffer, receivedData_.Memory(), static_cast<std::size_t>(take));
    receivedData_.DeleteBuffer(take);
    // With a 4 MiB limit, a buffer paused at 4 MiB does not resume after 1 MiB is read, because 3
    // MiB is still more than 2 MiB. It resumes once 1 MiB or less remains.
    resume = paused_ && receivedData_.GetSize() <= limit_ / 2;
    if (resume) paused_ = false;
  }
  // Resume is called after the buffer lock is dropped, because Drain on the worker takes that same
  // lock.
  if (resume) Resume();
  return take;
}

int TTCPSocketThread::Receive(sentrova::base::TBuffer& buffer) {
  if (!buffered_) {
    int total = 0;
    OnWorker([&](TRawSocket& socket) {
      for (int got; (got = socket.Socket().Receive(readArea_.data(), static_cast<int>(readArea_.size()))) > 0;) {
        buffer.AppendBuffer(readArea_.data(), got);
        total += got;
      }
    });
    return total;
  }
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return 0;
  }
  int size;
  bool resume;
  {
    std::lock_guard lock(bufferLock_);
    size = receivedData_.GetSize();
    if (size > 0) buffer.AppendBuffer(receivedData_.Memory(), size);
    receivedData_.ClearBuffer(false);
    // The buffer is now empty, so a paused socket is always resumed here.
    resume = paused_;
    paused_ = false;
  }
  if (resume) Resume();
  return size;
}

int TTCPSocketThread::Send(const void* data, int len) {
  if (!data || len <= 0) return 0;
  // Holding the socket lock keeps ReleaseSocket from freeing the socket during the send.
  std::lock_guard lock(socketLock_);
  if (!socket_ || !socketConnected_) return 0;
  return socket_->Socket().Send(data, len);
}

// The size can change as soon as the lock is released, because the worker may append more.
int TTCPSocketThread::ReceivedSize() const {
  std::lock_guard lock(bufferLock_);
  return receivedData_.GetSize();
}

int TTCPSocketThread::Send(const std::vector<std::uint8_t>& data) {
  return Send(data.data(), static_cast<int>(data.size()));
}

int TTCPSocketThread::SendStr(const std::string& data) { return Send(data.data(), static_cast<int>(data.size())); }

}  // namespace sentrova::net

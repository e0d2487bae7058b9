#include "lib/net/UTTCPSocketThread.h"

#include <algorithm>
#include <cstring>

#include "lib/net/USockets.h"
#include "lib/net/UThreadedSockets.h"

namespace sentrova::net {

TTCPSocketThread::TTCPSocketThread() : TWorkerThread(SocketScheduler()) {}

TTCPSocketThread::~TTCPSocketThread() {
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

void TTCPSocketThread::Queue(int code, int value) {
  {
    std::lock_guard lock(queueLock_);
    commands_.emplace_back(code, value);
  }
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
    more = !commands_.empty();
  }
  const auto disconnect = [this] {
    wantConnected_ = false;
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
      if (command.second == 0 || command.second == generation_) disconnect();
      break;
    case cmdClosed:
      if (OnDisconnected) OnDisconnected(*this, command.second);
      break;
    case cmdReconnect:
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
  socket->SSLVerifyPeer = SSLVerifyPeer;
  socket->SSLPeerFingerprint = SSLPeerFingerprint;
  TAsyncSocket& raw = socket->Socket();
  raw.NoReceiveLoop = true;
  // These run on the socket's worker, which never takes the socket lock.
  raw.OnSessionConnected = [this](TAsyncSocket& sender, int error) {
    if (!error) {
      {
        std::lock_guard info(infoLock_);
        peerAddress_ = sender.GetPeerAddr();
        peerPort_ = sender.GetPeerPort();
      }
      socketConnected_ = true;
    }
    Queue(cmdConnectResult, error);
  };
  raw.OnSessionClosed = [this, generation](TAsyncSocket&, int error) {
    socketConnected_ = false;
    Queue(cmdClosed, error);
    if (error) Queue(cmdError, 0);
    // Marked with its socket: a Reconnect queued before it has already replaced
    // that socket, and the new one must stay.
    Queue(cmdDisconnect, generation);
  };
  raw.OnDataAvailable = [this](TAsyncSocket& sender, int error) {
    if (error) return;
    {
      std::lock_guard buffer(bufferLock_);
      for (int got; (got = sender.Receive(readArea_.data(), static_cast<int>(readArea_.size()))) > 0;)
        receivedData_.AppendBuffer(readArea_.data(), got);
    }
    Queue(cmdDataAvailable, 0);
  };
  if (useSSL_) {
    sslContext_ = TSSLContextFactory::CreateSSLContext(SSLCALines);
    socket->SSLContext = sslContext_.get();
    socket->UseSSL = true;
  }
}

void TTCPSocketThread::ReleaseSocket() {
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return;
    if (TThreadedSocketPool* pool = TCPSocketPool()) pool->DestroySocket(socket_);
    socket_ = nullptr;
    socketConnected_ = false;
    sslContext_.reset();
  }
  std::lock_guard buffer(bufferLock_);
  receivedData_.ClearBuffer(false);
}

int TTCPSocketThread::Receive(void* buffer, int len, bool) {
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return 0;
  }
  if (len <= 0) return 0;
  std::lock_guard lock(bufferLock_);
  const int take = std::min(len, receivedData_.GetSize());
  if (take > 0) std::memcpy(buffer, receivedData_.Memory(), static_cast<std::size_t>(take));
  receivedData_.DeleteBuffer(take);
  return take;
}

int TTCPSocketThread::Receive(sentrova::base::TBuffer& buffer) {
  {
    std::lock_guard lock(socketLock_);
    if (!socket_) return 0;
  }
  std::lock_guard lock(bufferLock_);
  const int size = receivedData_.GetSize();
  if (size > 0) buffer.AppendBuffer(receivedData_.Memory(), size);
  receivedData_.ClearBuffer(false);
  return size;
}

int TTCPSocketThread::Send(const void* data, int len) {
  if (!data || len <= 0) return 0;
  std::lock_guard lock(socketLock_);
  if (!socket_ || !socketConnected_) return 0;
  return socket_->Socket().Send(data, len);
}

int TTCPSocketThread::Send(const std::vector<std::uint8_t>& data) {
  return Send(data.data(), static_cast<int>(data.size()));
}

int TTCPSocketThread::SendStr(const std::string& data) { return Send(data.data(), static_cast<int>(data.size())); }

}  // namespace sentrova::net

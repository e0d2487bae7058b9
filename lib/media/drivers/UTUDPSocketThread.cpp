/*
 * Implements TUDPSocketThread on top of a pooled raw socket. The socket's state and data
 * callbacks, set once in BindEvents, run on the pool worker. State changes track connected_ and
 * apply the buffer sizes. Incoming data is drained by TakeDatagrams into a byte-capped queue,
 * after which Work(0) is called for the work item. Its Execute runs on a scheduler thread, pops
 * the datagrams one by one for OnData and keeps emptied buffers for reuse. Connect and StartListen
 * hand lambdas to the worker that carry copies of the settings.
 */
#include "lib/media/drivers/UTUDPSocketThread.h"

#include <exception>
#include <string>
#include <utility>

#include "lib/net/UThreadedSockets.h"

namespace sentrova::media {

using dossiva::platform::net::TAsyncSocket;
using dossiva::platform::net::TSocketState;
using sentrova::net::TRawSocket;
using sentrova::net::TThreadedSocketPool;

TUDPSocketThread::TUDPSocketThread() : TUDPSocketThread(sentrova::net::SocketScheduler(), sentrova::net::UDPSocketPool()) {}

TUDPSocketThread::TUDPSocketThread(sentrova::base::TWorkerThreadsScheduler* scheduler, TThreadedSocketPool* pool)
    : TWorkerThread(scheduler), pool_(pool) {
  // A null pool leaves socket_ null. Every method then checks socket_ and does nothing, and the
  // destructor skips DestroySocket.
  socket_ = pool_ ? pool_->GetSocket() : nullptr;
  if (socket_) BindEvents();
}

TUDPSocketThread::~TUDPSocketThread() {
  Terminate();
  if (socket_) pool_->DestroySocket(socket_);
}

void TUDPSocketThread::BindEvents() {
  socket_->Proto = "udp";
  TAsyncSocket& raw = socket_->Socket();
  raw.NoReceiveLoop = true;
  // These run on the socket's worker.
  raw.OnChangeState = [this](TAsyncSocket& sender, TSocketState, TSocketState newState) {
    // Buffer sizes are applied once the socket is bound, whether it is listening or connected.
    if (newState == TSocketState::wsListening || newState == TSocketState::wsConnected) {
      sender.SetRcvBufSize(kReceiveBufferSize);
      sender.SetSndBufSize(kSendBufferSize);
    }
    if (newState == TSocketState::wsConnected) {
      connected_ = true;
      if (OnConnected) OnConnected(*this);
    } else if (newState == TSocketState::wsClosed) {
      connected_ = false;
    }
  };
  raw.OnDataAvailable = [this](TAsyncSocket& sender, int error) {
    // When an error is reported, nothing is taken off the socket and no work is scheduled.
    if (error) return;
    TakeDatagrams(sender);
    Work(0);
  };
}

// On the socket's worker, which owns the socket's reads.
void TUDPSocketThread::TakeDatagrams(TAsyncSocket& socket) {
  sockaddr_in from{};
  for (;;) {
    // Reset on each pass because ReceiveFrom treats the length as in and out and may shrink it.
    socklen_t fromLen = sizeof from;
    const int got = socket.ReceiveFrom(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()),
                                       reinterpret_cast<sockaddr*>(&from), &fromLen);
    // Reads until the socket has nothing more or fails, so one notification drains every waiting
    // datagram.
    if (got <= 0) return;
    std::lock_guard lock(queueLock_);
    // Over the cap, the datagram already read is discarded and reading goes on, so the socket is
    // still emptied. Example: with 16 MiB less 1000 bytes queued, a 1500-byte datagram is dropped
    // and a 900-byte one is kept.
    if (queuedBytes_ + static_cast<std::size_t>(got) > kMaxQueuedBytes) continue;
    std::vector<std::uint8_t> datagram;
    // A spare buffer keeps its capacity, so assign copies the got bytes without a new allocation
    // in most cases.
    if (!spare_.empty()) {
      datagram = std::move(spare_.back());
      spare_.pop_back();
    }
    datagram.assign(receiveBuffer_.begin(), receiveBuffer_.begin() + got);
    queuedBytes_ += datagram.size();
    datagrams_.push_back(std::move(datagram));
  }
}

// On a scheduler thread: every datagram queued so far, in order.
void TUDPSocketThread::Execute() {
  for (;;) {
    std::vector<std::uint8_t> datagram;
    {
      std::lock_guard lock(queueLock_);
      if (datagrams_.empty()) return;
      datagram = std::move(datagrams_.front());
      datagrams_.pop_front();
      queuedBytes_ -= datagram.size();
    }
    // OnData runs outside queueLock_, so the worker can keep queueing datagrams during a slow
    // handler.
    if (OnData) OnData(*this, std::span<const std::uint8_t>(datagram));
    std::lock_guard lock(queueLock_);
    // At most 64 emptied buffers are kept; any more are freed.
    if (spare_.size() < 64) spare_.push_back(std::move(datagram));
  }
}

void TUDPSocketThread::SetPort(int value) {
  if (value == port_) return;
  port_ = value;
  // Disconnect acts only when connected, so a listening socket keeps its old port until StopListen
  // or StartListen.
  Disconnect();
}

// The socket's fields belong to its worker, which may be handling an earlier
// connect: the address and port go there with the connect.
void TUDPSocketThread::Connect() {
  if (connected_ || !socket_) return;
  pool_->PostCallSocket(socket_, [address = Address, port = std::to_string(port_)](TRawSocket& socket) {
    socket.Addr = address;
    socket.Port = port;
    socket.Connect();
  });
}

void TUDPSocketThread::Disconnect() {
  if (!connected_ || !socket_) return;
  pool_->DisconnectSocket(socket_, false);
  // Cleared at once rather than waiting for the wsClosed callback, so a following Connect is not
  // skipped.
  connected_ = false;
}

void TUDPSocketThread::StartListen() {
  if (!socket_) return;
  // Set on the worker, as for Connect.
  pool_->CallSocket(socket_, [multicast = Multicast, address = Address, reuseAddr = Multicast || ReuseAddr,
                              port = std::to_string(port_)](TRawSocket& socket) {
    socket.Addr = multicast ? "0.0.0.0" : address;
    socket.MultiCast = multicast;
    socket.MultiCastAddrStr = multicast ? address : std::string();
    socket.ReuseAddr = reuseAddr;
    socket.Port = port;
    try {
      socket.Listen();
    } catch (const std::exception&) {
      // A throwing Listen goes to the socket's error path instead of leaving the lambda; whether
      // it bound then shows through IsSocketBound.
      socket.RaiseError();
    }
  });
}

void TUDPSocketThread::StopListen() {
  if (socket_) pool_->DisconnectSocket(socket_, true);
}

int TUDPSocketThread::Send(const void* data, int len) {
  // Unlike SendTo, Send also needs connected_, the flag set by the worker's state callback.
  if (!data || len <= 0 || !socket_ || !connected_) return 0;
  return socket_->Socket().Send(data, len);
}

int TUDPSocketThread::SendTo(const sockaddr_in& address, const void* data, int len) {
  if (!data || len <= 0 || !socket_) return 0;
  return socket_->Socket().SendTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, data, len);
}

int TUDPSocketThread::SendStr(const std::string& data) {
  if (!socket_) return 0;
  Connect();
  return Send(data.data(), static_cast<int>(data.size()));
}

bool TUDPSocketThread::IsSocketConnected() const {
  // Reads the socket's state directly, unlike Connected(), which follows the flag set by the
  // callback.
  return socket_ && socket_->GetSocketState() == TSocketState::wsConnected;
}

bool TUDPSocketThread::IsSocketBound() const {
  if (!socket_) return false;
  const TSocketState state = socket_->GetSocketState();
  return state == TSocketState::wsConnected || state == TSocketState::wsListening;
}

int TUDPSocketThread::BoundPort() const {
  // The socket belongs to its worker: asked there.
  int port = 0;
  // Capturing port by reference relies on CallSocket waiting until the worker has run the lambda.
  if (socket_) pool_->CallSocket(socket_, [&port](sentrova::net::TRawSocket& socket) { port = socket.Socket().BoundPort(); });
  return port;
}

}  // namespace sentrova::media

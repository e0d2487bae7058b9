#include "platform/net/AsyncSocket.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <cerrno>
#include <charconv>
#include <deque>
#include <mutex>

#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"

namespace dossiva::platform::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

int ErrorNumber(const boost::system::error_code& ec) {
  if (!ec) return 0;
  if (ec == asio::error::eof) return WSAECONNRESET;
  return SocketErrorFromErrno(ec.value());
}

bool ParseEndpoint(const std::string& addr, const std::string& port, tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(addr, ec);
  if (ec) return false;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc{} || end != port.data() + port.size() || value > 65535) return false;
  endpoint = tcp::endpoint(address, static_cast<unsigned short>(value));
  return true;
}

}  // namespace

class TAsyncSocket::TImpl : public std::enable_shared_from_this<TImpl> {
 public:
  TImpl(TAsyncSocket& owner, asio::io_context& context)
      : owner_(&owner), context_(context), socket_(context), acceptor_(context) {}

  TAsyncSocket* owner_;  // none once the facade is gone: no more events
  asio::io_context& context_;
  tcp::socket socket_;
  tcp::acceptor acceptor_;
  std::deque<tcp::socket> waiting_;  // accepted, not yet taken
  TSocketState state_ = wsClosed;
  int lastError_ = 0;
  bool closeReported_ = false;
  bool readArmed_ = false;
  bool peerClosed_ = false;

  mutable std::mutex sendLock_;
  std::string queued_;                 // under sendLock_
  std::string writing_;                // loop thread
  std::atomic<bool> busy_{false};      // a write is under way
  std::atomic<bool> kicked_{false};    // a flush is posted
  std::atomic<bool> connected_{false};

  void SetState(TSocketState state) {
    const TSocketState old = state_;
    if (old == state) return;
    state_ = state;
    if (owner_ && owner_->OnChangeState) owner_->OnChangeState(*owner_, old, state);
  }

  void Raise(const TErrorEvent TAsyncSocket::*event, int error) {
    if (owner_ && owner_->*event) (owner_->*event)(*owner_, error);
  }

  void Connected() {
    boost::system::error_code ignored;
    if (owner_) socket_.set_option(tcp::no_delay(owner_->TcpNoDelay), ignored);
    connected_ = true;
    SetState(wsConnected);
  }

  void ArmRead() {
    if (readArmed_ || state_ != wsConnected) return;
    readArmed_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
      self->readArmed_ = false;
      if (ec || self->state_ != wsConnected) return;
      self->Readable();
    });
  }

  void Readable() {
    char probe;
    const auto got = ::recv(socket_.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) {
      if (!owner_ || !owner_->OnDataAvailable) return;  // nobody reads: wait for Close
      Raise(&TAsyncSocket::OnDataAvailable, 0);
      if (state_ != wsConnected) return;
      if (peerClosed_) {
        Closed(0);
        return;
      }
      ArmRead();
      return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      ArmRead();
      return;
    }
    Closed(got == 0 ? 0 : SocketErrorFromErrno(errno));
  }

  // The connection has ended: the socket closes, and the owner hears it once.
  void Closed(int error) {
    if (error) lastError_ = error;
    Shut();
    SetState(wsClosed);
    if (!closeReported_) {
      closeReported_ = true;
      Raise(&TAsyncSocket::OnSessionClosed, error);
    }
  }

  void Shut() {
    connected_ = false;
    boost::system::error_code ignored;
    socket_.close(ignored);
    acceptor_.close(ignored);
    waiting_.clear();
  }

  void Kick() {
    if (kicked_.exchange(true)) return;
    asio::post(context_, [self = shared_from_this()] {
      self->kicked_ = false;
      self->Flush();
    });
  }

  void Flush() {
    if (busy_ || state_ != wsConnected) return;
    {
      std::lock_guard lock(sendLock_);
      writing_.swap(queued_);
      queued_.clear();
    }
    if (writing_.empty()) return;
    busy_ = true;
    asio::async_write(socket_, asio::buffer(writing_),
                      [self = shared_from_this()](const boost::system::error_code& ec, std::size_t written) {
                        self->busy_ = false;
                        if (written > 0 && self->owner_ && self->owner_->OnRawSent) self->owner_->OnRawSent(written);
                        self->writing_.clear();
                        if (ec) {
                          if (ec != asio::error::operation_aborted && self->state_ == wsConnected)
                            self->Closed(ErrorNumber(ec));
                          return;
                        }
                        bool more;
                        {
                          std::lock_guard lock(self->sendLock_);
                          more = !self->queued_.empty();
                        }
                        if (more) self->Flush();
                        else self->Raise(&TAsyncSocket::OnDataSent, 0);
                      });
  }

  void ArmAccept() {
    acceptor_.async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket peer) {
      if (ec == asio::error::operation_aborted || self->state_ != wsListening) return;
      if (!ec) {
        self->waiting_.push_back(std::move(peer));
        if (self->owner_ && self->owner_->OnSessionAvailable) self->owner_->OnSessionAvailable(*self->owner_);
      }
      if (self->state_ == wsListening) self->ArmAccept();
    });
  }
};

TAsyncSocket::TAsyncSocket() : impl_(std::make_shared<TImpl>(*this, messages::ThreadContext())) {}

TAsyncSocket::~TAsyncSocket() {
  impl_->owner_ = nullptr;
  impl_->Shut();
}

TSocketState TAsyncSocket::State() const { return impl_->state_; }
int TAsyncSocket::LastError() const { return impl_->lastError_; }

void TAsyncSocket::Connect() {
  auto impl = impl_;
  impl->Shut();
  impl->closeReported_ = false;
  impl->peerClosed_ = false;
  {
    std::lock_guard lock(impl->sendLock_);
    impl->queued_.clear();
  }
  impl->SetState(wsConnecting);
  tcp::endpoint endpoint;
  if (!ParseEndpoint(Addr, Port, endpoint)) {
    // Reported from the loop, like every other outcome of Connect.
    asio::post(impl->context_, [impl] {
      if (impl->state_ != wsConnecting) return;
      impl->lastError_ = WSAHOST_NOT_FOUND;
      impl->SetState(wsClosed);
      impl->Raise(&TAsyncSocket::OnSessionConnected, WSAHOST_NOT_FOUND);
    });
    return;
  }
  impl->socket_.async_connect(endpoint, [impl](const boost::system::error_code& ec) {
    if (ec == asio::error::operation_aborted || impl->state_ != wsConnecting) return;
    if (ec) {
      impl->lastError_ = ErrorNumber(ec);
      impl->Shut();
      impl->SetState(wsClosed);
      impl->Raise(&TAsyncSocket::OnSessionConnected, impl->lastError_);
      return;
    }
    impl->Connected();
    impl->Raise(&TAsyncSocket::OnSessionConnected, 0);
    impl->ArmRead();
    impl->Flush();
  });
}

int TAsyncSocket::Listen() {
  impl_->Shut();
  tcp::endpoint endpoint;
  if (!ParseEndpoint(LocalAddr, LocalPort, endpoint)) return impl_->lastError_ = WSAEINVAL;
  boost::system::error_code ec;
  impl_->acceptor_.open(endpoint.protocol(), ec);
  if (!ec && ReuseAddr) impl_->acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl_->acceptor_.bind(endpoint, ec);
  if (!ec) impl_->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->lastError_ = ErrorNumber(ec);
    impl_->Shut();
    return impl_->lastError_;
  }
  impl_->SetState(wsListening);
  impl_->ArmAccept();
  return 0;
}

int TAsyncSocket::BoundPort() const {
  boost::system::error_code ec;
  if (impl_->acceptor_.is_open()) {
    const auto endpoint = impl_->acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }
  if (impl_->socket_.is_open()) {
    const auto endpoint = impl_->socket_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }
  return 0;
}

std::unique_ptr<TAsyncSocket> TAsyncSocket::Accept() {
  if (impl_->waiting_.empty()) return nullptr;
  auto accepted = std::make_unique<TAsyncSocket>();
  accepted->impl_->socket_ = std::move(impl_->waiting_.front());
  impl_->waiting_.pop_front();
  accepted->TcpNoDelay = TcpNoDelay;
  accepted->impl_->Connected();
  // Reading starts from the loop, once the caller has set the events.
  asio::post(accepted->impl_->context_, [impl = accepted->impl_] { impl->ArmRead(); });
  return accepted;
}

int TAsyncSocket::Send(const void* data, int len) {
  if (len <= 0 || data == nullptr || !impl_->connected_) return 0;
  {
    std::lock_guard lock(impl_->sendLock_);
    impl_->queued_.append(static_cast<const char*>(data), static_cast<std::size_t>(len));
  }
  impl_->Kick();
  return len;
}

bool TAsyncSocket::IsSendBufferEmpty() const {
  std::lock_guard lock(impl_->sendLock_);
  return impl_->queued_.empty() && !impl_->busy_;
}

int TAsyncSocket::Receive(void* buffer, int len) {
  if (!impl_->socket_.is_open() || impl_->state_ != wsConnected) return -1;
  if (len <= 0) return 0;
  const auto got = ::recv(impl_->socket_.native_handle(), buffer, static_cast<std::size_t>(len), MSG_DONTWAIT);
  if (got > 0) {
    if (OnRawReceived) OnRawReceived(static_cast<std::size_t>(got));
    return static_cast<int>(got);
  }
  if (got == 0) {
    impl_->peerClosed_ = true;
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  impl_->lastError_ = SocketErrorFromErrno(errno);
  return -1;
}

std::string TAsyncSocket::GetPeerAddr() const {
  boost::system::error_code ec;
  if (!impl_->socket_.is_open()) return {};
  const auto endpoint = impl_->socket_.remote_endpoint(ec);
  return ec ? std::string() : endpoint.address().to_string();
}

void TAsyncSocket::Close() {
  const bool wasConnected = impl_->state_ == wsConnected;
  impl_->Shut();
  impl_->SetState(wsClosed);
  if (wasConnected && !impl_->closeReported_) {
    impl_->closeReported_ = true;
    impl_->Raise(&TAsyncSocket::OnSessionClosed, 0);
  }
}

}  // namespace dossiva::platform::net

#include "platform/web/TlsSession.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace dossiva::platform::web {

namespace {

// The session's socket I/O: plain recv and send, where a write to a connection the
// peer has closed fails with an error instead of raising SIGPIPE in the process. Bytes
// the owner received itself are read first.
TTlsSession::TInput& InputOf(BIO* bio) { return *static_cast<TTlsSession::TInput*>(BIO_get_data(bio)); }
int SocketOf(BIO* bio) { return InputOf(bio).Socket; }

int SocketWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::send(SocketOf(bio), data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      *written = static_cast<std::size_t>(n);
      return 1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return 0;
  }
}

int SocketRead(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  auto& input = InputOf(bio);
  if (input.AheadSize > 0) {
    const std::size_t n = std::min(size, input.AheadSize);
    std::memcpy(data, input.Ahead, n);
    input.Ahead += n;
    input.AheadSize -= n;
    *read = n;
    return 1;
  }
  for (;;) {
    const ssize_t n = ::recv(SocketOf(bio), data, size, 0);
    if (n > 0) {
      *read = static_cast<std::size_t>(n);
      return 1;
    }
    if (n == 0) {
      BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
    return 0;
  }
}

long SocketControl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

int SocketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SocketMethod() {
  static const std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)> method(
      [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "listener socket");
        if (m) {
          BIO_meth_set_write_ex(m, SocketWrite);
          BIO_meth_set_read_ex(m, SocketRead);
          BIO_meth_set_ctrl(m, SocketControl);
          BIO_meth_set_create(m, SocketCreate);
        }
        return m;
      }(),
      &BIO_meth_free);
  return method.get();
}

// A TLS call reads its own failure from the thread's error queue, which must be empty
// before it: other TLS users of the thread may have left something there.
void ClearErrors() {
  if (ERR_peek_error() != 0) ERR_clear_error();
}

}  // namespace

void TTlsSession::TFree::operator()(SSL* ssl) const { SSL_free(ssl); }

TTlsSession::TTlsSession(SSL_CTX* context, int socket) : input_{socket} {
  ssl_.reset(SSL_new(context));
  if (!ssl_) {
    ERR_clear_error();
    throw std::runtime_error("Cannot create a TLS session");
  }
  // Partial writes let a blocked write resume with the rest of the same data; the
  // released buffers keep a waiting connection small; reading ahead takes a whole
  // record (or more) from the socket in one call.
  SSL_set_mode(ssl_.get(),
               SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
  SSL_set_read_ahead(ssl_.get(), 1);
  BIO* bio = SocketMethod() ? BIO_new(SocketMethod()) : nullptr;
  if (!bio) {
    ERR_clear_error();
    throw std::runtime_error("Cannot attach a TLS session to its socket");
  }
  BIO_set_data(bio, &input_);
  SSL_set_bio(ssl_.get(), bio, bio);  // the session owns it from here
  SSL_set_accept_state(ssl_.get());
}

TTlsSession::~TTlsSession() = default;

TTlsStatus TTlsSession::Status(int rc) {
  const int error = SSL_get_error(ssl_.get(), rc);
  // Nothing of this call may stay in the thread's queue: other TLS users of the thread
  // read their own failures from it.
  ERR_clear_error();
  switch (error) {
    case SSL_ERROR_WANT_READ:
      return TTlsStatus::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return TTlsStatus::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return TTlsStatus::Closed;
    default:
      failed_ = true;
      return TTlsStatus::Failed;
  }
}

TTlsStatus TTlsSession::Handshake() {
  ClearErrors();
  const int rc = SSL_do_handshake(ssl_.get());
  return rc == 1 ? TTlsStatus::Done : Status(rc);
}

TTlsResult TTlsSession::Read(void* data, std::size_t size) {
  ClearErrors();
  std::size_t n = 0;
  if (SSL_read_ex(ssl_.get(), data, size, &n) == 1) return {TTlsStatus::Done, n};
  return {Status(0), 0};
}

TTlsResult TTlsSession::Write(const void* data, std::size_t size) {
  ClearErrors();
  std::size_t n = 0;
  if (SSL_write_ex(ssl_.get(), data, size, &n) == 1) return {TTlsStatus::Done, n};
  return {Status(0), 0};
}

void TTlsSession::Received(const char* data, std::size_t size) {
  input_.Ahead = data;
  input_.AheadSize = size;
}

bool TTlsSession::Pending() const { return input_.AheadSize > 0 || SSL_has_pending(ssl_.get()) == 1; }

void TTlsSession::Close() {
  // After a fatal error the session may not send anything more.
  if (!failed_ && SSL_is_init_finished(ssl_.get()) && !(SSL_get_shutdown(ssl_.get()) & SSL_SENT_SHUTDOWN)) {
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
  }
}

bool TTlsSession::Wait(TTlsStatus want, std::chrono::milliseconds timeout) const {
  pollfd fd{input_.Socket, static_cast<short>(want == TTlsStatus::WantWrite ? POLLOUT : POLLIN), 0};
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const int rc = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (rc > 0) return true;  // ready, or an error the next call reports
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

TTlsResult TTlsSession::ReadWait(void* data, std::size_t size, std::chrono::milliseconds timeout) {
  for (;;) {
    const TTlsResult r = Read(data, size);
    if (r.Status != TTlsStatus::WantRead && r.Status != TTlsStatus::WantWrite) return r;
    if (!Wait(r.Status, timeout)) return {TTlsStatus::TimedOut, 0};
  }
}

bool TTlsSession::WriteAll(const void* data, std::size_t size, std::chrono::milliseconds timeout) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const TTlsResult r = Write(p, size);
    if (r.Status == TTlsStatus::Done) {
      p += r.Bytes;
      size -= r.Bytes;
    } else if (r.Status == TTlsStatus::WantRead || r.Status == TTlsStatus::WantWrite) {
      if (!Wait(r.Status, timeout)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace dossiva::platform::web

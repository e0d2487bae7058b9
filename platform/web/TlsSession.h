#pragma once
// Private to the listener: the server side of one TLS connection, OpenSSL working
// straight on a non-blocking socket. An operation that cannot go on without the
// socket answers what it waits for; the caller waits (asynchronously between
// requests, with poll inside a request) and calls again. The record buffers are
// given back while the connection has nothing in flight, so a connection that waits
// holds little more than its TLS state.
#include <chrono>
#include <cstddef>
#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace dossiva::platform::web {

enum class TTlsStatus { Done, WantRead, WantWrite, Closed, Failed, TimedOut };

struct TTlsResult {
  TTlsStatus Status = TTlsStatus::Failed;
  std::size_t Bytes = 0;
};

class TTlsSession {
 public:
  // Throws std::runtime_error when OpenSSL cannot make the session.
  TTlsSession(SSL_CTX* context, int socket);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  TTlsStatus Handshake();
  // Done with at least one byte, or what it waits for, Closed at the peer's end.
  TTlsResult Read(void* data, std::size_t size);
  // Done with the bytes taken (at least one), or what it waits for.
  TTlsResult Write(const void* data, std::size_t size);
  // Bytes the owner took from the socket itself, to be read before anything more from
  // the socket. They stay where they are until the session has read them (Pending
  // until then); a Handshake or Read that waits for the socket has read them all.
  void Received(const char* data, std::size_t size);
  // True when the session holds received bytes not yet read (whole or partial records).
  bool Pending() const;
  // Sends the closing alert once, without waiting.
  void Close();

  int Socket() const { return input_.Socket; }

  // What the session reads from: its socket, after the bytes the owner received.
  struct TInput {
    int Socket;
    const char* Ahead = nullptr;
    std::size_t AheadSize = 0;
  };

  // The blocking forms used inside a request: they wait with poll, each wait at most
  // `timeout`. ReadWait answers TimedOut when nothing came in time; WriteAll is false
  // on a timeout, a closed or a broken connection.
  TTlsResult ReadWait(void* data, std::size_t size, std::chrono::milliseconds timeout);
  bool WriteAll(const void* data, std::size_t size, std::chrono::milliseconds timeout);

 private:
  struct TFree {
    void operator()(SSL* ssl) const;
  };
  TTlsStatus Status(int rc);
  bool Wait(TTlsStatus want, std::chrono::milliseconds timeout) const;

  TInput input_;  // before the session, which reads it
  std::unique_ptr<SSL, TFree> ssl_;
  bool failed_ = false;  // a fatal error: nothing more may be sent
};

}  // namespace dossiva::platform::web

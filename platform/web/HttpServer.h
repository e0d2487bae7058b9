#pragma once
// The HTTPS listener: TLS on every connection, keep-alive, one thread per
// connection, a cap on the requests served at once. The headers of each request
// are handed to the handler before the body is read, so that the handler can have
// the body streamed to a file or refuse the request without reading it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/web/Http.h"
#include "platform/web/IOHandleSSL.h"

namespace dossiva::platform::web {

// What to do with a request whose headers have arrived.
struct THeadersDecision {
  enum class TKind { Memory, File, Reject };
  TKind Kind = TKind::Memory;
  std::filesystem::path File;  // Kind == File: created anew; missing folders are created
  TResponse Answer;            // Kind == Reject: sent, then the connection is closed

  static THeadersDecision InMemory() { return {}; }
  static THeadersDecision ToFile(std::filesystem::path file) { return {TKind::File, std::move(file), {}}; }
  static THeadersDecision Refuse(TResponse answer) { return {TKind::Reject, {}, std::move(answer)}; }
};

class IHttpHandler {
 public:
  virtual ~IHttpHandler() = default;
  // After the request line and headers; may change the request's headers.
  virtual THeadersDecision OnHeaders(TRequest& request) { return THeadersDecision::InMemory(); }
  // The whole request; fills the answer. Exceptions are logged and answered 500.
  virtual void OnRequest(TRequest& request, TResponse& response) = 0;
};

struct THttpServerOptions {
  std::string Address = "0.0.0.0";
  std::uint16_t Port = 4433;  // 0: chosen by the system (see THttpServer::Port)
  int Backlog = 200;
  std::size_t MaxConcurrentRequests = 1024;
  std::uint64_t MaxBodyInMemory = 32ull * 1024 * 1024;  // larger bodies: 413
  std::size_t MaxHeaderSize = 64 * 1024;
  std::chrono::seconds IdleTimeout{120};      // keep-alive wait for the next request
  std::chrono::seconds TransferTimeout{120};  // silence allowed inside a handshake, header or body
  std::chrono::seconds DrainTimeout{2};       // after a refusal at the headers: time and
  std::size_t DrainLimit = 1024 * 1024;       // bytes of the unread body still taken in
  std::string ServerName;                     // "Server" header, when not empty
  std::string BasicRealm = "Dossiva";
};

class THttpServer {
 public:
  THttpServer(THttpServerOptions options, std::shared_ptr<TIOHandleSSL> tls, std::shared_ptr<IHttpHandler> handler,
              TWebLogSink log = {});
  ~THttpServer();  // Stop()
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Opens the TLS context and starts listening. Throws on failure (port taken, bad certificate).
  void Start();
  // Stops listening, closes every client connection and waits for their threads.
  void Stop();
  bool Active() const;
  // The port listened on (the chosen one when the options gave 0).
  std::uint16_t Port() const;
  const THttpServerOptions& Options() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace dossiva::platform::web

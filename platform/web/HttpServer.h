#pragma once
// The HTTPS listener: TLS on every connection, keep-alive, a cap on the requests
// served at once. Connections that wait (TLS handshake, keep-alive between requests)
// sit on a few event loops (one per processor the process may use) and cost their
// socket, TLS state and a 1 KiB inbox; once a request's headers have arrived, the whole
// request runs on one worker thread: the thread that took the headers in, while another
// takes over its loop if the request lasts. The headers of each request are handed to
// the handler before the body is read, so that the handler can have the body streamed
// to a file or refuse the request without reading it.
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
  // After the request line and headers, on the worker that then runs the request; may
  // change the request's headers.
  virtual THeadersDecision OnHeaders(TRequest& request) { return THeadersDecision::InMemory(); }
  // The whole request, on the same worker; fills the answer. Exceptions are logged and
  // answered 500.
  virtual void OnRequest(TRequest& request, TResponse& response) = 0;
};

struct THttpServerOptions {
  std::string Address = "0.0.0.0";
  std::uint16_t Port = 4433;  // 0: chosen by the system (see THttpServer::Port)
  int Backlog = 200;
  std::size_t MaxConcurrentRequests = 1024;  // each holds a thread; further requests wait their turn
  std::size_t EventLoops = 0;                // loops for the waiting connections; 0: one per usable processor
  std::chrono::milliseconds LoopHandOff{1};  // a request this old has its loop taken over
  std::chrono::milliseconds WorkerIdleTime{30000};  // a spare thread idle this long ends
  std::uint64_t MaxBodyInMemory = 32ull * 1024 * 1024;  // larger bodies: 413
  std::size_t MaxHeaderSize = 64 * 1024;
  std::chrono::seconds IdleTimeout{120};      // keep-alive wait for the next request
  std::chrono::seconds TransferTimeout{120};  // silence allowed inside a handshake, header or body
  std::chrono::seconds DrainTimeout{2};       // before a connection closes after its last answer
  std::size_t DrainLimit = 1024 * 1024;       // (a refusal, "close"): time and bytes still taken in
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
  // Stops listening, closes every client connection, ends the requests in progress
  // (their sockets are shut) and waits for every thread.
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

#include "platform/web/HttpServer.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <array>
#include <list>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <thread>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "platform/web/IOHandleSSLImpl.h"

namespace dossiva::platform::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using base::EqualsIgnoreCase;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Removes a streamed upload file unless the body arrived whole.
class TPartialFile {
 public:
  explicit TPartialFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TPartialFile() {
    if (!kept_) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
  }
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace

struct TConnection {
  asio::io_context Ioc{1};
  std::thread Thread;
  std::atomic<bool> Done{false};
};

struct THttpServer::TImpl {
  THttpServerOptions Options;
  std::shared_ptr<TIOHandleSSL> Tls;
  std::shared_ptr<IHttpHandler> Handler;
  TWebLogSink Log;

  asio::io_context AcceptIoc{1};
  std::optional<tcp::acceptor> Acceptor;
  std::thread AcceptThread;
  std::uint16_t BoundPort = 0;
  std::atomic<bool> Running{false};
  std::atomic<bool> Stopping{false};

  std::mutex ConnectionsLock;
  std::list<std::unique_ptr<TConnection>> Connections;
  std::counting_semaphore<(1 << 20)> Slots;
  std::mutex StopLock;

  TImpl(THttpServerOptions options, std::shared_ptr<TIOHandleSSL> tls, std::shared_ptr<IHttpHandler> handler,
        TWebLogSink log)
      : Options(std::move(options)),
        Tls(std::move(tls)),
        Handler(std::move(handler)),
        Log(std::move(log)),
        Slots(static_cast<std::ptrdiff_t>(Options.MaxConcurrentRequests)) {}

  void Write(TWebLogLevel level, std::string_view m) const {
    if (Log) Log(level, m);
  }

  // A place among the requests served at once; given back on every path out.
  class TSlot {
   public:
    explicit TSlot(TImpl& impl) : impl_(impl) {}
    ~TSlot() { Release(); }
    bool Acquire() {
      while (!impl_.Stopping) {
        if (impl_.Slots.try_acquire_for(std::chrono::milliseconds(200))) {
          held_ = true;
          return true;
        }
      }
      return false;
    }
    void Release() {
      if (held_) impl_.Slots.release();
      held_ = false;
    }

   private:
    TImpl& impl_;
    bool held_ = false;
  };

  void Reap() {
    std::list<std::unique_ptr<TConnection>> finished;
    {
      std::lock_guard lock(ConnectionsLock);
      for (auto it = Connections.begin(); it != Connections.end();) {
        if ((*it)->Done) {
          finished.push_back(std::move(*it));
          it = Connections.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : finished)
      if (c->Thread.joinable()) c->Thread.join();
  }

  asio::awaitable<void> AcceptLoop() {
    for (;;) {
      auto connection = std::make_unique<TConnection>();
      auto [ec, socket] = co_await Acceptor->async_accept(connection->Ioc, kAwait);
      if (Stopping || ec == asio::error::operation_aborted) co_return;
      Reap();
      if (ec) {
        Write(TWebLogLevel::Warning, "Accepting a connection failed: " + ec.message());
        continue;
      }
      TConnection* c = connection.get();
      {
        std::lock_guard lock(ConnectionsLock);
        Connections.push_back(std::move(connection));
      }
      c->Thread = std::thread([this, c, s = std::move(socket)]() mutable {
        asio::co_spawn(c->Ioc, Session(std::move(s)), asio::detached);
        try {
          c->Ioc.run();
        } catch (const std::exception& e) {
          Write(TWebLogLevel::Error, std::string("Connection failed: ") + e.what());
        }
        c->Done = true;
      });
    }
  }

  // Answers the "Authorization" scheme: bearer (any letter case) and well-formed Basic
  // credentials ("user:password" in Base64) pass on; anything else is refused with a
  // Basic challenge.
  bool CheckAuthorization(const TRequest& request, TResponse& refusal) const {
    const auto header = request.Headers.Get("Authorization");
    if (!header || Trim(*header).empty()) return true;
    const std::string_view value = Trim(*header);
    const auto space = value.find(' ');
    const std::string_view scheme = value.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(value.substr(space));
    if (EqualsIgnoreCase(scheme, "bearer")) return true;
    if (EqualsIgnoreCase(scheme, "basic")) {
      const auto decoded = base::Base64Decode(rest, base::TBase64Input::Strict);
      if (decoded && decoded->find(':') != std::string::npos) return true;
    }
    refusal.Status = 401;
    refusal.Headers.Set("WWW-Authenticate", "Basic realm=\"" + Options.BasicRealm + "\"");
    refusal.SetContentType("text/plain; charset=UTF-8");
    refusal.Body = "Unauthorized";
    refusal.Close = true;
    return false;
  }

  using TStream = beast::ssl_stream<beast::tcp_stream>;

  // A body sent from a file: read and written in chunks, never held whole in memory.
  asio::awaitable<bool> WriteFileResponse(TStream& stream, const TRequest& request, TResponse& response) {
    http::response<http::file_body> msg;
    msg.version(request.Version);
    msg.result(static_cast<unsigned>(response.Status));
    for (const auto& [name, value] : response.Headers.Fields()) msg.insert(name, value);
    if (!Options.ServerName.empty() && !response.Headers.Has("Server")) msg.set(http::field::server, Options.ServerName);
    boost::system::error_code ec;
    msg.body().open(response.BodyFile->string().c_str(), beast::file_mode::scan, ec);
    if (ec) {
      Write(TWebLogLevel::Error, "Cannot open the answer's file: " + ec.message());
      TResponse failure = SimpleAnswer(500, "Internal server error");
      failure.Close = response.Close;
      co_return co_await WriteResponse(stream, request, failure);
    }
    msg.prepare_payload();
    msg.keep_alive(!response.Close);
    stream.next_layer().expires_after(Options.TransferTimeout);
    http::response_serializer<http::file_body> sr(msg);
    if (request.Method == "HEAD") {
      std::tie(ec, std::ignore) = co_await http::async_write_header(stream, sr, kAwait);
      co_return !ec;
    }
    while (!sr.is_done()) {
      stream.next_layer().expires_after(Options.TransferTimeout);
      std::tie(ec, std::ignore) = co_await http::async_write_some(stream, sr, kAwait);
      if (ec) co_return false;
    }
    co_return true;
  }

  asio::awaitable<bool> WriteResponse(TStream& stream, const TRequest& request, TResponse& response) {
    const bool noBody = response.Status == 204 || response.Status == 304 || response.Status < 200;
    if (response.BodyFile && !noBody) co_return co_await WriteFileResponse(stream, request, response);
    http::response<http::string_body> msg;
    msg.version(request.Version);
    msg.result(static_cast<unsigned>(response.Status));
    for (const auto& [name, value] : response.Headers.Fields()) msg.insert(name, value);
    if (!Options.ServerName.empty() && !response.Headers.Has("Server")) msg.set(http::field::server, Options.ServerName);
    if (noBody) {
      msg.erase(http::field::content_length);
      msg.erase(http::field::content_type);
    } else {
      msg.body() = std::move(response.Body);
      msg.prepare_payload();
    }
    msg.keep_alive(!response.Close);
    stream.next_layer().expires_after(Options.TransferTimeout);
    boost::system::error_code ec;
    if (request.Method == "HEAD") {
      http::response_serializer<http::string_body> sr(msg);
      std::tie(ec, std::ignore) = co_await http::async_write_header(stream, sr, kAwait);
    } else {
      std::tie(ec, std::ignore) = co_await http::async_write(stream, msg, kAwait);
    }
    co_return !ec;
  }

  // After a refusal sent before the body was read: takes in (and drops) what the
  // client is still sending, for a short while and a bounded amount, so that a
  // client that writes its whole body before reading gets the answer instead of a reset.
  asio::awaitable<void> Drain(TStream& stream) {
    std::array<char, 16384> scratch;
    std::size_t total = 0;
    const auto until = std::chrono::steady_clock::now() + Options.DrainTimeout;
    while (total < Options.DrainLimit && std::chrono::steady_clock::now() < until) {
      stream.next_layer().expires_at(until);
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(scratch), kAwait);
      if (ec) break;
      total += n;
    }
  }

  asio::awaitable<void> WriteContinue(TStream& stream, unsigned version) {
    http::response<http::empty_body> msg{http::status::continue_, version};
    stream.next_layer().expires_after(Options.TransferTimeout);
    co_await http::async_write(stream, msg, kAwait);
  }

  static TRequest MakeRequest(const http::request<http::empty_body>& head, const std::string& remote) {
    TRequest r;
    r.Method = std::string(head.method_string());
    r.Target = std::string(head.target());
    const auto q = r.Target.find('?');
    r.Path = r.Target.substr(0, q);
    if (q != std::string::npos) r.Query = r.Target.substr(q + 1);
    r.Version = head.version();
    for (const auto& field : head) r.Headers.Add(std::string(field.name_string()), std::string(field.value()));
    r.RemoteAddress = remote;
    return r;
  }

  static TResponse SimpleAnswer(int status, std::string text) {
    TResponse r;
    r.Status = status;
    r.SetContentType("text/plain; charset=UTF-8");
    r.Body = std::move(text);
    r.Close = true;
    return r;
  }

  void Dispatch(TRequest& request, TResponse& response) {
    try {
      Handler->OnRequest(request, response);
    } catch (const std::exception& e) {
      Write(TWebLogLevel::Error, std::string("Request failed: ") + e.what());
      response = SimpleAnswer(500, "Internal server error");
    }
  }

  asio::awaitable<void> Session(tcp::socket socket) {
    std::string remote;
    {
      boost::system::error_code ec;
      // An answer goes out in several writes (TLS records); without this the last one
      // waits for the client's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), ec);
      auto ep = socket.remote_endpoint(ec);
      if (!ec) remote = ep.address().to_string();
    }
    TStream stream(beast::tcp_stream(std::move(socket)), Tls->Impl().Context);
    stream.next_layer().expires_after(Options.TransferTimeout);
    auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAwait);
    if (hec) co_return;

    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::empty_body> head;
      head.header_limit(static_cast<std::uint32_t>(Options.MaxHeaderSize));
      // The body's size is decided once the headers are known (file or memory);
      // the header parser's own default limit would refuse every large upload.
      head.body_limit(boost::none);
      stream.next_layer().expires_after(Options.IdleTimeout);
      auto [rec, n] = co_await http::async_read_header(stream, buffer, head, kAwait);
      if (rec) {
        if (rec == http::error::header_limit) {
          TRequest none;
          auto answer = SimpleAnswer(431, "Request header fields too large");
          co_await WriteResponse(stream, none, answer);
        } else if (rec != http::error::end_of_stream && rec != asio::ssl::error::stream_truncated &&
                   rec != beast::error::timeout && rec != asio::error::eof &&
                   rec != asio::error::connection_reset && rec != asio::error::operation_aborted) {
          if (rec.category() == http::make_error_code(http::error::bad_method).category()) {
            TRequest none;
            auto answer = SimpleAnswer(400, "Bad request");
            co_await WriteResponse(stream, none, answer);
          }
        }
        break;
      }
      TRequest request = MakeRequest(head.get(), remote);
      const bool keepAlive = head.get().keep_alive();
      TResponse response;
      if (!CheckAuthorization(request, response)) {
        co_await WriteResponse(stream, request, response);
        break;
      }

      TSlot slot(*this);
      if (!slot.Acquire()) break;

      THeadersDecision decision;
      try {
        decision = Handler->OnHeaders(request);
      } catch (const std::exception& e) {
        Write(TWebLogLevel::Error, std::string("Request refused: ") + e.what());
        decision = THeadersDecision::Refuse(SimpleAnswer(500, "Internal server error"));
      }
      if (decision.Kind == THeadersDecision::TKind::Reject) {
        response = std::move(decision.Answer);
        response.Close = true;
        if (co_await WriteResponse(stream, request, response)) co_await Drain(stream);
        break;
      }
      const bool expectContinue = EqualsIgnoreCase(request.Headers.Value("Expect"), "100-continue");

      if (decision.Kind == THeadersDecision::TKind::File) {
        TPartialFile guard(decision.File);
        http::request_parser<http::file_body> body(std::move(head));
        body.body_limit(boost::none);
        std::error_code fec;
        std::filesystem::create_directories(decision.File.parent_path(), fec);
        beast::error_code oec;
        body.get().body().open(decision.File.c_str(), beast::file_mode::write_new, oec);
        if (fec || oec) {
          Write(TWebLogLevel::Error, "Cannot create the upload file " + decision.File.string() + ": " +
                                         (fec ? fec.message() : oec.message()));
          response = SimpleAnswer(500, "Internal server error");
          co_await WriteResponse(stream, request, response);
          break;
        }
        if (expectContinue && !body.is_done()) co_await WriteContinue(stream, request.Version);
        bool broken = false;
        while (!body.is_done()) {
          stream.next_layer().expires_after(Options.TransferTimeout);
          auto [bec, m] = co_await http::async_read_some(stream, buffer, body, kAwait);
          if (bec) {
            Write(TWebLogLevel::Error, "The upload body of " + request.Path + " broke off: " + bec.message());
            broken = true;
            break;
          }
        }
        if (broken) break;  // the guard removes the partial file
        beast::error_code cec;
        body.get().body().file().close(cec);
        if (cec) {
          Write(TWebLogLevel::Error, "Cannot close the upload file " + decision.File.string() + ": " + cec.message());
          break;
        }
        guard.Keep();
        request.BodyFile = decision.File;
      } else {
        http::request_parser<http::string_body> body(std::move(head));
        body.body_limit(Options.MaxBodyInMemory);
        const auto declared = body.content_length();
        if (declared && *declared > Options.MaxBodyInMemory) {
          response = SimpleAnswer(413, "Request entity too large");
          co_await WriteResponse(stream, request, response);
          break;
        }
        if (expectContinue && !body.is_done()) co_await WriteContinue(stream, request.Version);
        bool failed = false;
        while (!body.is_done()) {
          stream.next_layer().expires_after(Options.TransferTimeout);
          auto [bec, m] = co_await http::async_read_some(stream, buffer, body, kAwait);
          if (bec) {
            if (bec == http::error::body_limit) {
              response = SimpleAnswer(413, "Request entity too large");
              co_await WriteResponse(stream, request, response);
            }
            failed = true;
            break;
          }
        }
        if (failed) break;
        request.Body = std::move(body.get().body());
      }

      Dispatch(request, response);
      slot.Release();
      if (!keepAlive) response.Close = true;
      if (!co_await WriteResponse(stream, request, response) || response.Close) break;
    }
    stream.next_layer().expires_after(std::chrono::seconds(2));
    co_await stream.async_shutdown(kAwait);
  }

  void CloseConnections() {
    std::list<std::unique_ptr<TConnection>> all;
    {
      std::lock_guard lock(ConnectionsLock);
      all.swap(Connections);
    }
    for (auto& c : all) c->Ioc.stop();
    for (auto& c : all)
      if (c->Thread.joinable()) c->Thread.join();
    // Destroying each io_context ends the suspended sessions: sockets close and
    // unfinished upload files are removed.
  }
};

THttpServer::THttpServer(THttpServerOptions options, std::shared_ptr<TIOHandleSSL> tls,
                         std::shared_ptr<IHttpHandler> handler, TWebLogSink log)
    : impl_(std::make_unique<TImpl>(std::move(options), std::move(tls), std::move(handler), std::move(log))) {
  if (!impl_->Tls || !impl_->Handler) throw std::invalid_argument("THttpServer needs a TLS handler and a request handler");
}

THttpServer::~THttpServer() { Stop(); }

void THttpServer::Start() {
  std::lock_guard stopLock(impl_->StopLock);
  if (impl_->Running) return;
  impl_->Tls->Open();
  const auto address = asio::ip::make_address(impl_->Options.Address);
  tcp::endpoint endpoint(address, impl_->Options.Port);
  auto& acceptor = impl_->Acceptor.emplace(impl_->AcceptIoc);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(impl_->Options.Backlog);
  impl_->BoundPort = acceptor.local_endpoint().port();
  impl_->Stopping = false;
  impl_->AcceptIoc.restart();
  asio::co_spawn(impl_->AcceptIoc, impl_->AcceptLoop(), asio::detached);
  impl_->AcceptThread = std::thread([impl = impl_.get()] {
    try {
      impl->AcceptIoc.run();
    } catch (const std::exception& e) {
      impl->Write(TWebLogLevel::Error, std::string("The listener stopped: ") + e.what());
    }
  });
  impl_->Running = true;
}

void THttpServer::Stop() {
  std::lock_guard stopLock(impl_->StopLock);
  if (!impl_->Running) return;
  impl_->Stopping = true;
  asio::post(impl_->AcceptIoc, [impl = impl_.get()] {
    boost::system::error_code ec;
    impl->Acceptor->close(ec);
  });
  if (impl_->AcceptThread.joinable()) impl_->AcceptThread.join();
  impl_->Acceptor.reset();
  impl_->CloseConnections();
  impl_->Running = false;
}

bool THttpServer::Active() const { return impl_->Running; }
std::uint16_t THttpServer::Port() const { return impl_->BoundPort; }
const THttpServerOptions& THttpServer::Options() const { return impl_->Options; }

}  // namespace dossiva::platform::web

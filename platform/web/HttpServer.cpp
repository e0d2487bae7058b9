#include "platform/web/HttpServer.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/Processors.h"
#include "platform/web/IOHandleSSLImpl.h"
#include "platform/web/ResponseBytes.h"
#include "platform/web/TlsSession.h"
#include "platform/web/LoopThreads.h"

namespace dossiva::platform::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using base::EqualsIgnoreCase;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kRecordSize = 16 * 1024;            // the plain text of the largest TLS record
constexpr std::size_t kBodyReadSize = 4 * kRecordSize;    // a body read into memory, per step
constexpr std::size_t kUploadBufferSize = 1024 * 1024;    // a body streamed to a file, per step
constexpr std::size_t kFileAnswerChunk = 256 * 1024;      // an answer sent from a file, per step
constexpr auto kSweepInterval = std::chrono::milliseconds(250);
// Freed memory goes back to the system once this many connections have closed since
// the last time, so that a burst of connections leaves no heap behind.
constexpr std::size_t kTrimAfterClosed = 64;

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

// A large transfer buffer taken straight from the system and given back whole, so
// that an upload leaves nothing in the heap.
class TPageBuffer {
 public:
  explicit TPageBuffer(std::size_t size) : size_(size) {
    data_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) throw std::bad_alloc();
  }
  ~TPageBuffer() { ::munmap(data_, size_); }
  TPageBuffer(const TPageBuffer&) = delete;
  TPageBuffer& operator=(const TPageBuffer&) = delete;
  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  void* data_;
  std::size_t size_;
};

class TFileHandle {
 public:
  explicit TFileHandle(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TFileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

std::chrono::milliseconds Millis(std::chrono::seconds s) { return std::chrono::duration_cast<std::chrono::milliseconds>(s); }

}  // namespace

class TConnection;

// One event loop of the listener with the connections that wait on it (TLS handshake,
// the headers of the next request, the last bytes before a close). Only the thread
// that leads the loop touches this state.
struct TIoLoop {
  TIoLoop(std::size_t index, asio::io_context& context) : Index(index), Ioc(context), Sweep(context) {}
  const std::size_t Index;
  asio::io_context& Ioc;
  asio::steady_timer Sweep;
  std::list<std::shared_ptr<TConnection>> Connections;
  std::array<char, kRecordSize> Scratch{};
};

// What the listener shares with its connections.
struct TServerState {
  THttpServerOptions Options;
  std::shared_ptr<TIOHandleSSL> Tls;
  std::shared_ptr<IHttpHandler> Handler;
  TWebLogSink Log;

  std::unique_ptr<TLoopThreads> Threads;
  std::vector<std::unique_ptr<TIoLoop>> Io;
  std::atomic<bool> Stopping{false};
  std::atomic<std::size_t> OpenConnections{0};

  // Requests in progress, at most MaxConcurrentRequests; the others wait their turn.
  std::mutex RequestsLock;
  std::condition_variable RequestsDone;
  std::size_t InProgress = 0;
  std::deque<std::shared_ptr<TConnection>> Pending;

  // True when the request may start now; otherwise the connection waits in line.
  bool BeginRequest(const std::shared_ptr<TConnection>& connection) {
    std::lock_guard lock(RequestsLock);
    if (InProgress < Options.MaxConcurrentRequests) {
      ++InProgress;
      return true;
    }
    Pending.push_back(connection);
    return false;
  }
  // The connection whose request starts in place of the one that ended, if any.
  std::shared_ptr<TConnection> EndRequest() {
    std::lock_guard lock(RequestsLock);
    if (!Pending.empty() && !Stopping) {
      auto next = std::move(Pending.front());
      Pending.pop_front();
      return next;
    }
    if (--InProgress == 0) RequestsDone.notify_all();
    return nullptr;
  }

  void Write(TWebLogLevel level, std::string_view m) const {
    if (Log) Log(level, m);
  }

  SSL_CTX* TlsContext() const { return Tls->Impl().Context.native_handle(); }

  static TResponse SimpleAnswer(int status, std::string text) {
    TResponse r;
    r.Status = status;
    r.SetContentType("text/plain; charset=UTF-8");
    r.Body = std::move(text);
    r.Close = true;
    return r;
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

  void Dispatch(TRequest& request, TResponse& response) {
    try {
      Handler->OnRequest(request, response);
    } catch (const std::exception& e) {
      Write(TWebLogLevel::Error, std::string("Request failed: ") + e.what());
      response = SimpleAnswer(500, "Internal server error");
    }
  }
};

// One client connection. While it waits (handshake, the next request's headers, a
// close) it lives on its event loop and costs its socket, TLS state and inbox; once a
// request's headers are in, the request runs whole (pre-check, body, handler, answer)
// on one worker thread with blocking reads and writes, and the connection goes back
// to waiting on its loop.
class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(TServerState& server, TIoLoop& io, tcp::socket socket)
      : server_(server), io_(io), socket_(std::move(socket)) {}

  // The methods below run on the thread that leads the connection's loop, until a
  // request starts: the request (RunRequest and what it calls) runs on its worker.

  void Start(std::list<std::shared_ptr<TConnection>>::iterator position) {
    position_ = position;
    ++server_.OpenConnections;
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    // An answer may go out in several writes (TLS records); without this the last one
    // waits for the client's delayed acknowledgement.
    socket_.set_option(tcp::no_delay(true), ec);
    const auto ep = socket_.remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
    try {
      tls_.emplace(server_.TlsContext(), socket_.native_handle());
    } catch (const std::exception& e) {
      server_.Write(TWebLogLevel::Error, e.what());
      return Close();
    }
    phase_ = TPhase::Handshake;
    deadline_ = Clock::now() + server_.Options.TransferTimeout;
    Handshake();
  }

  bool Expired(Clock::time_point now) const {
    return (phase_ == TPhase::Handshake || phase_ == TPhase::Headers || phase_ == TPhase::Closing) && now >= deadline_;
  }

  // Closes the socket now and leaves the thread's list.
  void Close() {
    if (phase_ == TPhase::Closed) return;
    const auto keep = shared_from_this();
    phase_ = TPhase::Closed;
    boost::system::error_code ec;
    socket_.close(ec);
    tls_.reset();
    head_.reset();
    input_ = beast::flat_buffer();
    io_.Connections.erase(position_);
    --server_.OpenConnections;
  }

  // The listener stops: a waiting connection closes; a request in progress has its
  // socket shut, so that its worker's reads and writes end at once.
  void Abort() {
    if (phase_ == TPhase::Request) {
      ::shutdown(socket_.native_handle(), SHUT_RDWR);
    } else {
      Close();
    }
  }

 private:
  enum class TPhase { Handshake, Headers, Request, Closing, Closed };
  // How a request leaves the connection: ready for the next one, to be closed after
  // the client has had its answer, or broken.
  enum class TAfter { Next, Linger, Abort };

  void WaitFor(TTlsStatus want, void (TConnection::*next)()) {
    if (want == TTlsStatus::WantWrite) {
      return socket_.async_wait(tcp::socket::wait_write,
                                [self = shared_from_this(), next](const boost::system::error_code& ec) {
                                  if (self->phase_ == TPhase::Closed) return;
                                  if (ec || self->server_.Stopping) return self->Close();
                                  ((*self).*next)();
                                });
    }
    // The wait for input receives what has arrived into the connection's inbox, for the
    // session to read first. It tries the socket straight away and otherwise waits on
    // the loop's registration as it stands, where a bare wait would register the socket
    // anew (a system call for every request). An end of file or a broken connection
    // closes the connection, as reading would.
    socket_.async_receive(asio::buffer(inbox_),
                          [self = shared_from_this(), next](const boost::system::error_code& ec, std::size_t n) {
                            if (self->phase_ == TPhase::Closed) return;
                            if (ec || self->server_.Stopping) return self->Close();
                            if (self->phase_ == TPhase::Closing) {
                              self->drained_ += n;  // dropped unread
                            } else {
                              self->tls_->Received(self->inbox_.data(), n);
                            }
                            ((*self).*next)();
                          });
  }

  // The wait for the next request starts once the loop has seen to the connections
  // that were ready with this one: by then the client has often sent it, and the
  // wait's first look at the socket finds it instead of nothing.
  void WaitAfterRequest() {
    asio::post(io_.Ioc, [self = shared_from_this()] {
      if (self->phase_ == TPhase::Closed) return;
      if (self->server_.Stopping) return self->Close();
      self->WaitFor(TTlsStatus::WantRead, &TConnection::ReadHeaders);
    });
  }

  void Handshake() {
    const TTlsStatus status = tls_->Handshake();
    if (status == TTlsStatus::Done) return BeginHeaders();
    if (status == TTlsStatus::WantRead || status == TTlsStatus::WantWrite) return WaitFor(status, &TConnection::Handshake);
    Close();
  }

  void PrepareHeaders() {
    phase_ = TPhase::Headers;
    deadline_ = Clock::now() + server_.Options.IdleTimeout;
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(server_.Options.MaxHeaderSize));
    // The body's size is decided once the headers are known (file or memory); the
    // header parser's own default limit would refuse every large upload.
    head_->body_limit(boost::none);
  }

  void BeginHeaders() {
    PrepareHeaders();
    ReadHeaders();
  }

  // Takes in what has arrived until the headers are whole, then runs the request; a
  // request that leaves the connection ready here makes way for the next one in the
  // same loop (requests sent one after the other cost no stack). Reading goes on until
  // the session has nothing more to give before the connection waits; after a request,
  // a session with nothing of its own in store leaves the look at the socket to the
  // wait, which makes it anyway.
  void ReadHeaders() {
    for (;;) {
      if (input_.size() > 0) {
        beast::error_code ec;
        const std::size_t used = head_->put(input_.data(), ec);
        input_.consume(used);
        if (ec && ec != http::error::need_more) return BadHeaders(ec);
        if (head_->is_header_done()) {
          if (!HeadersDone()) return;
          PrepareHeaders();
          if (input_.size() > 0) continue;  // the next request came with this one
          if (!tls_->Pending()) {
            input_.shrink_to_fit();
            return WaitAfterRequest();
          }
        } else if (!ec && used > 0) {
          continue;
        }
      }
      const TTlsResult r = tls_->Read(io_.Scratch.data(), io_.Scratch.size());
      if (r.Status == TTlsStatus::Done) {
        const auto space = input_.prepare(r.Bytes);
        std::memcpy(space.data(), io_.Scratch.data(), r.Bytes);
        input_.commit(r.Bytes);
      } else if (r.Status == TTlsStatus::WantRead || r.Status == TTlsStatus::WantWrite) {
        if (input_.size() == 0) input_.shrink_to_fit();
        return WaitFor(r.Status, &TConnection::ReadHeaders);
      } else {
        return Close();
      }
    }
  }

  // True when the request ran here and the connection waits for the next one.
  bool HeadersDone() {
    phase_ = TPhase::Request;
    return server_.BeginRequest(shared_from_this()) && Serve();
  }

  void BadHeaders(const beast::error_code& ec) {
    if (ec.category() != http::make_error_code(http::error::header_limit).category()) return Close();
    TResponse answer = ec == http::error::header_limit ? TServerState::SimpleAnswer(431, "Request header fields too large")
                                                       : TServerState::SimpleAnswer(400, "Bad request");
    http::response<http::string_body> msg = Message(TRequest{}, answer);
    msg.body() = std::move(answer.Body);
    msg.prepare_payload();
    msg.keep_alive(false);
    // A short answer: one attempt; a client that does not read gets the close alone.
    const std::string bytes = ResponseBytes(msg, false);
    tls_->Write(bytes.data(), bytes.size());
    Linger();
  }

  // After the last answer: the closing alert goes out and the client's sending side is
  // let run out (a bounded time and amount, the bytes dropped unread), so that a client
  // still sending gets its answer instead of a reset.
  void Linger() {
    phase_ = TPhase::Closing;
    deadline_ = Clock::now() + server_.Options.DrainTimeout;
    drained_ = 0;
    tls_->Close();
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    DrainInput();
  }

  void DrainInput() {
    for (;;) {
      if (drained_ >= server_.Options.DrainLimit) return Close();
      boost::system::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(io_.Scratch), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        return WaitFor(TTlsStatus::WantRead, &TConnection::DrainInput);
      }
      drained_ += n;
      if (ec || drained_ >= server_.Options.DrainLimit) return Close();
    }
  }

  // True when the connection is ready for its next request.
  bool AfterRequest(TAfter after) {
    if (phase_ == TPhase::Closed) return false;
    if (server_.Stopping) {
      Close();
      return false;
    }
    switch (after) {
      case TAfter::Next:
        return true;
      case TAfter::Linger:
        Linger();
        return false;
      case TAfter::Abort:
        Close();
        return false;
    }
    return false;
  }

  // Runs the request on this thread, which is its worker from here on: should the
  // request take a while, another thread takes the loop over meanwhile. True when this
  // thread still leads the loop and the connection waits for its next request.
  bool Serve() {
    TAfter after = TAfter::Abort;
    const bool leading = server_.Threads->RunJob(io_.Index, [&] {
      try {
        after = RunRequest();
      } catch (const std::exception& e) {
        server_.Write(TWebLogLevel::Error, std::string("Connection failed: ") + e.what());
      }
      head_.reset();
      if (input_.size() == 0) input_.shrink_to_fit();
    });
    if (auto next = server_.EndRequest()) next->Resume();
    if (leading) return AfterRequest(after);
    asio::post(io_.Ioc, [self = shared_from_this(), after] {
      if (self->AfterRequest(after)) self->BeginHeaders();
    });
    return false;
  }

  // A request that waited its turn starts on its own loop.
  void Resume() {
    asio::post(io_.Ioc, [self = shared_from_this()] {
      if (self->Serve()) self->BeginHeaders();
    });
  }

  // ---- the request, on its worker ----

  std::chrono::milliseconds TransferTimeout() const { return Millis(server_.Options.TransferTimeout); }

  TAfter RunRequest() {
    const auto& options = server_.Options;
    TRequest request = TServerState::MakeRequest(head_->get(), remote_);
    const bool keepAlive = head_->get().keep_alive();
    TResponse response;
    if (!server_.CheckAuthorization(request, response)) return Answer(request, response);

    THeadersDecision decision;
    try {
      decision = server_.Handler->OnHeaders(request);
    } catch (const std::exception& e) {
      server_.Write(TWebLogLevel::Error, std::string("Request refused: ") + e.what());
      decision = THeadersDecision::Refuse(TServerState::SimpleAnswer(500, "Internal server error"));
    }
    if (decision.Kind == THeadersDecision::TKind::Reject) {
      response = std::move(decision.Answer);
      response.Close = true;
      return Answer(request, response);
    }
    const bool expectContinue = EqualsIgnoreCase(request.Headers.Value("Expect"), "100-continue");

    if (decision.Kind == THeadersDecision::TKind::File) {
      TPartialFile guard(decision.File);
      http::request_parser<http::file_body> body(std::move(*head_));
      body.body_limit(boost::none);
      body.eager(true);
      std::error_code fec;
      std::filesystem::create_directories(decision.File.parent_path(), fec);
      beast::error_code oec;
      body.get().body().open(decision.File.c_str(), beast::file_mode::write_new, oec);
      if (fec || oec) {
        server_.Write(TWebLogLevel::Error, "Cannot create the upload file " + decision.File.string() + ": " +
                                               (fec ? fec.message() : oec.message()));
        response = TServerState::SimpleAnswer(500, "Internal server error");
        return Answer(request, response);
      }
      if (expectContinue && !body.is_done() && !WriteContinue(request.Version)) return TAfter::Abort;
      // The body goes from the socket to the file in large steps through a buffer of
      // its own; what arrived with the headers comes first.
      TPageBuffer page(kUploadBufferSize);
      beast::flat_static_buffer_base buffer(page.Data(), page.Size());
      MoveInput(input_, buffer);
      if (const auto ec = ReadBody(body, buffer, page.Size())) {
        server_.Write(TWebLogLevel::Error, "The upload body of " + request.Path + " broke off: " + ec.message());
        return TAfter::Abort;  // the guard removes the partial file
      }
      MoveInput(buffer, input_);
      beast::error_code cec;
      body.get().body().file().close(cec);
      if (cec) {
        server_.Write(TWebLogLevel::Error,
                      "Cannot close the upload file " + decision.File.string() + ": " + cec.message());
        return TAfter::Linger;
      }
      guard.Keep();
      request.BodyFile = decision.File;
    } else {
      http::request_parser<http::string_body> body(std::move(*head_));
      body.body_limit(options.MaxBodyInMemory);
      body.eager(true);
      const auto declared = body.content_length();
      if (declared && *declared > options.MaxBodyInMemory) {
        response = TServerState::SimpleAnswer(413, "Request entity too large");
        return Answer(request, response);
      }
      if (expectContinue && !body.is_done() && !WriteContinue(request.Version)) return TAfter::Abort;
      if (const auto ec = ReadBody(body, input_, kBodyReadSize)) {
        if (ec != http::error::body_limit) return TAfter::Abort;
        response = TServerState::SimpleAnswer(413, "Request entity too large");
        return Answer(request, response);
      }
      request.Body = std::move(body.get().body());
    }
    head_.reset();

    server_.Dispatch(request, response);
    if (!keepAlive) response.Close = true;
    if (!WriteResponse(request, response)) return TAfter::Abort;
    return response.Close ? TAfter::Linger : TAfter::Next;
  }

  // An answer after which the connection closes.
  TAfter Answer(const TRequest& request, TResponse& response) {
    response.Close = true;
    return WriteResponse(request, response) ? TAfter::Linger : TAfter::Abort;
  }

  template <class From, class To>
  static void MoveInput(From& from, To& to) {
    if (from.size() == 0) return;
    const auto space = to.prepare(from.size());
    std::memcpy(space.data(), from.data().data(), from.size());
    to.commit(from.size());
    from.consume(from.size());
  }

  // Feeds the parser until the body is whole. Each step waits for the first bytes and
  // then takes whatever else has already arrived, up to `step` bytes.
  template <class Parser, class Buffer>
  beast::error_code ReadBody(Parser& parser, Buffer& buffer, std::size_t step) {
    while (!parser.is_done()) {
      if (buffer.size() > 0) {
        beast::error_code ec;
        const std::size_t used = parser.put(buffer.data(), ec);
        buffer.consume(used);
        if (ec && ec != http::error::need_more) return ec;
        if (parser.is_done()) break;
        if (!ec && used > 0) continue;
      }
      const std::size_t room = std::min(step, buffer.max_size() - buffer.size());
      if (room == 0) return http::error::buffer_overflow;
      const auto space = buffer.prepare(room);
      char* data = static_cast<char*>(space.data());
      TTlsResult r = tls_->ReadWait(data, room, TransferTimeout());
      if (r.Status == TTlsStatus::TimedOut) return beast::error::timeout;
      if (r.Status == TTlsStatus::Closed) return http::error::partial_message;
      if (r.Status != TTlsStatus::Done) return asio::error::connection_reset;
      std::size_t got = r.Bytes;
      while (got < room) {
        r = tls_->Read(data + got, room - got);
        if (r.Status != TTlsStatus::Done) break;  // nothing more waiting; a failure shows on the next step
        got += r.Bytes;
      }
      buffer.commit(got);
    }
    return {};
  }

  bool WriteContinue(unsigned version) {
    http::response<http::empty_body> msg{http::status::continue_, version};
    const std::string bytes = ResponseBytes(msg, false);
    return tls_->WriteAll(bytes.data(), bytes.size(), TransferTimeout());
  }

  template <class Body>
  http::response<Body> Message(const TRequest& request, const TResponse& response) const {
    http::response<Body> msg;
    msg.version(request.Version);
    msg.result(static_cast<unsigned>(response.Status));
    for (const auto& [name, value] : response.Headers.Fields()) msg.insert(name, value);
    if (!server_.Options.ServerName.empty() && !response.Headers.Has("Server"))
      msg.set(http::field::server, server_.Options.ServerName);
    return msg;
  }
  http::response<http::string_body> Message(const TRequest& request, const TResponse& response) const {
    return Message<http::string_body>(request, response);
  }

  bool WriteResponse(const TRequest& request, TResponse& response) {
    const bool noBody = response.Status == 204 || response.Status == 304 || response.Status < 200;
    if (response.BodyFile && !noBody) return WriteFileResponse(request, response);
    auto msg = Message(request, response);
    if (noBody) {
      msg.erase(http::field::content_length);
      msg.erase(http::field::content_type);
    } else {
      msg.body() = std::move(response.Body);
      msg.prepare_payload();
    }
    msg.keep_alive(!response.Close);
    // Header and body leave in one write, so a short answer is one TLS record.
    const std::string bytes = ResponseBytes(msg, request.Method == "HEAD");
    return tls_->WriteAll(bytes.data(), bytes.size(), TransferTimeout());
  }

  // A body sent from a file: read and written in large pieces, never held whole in memory.
  bool WriteFileResponse(const TRequest& request, TResponse& response) {
    TFileHandle file(*response.BodyFile);
    struct stat info {};
    if (file.Fd() < 0 || ::fstat(file.Fd(), &info) != 0) {
      server_.Write(TWebLogLevel::Error, std::string("Cannot open the answer's file: ") + std::strerror(errno));
      TResponse failure = TServerState::SimpleAnswer(500, "Internal server error");
      failure.Close = response.Close;
      return WriteResponse(request, failure);
    }
    auto msg = Message<http::empty_body>(request, response);
    msg.content_length(static_cast<std::uint64_t>(info.st_size));
    msg.keep_alive(!response.Close);
    const std::string head = ResponseBytes(msg, true);
    if (!tls_->WriteAll(head.data(), head.size(), TransferTimeout())) return false;
    if (request.Method == "HEAD") return true;
    TPageBuffer chunk(kFileAnswerChunk);
    auto left = static_cast<std::uint64_t>(info.st_size);
    while (left > 0) {
      const ssize_t n = ::read(file.Fd(), chunk.Data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.Size())));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        server_.Write(TWebLogLevel::Error, "Cannot read the answer's file " + response.BodyFile->string());
        return false;  // the length was promised: the connection must end
      }
      if (!tls_->WriteAll(chunk.Data(), static_cast<std::size_t>(n), TransferTimeout())) return false;
      left -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  TServerState& server_;
  TIoLoop& io_;
  tcp::socket socket_;
  std::list<std::shared_ptr<TConnection>>::iterator position_;
  // Owned by the loop while the connection waits, by the worker during a request.
  std::optional<TTlsSession> tls_;
  TPhase phase_ = TPhase::Handshake;
  Clock::time_point deadline_;
  std::string remote_;
  beast::flat_buffer input_;  // received and not yet parsed
  std::optional<http::request_parser<http::empty_body>> head_;
  std::size_t drained_ = 0;
  // What the wait for input received, until the session has read it. Small, as every
  // waiting connection has it: a short request fits whole, a longer one is read on
  // from the socket.
  std::array<char, 1024> inbox_{};
};

struct THttpServer::TImpl : TServerState {
  std::optional<tcp::acceptor> Acceptor;
  std::uint16_t BoundPort = 0;
  std::atomic<bool> Running{false};
  std::mutex StopLock;
  std::size_t NextLoop = 0;
  std::size_t OpenAtLastTrim = 0;  // on the first loop only

  TImpl(THttpServerOptions options, std::shared_ptr<TIOHandleSSL> tls, std::shared_ptr<IHttpHandler> handler,
        TWebLogSink log) {
    Options = std::move(options);
    Tls = std::move(tls);
    Handler = std::move(handler);
    Log = std::move(log);
  }

  std::size_t LoopCount() const {
    if (Options.EventLoops > 0) return Options.EventLoops;
    return base::UsableProcessorCount();
  }

  void Accept() {
    TIoLoop& target = *Io[NextLoop++ % Io.size()];
    Acceptor->async_accept(target.Ioc, [this, &target](const boost::system::error_code& ec, tcp::socket socket) {
      if (Stopping || ec == asio::error::operation_aborted) return;
      if (ec) {
        Write(TWebLogLevel::Warning, "Accepting a connection failed: " + ec.message());
      } else {
        asio::post(target.Ioc, [this, &target, s = std::move(socket)]() mutable { Open(target, std::move(s)); });
      }
      Accept();
    });
  }

  void Open(TIoLoop& io, tcp::socket socket) {
    if (Stopping) return;
    auto connection = std::make_shared<TConnection>(*this, io, std::move(socket));
    io.Connections.push_front(connection);
    connection->Start(io.Connections.begin());
  }

  void Sweep(TIoLoop& io) {
    const auto now = Clock::now();
    for (auto it = io.Connections.begin(); it != io.Connections.end();) {
      const auto connection = *it++;
      if (connection->Expired(now)) connection->Close();
    }
    if (io.Index == 0) {
      Threads->Reap();
      ReturnFreeMemory();
    }
    io.Sweep.expires_after(kSweepInterval);
    io.Sweep.async_wait([this, &io](const boost::system::error_code& ec) {
      if (!ec && !Stopping) Sweep(io);
    });
  }

  // After many connections have closed, the heap's free memory goes back to the system:
  // the memory of a burst would otherwise stay with the process.
  void ReturnFreeMemory() {
    const std::size_t open = OpenConnections;
    if (open > OpenAtLastTrim) OpenAtLastTrim = open;
    if (OpenAtLastTrim - open >= kTrimAfterClosed || (open == 0 && OpenAtLastTrim > 0)) {
      ::malloc_trim(0);
      OpenAtLastTrim = open;
    }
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
  auto& impl = *impl_;
  if (impl.Running) return;
  impl.Tls->Open();
  impl.Stopping = false;
  TLoopThreads::TOptions threads;
  threads.Loops = impl.LoopCount();
  // Every request in progress holds a thread; each loop needs one more to go on.
  threads.MaxThreads = impl.Options.MaxConcurrentRequests + threads.Loops;
  threads.HandOff = impl.Options.LoopHandOff;
  threads.IdleTime = impl.Options.WorkerIdleTime;
  threads.OnError = [&impl](std::string_view m) { impl.Write(TWebLogLevel::Error, "Connection failed: " + std::string(m)); };
  impl.Threads = std::make_unique<TLoopThreads>(std::move(threads));
  for (std::size_t n = 0; n < impl.Threads->Loops(); ++n)
    impl.Io.push_back(std::make_unique<TIoLoop>(n, impl.Threads->Loop(n)));
  try {
    const auto address = asio::ip::make_address(impl.Options.Address);
    tcp::endpoint endpoint(address, impl.Options.Port);
    auto& acceptor = impl.Acceptor.emplace(impl.Io.front()->Ioc);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(impl.Options.Backlog);
    impl.BoundPort = acceptor.local_endpoint().port();
  } catch (...) {
    impl.Acceptor.reset();
    impl.Io.clear();
    impl.Threads.reset();
    throw;
  }
  impl.OpenAtLastTrim = 0;
  impl.Accept();
  for (auto& io : impl.Io) impl.Sweep(*io);
  impl.Threads->Start();
  impl.Running = true;
}

void THttpServer::Stop() {
  std::lock_guard stopLock(impl_->StopLock);
  auto& impl = *impl_;
  if (!impl.Running) return;
  impl.Stopping = true;
  impl.Threads->RunOn(0, [&] {
    boost::system::error_code ec;
    impl.Acceptor->close(ec);
  });
  // Waiting connections close; requests in progress lose their sockets and end.
  for (auto& io : impl.Io) {
    impl.Threads->RunOn(io->Index, [&] {
      for (auto it = io->Connections.begin(); it != io->Connections.end();) (*it++)->Abort();
    });
  }
  {
    // Requests waiting their turn are dropped; those in progress finish.
    std::unique_lock lock(impl.RequestsLock);
    impl.Pending.clear();
    impl.RequestsDone.wait(lock, [&] { return impl.InProgress == 0; });
  }
  for (auto& io : impl.Io) {
    impl.Threads->RunOn(io->Index, [&] {
      while (!io->Connections.empty()) io->Connections.front()->Close();
      io->Sweep.cancel();
      if (io->Index == 0) impl.Acceptor.reset();
    });
  }
  impl.Threads->Stop();
  impl.Io.clear();  // before their event loops go
  impl.Threads.reset();
  impl.Running = false;
}

bool THttpServer::Active() const { return impl_->Running; }
std::uint16_t THttpServer::Port() const { return impl_->BoundPort; }
const THttpServerOptions& THttpServer::Options() const { return impl_->Options; }

}  // namespace dossiva::platform::web

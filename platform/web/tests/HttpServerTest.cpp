/*
 * Drives the HTTPS listener end to end over loopback: each test starts a server on a system-chosen
 * port with a fresh test certificate, talks to it through test connections or bare OpenSSL
 * clients, and checks the answers, the files left on disk and the process's thread count.
 * TEchoHandler is the application side shared by every test; the fixture rebuilds the server
 * through Restart when a test needs other options, and TearDown stops it. OnRequest runs on server
 * threads, so tests that inspect the last request lock the handler's mutex, and tests that hold a
 * request open coordinate through its promise and shared future.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/web/HttpServer.h"
#include "testing/TestTls.h"

using namespace dossiva::platform::web;
using namespace dossiva::testing;

namespace {

// A file that cannot be opened yields an empty string, because nothing is inserted from the failed
// stream.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Echoes what it received; "/upload/..." bodies go to a file in the upload folder,
// "/refuse" is refused at the headers, "/empty" answers 204 with a text that must not
// travel, "/wait" answers once the test releases it.
class TEchoHandler : public IHttpHandler {
 public:
  explicit TEchoHandler(std::filesystem::path uploads) : uploads_(std::move(uploads)) {}

  // Runs before any body byte is taken; headersSeen is atomic because the call can come from any
  // server thread. The decision chosen here is what the tests observe: a JSON 403 refusal, a body
  // streamed to uploads/sub/f1.part, or a body held in memory.
  THeadersDecision OnHeaders(TRequest& request) override {
    headersSeen++;
    if (request.Path == "/refuse") {
      TResponse r;
      r.Status = 403;
      r.SetContentType("application/json; charset=UTF-8");
      r.Body = R"({"message":"Authorization Forbidden"})";
      return THeadersDecision::Refuse(r);
    }
    if (request.Path.starts_with("/upload/")) {
      // Set at the headers stage and checked later in handler->last, so it shows that a change
      // made here reaches OnRequest.
      request.Headers.Set("X-File-Id", "f1");
      return THeadersDecision::ToFile(uploads_ / "sub" / "f1.part");
    }
    return THeadersDecision::InMemory();
  }

  // For /wait the serving thread signals the test and then blocks until the test sets release; a
  // promise can be set only once, so a handler takes one /wait request.
  void OnRequest(TRequest& request, TResponse& response) override {
    if (request.Path == "/wait") {
      waiting.set_value();
      release.wait();
    }
    // The text set with 204 must not reach the wire; BodyCapAndEmptyAnswers reads the next answer
    // on the same connection to prove that nothing of it was left behind.
    if (request.Path == "/empty") {
      response.Status = 204;
      response.Body = "Record removed with success";
      return;
    }
    // last is copied under the lock because tests read it from their own thread once the answer
    // has arrived.
    std::lock_guard lock(mutex);
    last = request;
    response.SetContentType("text/plain");
    // The echo is method, path without query and body, separated by spaces, so a GET with no body
    // gives "GET /after " with a trailing space.
    response.Body = request.Method + " " + request.Path + " " + request.Body;
    // For a streamed upload Body stays empty and the file's contents follow "file:", so the answer
    // shows that the file was complete when OnRequest ran.
    if (request.BodyFile) response.Body += "file:" + ReadFile(*request.BodyFile);
  }

  std::atomic<int> headersSeen{0};
  std::mutex mutex;
  TRequest last;
  std::promise<void> waiting;
  std::shared_future<void> release;

 private:
  std::filesystem::path uploads_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, which holds the certificate TIOHandleSSL is built
  // from and the uploads folder the handler writes to.
  void SetUp() override {
    MakeTestCertificate(folder.Path());
    handler = std::make_shared<TEchoHandler>(folder.Path() / "uploads");
    Restart([](THttpServerOptions&) {});
  }
  void TearDown() override { server->Stop(); }

  // Any running server is stopped first, then the defaults are applied and the caller's change
  // overrides them. Port 0 lets the system pick a free port, so tests always ask server->Port().
  // MaxBodyInMemory 1024 is the limit BodyCapAndEmptyAnswers probes at 1024 and 1025 bytes.
  void Restart(const std::function<void(THttpServerOptions&)>& change) {
    if (server) server->Stop();
    THttpServerOptions options;
    options.Address = "127.0.0.1";
    options.Port = 0;
    options.MaxBodyInMemory = 1024;
    options.ServerName = "Test Server";
    change(options);
    server = std::make_unique<THttpServer>(options, std::make_shared<TIOHandleSSL>(folder.Path()), handler);
    server->Start();
  }

  TTempFolder folder;
  std::shared_ptr<TEchoHandler> handler;
  std::unique_ptr<THttpServer> server;
};

TEST_F(HttpServerTest, OnlyTls12IsAccepted) {
  struct Case {
    TTlsVersion version;
    bool accepted;
  };
  // Each version gets its own connection; only the TLS 1.2 handshake may complete, and the failing
  // case is reported by its enum value.
  for (const auto& c : {Case{TTlsVersion::Tls12, true}, Case{TTlsVersion::Tls11, false}, Case{TTlsVersion::Tls13, false}}) {
    TTestConnection connection(server->Port(), c.version);
    EXPECT_EQ(connection.Connect(), c.accepted) << static_cast<int>(c.version);
  }
}

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  for (int i = 0; i < 3; ++i) {
    // The second request is longer than what a waiting connection takes in at once.
    std::vector<std::pair<std::string, std::string>> headers;
    if (i == 1) headers.emplace_back("X-Pad", std::string(5000, 'p'));
    c.Send("POST", "/echo?i=" + std::to_string(i), headers, "body" + std::to_string(i));
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Body, "POST /echo body" + std::to_string(i));
    EXPECT_EQ(r->Header("server"), "Test Server");
    EXPECT_TRUE(r->KeepAlive);
  }
  std::lock_guard lock(handler->mutex);
  // The last request seen carries i=2, so all three requests on the one connection reached the
  // handler.
  EXPECT_EQ(handler->last.QueryParam("i"), "2");
}

TEST_F(HttpServerTest, AuthorizationSchemes) {
  // Well-formed Basic credentials pass on with the header, bearer in any letter case too.
  auto basic = Request(server->Port(), "GET", "/a", {{"Authorization", "Basic dXNlcjpwYTpzcw=="}});  // user:pa:ss
  EXPECT_EQ(basic.Status, 200);
  {
    std::lock_guard lock(handler->mutex);
    EXPECT_EQ(handler->last.Headers.Value("Authorization"), "Basic dXNlcjpwYTpzcw==");
  }
  for (const char* scheme : {"bearer", "BEARER", "Bearer"}) {
    auto r = Request(server->Port(), "GET", "/b", {{"Authorization", std::string(scheme) + " abc.def"}});
    EXPECT_EQ(r.Status, 200) << scheme;
    std::lock_guard lock(handler->mutex);
    EXPECT_EQ(handler->last.Headers.Value("authorization"), std::string(scheme) + " abc.def");
  }
  // Any other scheme, or Basic that does not decode, gets a Basic challenge.
  for (const char* value : {"Digest x=1", "abc.def", "Basic !!!"}) {
    auto r = Request(server->Port(), "GET", "/c", {{"Authorization", value}});
    EXPECT_EQ(r.Status, 401) << value;
    EXPECT_TRUE(r.Header("www-authenticate").starts_with("Basic")) << value;
  }
}

TEST_F(HttpServerTest, UploadBodyIsStreamedToTheChosenFile) {
  const std::string body(200000, 'x');  // larger than the in-memory cap
  // 200000 bytes is far above the 1024-byte cap, yet the answer is 200 because /upload/ paths are
  // sent to a file rather than held in memory.
  auto r = Request(server->Port(), "POST", "/upload/a", {}, body);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "POST /upload/a file:" + body);
  const auto file = folder.Path() / "uploads" / "sub" / "f1.part";
  EXPECT_EQ(ReadFile(file), body);
  std::lock_guard lock(handler->mutex);
  EXPECT_EQ(handler->last.Headers.Value("X-File-Id"), "f1");
  EXPECT_TRUE(handler->last.Body.empty());
}

TEST_F(HttpServerTest, BrokenUploadLeavesNoFile) {
  const auto file = folder.Path() / "uploads" / "sub" / "f1.part";
  {
    TTestConnection c(server->Port());
    ASSERT_TRUE(c.Connect());
    // Declares 100000 body bytes but sends only 5000, so the body is still streaming while the
    // loop polls for the file (at most 200 × 20 ms = 4 s); Abort then drops the connection in the
    // middle of the body.
    c.SendRaw("POST /upload/a HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'y'));
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(file)) << "the upload file should exist while the body streams";
    c.Abort();
  }
  // Gives the server up to 500 × 20 ms = 10 s to notice the broken connection and remove the
  // partial file.
  for (int i = 0; i < 500 && std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpServerTest, StopRemovesAnUnfinishedUpload) {
  const auto file = folder.Path() / "uploads" / "sub" / "f1.part";
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  // Only 3 of the 100000 declared bytes are sent; the file must be gone right after Stop returns,
  // with no polling.
  c.SendRaw("POST /upload/a HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc");
  for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(file));
  server->Stop();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpServerTest, RefusalAtHeadersIsAnsweredAndTheConnectionClosed) {
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  // None of the declared body is sent, so the 403 has to come from the headers stage alone,
  // followed by the server closing the connection.
  c.SendRaw("POST /refuse HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 403);
  EXPECT_EQ(r->Body, R"({"message":"Authorization Forbidden"})");
  EXPECT_FALSE(r->KeepAlive);
  EXPECT_TRUE(c.ClosedByServer());
}

TEST_F(HttpServerTest, BodyCapAndEmptyAnswers) {
  // /echo is held in memory: 1025 bytes is one over the 1024 set in Restart and is answered 413,
  // while exactly 1024 still fits.
  auto big = Request(server->Port(), "POST", "/echo", {}, std::string(1025, 'z'));
  EXPECT_EQ(big.Status, 413);
  auto fits = Request(server->Port(), "POST", "/echo", {}, std::string(1024, 'z'));
  EXPECT_EQ(fits.Status, 200);

  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  c.Send("DELETE", "/empty");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 204);
  EXPECT_TRUE(r->Body.empty());
  // A 204 answer travels without a Content-Length field.
  EXPECT_FALSE(r->HasHeader("content-length"));
  // The connection stays usable: nothing of the dropped text is left on the wire.
  c.Send("GET", "/after");
  auto next = c.Read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Body, "GET /after ");
}

TEST_F(HttpServerTest, ChunkedBodyIsRead) {
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  // Two chunks of 3 and 2 bytes, then the zero-length chunk that ends the body; the handler must
  // see them joined as "abcde".
  c.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "POST /echo abcde");
}

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder) {
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  // All 2000 requests leave in one write, so many arrive in the same reads; each answer is read in
  // turn, and the last query the handler saw must be i=1999.
  constexpr int kRequests = 2000;
  std::string burst;
  for (int i = 0; i < kRequests; ++i) burst += "GET /p?i=" + std::to_string(i) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  c.SendRaw(burst);
  for (int i = 0; i < kRequests; ++i) {
    auto r = c.Read();
    ASSERT_TRUE(r) << i;
    ASSERT_EQ(r->Body, "GET /p ") << i;
  }
  std::lock_guard lock(handler->mutex);
  EXPECT_EQ(handler->last.QueryParam("i"), std::to_string(kRequests - 1));
}

TEST_F(HttpServerTest, HeadersThatCannotBeReadAreAnsweredAndTheConnectionClosed) {
  struct TCase {
    std::string Bytes;
    int Status;
  };
  // A 70 KiB header value is expected to give 431, and a line without a colon 400; either way the
  // answer has a body and the server closes the connection.
  const TCase cases[] = {
      {"GET /a HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 431},
      {"GET /a HTTP/1.1\r\nBad Header\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    TTestConnection connection(server->Port());
    ASSERT_TRUE(connection.Connect());
    connection.SendRaw(c.Bytes);
    auto r = connection.Read();
    ASSERT_TRUE(r) << c.Status;
    EXPECT_EQ(r->Status, c.Status);
    EXPECT_FALSE(r->Body.empty());
    EXPECT_FALSE(r->KeepAlive);
    EXPECT_TRUE(connection.ClosedByServer());
  }
}

// The threads of this process.
int ProcessThreads() {
  // Parses the number after "Threads:"; if the file or line is missing the result is -1, and the
  // thread-count expectations compare against that.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// A bare TLS client on one blocking socket: many of them stay cheap for the test.
class TBareClient {
 public:
  explicit TBareClient(SSL_CTX* context) : ssl_(SSL_new(context)) {}
  ~TBareClient() {
    SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }
  TBareClient(const TBareClient&) = delete;
  TBareClient& operator=(const TBareClient&) = delete;

  // A blocking loopback socket; TCP_NODELAY makes each one-byte write in SlowHeadersHoldNoWorker
  // leave at once instead of being batched. True only when the TLS handshake completes, and fd_ is
  // kept even on a failed connect so the destructor closes it.
  bool Connect(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL_set_fd(ssl_, fd_);
    return SSL_connect(ssl_) == 1;
  }
  bool Write(const std::string& bytes) { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0; }
  // The status of one answer with a "Content-Length" body; 0 when the connection ends first.
  int ReadAnswer() {
    // Reads until the blank line that ends the headers, then until end + 4 + Content-Length bytes
    // are in; with headers ending at index 100 and Content-Length 5 that is 109 bytes. The status
    // is the three characters at offset 9 of "HTTP/1.1 200". The search for the length field is
    // case-sensitive, and bytes past this answer are dropped, so only one request should be in
    // flight.
    std::string in;
    char buffer[4096];
    std::size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return 0;
      in.append(buffer, static_cast<std::size_t>(n));
    }
    const auto length = in.find("Content-Length: ");
    const std::size_t body = length == std::string::npos ? 0 : std::stoul(in.substr(length + 16));
    while (in.size() < end + 4 + body) {
      const int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return 0;
      in.append(buffer, static_cast<std::size_t>(n));
    }
    return std::stoi(in.substr(9, 3));
  }

 private:
  SSL* ssl_;
  int fd_ = -1;
};

class TBareClientContext {
 public:
  TBareClientContext() : context_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_mode(context_, SSL_MODE_RELEASE_BUFFERS);
  }
  ~TBareClientContext() { SSL_CTX_free(context_); }
  SSL_CTX* Get() const { return context_; }

 private:
  SSL_CTX* context_;
};

TEST_F(HttpServerTest, ThousandIdleKeepAliveConnectionsHoldNoThreadsWhileOthersAreServed) {
  // 1024 client sockets plus the server's ends need descriptors: the soft limit is raised toward 4
  // × 1024 = 4096 within the hard limit, and the test is skipped below 3072.
  constexpr int kIdle = 1024;
  // Each idle connection takes a descriptor at both ends.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4 * kIdle));
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 3 * kIdle) GTEST_SKIP() << "the descriptor limit is too low";

  TBareClientContext context;
  // The baseline is taken with the server already running; each idle client finishes one full
  // request before the count is checked.
  const int threadsBefore = ProcessThreads();
  std::vector<std::unique_ptr<TBareClient>> idle;
  for (int n = 0; n < kIdle; ++n) {
    auto client = std::make_unique<TBareClient>(context.Get());
    ASSERT_TRUE(client->Connect(server->Port())) << n;
    ASSERT_TRUE(client->Write("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(client->ReadAnswer(), 200) << n;
    idle.push_back(std::move(client));
  }
  // A thread per connection would show here as a thousand more.
  EXPECT_LT(ProcessThreads(), threadsBefore + 64);
  // Other connections are served meanwhile, and the idle ones are still there to use.
  EXPECT_EQ(Request(server->Port(), "GET", "/other").Status, 200);
  // The first, middle and last idle connections must still answer a new request after the wait.
  for (int n : {0, kIdle / 2, kIdle - 1}) {
    ASSERT_TRUE(idle[n]->Write("GET /again HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(idle[n]->ReadAnswer(), 200) << n;
  }
}

TEST_F(HttpServerTest, EventLoopsFollowTheProcessorsTheProcessMayUse) {
  // Started where only one processor may be used (as in a process under taskset), the
  // listener runs one event loop: its leading thread and the watch, not one per core
  // of the machine.
  server->Stop();
  // Taken with the server stopped. Only the helper thread is pinned, so Start sees one usable
  // processor and the threads it creates inherit that affinity; the helper has exited before the
  // count, leaving exactly two threads more.
  const int threadsBefore = ProcessThreads();
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    server->Start();
  });
  pinned.join();
  EXPECT_EQ(ProcessThreads(), threadsBefore + 2);
  EXPECT_EQ(Request(server->Port(), "GET", "/echo").Status, 200);
}

TEST_F(HttpServerTest, SlowHeadersHoldNoWorker) {
  // One request at a time and one loop: a client that held a worker, or the loop,
  // while its headers trickle in would keep every other request out.
  Restart([](THttpServerOptions& o) {
    o.MaxConcurrentRequests = 1;
    o.EventLoops = 1;
  });
  TBareClientContext context;
  const int threadsBefore = ProcessThreads();
  std::vector<std::unique_ptr<TBareClient>> slow;
  const std::string request = "GET /slow HTTP/1.1\r\nHost: x\r\n\r\n";
  for (int n = 0; n < 20; ++n) {
    auto client = std::make_unique<TBareClient>(context.Get());
    ASSERT_TRUE(client->Connect(server->Port()));
    slow.push_back(std::move(client));
  }
  // Byte by byte, all but the last byte of the headers.
  for (std::size_t i = 0; i + 1 < request.size(); ++i) {
    for (auto& client : slow) {
      ASSERT_TRUE(client->Write(request.substr(i, 1)));
    }
    // Every eighth byte, a complete request on a fresh connection must still be served while the
    // twenty slow ones stay open.
    if (i % 8 == 0) {
      EXPECT_EQ(Request(server->Port(), "GET", "/meanwhile").Status, 200) << i;
    }
  }
  // Twenty half-sent requests may cost at most one extra thread.
  EXPECT_LE(ProcessThreads(), threadsBefore + 1);
  for (auto& client : slow) {
    ASSERT_TRUE(client->Write(request.substr(request.size() - 1)));
    EXPECT_EQ(client->ReadAnswer(), 200);
  }
}

TEST_F(HttpServerTest, ALongRequestKeepsNoOtherConnectionWaiting) {
  Restart([](THttpServerOptions& o) { o.EventLoops = 1; });
  std::promise<void> release;
  // The release future is installed before the request goes out, because OnRequest waits on it as
  // soon as /wait arrives.
  handler->release = release.get_future().share();
  auto waiting = handler->waiting.get_future();
  TBareClientContext context;
  TBareClient longOne(context.Get());
  ASSERT_TRUE(longOne.Connect(server->Port()));
  ASSERT_TRUE(longOne.Write("GET /wait HTTP/1.1\r\nHost: x\r\n\r\n"));
  // From here the handler's thread is blocked inside OnRequest, so the loop has to serve
  // /meanwhile with another thread.
  waiting.wait();
  // The request holds the thread that took it in; the loop goes on with another.
  EXPECT_EQ(Request(server->Port(), "GET", "/meanwhile").Status, 200);
  // After release, the held answer arrives and the same connection must still serve a further
  // request.
  release.set_value();
  EXPECT_EQ(longOne.ReadAnswer(), 200);
  ASSERT_TRUE(longOne.Write("GET /after HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(longOne.ReadAnswer(), 200);
}

}  // namespace

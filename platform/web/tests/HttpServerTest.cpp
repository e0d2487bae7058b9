#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/web/HttpServer.h"
#include "testing/TestTls.h"

using namespace dossiva::platform::web;
using namespace dossiva::testing;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Echoes what it received; "/upload/..." bodies go to a file in the upload folder,
// "/refuse" is refused at the headers, "/empty" answers 204 with a text that must not travel.
class TEchoHandler : public IHttpHandler {
 public:
  explicit TEchoHandler(std::filesystem::path uploads) : uploads_(std::move(uploads)) {}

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
      request.Headers.Set("X-File-Id", "f1");
      return THeadersDecision::ToFile(uploads_ / "sub" / "f1.part");
    }
    return THeadersDecision::InMemory();
  }

  void OnRequest(TRequest& request, TResponse& response) override {
    if (request.Path == "/empty") {
      response.Status = 204;
      response.Body = "Record removed with success";
      return;
    }
    std::lock_guard lock(mutex);
    last = request;
    response.SetContentType("text/plain");
    response.Body = request.Method + " " + request.Path + " " + request.Body;
    if (request.BodyFile) response.Body += "file:" + ReadFile(*request.BodyFile);
  }

  std::atomic<int> headersSeen{0};
  std::mutex mutex;
  TRequest last;

 private:
  std::filesystem::path uploads_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTestCertificate(folder.Path());
    handler = std::make_shared<TEchoHandler>(folder.Path() / "uploads");
    THttpServerOptions options;
    options.Address = "127.0.0.1";
    options.Port = 0;
    options.MaxBodyInMemory = 1024;
    options.ServerName = "Test Server";
    server = std::make_unique<THttpServer>(options, std::make_shared<TIOHandleSSL>(folder.Path()), handler);
    server->Start();
  }
  void TearDown() override { server->Stop(); }

  TTempFolder folder;
  std::shared_ptr<TEchoHandler> handler;
  std::unique_ptr<THttpServer> server;
};

TEST_F(HttpServerTest, OnlyTls12IsAccepted) {
  struct Case {
    TTlsVersion version;
    bool accepted;
  };
  for (const auto& c : {Case{TTlsVersion::Tls12, true}, Case{TTlsVersion::Tls11, false}, Case{TTlsVersion::Tls13, false}}) {
    TTestConnection connection(server->Port(), c.version);
    EXPECT_EQ(connection.Connect(), c.accepted) << static_cast<int>(c.version);
  }
}

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
  for (int i = 0; i < 3; ++i) {
    c.Send("POST", "/echo?i=" + std::to_string(i), {}, "body" + std::to_string(i));
    auto r = c.Read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Status, 200);
    EXPECT_EQ(r->Body, "POST /echo body" + std::to_string(i));
    EXPECT_EQ(r->Header("server"), "Test Server");
    EXPECT_TRUE(r->KeepAlive);
  }
  std::lock_guard lock(handler->mutex);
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
    c.SendRaw("POST /upload/a HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'y'));
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(file)) << "the upload file should exist while the body streams";
    c.Abort();
  }
  for (int i = 0; i < 500 && std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpServerTest, StopRemovesAnUnfinishedUpload) {
  const auto file = folder.Path() / "uploads" / "sub" / "f1.part";
  TTestConnection c(server->Port());
  ASSERT_TRUE(c.Connect());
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
  c.SendRaw("POST /refuse HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Status, 403);
  EXPECT_EQ(r->Body, R"({"message":"Authorization Forbidden"})");
  EXPECT_FALSE(r->KeepAlive);
  EXPECT_TRUE(c.ClosedByServer());
}

TEST_F(HttpServerTest, BodyCapAndEmptyAnswers) {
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
  c.SendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  auto r = c.Read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, "POST /echo abcde");
}

}  // namespace

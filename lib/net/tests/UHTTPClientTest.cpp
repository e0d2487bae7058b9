/*
 * Runs THTTPProtocol against local servers that play scripted replies, once for each socket type,
 * and checks what goes out on the wire and what reaches the owner. Every client reports through
 * TOwner, which turns each OnResponse into a "kind code text" line and counts bytes and
 * disconnects. The tests start a request, then pump this thread's messages with RunUntil until the
 * owner's events, the client's State() or the server's counters reach the expected point. The
 * cases cover request framing, multipart channels, reply framings cut at every byte, failures
 * reported as local replies, authentication retries, keep-alive limits, TLS checks, servers that
 * close, Host lines checked against curl, and clients freed from another thread.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AsciiCase.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/UTraducao.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/tests/StartedLibrary.h"
#include "lib/net/USockets.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "testing/SocketLoop.h"
#include "testing/TestTls.h"
#include "lib/net/UURLFunctions.h"
#include "lib/net/tests/LoopbackServers.h"
#include "lib/net/tests/ScriptedHTTPServer.h"

using namespace sentrova::net;
using dossiva::testing::RunUntil;
using sentrova::net::testing::TScript;
using sentrova::net::testing::TScriptedServer;
using sentrova::net::testing::TLocalhostBothFamilies;
using sentrova::net::testing::TLoopbackServers;

// The process environment, handed to posix_spawnp so the curl child runs with the same settings as
// this process.
extern char** environ;

namespace {

// What the owner saw: each reply as "kind code body", and the closes.
struct TOwner {
  // One line per OnResponse call: the kind, the result code, then StatusText when kind is 0 or the
  // body as UTF-8 for any other kind.
  std::vector<std::string> Events;
  // Running total of the counts passed to OnDataReceived; the cut-reply test waits for it to reach
  // the cut before letting the server send the rest.
  int Received = 0;
  // Counted by OnDisconnected; the Digest test expects it to stay 0 because the retry's reconnect
  // must not reach the owner.
  int Disconnects = 0;

  // The handlers capture this, not a copy. Resetting the record with owner_ = TOwner() clears the
  // same object in place, so clients attached earlier keep writing to it.
  void Attach(THTTPProtocol& client) {
    // data is read only for kinds other than 0, so a kind-0 report may carry no body.
    client.OnResponse = [this](THTTPProtocol&, THTTPMessage& response, std::uint8_t kind, THTTPResponseData* data) {
      Events.push_back(std::to_string(kind) + " " + std::to_string(response.ResultCode) + " " +
                       (kind == 0 ? response.StatusText : data->DataStringUTF8()));
    };
    client.OnDataReceived = [this](THTTPProtocol&, int count) { Received += count; };
    client.OnDisconnected = [this](THTTPProtocol&, std::uint16_t) { ++Disconnects; };
  }
};

// Parameterised by THTTPSocketType. The instantiation at the end runs every test once with
// hsNormal and once with hsThreaded.
class LibNetHTTPClient : public ::testing::TestWithParam<THTTPSocketType> {
 protected:
  // Made first and gone last.
  sentrova::net::testing::TStartedLibrary library_{true};

  // Sets up a client for the scripted server on 127.0.0.1. mode sets ConnectionMode: the first
  // test shows that 0 sends "Connection: Close" and 1 sends "Connection: Keep-Alive".
  std::unique_ptr<THTTPProtocol> Client(const TScriptedServer& server, std::uint8_t mode = 0) {
    auto client = std::make_unique<THTTPProtocol>(GetParam());
    client->Address = "127.0.0.1";
    client->Port = server.Port();
    client->ConnectionMode = mode;
    owner_.Attach(*client);
    return client;
  }

  // Shared by every client a test makes. Tests with several cases reset it before each one so the
  // events are counted from zero.
  TOwner owner_;
};

// Expected failure lines are built from the same translated texts the client reports, so they
// match whatever text the ids resolve to.
std::string Text(const char* id) { return sentrova::base::TranslateText(id); }

// The exact bytes of GET, POST and PUT: header order, the space in the path escaped as %20, Basic
// credentials, Content-Length, and extra header text cut off at a line break.
TEST_P(LibNetHTTPClient, RequestsGoOutByteForByte) {
  TScriptedServer server;
  // Each reply has Content-Length 2, so its end is known without a close and one reply serves each
  // of the three requests.
  for (int i = 0; i < 3; ++i) server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
  auto client = Client(server);
  client->Get("/a b");
  ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() == 1; }));
  EXPECT_EQ(server.Requests.at(0),
            "GET /a%20b HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Sentrova\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nConnection: Close\r\nCache-Control: no-cache\r\n\r\n");
  // ConnectionMode is read for each request. Changing it between requests turns the next
  // Connection line into Keep-Alive, and Accept is no longer sent, as the expected POST shows.
  client->ConnectionMode = 1;
  client->AuthenticationType = atBasic;
  client->SetUsername("user");
  client->SetPassword("pass");
  // The extra header holds a CR LF. The expected request keeps only "X-One: 1", so the text after
  // the break never becomes a header line of its own.
  client->Post("/x", "abc", {"X-One: 1\r\nInjected: 2"});
  ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() == 2; }));
  EXPECT_EQ(server.Requests.at(1),
            "POST /x HTTP/1.1\r\nUser-Agent: Sentrova\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nContent-Length: 3\r\n"
                "Authorization: Basic dXNlcjpwYXNz\r\nX-One: 1\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n"
                "abc");
  // An empty body still announces Content-Length: 0 rather than leaving the length out.
  client->Put("/p", "");
  ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() == 3; }));
  EXPECT_NE(server.Requests.at(2).find("\r\nContent-Length: 0\r\n"), std::string::npos);
  EXPECT_EQ(owner_.Events, (std::vector<std::string>{"1 200 ok", "1 200 ok", "1 200 ok"}));
}

// A channel announces its length up front and then sends framed parts. SendData reports
// sdNotConnected before the channel is opened and again just after, because the connect is only
// posted.
TEST_P(LibNetHTTPClient, ChannelsAnnounceTheirLengthAndSendParts) {
  TScriptedServer server;
  auto client = Client(server);
  EXPECT_EQ(client->SendData({1}), sdNotConnected);
  client->OpenMultipartChannel(rmPost, "/up", {}, "bnd");
  EXPECT_EQ(client->SendData({1}), sdNotConnected) << "the connect is still posted";
  // Whether State() is first seen as 1 or 3 depends on timing, so sdConnecting is checked only
  // when 1 is observed.
  ASSERT_TRUE(RunUntil([&] { return client->State() == 1 || client->State() == 3; }));
  if (client->State() == 1) {
    EXPECT_EQ(client->SendData({1}), sdConnecting);
  }
  ASSERT_TRUE(RunUntil([&] { return server.Requests.size() == 1; }));
  EXPECT_EQ(server.Requests[0],
            "POST /up HTTP/1.1\r\nUser-Agent: Sentrova\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nContent-Length: 9999999\r\n"
                "Content-Type: multipart/x-mixed-replace;boundary=bnd\r\nConnection: Close\r\nCache-Control: no-cache\r\n\r\n");
  // SendMultipartData writes the boundary line, a Content-Type and Content-Length head and the
  // bytes. The SendData that follows appends its byte with no framing, so the part reads "JPG!".
  EXPECT_EQ(client->SendMultipartData("image/jpeg", {'J', 'P', 'G'}), sdOK);
  EXPECT_EQ(client->SendData({'!'}), sdOK);
  const std::string part = "--bnd\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nJPG!";
  // Raw holds every byte the server took. The wait ends once it holds the head and then the whole
  // part.
  ASSERT_TRUE(RunUntil([&] { return server.Raw.size() >= server.Requests[0].size() + part.size(); }));
  EXPECT_EQ(server.Raw.substr(server.Requests[0].size()), part);
}

// Mode is the client's ConnectionMode, Close says whether the server closes after the reply, and
// Expected lists the owner's events in order.
struct TReplyCase {
  const char* Name;
  std::uint8_t Mode;
  std::string Reply;
  bool Close;
  std::vector<std::string> Expected;
};

// The result is used as a body marked Content-Encoding: gzip, so the client must unpack what
// CompressBytes writes.
std::string Gzip(const std::string& text) {
  const auto packed = sentrova::base::CompressBytes(sentrova::base::TBytes(text.begin(), text.end()));
  return std::string(packed.begin(), packed.end());
}

// The reply kinds: 204 with no body, an HTTP/1.0 body that ends at the close, a chunked body with
// a chunk extension, multipart streams with and without part lengths, and a compressed body. A
// kept chunked reply reports kind 2 and a closing one kind 1. A multipart stream reports a kind-0
// head and then one kind-2 event per part with code -1.
std::vector<TReplyCase> ReplyCases() {
  // "4;x=1" is a 4-byte chunk with an extension the client has to skip. The chunks of 4 and 5
  // bytes give "Wikipedia", and the 0 chunk ends the body.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=1\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n";
  const std::string packed = Gzip("unpacked body");
  return {
      {"204", 1, "HTTP/1.1 204 No Content\r\n\r\n", false, {"1 204 "}},
      {"until close", 0, "HTTP/1.0 200 OK\r\n\r\nall of it", true, {"1 200 all of it"}},
      {"chunked kept", 1, chunked, false, {"2 200 Wikipedia"}},
      {"chunked closing", 0, chunked, false, {"1 200 Wikipedia"}},
      {"multipart with lengths", 1,
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"frame\"\r\n\r\n"
       "--frame\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\none\r\n"
       "--frame\r\nContent-Length: 3\r\n\r\ntwo\r\n",
       false, {"0 200 OK", "2 -1 one", "2 -1 two"}},
      {"multipart without lengths", 1,
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed;boundary=--b\r\n\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n--b\r\n\r\nsecond\r\n--b\r\n",
       false, {"0 200 OK", "2 -1 first", "2 -1 second"}},
      {"gzip", 1, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(packed.size()) +
                      "\r\n\r\n" + packed,
       false, {"1 200 unpacked body"}},
  };
}

// Each reply is sent whole (cut -1) and then held back after every possible byte count. For a
// reply of N bytes that is N+1 runs, and each must give the same events.
TEST_P(LibNetHTTPClient, RepliesOfEveryFramingWholeAndCutAtEveryByte) {
  for (const TReplyCase& c : ReplyCases()) {
    for (int cut = -1; cut < static_cast<int>(c.Reply.size()); ++cut) {
      SCOPED_TRACE(std::string(c.Name) + " cut at " + std::to_string(cut));
      TScriptedServer server;
      server.Replies.push_back({c.Reply, c.Close, cut});
      owner_ = TOwner();
      auto client = Client(server, c.Mode);
      client->Get("/");
      if (cut >= 0) {
        // The client must have taken the first cut bytes before Release lets the rest go.
        // Otherwise both pieces could arrive in one read and the cut would test nothing.
        ASSERT_TRUE(RunUntil([&] { return server.Requests.size() == 1 && owner_.Received >= cut; }));
        server.Release();
      }
      ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() >= c.Expected.size(); }));
      EXPECT_EQ(owner_.Events, c.Expected);
      // Stops at the first failing run, since one fault would otherwise repeat across thousands of
      // cut points.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Each malformed or oversized reply gives exactly one kind-0 event with code 498. Rows that go
// past a size (a chunk size of FFFFFFFFFFF, a 70000-byte header line, a body one byte over
// kMaxBufferSize) expect IDS_42003. Negative, overlong or unparsable lengths, cut bodies, a bad
// start line and the packed bomb expect IDS_42001.
TEST_P(LibNetHTTPClient, FailuresArriveAsLocalReplies) {
  // 11 MiB of a single byte packs into a small body. The row expects IDS_42001 for it, not the
  // cap's text.
  const std::string bomb = Gzip(std::string(11 * 1024 * 1024, 'x'));
  const std::vector<std::pair<TScript, std::string>> rows = {
      {{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFF\r\n", true}, "0 498 " + Text("IDS_42003")},
      {{"no start line\r\n\r\n", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'h'), false}, "0 498 " + Text("IDS_42003")},
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(2000, '0'), false},
       "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nCont", true}, "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb,
        true},
       "0 498 " + Text("IDS_42001")},
      {{"HTTP/1.1 200 OK\r\n\r\n" + std::string(THTTPProtocol::kMaxBufferSize + 1, 'y'), false}, "0 498 " + Text("IDS_42003")},
  };
  // Each row gets a new server and a fresh owner, so the single expected event belongs to that
  // row.
  for (const auto& [script, expected] : rows) {
    SCOPED_TRACE(script.Reply.substr(0, 60));
    TScriptedServer server;
    server.Replies.push_back(script);
    owner_ = TOwner();
    auto client = Client(server);
    client->Get("/");
    ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
    EXPECT_EQ(owner_.Events.front(), expected);
    // The client is allowed to settle at State 0 before the count is checked, so a second report
    // made while shutting down would be caught.
    ASSERT_TRUE(RunUntil([&] { return client->State() == 0; }));
    EXPECT_EQ(owner_.Events.size(), 1u);
  }
}

// A port nobody listens on gives a 0 499 event with IDS_42000 filled in with 10061 and its
// description. A server that accepts but never answers gives the time-out text once Timeout
// passes.
TEST_P(LibNetHTTPClient, RefusedAndSilentServers) {
  int freePort = 0;
  {
    // The probe listens on a port the system picks and closes at the brace, so the port is free
    // when the client connects.
    dossiva::platform::net::TAsyncSocket probe;
    probe.LocalAddr = "127.0.0.1";
    ASSERT_EQ(probe.Listen(), 0);
    freePort = probe.BoundPort();
  }
  auto refused = std::make_unique<THTTPProtocol>(GetParam());
  refused->Address = "127.0.0.1";
  refused->Port = freePort;
  owner_.Attach(*refused);
  refused->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events[0].rfind("0 499 ", 0), 0u) << owner_.Events[0];
  EXPECT_EQ(owner_.Events[0], "0 499 " + sentrova::base::FormatPlaceholders(Text("IDS_42000"), {"10061", dossiva::platform::net::SocketErrorDesc(10061)}));
  // Polled rather than checked once, because the client may still be leaving its connecting state
  // after it reports.
  ASSERT_TRUE(RunUntil([&] { return refused->SendData({1}) == sdNotConnected; }));

  TScriptedServer silent;
  owner_ = TOwner();
  auto client = Client(silent);
  // Short so that the silent server, which never sends a byte, ends the request quickly through
  // the time-out.
  client->Timeout = 300;
  client->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"0 499 " + Text("IDS_42004")});
}

// Three 401 replies give three connections, one for the first request and two retries, and then a
// single kind-0 event with the 401 status. The Basic challenge switches AuthenticationType to
// atBasic. With no retries and FullUnauthorizedReply set, the 401 arrives whole as kind 1 with its
// body.
TEST_P(LibNetHTTPClient, UnauthorizedRepliesAreRetriedTwice) {
  TScriptedServer server;
  const TScript unauthorized{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 4\r\n\r\nnope",
                             true};
  for (int i = 0; i < 3; ++i) server.Replies.push_back(unauthorized);
  auto client = Client(server);
  client->SetUsername("user");
  client->SetPassword("pass");
  client->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); })) << server.Requests.size() << " requests";
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"0 401 Unauthorized"});
  EXPECT_EQ(server.Connections, 3);
  EXPECT_EQ(server.Requests.at(0).find("Authorization"), std::string::npos) << "Digest without a challenge";
  EXPECT_NE(server.Requests.at(1).find("Authorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos);
  EXPECT_EQ(client->AuthenticationType, atBasic);

  TScriptedServer full;
  full.Replies.push_back(unauthorized);
  owner_ = TOwner();
  auto whole = Client(full);
  whole->MaxAuthenticationRetries = 0;
  whole->FullUnauthorizedReply = true;
  whole->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"1 401 nope"}) << "the body of the reply given up";
}

// The lower-cased MD5 of text as UTF-8, the form in which Digest values are compared.
std::string Md5(const std::string& text) {
  return dossiva::base::LowerAscii(sentrova::base::TCrypt::Hash(text, sentrova::base::TCryptHashAlgorithm::chMD5,
                                                                sentrova::base::TCryptTextEncoding::teUTF8));
}

// The server's side of a Digest check: the response recomputed from what was sent.
bool DigestHolds(const std::string& request) {
  // 22 is the length of "Authorization: Digest ". The parameters are taken from the rest of that
  // line up to its CR LF.
  const std::size_t at = request.find("Authorization: Digest ");
  if (at == std::string::npos) return false;
  const std::string line = request.substr(at + 22, request.find("\r\n", at) - at - 22);
  const auto param = [&](const char* name) { return TDigestAuthentication::ChallengeParameter(line, name); };
  // RFC 2617 with qop=auth: HA1 over user, realm and password, HA2 over method and uri as sent.
  // The expected response hashes HA1, the nonce abc123 the server issued, nc, cnonce, "auth" and
  // HA2.
  const std::string ha1 = Md5("user:cams:pass");
  const std::string ha2 = Md5("GET:" + param("uri"));
  return param("response") ==
         Md5(ha1 + ":abc123:" + param("nc") + ":" + param("cnonce") + ":auth:" + ha2);
}

// The first reply offers both Basic and Digest. Check passes a request only if it has no
// Authorization line or a Digest one that recomputes, so the client has to answer with Digest.
TEST_P(LibNetHTTPClient, ADigestRetryTheServerChecks) {
  TScriptedServer server;
  server.Replies.push_back(
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cams\"\r\n"
       "WWW-Authenticate: Digest realm=\"cams\", nonce=\"abc123\", qop=\"auth\", opaque=\"xyz\"\r\n"
       "Content-Length: 0\r\n\r\n",
       false});
  // Kept open (false), so the 200 arrives on the connection the retry uses. The 403 behind it is
  // never reached, since a single 200 event is expected.
  server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nimage", false});
  server.Replies.push_back({"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", true});
  server.Check = [](const std::string& request) {
    return request.find("Authorization") == std::string::npos || DigestHolds(request);
  };
  auto client = Client(server);
  client->SetUsername("user");
  client->SetPassword("pass");
  client->Get("/img.jpg");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"1 200 image"});
  EXPECT_NE(server.Requests.at(1).find("nc=00000001, cnonce="), std::string::npos);
  // The 401 and its retry stay inside the client: the owner sees neither a disconnect nor the 401.
  EXPECT_EQ(owner_.Disconnects, 0) << "the retry reconnects quietly";
  // The request went out with nc=00000001 and NonceCount reads 2 afterwards, so the field holds
  // the count for the next request.
  EXPECT_EQ(client->Digest().NonceCount, 2);
}

// With MaxKeepAliveRequests 2, the first two requests share one connection and the third has to
// open a second one.
TEST_P(LibNetHTTPClient, KeptConnectionsServeTheirQuota) {
  TScriptedServer server;
  for (int i = 0; i < 3; ++i) server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n" + std::to_string(i)});
  auto client = Client(server, 1);
  client->MaxKeepAliveRequests = 2;
  for (int i = 0; i < 3; ++i) {
    client->Get("/" + std::to_string(i));
    ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() == static_cast<std::size_t>(i + 1); }));
  }
  EXPECT_EQ(owner_.Events, (std::vector<std::string>{"1 200 0", "1 200 1", "1 200 2"}));
  EXPECT_EQ(server.Connections, 2);
}

// A folder with a fresh self-signed certificate for 127.0.0.1 under the names the
// TLS settings read, made the keys folder of the process.
void UseKeys(const dossiva::testing::TTempFolder& keys) {
  dossiva::testing::MakeLibraryTestKeys(keys.Path());
  TSSLSettings::Reset();
  TSSLSettings::KeysRoot = keys.Path().string();
}

// A client that trusts the listener's root gets the reply. A client made after the keys root
// changes fails with a 499 before its request reaches the server. Reset at the end clears the
// settings that name these folders.
TEST_P(LibNetHTTPClient, TlsPeersAreVerified) {
  dossiva::testing::TTempFolder keys, otherKeys;
  UseKeys(keys);
  TScriptedServer server(true);
  for (int i = 0; i < 2; ++i) server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret", true});
  auto client = Client(server);
  client->SetUseSSL(true);
  client->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"1 200 secret"});
  // ASSERT, because the later check on the stranger compares against this count of one.
  ASSERT_EQ(server.Requests.size(), 1u);

  UseKeys(otherKeys);  // the listener keeps its certificate; a new client trusts another root
  owner_ = TOwner();
  auto stranger = Client(server);
  stranger->SetUseSSL(true);
  stranger->Get("/");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events.at(0).rfind("0 499 ", 0), 0u) << owner_.Events.at(0);
  EXPECT_EQ(server.Requests.size(), 1u);
  TSSLSettings::Reset();
}

// What a kept-alive GET of path to 127.0.0.1:port looks like on the wire.
std::string KeptGet(const std::string& path, int port) {
  return "GET " + path + " HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Sentrova\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n";
}

// One step of a closing-server case: a request (its path is "/" and the number
// of the request), or the server sending what it held back; then the owner's
// events awaited (0: none).
struct TStep {
  // Events is a running total: after each step the wait is for the owner to have at least that
  // many events, and 0 means don't wait.
  enum { Get, Post, Release } Action;
  std::size_t Events;
};

// Scripts are used one per reply in order. Connections is how many connections the server must
// have accepted by the end.
struct TClosingCase {
  const char* Name;
  std::uint8_t Mode;
  std::vector<TScript> Scripts;
  std::vector<TStep> Steps;
  std::vector<std::string> Expected;
  int Connections;
};

// The cases against a server on port.
std::vector<TClosingCase> ClosingCases(int port) {
  // A complete reply: the head given, then Content-Length and the body, so its end is known
  // without a close.
  const auto reply = [](const std::string& head, const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::vector<TStep> three = {{TStep::Get, 1}, {TStep::Get, 2}, {TStep::Get, 3}};
  // Scripts whose fourth field is set answer with the head of the request as the body, so each
  // expected event is the kept GET the client sent, Host line and port included.
  const std::vector<std::string> echoes = {"1 200 " + KeptGet("/1", port), "1 200 " + KeptGet("/2", port),
                                           "1 200 " + KeptGet("/3", port)};
  const std::string multipart = ok + "Content-Type: multipart/x-mixed-replace;boundary=f\r\n\r\n"
                                     "--f\r\nContent-Length: 3\r\n\r\none\r\n";
  return {
      {"Connection: close after every reply", 1, std::vector<TScript>(3, {ok + "Connection: close\r\n", true, -1, true}),
       three, echoes, 3},
      {"a close after every reply without saying so", 1, std::vector<TScript>(3, {ok, true, -1, true}), three, echoes, 3},
      {"HTTP/1.0 replies without keep-alive", 1, std::vector<TScript>(3, {"HTTP/1.0 200 OK\r\n", true, -1, true}), three,
       echoes, 3},
      {"HTTP/1.0 bodies that end at the close", 1, std::vector<TScript>(2, {"HTTP/1.0 200 OK\r\n\r\nall", true}),
       {{TStep::Get, 1}, {TStep::Get, 2}}, {"1 200 all", "1 200 all"}, 2},
      {"a chunked body cut before its last chunk, kept", 1,
       {{chunked + "4\r\nWiki\r\n", true}, {reply(ok, "next"), false}}, {{TStep::Get, 1}, {TStep::Get, 2}},
       {"0 498 " + Text("IDS_42001"), "1 200 next"}, 2},
      {"a chunked body cut before its last chunk, closing", 0, {{chunked + "4\r\nWiki\r\n5\r\npedia\r\n", true}},
       {{TStep::Get, 1}}, {"0 498 " + Text("IDS_42001")}, 1},
      {"a chunked body cut inside a chunk", 1, {{chunked + "9\r\nWiki", true}}, {{TStep::Get, 1}},
       {"0 498 " + Text("IDS_42001")}, 1},
      {"a multipart stream ended by a close, a request waiting", 1,
       {{multipart + "--f\r\nContent-Length: 3\r\n\r\ntwo\r\n", true, static_cast<int>(multipart.size())},
        {ok, false, -1, true}},
       {{TStep::Get, 2}, {TStep::Get, 0}, {TStep::Release, 4}},
       {"0 200 OK", "2 -1 one", "2 -1 two", "1 200 " + KeptGet("/2", port)}, 2},
      {"a kept connection closed before the reply: a GET goes again", 1,
       {{reply(ok, "first"), false}, {"", true}, {ok, false, -1, true}}, {{TStep::Get, 1}, {TStep::Get, 2}},
       {"1 200 first", "1 200 " + KeptGet("/2", port)}, 2},
      {"a kept connection closed before the reply: a POST fails", 1,
       {{reply(ok, "first"), false}, {"", true}, {reply(ok, "never"), false}}, {{TStep::Get, 1}, {TStep::Post, 2}},
       {"1 200 first", "0 498 " + Text("IDS_42001")}, 1},
  };
}

// Every closing case runs plain and then over TLS. The keys folder is set once for all of them.
TEST_P(LibNetHTTPClient, ServersThatCloseAndCutBodies) {
  dossiva::testing::TTempFolder keys;
  UseKeys(keys);
  for (const bool tls : {false, true}) {
    // Only the number of cases is needed here, and it does not depend on the port.
    const std::size_t count = ClosingCases(0).size();
    for (std::size_t i = 0; i < count; ++i) {
      TScriptedServer server(tls);
      // Rebuilt for each server, because the expected echoes carry that server's port in their
      // Host line.
      const TClosingCase c = ClosingCases(server.Port())[i];
      SCOPED_TRACE(std::string(c.Name) + (tls ? " (TLS)" : ""));
      server.Replies.assign(c.Scripts.begin(), c.Scripts.end());
      owner_ = TOwner();
      auto client = Client(server, c.Mode);
      client->SetUseSSL(tls);
      int request = 0;
      for (const TStep& step : c.Steps) {
        if (step.Action == TStep::Release) server.Release();
        else if (step.Action == TStep::Get) client->Get("/" + std::to_string(++request));
        else client->Post("/" + std::to_string(++request), "data");
        ASSERT_TRUE(RunUntil([&] { return owner_.Events.size() >= step.Events; })) << owner_.Events.size() << " events";
      }
      // Waits for the expected connections and for the client to leave State 1, so any late event
      // is in the record before the comparison.
      ASSERT_TRUE(RunUntil([&] { return server.Connections >= c.Connections && client->State() != 1; }));
      EXPECT_EQ(owner_.Events, c.Expected);
      EXPECT_EQ(server.Connections, c.Connections);
      if (::testing::Test::HasFailure()) break;
    }
  }
  TSSLSettings::Reset();
}

// Many cameras close after every reply, some saying so, some a moment later
// without a word; a kept-alive client must then connect anew for each request.
// Each reply is the head of the request it answers, so a reply never counts for
// another request.
TEST_P(LibNetHTTPClient, AThousandKeptRequestsAgainstAServerThatClosesEachTime) {
  // A server that answers every request with its echo and then closes, either announced or 1 ms
  // later. A client in mode 1 must reconnect for each request and get its own reply each time.
  // Each request has 40 s; the first one that times out ends the flavour.
  constexpr int kRequests = 1000;
  struct TFlavour {
    const char* Name;
    TScript Reply;
  };
  const std::vector<TFlavour> flavours = {
      {"announced close", {"HTTP/1.1 200 OK\r\nConnection: close\r\n", true, -1, true}},
      {"unannounced close 1 ms later", {"HTTP/1.1 200 OK\r\n", true, -1, true, 1}},
  };
  for (const TFlavour& flavour : flavours) {
    TScriptedServer server;
    server.Always = flavour.Reply;
    owner_ = TOwner();
    auto client = Client(server, 1);
    int succeeded = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kRequests; ++i) {
      const std::string path = "/" + std::to_string(i);
      client->Get(path);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
      while (owner_.Events.size() < static_cast<std::size_t>(i) && std::chrono::steady_clock::now() < deadline)
        dossiva::platform::messages::WaitMessage(std::chrono::milliseconds(20));
      if (owner_.Events.size() < static_cast<std::size_t>(i)) break;
      // Matches only the echo of this request's path. A stale reply to the previous request would
      // carry the previous path and not count.
      if (owner_.Events.back() == "1 200 " + KeptGet(path, server.Port())) ++succeeded;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ FIGURE   ] " << (GetParam() == hsNormal ? "hsNormal" : "hsThreaded") << ", " << flavour.Name << ": "
              << succeeded << " of " << kRequests << " succeeded in " << elapsed << " ms, " << server.Requests.size()
              << " requests reached the server\n";
    EXPECT_EQ(succeeded, kRequests) << flavour.Name;
    EXPECT_EQ(owner_.Events.size(), static_cast<std::size_t>(kRequests)) << flavour.Name;
  }
}

// A driver that has what it wants drops the connection from its handler; the
// parts still buffered are then never handed over twice.
TEST_P(LibNetHTTPClient, AnOwnerThatDisconnectsFromItsHandlerGetsNoPartTwice) {
  // The handler disconnects after the first part. The parts it did get must be a leading run of
  // one, two, three, none repeated, whatever was still buffered.
  TScriptedServer server;
  server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=f\r\n\r\n"
                            "--f\r\nContent-Length: 3\r\n\r\none\r\n--f\r\nContent-Length: 3\r\n\r\ntwo\r\n"
                            "--f\r\nContent-Length: 5\r\n\r\nthree\r\n",
                            false});
  auto client = Client(server, 1);
  std::vector<std::string> parts;
  client->OnResponse = [&](THTTPProtocol& sender, THTTPMessage&, std::uint8_t kind, THTTPResponseData* data) {
    if (kind != 2) return;
    parts.push_back(data->DataStringUTF8());
    // Disconnect is called from inside OnResponse while later parts may already be buffered in the
    // client.
    if (parts.size() == 1) sender.Disconnect();
  };
  client->Get("/stream");
  ASSERT_TRUE(RunUntil([&] { return !parts.empty() && client->State() == 0; }));
  const std::vector<std::string> all = {"one", "two", "three"};
  ASSERT_LE(parts.size(), all.size());
  // Any count from one to three passes, but only in order and with no part twice.
  EXPECT_EQ(parts, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(parts.size())));
}

// The user name comes from a device record; CR LF in it must not open a header
// line of its own. The request fails instead of going out without the line.
TEST_P(LibNetHTTPClient, ADigestUserNameWithALineBreakNeverReachesTheWire) {
  // A user name with CR LF makes the Digest answer fail locally with IDS_42005. Only the first,
  // unauthenticated request reaches the server, and "X-Injected" appears nowhere in Raw. The same
  // client succeeds once the name is fixed.
  TScriptedServer server;
  server.Replies.push_back(
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cams\", nonce=\"abc123\", qop=\"auth\"\r\n"
       "Content-Length: 0\r\n\r\n",
       false});
  // Used once the queued replies run out. It echoes the request head and keeps the connection
  // open.
  server.Always = TScript{"HTTP/1.1 200 OK\r\n", false, -1, true};
  auto client = Client(server);
  client->SetUsername("user\r\nX-Injected: 1");
  client->SetPassword("pass");
  client->Get("/img.jpg");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  EXPECT_EQ(owner_.Events, std::vector<std::string>{"0 498 " + Text("IDS_42005")});
  ASSERT_TRUE(RunUntil([&] { return client->State() == 0; }));
  EXPECT_EQ(server.Requests.size(), 1u) << "only the request before the challenge";
  EXPECT_EQ(server.Raw.find("X-Injected"), std::string::npos);
  // The same client answers the next challenge once the name is sound.
  client->SetUsername("user");
  server.Replies.push_back(
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cams\", nonce=\"abc123\", qop=\"auth\"\r\n"
       "Content-Length: 0\r\n\r\n",
       false});
  owner_ = TOwner();
  client->Get("/img.jpg");
  ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
  // The echoed body starts with the request line, which shows the authorized GET reached the
  // server.
  EXPECT_EQ(owner_.Events.at(0).rfind("1 200 GET /img.jpg HTTP/1.1\r\n", 0), 0u) << owner_.Events.at(0);
  EXPECT_TRUE(DigestHolds(server.Requests.back()));
}

// A name whose first address refuses reaches the service on its second, with
// and without TLS: "localhost" answering ::1 first, a server on 127.0.0.1 only
// (and the other way round, where the first answers).
TEST_P(LibNetHTTPClient, ANameWhoseFirstAddressIsRefusedReachesTheNext) {
  // Skipped without IPv6. For each family and with and without TLS, the client asks "localhost"
  // for a server listening on one family only and must reach it. The echoed Host line,
  // "localhost:" and the port, shows it did.
  if (!dossiva::platform::net::IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  TLoopbackServers servers;
  const TLocalhostBothFamilies localhost;
  for (const bool tls : {false, true}) {
    for (const char* server : {"127.0.0.1", "::1"}) {
      SCOPED_TRACE(std::string(server) + (tls ? " (TLS)" : ""));
      owner_ = TOwner();
      auto client = std::make_unique<THTTPProtocol>(GetParam());
      client->Address = "localhost";
      client->Port = servers.Port(server, tls);
      client->SetUseSSL(tls);
      owner_.Attach(*client);
      client->Get("/");
      ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
      EXPECT_EQ(owner_.Events, std::vector<std::string>{"1 200 localhost:" + std::to_string(client->Port)});
    }
  }
}

// The Host line of a request to a host and port: the authority as a URL gives
// it (RFC 7230 section 5.4), the port only when it is not the scheme's default,
// an IPv6 literal in brackets and without its zone index (RFC 6874). Port 0 is
// the test server's port, "%P" its number in the expected line.
struct THostLineCase {
  const char* Address;  // the client's Address
  const char* URLHost;  // the same host as a URL writes it (curl's)
  int Port;
  bool Tls;
  const char* Expected;
};

// %P stands for the server's port. Rows with port 80, 443 or 8080 are checked only against curl
// and FormatHTTPHost. The default is decided by the scheme, not the number: 443 without TLS and 80
// with TLS both keep the port. The zone is dropped, and the URL writes it as %25.
const THostLineCase kHostLineCases[] = {
    {"127.0.0.1", "127.0.0.1", 0, false, "127.0.0.1:%P"},
    {"127.0.0.1", "127.0.0.1", 80, false, "127.0.0.1"},
    {"127.0.0.1", "127.0.0.1", 443, false, "127.0.0.1:443"},
    {"::1", "[::1]", 0, false, "[::1]:%P"},
    {"[::1]", "[::1]", 80, false, "[::1]"},
    {"::1", "[::1]", 0, true, "[::1]:%P"},
    {"::1", "[::1]", 80, true, "[::1]:80"},
    {"localhost", "localhost", 0, true, "localhost:%P"},
    {"localhost", "localhost", 443, true, "localhost"},
    {"cam.example", "cam.example", 8080, false, "cam.example:8080"},
    {"fe80::1%lo", "[fe80::1%25lo]", 8080, false, "[fe80::1]:8080"},
    {"::1%lo", "[::1%25lo]", 0, false, "[::1]:%P"},
};

// The test server a case's client talks to: on its address's family.
int ServerPort(TLoopbackServers& servers, const THostLineCase& c) {
  // Any address with a colon, bracketed or not, goes to the ::1 server, and the others go to
  // 127.0.0.1.
  return servers.Port(std::string(c.Address).find(':') != std::string::npos ? "::1" : "127.0.0.1", c.Tls);
}

std::string ExpectedHostLine(const THostLineCase& c, int serverPort) {
  std::string expected = c.Expected;
  // Only the first %P is replaced; each expected line holds at most one.
  if (const std::size_t at = expected.find("%P"); at != std::string::npos) expected.replace(at, 2, std::to_string(serverPort));
  return expected;
}

// The client connects to every case on the test server's port and sends the
// line the case expects; the server echoes it.
TEST_P(LibNetHTTPClient, TheHostLineCarriesThePortUnlessItIsTheSchemesDefault) {
  if (!dossiva::platform::net::IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  TLoopbackServers servers;
  for (const THostLineCase& c : kHostLineCases) {
    if (c.Port != 0) continue;  // not on the test server
    SCOPED_TRACE(std::string(c.Address) + (c.Tls ? " (TLS)" : ""));
    // A port of 0 in the table means the server's own port, which then also appears in the
    // expected line.
    const int port = ServerPort(servers, c);
    owner_ = TOwner();
    auto client = std::make_unique<THTTPProtocol>(GetParam());
    client->Address = c.Address;
    client->Port = port;
    client->SetUseSSL(c.Tls);
    owner_.Attach(*client);
    client->Get("/");
    ASSERT_TRUE(RunUntil([&] { return !owner_.Events.empty(); }));
    EXPECT_EQ(owner_.Events, std::vector<std::string>{"1 200 " + ExpectedHostLine(c, port)});
  }
}

// Runs curl (the outside reference) with args; what it wrote to its standard
// output.
std::string Curl(std::vector<std::string> args) {
  // -s keeps progress text out of the captured output, -g stops brackets in IPv6 URLs being taken
  // as globs, and --noproxy "*" ignores any proxy settings in the environment.
  args.insert(args.begin(), {"curl", "-s", "-g", "--noproxy", "*", "--max-time", "30"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end and both pipe ends are closed, so
  // the parent alone holds the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  // Reaps the child once its output ends. A failed pipe or spawn returns an empty string, which
  // the caller's comparison then reports.
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  return text;
}

// curl, given each case as a URL and sent to the test server whatever the URL
// names, writes the Host line each case expects; so does FormatHTTPHost.
TEST(LibNetHTTPHostLine, CurlWritesTheSameHostLines) {
  TLoopbackServers servers;
  for (const THostLineCase& c : kHostLineCases) {
    SCOPED_TRACE(std::string(c.Address) + (c.Tls ? " (TLS)" : ""));
    const int serverPort = servers.Port("127.0.0.1", c.Tls);
    // The URL carries the case's host and port, while the connection always goes to the server's
    // port.
    const int port = c.Port ? c.Port : serverPort;
    const std::string url = std::string(c.Tls ? "https://" : "http://") + c.URLHost + ":" + std::to_string(port) + "/";
    EXPECT_EQ(Curl({"-k", "--connect-to", "::127.0.0.1:" + std::to_string(serverPort), url}),
              ExpectedHostLine(c, port))
        << url;
    // The same expected line must come from the client's own formatter for the same address, port
    // and TLS flag.
    EXPECT_EQ(FormatHTTPHost(c.Address, port, c.Tls), ExpectedHostLine(c, port));
  }
}

// A driver is freed by whichever thread ends it, while the thread that made its
// clients still dispatches their replies: three kept-alive clients, each asking
// again from its replies, are handed to this thread as soon as each has had its
// first reply (from inside that reply's handler) and freed here while their
// next requests are under way, round after round. None of a client's work may
// run once it is freed, and freeing must not crash.
TEST_P(LibNetHTTPClient, ClientsFreedFromAnotherThreadWhileTheirThreadDispatches) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  // Three clients per round keep asking until kAsks replies or until they are freed. lateReplies
  // counts any reply handled after the main thread freed its client, and answeredRounds counts
  // rounds where every client had answered before the handover.
  constexpr int kRounds = 200;  // each round costs many times more; still thousands of crossings
#else
  constexpr int kRounds = 1000;
#endif
  constexpr int kClients = 3;
  constexpr int kAsks = 50;  // requests of a client in a round, if it lives that long
  std::mutex lock;
  std::condition_variable changed;
  // Moved from the loop thread to this one under lock. Its emptiness is the condition the main
  // thread waits on.
  std::vector<std::unique_ptr<THTTPProtocol>> handed;  // under lock: from the loop thread to this one
  int freedRounds = 0;                                 // under lock
  std::atomic<int> lateReplies{0}, answeredRounds{0};
  std::thread loop([&] {
    TScriptedServer server;
    server.Always = TScript{"HTTP/1.1 200 OK\r\n", false, -1, true};
    for (int round = 1; round <= kRounds; ++round) {
      std::vector<std::unique_ptr<THTTPProtocol>> clients;
      std::vector<int> replies(kClients, 0);
      // Set by the loop thread only after the main thread reports the round freed. A handler that
      // then runs with its flag set is counted as late.
      std::vector<std::atomic<bool>> freed(kClients);
      bool handedOver = false;
      // Called from inside a client's OnResponse, so the main thread may free that client while
      // its handler is still returning.
      const auto handOver = [&] {
        handedOver = true;
        {
          std::lock_guard guard(lock);
          handed = std::move(clients);
        }
        changed.notify_all();
      };
      for (int i = 0; i < kClients; ++i) {
        auto client = std::make_unique<THTTPProtocol>(GetParam());
        client->Address = "127.0.0.1";
        client->Port = server.Port();
        client->ConnectionMode = 1;
        // The handler uses the round's locals by reference. They live until the round ends, which
        // comes only after freeing is confirmed and the queue has been pumped.
        client->OnResponse = [&, i](THTTPProtocol& sender, THTTPMessage&, std::uint8_t, THTTPResponseData*) {
          if (freed[i]) ++lateReplies;
          // Asking again from each reply keeps requests under way at the moment the clients are
          // handed over and freed.
          if (++replies[i] < kAsks) sender.Get("/" + std::to_string(replies[i]));
          // Hands over only once, and only after every client has had at least one reply.
          if (handedOver || !std::all_of(replies.begin(), replies.end(), [](int n) { return n > 0; })) return;
          ++answeredRounds;
          handOver();
        };
        client->Get("/0");
        clients.push_back(std::move(client));
      }
      // The replies keep the loop busy: the waits are bounded by time, not by turns.
      const auto freedNow = [&] {
        std::lock_guard guard(lock);
        return freedRounds == round;
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!handedOver && std::chrono::steady_clock::now() < deadline)
        dossiva::platform::messages::WaitMessage(std::chrono::milliseconds(20));
      // If some client had no reply within 20 s, the clients are handed over anyway, and
      // answeredRounds then falls short of kRounds.
      if (!handedOver) handOver();
      while (!freedNow()) dossiva::platform::messages::WaitMessage(std::chrono::milliseconds(1));
      for (int i = 0; i < kClients; ++i) freed[i] = true;
      for (int i = 0; i < 5; ++i) dossiva::platform::messages::ProcessMessages();
    }
  });
  // For each round, the main thread takes the handed clients under lock and frees them after the
  // lock is released. freedRounds is written only once all of them are gone.
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<std::unique_ptr<THTTPProtocol>> clients;
    {
      std::unique_lock guard(lock);
      changed.wait(guard, [&] { return !handed.empty(); });
      clients = std::move(handed);
      handed.clear();
    }
    clients.clear();
    std::lock_guard guard(lock);
    freedRounds = round;
  }
  loop.join();
  EXPECT_EQ(answeredRounds, kRounds);
  EXPECT_EQ(lateReplies, 0);
}

// Each test name ends in Normal or Threaded after its socket type.
INSTANTIATE_TEST_SUITE_P(BothSockets, LibNetHTTPClient, ::testing::Values(hsNormal, hsThreaded),
                         [](const auto& info) { return info.param == hsNormal ? "Normal" : "Threaded"; });

}  // namespace

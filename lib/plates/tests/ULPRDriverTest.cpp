/*
 * Tests the plate-recognition driver: its status and time-out bookkeeping against a manual tick
 * source, its class data and the thread-count settings read from a temporary registry, and the
 * HTTP clients and TCP sockets it hands out. A global environment runs the library's
 * initialization and finalization procedures and the shared timer manager once for the whole
 * program, while each loop test gets a temporary store of its own. The loop tests drive real
 * sockets through RunUntil. One checks that HTTP requests carry the driver's Digest credentials
 * and host. The other replays a scripted login, session and plate exchange over a TCP socket the
 * driver makes, with the framing written in this file.
 */
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/AsciiCase.h"
#include "lib/base/UConfig.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTickSource.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/USockets.h"
#include "lib/net/tests/ScriptedHTTPServer.h"
#include "lib/plates/ULPRDriver.h"
#include "lib/plates/ULPRLibrary.Carmen.h"
#include "testing/SocketLoop.h"

namespace sentrova::plates {
namespace {

using dossiva::testing::RunUntil;
using sentrova::base::TManualTickSource;

// Fixed credentials "user" and "pass"; DigestFromConnectionData recomputes the Digest answer from
// exactly these, so changing them here breaks the HTTP test.
TLPRConnectionData Connection(const std::string& address, std::int32_t port) {
  TLPRConnectionData data;
  data.Address = address;
  data.Port = port;
  data.User = "user";
  data.Password = TSafeString("pass");
  return data;
}

TEST(LibPlatesDriver, StatusAndTimeOutsFollowTheActivityClock) {
  // The driver's timing follows this source, as each Advance below shows; the checks use only the
  // differences Advance makes, not the starting 1000.
  TManualTickSource clock(1000);
  TLPRDriver driver(Connection("10.0.0.5", 8611));
  int raised = 0;
  // Counts OnConnectionStatus calls so the Stop step can check that stopping raises none.
  driver.OnConnectionStatus = [&](TLPRDriver&) { ++raised; };
  EXPECT_EQ(driver.Status(), 0);
  // Before any status is set the driver already counts as timed out, yet reports no time past a
  // limit.
  EXPECT_TRUE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 0u);

  // Status 1 gives the "Conexão" text; 3000 ms later the driver is timed out and TimedOutTime
  // reports the whole 3000.
  driver.SetConnectionStatus(1, "10.0.0.5");
  EXPECT_EQ(driver.StatusText(), "Conexão: 10.0.0.5");
  clock.Advance(3000);
  EXPECT_TRUE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 3000u);

  driver.SetConnectionStatus(2, "frames");
  EXPECT_EQ(driver.StatusText(), "Dados: frames");
  // Status 2 renews the activity tick: 14999 ms later it is still live, and after 1001 more (16000
  // in all) TimedOutTime is 1000, the time past 15000.
  clock.Advance(14999);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  clock.Advance(1001);
  EXPECT_TRUE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 1000u);

  // A repeated error keeps the clock of the first.
  driver.SetConnectionStatus(3, "lost");
  const std::uint32_t firstError = driver.LastActivityTick();
  clock.Advance(500);
  driver.SetConnectionStatus(3, "still lost");
  EXPECT_EQ(driver.LastActivityTick(), firstError);
  // The 500 ms is measured from the first error's tick, while the text below takes the newer
  // detail.
  EXPECT_EQ(driver.TimedOutTime(), 500u);
  EXPECT_EQ(driver.StatusText(), "Erro: still lost");

  // Stop clears Active but leaves the error and its text.
  driver.Start();
  EXPECT_TRUE(driver.Active());
  // Snapshot of the callback count: Stop must raise no OnConnectionStatus call.
  const int before = raised;
  driver.Stop();
  EXPECT_FALSE(driver.Active());
  EXPECT_EQ(driver.Status(), 3);
  EXPECT_EQ(driver.StatusText(), "Erro: still lost");
  EXPECT_EQ(raised, before);

  // The detail is data, never a format.
  driver.SetConnectionStatus(1, "%s%d");
  EXPECT_EQ(driver.StatusText(), "Conexão: %s%d");
  // Reset returns to the starting state: status 0, empty text and no time past a limit.
  driver.ResetConnectionStatus();
  EXPECT_EQ(driver.Status(), 0);
  EXPECT_EQ(driver.StatusText(), "");
  EXPECT_EQ(driver.TimedOutTime(), 0u);
}

TEST(LibPlatesDriver, ClassReferenceStatusAndThreadSettings) {
  // The base driver class declares no LPR features.
  EXPECT_TRUE(TLPRDriver::StaticClass()->GetLPRFeatures().IsEmpty());
  EXPECT_TRUE(TLPRDriver::StaticClass()->InheritsFrom(sentrova::media::TDeviceDriver::StaticClass()));
  EXPECT_EQ(TLPRDriver::StaticClass()->Name, "TLPRDriver");
  TLPRDriver driver(Connection("fe80::1", 8611));
  // With an IPv6 link-local address the operation status carries the same host address text the
  // driver reports.
  EXPECT_EQ(driver.GetOperationStatus().Address, driver.GetHostAddress());
  EXPECT_EQ(driver.GetLostFramesCount(), 0);

  // A temporary store for the settings of this test only; it holds nothing until the block below
  // writes to it.
  const sentrova::base::testing::TTestRegistry registry;
  SentrovaLPRDriverThreads = 4;
  EdgeLPRDriverThreads = 4;
  // With no stored values the loader keeps the counts already in the globals, 4 and 4 here.
  LoadLPRDriverThreadSettings();
  EXPECT_EQ(SentrovaLPRDriverThreads, 4);
  EXPECT_EQ(EdgeLPRDriverThreads, 4);
  {
    // Scoped so this config object is gone before the loader reads the same key.
    sentrova::base::TConfig config(sentrova::base::ctRegistry);
    ASSERT_TRUE(config.Open(sentrova::base::ConfigKeys().DriversLPR, true));
    config.WriteInteger("SentrovaLPRDriverThreads", 0);
    config.WriteInteger("EdgeLPRDriverThreads", 7);
  }
  LoadLPRDriverThreadSettings();
  // A stored 0 comes back as 1, so the count stays at least one, while 7 is taken as written.
  EXPECT_EQ(SentrovaLPRDriverThreads, 1);
  EXPECT_EQ(EdgeLPRDriverThreads, 7);
  // Put back to 4 so later tests in the program do not see the values read here.
  SentrovaLPRDriverThreads = 4;
  EdgeLPRDriverThreads = 4;
  FreeLPRDriverThreadPools();  // nothing made: nothing to free
  EXPECT_EQ(LPRDriverThreadPool, nullptr);
}

// The library started once for the whole program, the way a host starts it,
// on a temporary store: its shut-down frees the translations for good, so it
// must not run between tests that show translated texts.
class TPlatesDriverEnvironment : public ::testing::Environment {
 public:
  // The temporary store comes first, then the initialization procedures, then the shared timer
  // manager.
  void SetUp() override {
    registry_.emplace();
    sentrova::base::RunInitializationProcs();
    sentrova::base::StartSharedTimerManager();
  }
  // Undoes SetUp in reverse: the timer manager stops before finalization, and the store is dropped
  // last so it outlives the finalization procedures.
  void TearDown() override {
    sentrova::base::StopSharedTimerManager();
    sentrova::base::RunFinalizationProcs();
    registry_.reset();
  }

 private:
  // Optional so the store is built in SetUp and destroyed in TearDown, not at static construction
  // and destruction.
  std::optional<sentrova::base::testing::TTestRegistry> registry_;
};
// Registered during static initialization; gtest takes ownership of the environment and runs SetUp
// before the first test and TearDown after the last.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TPlatesDriverEnvironment);

// The driver and its loop, on a temporary store of its own.
class LibPlatesDriverLoop : public ::testing::Test {
 protected:
  // A fresh temporary store for each test of the fixture, made before the test body and destroyed
  // after it.
  sentrova::base::testing::TTestRegistry registry_;
};

// MD5 of the UTF-8 text as hex; LowerAscii makes the hex lowercase so plain string equality with
// the client's response works whatever case Hash gives.
std::string Md5(const std::string& text) {
  return dossiva::base::LowerAscii(sentrova::base::TCrypt::Hash(text, sentrova::base::TCryptHashAlgorithm::chMD5,
                                                                sentrova::base::TCryptTextEncoding::teUTF8));
}

// The server's side of the Digest check, for the user "user" with "pass".
bool DigestFromConnectionData(const std::string& request) {
  // A request without an Authorization header fails the check.
  const std::size_t at = request.find("Authorization: Digest ");
  if (at == std::string::npos) return false;
  // 22 is the length of "Authorization: Digest ", so line holds only the parameter list, up to the
  // CRLF.
  const std::string line = request.substr(at + 22, request.find("\r\n", at) - at - 22);
  const auto param = [&](const char* name) {
    return sentrova::net::TDigestAuthentication::ChallengeParameter(line, name);
  };
  // HA1 covers the user, the realm "lpr" from the 401 challenge and the password; HA2 covers the
  // method and the uri the client sent.
  const std::string ha1 = Md5("user:lpr:pass");
  const std::string ha2 = Md5("GET:" + param("uri"));
  // The response must be the MD5 of HA1, the nonce "n1" from the challenge, the client's nc and
  // cnonce, qop "auth" and HA2; any other value fails.
  return param("username") == "user" &&
         param("response") == Md5(ha1 + ":n1:" + param("nc") + ":" + param("cnonce") + ":auth:" + ha2);
}

TEST_F(LibPlatesDriverLoop, HTTPClientsCarryTheConnectionData) {
  // Runs once with keep-alive and once without; each time the server first answers 401 with a
  // Digest challenge, then 200 with the body "ok".
  for (const bool keepAlive : {true, false}) {
    sentrova::net::testing::TScriptedServer server;
    server.Replies.push_back(
        {"HTTP/1.1 401 Unauthorized\r\n"
         "WWW-Authenticate: Digest realm=\"lpr\", nonce=\"n1\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n"});
    server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", !keepAlive});
    TLPRDriver driver(Connection("127.0.0.1", server.Port()));
    std::unique_ptr<sentrova::net::THTTPProtocol> http = driver.CreateHTTPProtocol(keepAlive);
    EXPECT_EQ(http->SocketType(), sentrova::net::hsNormal);
    std::vector<std::string> bodies;
    http->OnResponse = [&](sentrova::net::THTTPProtocol&, sentrova::net::THTTPMessage& response, std::uint8_t kind,
                           sentrova::net::THTTPResponseData* data) {
      // Only kind 1 carries a body in data; any other kind records just the result code.
      bodies.push_back(std::to_string(response.ResultCode) + (kind == 1 ? " " + data->DataStringUTF8() : ""));
    };
    http->Get("/status");
    // RunUntil stops at the first reported response, so finding "200 ok" there shows the client
    // answered the 401 itself and never reported it.
    ASSERT_TRUE(RunUntil([&] { return !bodies.empty(); }));
    EXPECT_EQ(bodies.back(), "200 ok");
    // Two requests: the first without credentials, the second repeating it with the Digest answer,
    // which is the one inspected.
    ASSERT_EQ(server.Requests.size(), 2u);
    const std::string& last = server.Requests[1];
    EXPECT_NE(last.find(keepAlive ? "Connection: Keep-Alive" : "Connection: Close"), std::string::npos) << last;
    // The Host header must carry the server's port as well as the address.
    EXPECT_NE(last.find("Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos) << last;
    EXPECT_TRUE(DigestFromConnectionData(last)) << last;
  }
}

// A stand-in plate server's framing: length (4 bytes), name length (1 byte),
// class name, the parameter set.
std::string Frame(TCommCommand& message) {
  TCommParams params;
  EXPECT_TRUE(message.SaveParams(params));
  const TBytes body = params.Serialize();
  const std::string name(message.CommandName());
  // Size counts the name-length byte, the name and the body, but not the four length bytes: a
  // 5-character name with a 20-byte body gives 26, in a 30-byte frame.
  const std::uint32_t size = static_cast<std::uint32_t>(1 + name.size() + body.size());
  std::string out;
  // Length written low byte first.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
  out.push_back(static_cast<char>(name.size()));
  out += name;
  out.append(body.begin(), body.end());
  return out;
}

// Whole frames taken from the front of buffer, each made by name from the registry.
std::vector<std::unique_ptr<TCommCommand>> Unframe(std::string& buffer) {
  std::vector<std::unique_ptr<TCommCommand>> out;
  // Five bytes are the least that hold the length and the name-length byte.
  while (buffer.size() >= 5) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer[i])) << (8 * i);
    // An incomplete frame stays in buffer and the loop stops, so a later call picks it up once
    // more data has arrived.
    if (buffer.size() < 4 + size) break;
    const std::size_t nameLength = static_cast<std::uint8_t>(buffer[4]);
    const std::string name = buffer.substr(5, nameLength);
    // The body runs from just after the name to the end of the frame, at offset 4 + size.
    const TBytes body(buffer.begin() + 5 + static_cast<std::ptrdiff_t>(nameLength),
                      buffer.begin() + 4 + static_cast<std::ptrdiff_t>(size));
    // The frame is removed before the class lookup, so an unknown name fails the test and is
    // skipped without stalling the loop.
    buffer.erase(0, 4 + size);
    // The message is rebuilt by its command name from the registry of command classes, then loaded
    // from the body's parameter set.
    const sentrova::base::TCommCommandClass cls = sentrova::base::LocateCommandClass(name);
    EXPECT_NE(cls, nullptr) << name;
    if (!cls) continue;
    std::unique_ptr<TCommCommand> message = cls->Create();
    TCommParams params;
    EXPECT_TRUE(params.Deserialize(body) && message->LoadParams(params)) << name;
    out.push_back(std::move(message));
  }
  return out;
}

// Serialized parameter set of a message, used to compare a sent message with its received copy
// byte for byte.
TBytes Bytes(TCommCommand& message) {
  TCommParams params;
  message.SaveParams(params);
  return params.Serialize();
}

TEST_F(LibPlatesDriverLoop, ASessionWithAStandInPlateServer) {
  // What each side sends, in order: the server opens with its login demand and
  // answers each request with the next reply.
  std::vector<std::unique_ptr<TCommCommand>> requests, replies;
  // replies[0] goes out unasked on connect. After that each side sends its next entry only after
  // unframing one from the other, so the order is reply 0, request 0, reply 1 … request 4, reply
  // 5: six replies for five requests.
  replies.push_back(std::make_unique<TCommCommandLPRLoginRequired>("n-1", "1.0"));
  requests.push_back(std::make_unique<TCommCommandLPRLogin>(false, "control", "c-1", "proof", "1.0"));
  replies.push_back(std::make_unique<TCommCommandLPRLoginResponse>(true, TLPRServerAuthenticationLevel::lalControl));
  TLPRConfigurationEngineDataCarmen carmen;
  carmen.SetDefaults();
  carmen.CarmenData.EnableMMR = true;
  requests.push_back(std::make_unique<TCommCommandLPRCreateSession>("gate", TLPREngineType::lprCarmen, carmen));
  replies.push_back(std::make_unique<TCommCommandLPRCreateSessionResponse>(
      "gate", TLPRCreateSessionResponseCode::crcOK, TLPRSessionError::lsOK));
  // The same bytes serve as input for both the streaming input request and the single-frame
  // request.
  const TBytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9};
  requests.push_back(std::make_unique<TCommCommandLPRSessionInputData>("gate", 45000.5, 1, jpeg));
  TLPRLicensePlateMetadata metadata = TLPRLicensePlateMetadata::Empty();
  metadata.LicensePlate = "ABC1D23";
  // A plain black picture: its JPEG decodes and encodes again to the same bytes.
  TLPRLicensePlateData reading(45000.5, TFastDIB(16, -16, 24), metadata);
  replies.push_back(std::make_unique<TCommCommandLPRLicensePlateData>("gate", reading));
  // New on each run; it must come back unchanged in the single-frame response checked below.
  const TQUID requestID = TQUID::CreateNew();
  requests.push_back(std::make_unique<TCommCommandLPRSessionProcessSingleFrame>("gate", requestID, 45000.75, 1, jpeg));
  TLPRLicensePlateDataList plates;
  plates.Add(std::make_unique<TLPRLicensePlateData>(reading));
  replies.push_back(std::make_unique<TCommCommandLPRProcessSingleFrameResponse>("gate", requestID,
                                                                                TLPRSessionError::lsOK, &plates));
  requests.push_back(std::make_unique<TCommCommandLPRClearSessions>());
  replies.push_back(std::make_unique<TCommCommandLPRClearSessionsResponse>(true));

  std::vector<std::unique_ptr<TCommCommand>> atServer, atClient;
  std::size_t nextReply = 0;
  std::string serverBuffer, clientBuffer;
  sentrova::net::TSocketServer server;
  // A data event may hold several frames or only part of one; each whole frame taken out triggers
  // at most one reply, while replies remain.
  server.OnClientConnect = [&](sentrova::net::TSocketServer&, sentrova::net::TServerSocketClient& client, int) {
    client.SendStr(Frame(*replies[nextReply++]));
    client.OnDataAvailable = [&](sentrova::net::TServerSocketClient& from, int) {
      serverBuffer += from.ReceiveStr();
      for (auto& message : Unframe(serverBuffer)) {
        atServer.push_back(std::move(message));
        if (nextReply < replies.size()) from.SendStr(Frame(*replies[nextReply++]));
      }
    };
  };
  server.StartListen();

  TLPRDriver driver(Connection("127.0.0.1", server.ListenerPort(0)));
  // The driver makes and counts the socket; the test sets its handler and does the framing.
  sentrova::net::TTCPSocket* socket = driver.CreateTCPSocket();
  EXPECT_EQ(driver.TCPSocketCount(), 1);
  std::size_t nextRequest = 0;
  socket->OnDataAvailable = [&](sentrova::net::TBaseSocket& sender, int) {
    clientBuffer += sender.ReceiveStr();
    for (auto& message : Unframe(clientBuffer)) {
      atClient.push_back(std::move(message));
      // The client side keeps the same rule: one request per whole reply received, until the five
      // requests are used up.
      if (nextRequest < requests.size()) sender.SendStr(Frame(*requests[nextRequest++]));
    }
  };
  socket->Connect();
  // Done once all six replies have arrived; the last one, the clear-sessions answer, comes only
  // after every request was sent.
  ASSERT_TRUE(RunUntil([&] { return atClient.size() == replies.size(); }));
  ASSERT_EQ(atServer.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(atServer[i]->CommandName(), requests[i]->CommandName());
    // Equal serialized parameters show that each message came through framing and parameter
    // loading unchanged.
    EXPECT_EQ(Bytes(*atServer[i]), Bytes(*requests[i])) << requests[i]->CommandName();
  }
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(atClient[i]->CommandName(), replies[i]->CommandName());
    EXPECT_EQ(Bytes(*atClient[i]), Bytes(*replies[i])) << replies[i]->CommandName();
  }
  // Index 4 is the fifth reply in the list, the single-frame response.
  auto& answer = dynamic_cast<TCommCommandLPRProcessSingleFrameResponse&>(*atClient[4]);
  EXPECT_EQ(answer.RequestID, requestID);
  ASSERT_NE(answer.PlateList, nullptr);
  // The plate picture must come back with the same JPEG bytes after the round trip.
  EXPECT_EQ((*answer.PlateList)[0]->JPEGData(), reading.JPEGData());

  // Releasing the socket brings the count back to zero.
  driver.ReleaseTCPSocket(socket);
  EXPECT_EQ(driver.TCPSocketCount(), 0);
  driver.CreateTCPSocket();  // left to the driver's end
  server.StopListen();
}

}  // namespace
}  // namespace sentrova::plates

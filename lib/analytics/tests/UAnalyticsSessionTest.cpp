// A whole analytics session between a driver's socket and a stand-in analytics
// server on loopback, plain and over TLS. The sides frame each message in a
// form of this test's own (name length, name, parameter-set length, parameter
// set; lengths 32-bit little-endian) and make every message they receive by
// its name from the message registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lib/analytics/UAnalyticsNetworkCommands.h"
#include "lib/analytics/UTAnalyticsDriver.h"
#include "lib/analytics/UTAnalyticsEngineVCA.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/UCommParams.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/net/USockets.h"
#include "lib/net/tests/FreePortServer.h"
#include "platform/messages/MessageLoop.h"
#include "testing/SocketLoop.h"
#include "testing/TestTls.h"

namespace sentrova::analytics {
namespace {

using sentrova::base::TCommCommand;
using sentrova::base::TCommParams;

// Saves the command's fields into a parameter set and returns its bytes. A failed save is reported
// under the command's name, but the bytes are still returned.
TBytes ParamsOf(TCommCommand& command) {
  TCommParams params;
  EXPECT_TRUE(command.SaveParams(params)) << command.CommandName();
  return params.Serialize();
}

// Appends the length as four bytes, lowest first, so 300 becomes 0x2C, 0x01, 0x00, 0x00.
void PutLength(std::string& out, std::size_t length) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
}

// Writes the name length, the name, the parameter length and the parameter bytes, in that order.
// TUnframer::Field reads the same layout back.
std::string Frame(TCommCommand& command) {
  const TBytes params = ParamsOf(command);
  std::string out;
  PutLength(out, command.CommandName().size());
  out.append(command.CommandName());
  PutLength(out, params.size());
  out.append(params.begin(), params.end());
  return out;
}

// Takes every whole message off the front of buffer, each made by its name.
class TUnframer {
 public:
  // Appends the newly received bytes, then takes messages off the front while both fields are
  // whole. A partial message stays buffered for the next call. Each name picks its class in the
  // registry, so RegisterMessages must have run first.
  std::vector<std::unique_ptr<TCommCommand>> Take(const std::string& bytes) {
    buffer_ += bytes;
    std::vector<std::unique_ptr<TCommCommand>> messages;
    for (;;) {
      std::size_t at = 0;
      std::string name, params;
      // Stops at the first incomplete field and leaves the buffer untouched for the next call.
      if (!Field(at, name) || !Field(at, params)) break;
      // The consumed bytes are dropped before the name is looked up, so an unknown name is
      // reported and skipped without stalling the stream.
      buffer_.erase(0, at);
      const auto commandClass = sentrova::base::LocateCommandClass(name);
      EXPECT_NE(commandClass, nullptr) << name;
      if (!commandClass) continue;
      auto command = commandClass->Create();
      TCommParams read;
      EXPECT_TRUE(read.Deserialize(reinterpret_cast<const std::uint8_t*>(params.data()), params.size())) << name;
      EXPECT_TRUE(command->LoadParams(read)) << name;
      messages.push_back(std::move(command));
    }
    return messages;
  }

 private:
  // Reads a 4-byte little-endian length at position at, then that many bytes. It returns false,
  // with at unchanged, when either part is not yet fully buffered.
  bool Field(std::size_t& at, std::string& out) const {
    if (buffer_.size() < at + 4) return false;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::size_t(static_cast<std::uint8_t>(buffer_[at + i])) << (8 * i);
    if (buffer_.size() < at + 4 + length) return false;
    out = buffer_.substr(at + 4, length);
    at += 4 + length;
    return true;
  }

  std::string buffer_;
};

// The stand-in server: keeps what it receives and answers each message with
// the next group of scripted replies.
class TStandInAnalyticsServer {
 public:
  explicit TStandInAnalyticsServer(bool tls) {
    // Every client that connects gets the same data handler, and all of them share the one
    // unframer_.
    server_.OnClientConnect = [this](sentrova::net::TSocketServer&, sentrova::net::TServerSocketClient& client, int) {
      client.OnDataAvailable = [this](sentrova::net::TServerSocketClient& from, int) {
        // Each received message is stored, then answered with the front group of scripted replies,
        // and that group is dropped. With no group queued, the message is only stored. Groups pair
        // with messages by arrival order, not by name.
        for (auto& message : unframer_.Take(from.ReceiveStr())) {
          Received.push_back(std::move(message));
          if (Replies.empty()) continue;
          for (auto& reply : Replies.front()) from.SendStr(Frame(*reply));
          Replies.pop_front();
        }
      };
    };
    // Listens on a free port, plain or over TLS, and keeps the port number so the driver can reach
    // it.
    port_ = sentrova::net::testing::StartOnAFreePort(server_, tls);
  }
  ~TStandInAnalyticsServer() { server_.StopListen(); }

  int Port() const { return port_; }

  // Reply groups; one group is consumed for each received message.
  std::deque<std::vector<std::unique_ptr<TCommCommand>>> Replies;
  // Every message received, in arrival order.
  std::vector<std::unique_ptr<TCommCommand>> Received;

 private:
  sentrova::net::TSocketServer server_;
  TUnframer unframer_;
  int port_ = 0;
};

// One side's message and what the other side made of it travel alike.
void ExpectSame(TCommCommand& sent, TCommCommand& arrived) {
  EXPECT_EQ(arrived.CommandName(), sent.CommandName());
  // Compares the serialized parameters, so equality means every saved field arrived intact.
  EXPECT_EQ(ParamsOf(arrived), ParamsOf(sent)) << sent.CommandName();
}

// One request and the replies the server sends back for it, in order.
struct TExchange {
  std::unique_ptr<TCommCommand> Request;
  std::vector<std::unique_ptr<TCommCommand>> Replies;
};

// Runs the exchanges through a socket of driver against server and checks that
// every message arrives equal.
void RunSession(TAnalyticsDriver& driver, TStandInAnalyticsServer& server, std::vector<TExchange>& session) {
  // Gives the server its own copies of the replies, rebuilt by name through the registry from each
  // reply's parameters. The originals stay in session for comparison, and replyCount totals the
  // replies to wait for.
  std::size_t replyCount = 0;
  for (auto& exchange : session) {
    std::vector<std::unique_ptr<TCommCommand>> copies;
    for (auto& reply : exchange.Replies) {
      auto copy = sentrova::base::LocateCommandClass(reply->CommandName())->Create();
      TCommParams params;
      ASSERT_TRUE(params.Deserialize(ParamsOf(*reply)));
      ASSERT_TRUE(copy->LoadParams(params));
      copies.push_back(std::move(copy));
      ++replyCount;
    }
    server.Replies.push_back(std::move(copies));
  }

  sentrova::net::TTCPSocket* socket = driver.CreateTCPSocket();
  TUnframer unframer;
  std::vector<std::unique_ptr<TCommCommand>> answers;
  bool connected = false, failed = false;
  // Error 0 sets connected and any other value sets failed, so the wait below ends either way.
  socket->OnSessionConnected = [&](sentrova::net::TBaseSocket&, int error) {
    connected = error == 0;
    failed = error != 0;
  };
  // Replies from the server are collected in arrival order, across all exchanges.
  socket->OnDataAvailable = [&](sentrova::net::TBaseSocket& sender, int) {
    for (auto& message : unframer.Take(sender.ReceiveStr())) answers.push_back(std::move(message));
  };
  socket->Connect();
  ASSERT_TRUE(dossiva::testing::RunUntil([&] { return connected || failed; }));
  ASSERT_TRUE(connected);
  // Sends every request at once. The server answers each one as it arrives, so the replies come
  // back in exchange order.
  for (auto& exchange : session) socket->SendStr(Frame(*exchange.Request));
  // Waits until the server holds every request and the socket holds every reply.
  ASSERT_TRUE(dossiva::testing::RunUntil(
      [&] { return server.Received.size() == session.size() && answers.size() == replyCount; }));

  std::size_t answer = 0;
  // answers is flat, so answer walks it exchange by exchange. With the session below, that is ten
  // replies across five requests.
  for (std::size_t i = 0; i < session.size(); ++i) {
    ExpectSame(*session[i].Request, *server.Received[i]);
    for (auto& reply : session[i].Replies) ExpectSame(*reply, *answers[answer++]);
  }
  // After closing, the socket goes back to the driver, which must then hold no TCP sockets.
  socket->Close();
  driver.ReleaseTCPSocket(socket);
  EXPECT_EQ(driver.TCPSockets().Count(), 0);
}

// Declared here so the tests can use it before its definition at the end.
std::vector<TExchange> AnalyticsSession();

// A fresh message registry with every registered unit's messages.
void RegisterMessages() {
  // Starts the registry empty and then runs every registration procedure again, so
  // LocateCommandClass can find each message class by name.
  sentrova::base::FreeCommandMapping();
  sentrova::base::RunCommandRegistrationProcs();
}

TEST(LibAnalyticsSession, WholeSessionOverLoopback) {
  RegisterMessages();
  TStandInAnalyticsServer server(false);
  TAnalyticsConnectionData data;
  data.Address = "127.0.0.1";
  data.Port = server.Port();
  TAnalyticsDriver driver(data);
  auto session = AnalyticsSession();
  RunSession(driver, server, session);
}

TEST(LibAnalyticsSession, WholeSessionOverTls) {
  RegisterMessages();
  // The server's keys; the driver's own keys folder holds no root, so only
  // the system store and the device CA file can vouch for the server.
  dossiva::testing::TTempFolder keys, localKeys;
  // Writes the test keys into keys; the server takes its certificate from there.
  dossiva::testing::MakeLibraryTestKeys(keys.Path());
  sentrova::net::TSSLSettings::Reset();
  // KeysRoot points at keys while the server is built.
  sentrova::net::TSSLSettings::KeysRoot = keys.Path().string();
  {
    TStandInAnalyticsServer server(true);
    // Once the server exists, the settings are reset and pointed at the empty folder, which the
    // drivers below then use.
    sentrova::net::TSSLSettings::Reset();
    sentrova::net::TSSLSettings::KeysRoot = localKeys.Path().string();
    {
      // Without the CA file only the system store could vouch for the server.
      TAnalyticsConnectionData data;
      data.Address = "127.0.0.1";
      data.Port = server.Port();
      data.UseSSL = true;
      TAnalyticsDriver driver(data);
      // This first connection, made without the CA file, must end without connecting, either
      // through a connect error or a session close.
      sentrova::net::TTCPSocket* socket = driver.CreateTCPSocket();
      bool connected = false, ended = false;
      socket->OnSessionConnected = [&](sentrova::net::TBaseSocket&, int error) {
        connected = error == 0;
        ended = error != 0;
      };
      // A close during the handshake also ends the wait.
      socket->OnSessionClosed = [&](sentrova::net::TBaseSocket&, int) { ended = true; };
      socket->Connect();
      EXPECT_TRUE(dossiva::testing::RunUntil([&] { return connected || ended; }));
      EXPECT_FALSE(connected) << "an unknown certificate is refused";
    }
    // The override names the server's certificate file as the device CA file for the driver below,
    // which then completes the same session as over plain TCP.
    sentrova::base::TLibrarySettingsOverride settings("device_ca_file = " + (keys.Path() / "SSLCert").string() + "\n");
    TAnalyticsConnectionData data;
    data.Address = "127.0.0.1";
    data.Port = server.Port();
    data.UseSSL = true;
    TAnalyticsDriver driver(data);
    auto session = AnalyticsSession();
    RunSession(driver, server, session);
  }
  // Resets the TLS settings once the server has stopped.
  sentrova::net::TSSLSettings::Reset();
}

// Builds a C from the given arguments and returns it as a plain message pointer.
template <class C, class... A>
std::unique_ptr<TCommCommand> Make(A&&... args) {
  return std::make_unique<C>(std::forward<A>(args)...);
}

template <class C, class... A>
void Add(std::vector<TExchange>& session, std::unique_ptr<TCommCommand> request, A&&... replies) {
  TExchange exchange;
  exchange.Request = std::move(request);
  (exchange.Replies.push_back(std::move(replies)), ...);
  session.push_back(std::move(exchange));
}

// Login, a VCA Core session, one frame answered with the three lists and an
// event with its snapshot, and the session's end.
std::vector<TExchange> AnalyticsSession() {
  // The VCA Core configuration sent with CreateSession: a 320 by 240 image and one zone named
  // "Gate".
  TAnalyticsEngineConfigurationDataVCACore core;
  core.Width = 320;
  core.Height = 240;
  core.Data.Zones.Zones.resize(1);
  core.Data.Zones.Zones[0].Name = "Gate";

  TAnalyticsObjectsList objects;
  objects.Width = 320;
  auto object = std::make_unique<TAnalyticsObject>();
  object->ID = "7";
  objects.Add(std::move(object));
  TAnalyticsCounterList counters;
  auto counter = std::make_unique<TAnalyticsCounter>();
  counter->ID = 2;
  counter->Name = "In";
  counter->Value = 11;
  counters.Add(std::move(counter));
  TAnalyticsZoneList zones;
  auto zone = std::make_unique<TAnalyticsZone>();
  zone->ID = 3;
  zone->Name = "Gate";
  zones.Add(std::move(zone));
  // A counting-line event with a fractional start time and a small JPEG payload, so both the
  // double and the bytes must travel exactly.
  TAnalyticsEventCountingLineA event;
  event.ID = 4;
  event.StartTime = 45000.5;
  event.JPEGData = {0xFF, 0xD8, 0xFF, 0xD9};

  // The replies per request are ping 1, login 1, create 2 (response and SessionReady), input 5 and
  // delete 1, ten in all.
  std::vector<TExchange> session;
  // The server opens with its demand; here the driver's first word asks for it.
  Add<TCommCommand>(session, Make<TCommCommandAnalyticsPing>(), Make<TCommCommandAnalyticsLoginRequired>("n1", "1.0"));
  Add<TCommCommand>(session, Make<TCommCommandAnalyticsLogin>(false, "operator", "c1", "proof", "1.0"),
                    Make<TCommCommandAnalyticsLoginResponse>(true, TAnalyticsServerAuthenticationLevel::aalControl));
  Add<TCommCommand>(session, Make<TCommCommandAnalyticsCreateSession>("cam", core),
                    Make<TCommCommandAnalyticsCreateSessionResponse>(
                        "cam", TAnalyticsCreateSessionResponseCode::crcOK, TAnalyticsSessionError::seOK),
                    Make<TCommCommandAnalyticsSessionReady>("cam"));
  // One input frame with time 45000.25, the value 3 and five data bytes. Its replies are the
  // response followed by the objects, counters, zones and event messages.
  Add<TCommCommand>(session,
                    Make<TCommCommandAnalyticsSessionInputData>("cam", 45000.25, 3, TBytes{0, 0, 0, 1, 0x65}),
                    Make<TCommCommandAnalyticsSessionInputDataResponse>(
                        "cam", TAnalyticsSessionInputDataResponseCode::sidOK, TAnalyticsSessionError::seOK),
                    Make<TCommCommandAnalyticsObjectsList>("cam", objects),
                    Make<TCommCommandAnalyticsCounterList>("cam", counters),
                    Make<TCommCommandAnalyticsZoneList>("cam", zones), Make<TCommCommandAnalyticsEvent>("cam", event));
  Add<TCommCommand>(session, Make<TCommCommandAnalyticsDeleteSession>("cam"),
                    Make<TCommCommandAnalyticsDeleteSessionResponse>("cam", true));
  return session;
}

}  // namespace
}  // namespace sentrova::analytics

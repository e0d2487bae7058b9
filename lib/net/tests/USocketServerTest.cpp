/*
 * Tests a TCP socket server and a UDP socket over real loopback connections, driving each step by
 * pumping the message loop through RunUntil until a condition holds. The fixture makes two
 * unrelated test certificates and lays out three key folders from them. It also gives the server
 * an echo handler in which every accepted client sends back what it receives, while connects and
 * disconnects are counted. UseKeys points the TLS settings at one folder, so a test can start the
 * server with one set of keys and connect clients with another. Echo connects a client and waits
 * for "ping" to come back.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/USockets.h"
#include "lib/net/tests/FreePortServer.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "testing/TestTls.h"
#include "testing/SocketLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;
namespace pnet = dossiva::platform::net;
namespace webtest = dossiva::testing;

namespace {

using dossiva::testing::RunUntil;

// Returns the file's whole content in the byte form that the certificate store builder takes; the
// result of ReadFileBytes is not looked at.
TSSLSettings::TBytes FileBytes(const std::filesystem::path& file) {
  TSSLSettings::TBytes bytes;
  sentrova::base::ReadFileBytes(file.string(), bytes);
  return bytes;
}

// Keys folders: "server" holds only a certificate store made from the shared
// test certificate; "own" its root as a single file; "other" an unrelated root.
class LibNetSocketServer : public ::testing::Test {
 protected:
  LibNetSocketServer() {
    // Cleared first so that keys chosen by an earlier test in the same process do not carry over.
    TSSLSettings::Reset();
    webtest::MakeTestCertificate(certs_.Path());
    // Two separate certificates, so the root in other_ has no relation to the server certificate
    // made in certs_.
    webtest::MakeTestCertificate(other_.Path());
    std::filesystem::create_directories(server_.Path());
    // Packs key, certificate and root into one store file, which is all the "server" folder holds.
    sentrova::base::WriteFileBytes((server_.Path() / "SSLCertificate.qcf").string(),
               sentrova::base::TSSLKeyStore::MakeCertificateFileData(FileBytes(certs_.Path() / "ssl.key"),
                                                                     FileBytes(certs_.Path() / "sslcert.crt"),
                                                                     FileBytes(certs_.Path() / "sslrootcert.crt")));
    std::filesystem::copy_file(certs_.Path() / "sslrootcert.crt", own_.Path() / "SSLRootCert");
    std::filesystem::copy_file(other_.Path() / "sslrootcert.crt", otherRoot_.Path() / "SSLRootCert");
    // The data handler is attached per client at connect time, so each client's bytes are echoed
    // only to that client.
    echo_.OnClientConnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      ++connects_;
      client.OnDataAvailable = [](TServerSocketClient& from, int) { from.SendStr(from.ReceiveStr()); };
    };
    echo_.OnClientDisconnect = [this](TSocketServer&, TServerSocketClient&, int) { ++disconnects_; };
  }
  ~LibNetSocketServer() override { TSSLSettings::Reset(); }

  // Switches the folder that later TLS work reads keys from; a server already listening keeps the
  // context it built at start, which is why tests can switch to a client folder after starting it.
  void UseKeys(const webtest::TTempFolder& folder) {
    TSSLSettings::Reset();
    TSSLSettings::KeysRoot = folder.Path().string();
  }

  // Connects a facade to port and has "ping" echoed; the connect result.
  static int Echo(TTCPSocket& socket, const std::string& addr, int port) {
    socket.Addr = addr;
    socket.Port = std::to_string(port);
    int connected = -1;
    std::string got;
    socket.OnSessionConnected = [&](TBaseSocket& sender, int error) {
      connected = error;
      if (!error) sender.SendStr("ping");
    };
    socket.OnDataAvailable = [&](TBaseSocket& sender, int) { got += sender.ReceiveStr(); };
    socket.Connect();
    // Stops on a failed connect (positive error) or on the full echo; a successful connect whose
    // echo never arrives waits until RunUntil gives up.
    EXPECT_TRUE(RunUntil([&] { return connected > 0 || got == "ping"; })) << addr;
    socket.OnSessionConnected = nullptr;
    socket.OnDataAvailable = nullptr;
    return connected;
  }

  webtest::TTempFolder certs_, other_, server_, own_, otherRoot_;
  TSocketServer echo_;
  int connects_ = 0;
  int disconnects_ = 0;
};

TEST_F(LibNetSocketServer, OnePlainListenerOrFourWithTlsAndIPv6) {
  echo_.StartListen();
  ASSERT_TRUE(echo_.IsListening());
  const int expected = pnet::IsIPv6Available() ? 2 : 1;
  ASSERT_EQ(echo_.ListenerCount(), expected);
  EXPECT_EQ(echo_.ListenerAddr(0), "0.0.0.0");
  EXPECT_FALSE(echo_.ListenerSSL(0));
  EXPECT_EQ(echo_.SSLContext(), nullptr);
  echo_.StopListen();
  EXPECT_FALSE(echo_.IsListening());

  UseKeys(server_);
  sentrova::net::testing::StartOnAFreePort(echo_, true);
  ASSERT_EQ(echo_.ListenerCount(), 2 * expected);
  TSslContext* context = echo_.SSLContext();
  ASSERT_NE(context, nullptr);
  // The clients verify the server against the root alone, while the server keeps the context it
  // built from the store.
  UseKeys(own_);
  for (int i = 0; i < echo_.ListenerCount(); ++i) {
    const bool v6 = echo_.ListenerAddr(i) == "::";
    EXPECT_EQ(echo_.ListenerSSL(i), i % 2 == 1) << i;
    if (echo_.ListenerSSL(i)) {
      EXPECT_EQ(echo_.ListenerPort(i), echo_.SSLListenPort);
    }
    TTCPSocket client;
    client.SSLVerifyPeer = !v6;  // the test certificate names 127.0.0.1 and localhost only
    client.SetUseSSL(echo_.ListenerSSL(i));
    EXPECT_EQ(Echo(client, v6 ? "::1" : "127.0.0.1", echo_.ListenerPort(i)), 0) << i;
  }
  // Each listener accepted exactly one client.
  EXPECT_EQ(connects_, echo_.ListenerCount());

  echo_.StopListen();
  // Restarting without touching the keys must reuse the same context object, not build a new one.
  echo_.StartListen();
  EXPECT_EQ(echo_.SSLContext(), context) << "a second start keeps the TLS context";
}

// The second server asks for the port the first already holds; it must raise WSAEADDRINUSE and end
// with no listeners at all.
TEST_F(LibNetSocketServer, APortInUseRaisesAndLeavesNothingOpen) {
  echo_.StartListen();
  TSocketServer second;
  second.ListenPort = echo_.ListenerPort(0);
  try {
    second.StartListen();
    FAIL() << "listening on a port in use";
  } catch (const pnet::ESocketError& e) {
    EXPECT_EQ(e.Code(), pnet::WSAEADDRINUSE);
  }
  EXPECT_FALSE(second.IsListening());
  EXPECT_EQ(second.ListenerCount(), 0);
}

// Every case connects to the TLS listener of one running server, changing only the client's key
// folder, target and verify flag. Only the unrelated root with checking on is refused, and it
// surfaces as WSAECONNABORTED from the connect.
TEST_F(LibNetSocketServer, TlsClientsCheckTheServerUnlessTheirRecordSaysOtherwise) {
  UseKeys(server_);
  sentrova::net::testing::StartOnAFreePort(echo_, true);
  struct TCase {
    const char* what;
    webtest::TTempFolder* keys;
    const char* addr;
    bool verify;
    int expected;
  } cases[] = {
      {"verified by name", &own_, "localhost", true, 0},
      {"verified by address", &own_, "127.0.0.1", true, 0},
      {"root from the certificate store", &server_, "127.0.0.1", true, 0},
      {"wrong root", &otherRoot_, "127.0.0.1", true, pnet::WSAECONNABORTED},
      {"wrong root, check off", &otherRoot_, "127.0.0.1", false, 0},
  };
  for (const auto& c : cases) {
    UseKeys(*c.keys);
    TTCPSocket client;
    client.SSLVerifyPeer = c.verify;
    client.SetUseSSL(true);
    std::vector<int> closes;
    client.OnSessionClosed = [&](TBaseSocket&, int error) { closes.push_back(error); };
    EXPECT_EQ(Echo(client, c.addr, echo_.SSLListenPort), c.expected) << c.what;
    EXPECT_TRUE(closes.empty()) << c.what << ": a refused peer is a connect error, not a close";
  }
  // The server side speaks TLS 1.2 and up only.
  for (const auto& [version, accepted] : {std::pair{webtest::TTlsVersion::Tls11, false},
                                          std::pair{webtest::TTlsVersion::Tls12, true}}) {
    // -1 while the handshake is pending, then 1 if it completed and 0 if it was refused.
    std::atomic<int> result{-1};
    // The raw test connection runs on its own thread so this thread can pump the server's loop in
    // RunUntil. The jthread joins at the end of each iteration.
    std::jthread client([&, version = version] {
      webtest::TTestConnection connection(static_cast<std::uint16_t>(echo_.SSLListenPort), version);
      result = connection.Connect() ? 1 : 0;
    });
    EXPECT_TRUE(RunUntil([&] { return result >= 0; }));
    EXPECT_EQ(result == 1, accepted);
  }
}

// A client closed from the far end must fire OnClientDisconnect once and then destroy the
// server-side client, leaving the count at 0.
TEST_F(LibNetSocketServer, ARemoteCloseFreesTheClientAfterOneDisconnect) {
  echo_.StartListen();
  TTCPSocket client;
  ASSERT_EQ(Echo(client, "127.0.0.1", echo_.ListenerPort(0)), 0);
  ASSERT_EQ(echo_.ClientCount(), 1);
  bool destroyed = false;
  // The hook is attached to the server's record of the client only after the echo proves it
  // exists.
  echo_.Client(0).OnClientDestroy = [&](TServerSocketClient&) { destroyed = true; };
  client.Close();
  ASSERT_TRUE(RunUntil([&] { return destroyed; }));
  EXPECT_EQ(disconnects_, 1);
  EXPECT_EQ(echo_.ClientCount(), 0);
}

// Each change of state reads both buffer sizes from the raw socket. Two Listen and Close rounds
// make four changes, and every one reports 5 MiB (5242880) for receiving and 1 MiB (1048576) for
// sending.
TEST(LibNetUDPSocket, AsksForItsBuffersOnEveryEntryIntoConnectedOrListening) {
  TUDPSocket server;
  server.Addr = "127.0.0.1";
  server.Port = "0";
  std::vector<std::pair<int, int>> asked;
  server.OnChangeState = [&](TBaseSocket& sender, TSocketState, TSocketState) {
    const auto& socket = sender.RawSocket()->Socket();
    asked.emplace_back(socket.RcvBufSize(), socket.SndBufSize());
  };
  for (int round = 0; round < 2; ++round) {
    server.Listen();
    EXPECT_EQ(server.GetSocketState(), pnet::wsListening);
    server.Close();
  }
  const std::pair<int, int> wanted{5 * 1024 * 1024, 1024 * 1024};
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{wanted, wanted, wanted, wanted}))
      << "listening and closed again, twice: the sizes are asked on each entry and kept by the raw socket";

  server.Listen();
  // Port "0" leaves the choice to the system, and BoundPort reads back the one it gave.
  const int port = server.RawSocket()->Socket().BoundPort();
  std::string serverGot;
  // The server answers with SendTo to the address each datagram came from, so the client gets its
  // own datagram back.
  server.OnDataAvailable = [&](TBaseSocket& sender, int) {
    char buffer[256];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    auto& udp = static_cast<TUDPSocket&>(sender);
    const int got = udp.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // A failed or empty read leaves serverGot untouched and sends nothing.
    if (got <= 0) return;
    serverGot.assign(buffer, static_cast<std::size_t>(got));
    udp.SendTo(reinterpret_cast<sockaddr*>(&from), fromLen, buffer, got);
  };
  TUDPSocket client;
  client.Addr = "127.0.0.1";
  client.Port = std::to_string(port);
  std::string clientGot;
  client.OnSessionConnected = [](TBaseSocket& sender, int error) {
    if (!error) sender.SendStr("datagram");
  };
  client.OnDataAvailable = [&](TBaseSocket& sender, int) { clientGot += sender.ReceiveStr(); };
  client.Connect();
  ASSERT_TRUE(RunUntil([&] { return clientGot == "datagram"; }));
  EXPECT_EQ(serverGot, "datagram");
  // The connecting side is given the same receive buffer size as the listening one.
  EXPECT_EQ(client.RawSocket()->Socket().RcvBufSize(), TUDPSocket::kReceiveBufferSize);
}

}  // namespace

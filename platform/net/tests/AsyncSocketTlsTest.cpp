// TLS, UDP and moving sockets between loops, on loopback with real sockets.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/MessageLoop.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/SocketErrors.h"
#include "platform/net/SslContext.h"
#include "testing/TestTls.h"
#include "testing/SocketLoop.h"

using namespace dossiva::platform::net;
namespace msgs = dossiva::platform::messages;
namespace webtest = dossiva::testing;

namespace {

using dossiva::testing::RunUntil;
using dossiva::testing::ReadAll;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Formats the SHA-256 digest as uppercase hex pairs joined by colons, such as AB:CD:EF. hex fits a
// colon, two digits and the terminator.
std::string Sha256Of(const std::filesystem::path& certFile) {
  const std::string digest = dossiva::testing::CertificateSha256(certFile);
  std::string text;
  char hex[4];
  for (std::size_t i = 0; i < digest.size(); ++i) {
    std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", static_cast<unsigned char>(digest[i]));
    text += hex;
  }
  return text;
}

// A TLS echo listener on 127.0.0.1 with the shared test certificate, and a
// second, unrelated certificate for the wrong-root case.
class PlatformNetTls : public ::testing::Test {
 protected:
  PlatformNetTls() {
    // Two unrelated certificate sets are made in temporary folders; the server context uses the
    // first set's leaf and key.
    webtest::MakeTestCertificate(certs_.Path());
    webtest::MakeTestCertificate(other_.Path());
    server_.CertificateLines = FileText(certs_.Path() / "sslcert.crt");
    server_.PrivateKeyLines = FileText(certs_.Path() / "ssl.key");
    listener_.LocalAddr = "127.0.0.1";
    listener_.OnSessionAvailable = [this](TAsyncSocket& sender) {
      // Passing &server_ makes the accepted connection speak TLS with that context.
      auto peer = sender.Accept(&server_);
      peer->OnDataAvailable = [](TAsyncSocket& from, int) {
        const std::string text = ReadAll(from);
        from.Send(text.data(), static_cast<int>(text.size()));
      };
      accepted_.push_back(std::move(peer));
    };
    EXPECT_EQ(listener_.Listen(), 0);
  }

  // Connects a TLS client with context; the connect result, and on success the
  // echo of "ping".
  int ConnectAndEcho(TAsyncSocket& client, TSslContext& context, std::string* echoed = nullptr) {
    client.Addr = "127.0.0.1";
    client.Port = std::to_string(listener_.BoundPort());
    client.SslContext = &context;
    int connected = -1;
    std::string got;
    client.OnSessionConnected = [&](TAsyncSocket& sender, int error) {
      connected = error;
      if (!error) sender.Send("ping", 4);
    };
    client.OnDataAvailable = [&](TAsyncSocket& sender, int) { got += ReadAll(sender); };
    // A send before Connect is refused with 0, with TLS as without it.
    EXPECT_EQ(client.Send("early", 5), 0);
    client.Connect();
    // A connected value above zero is a connect error and ends the wait at once; on success the
    // wait lasts until the ping echo arrives.
    EXPECT_TRUE(RunUntil([&] { return connected > 0 || got == "ping"; }));
    if (echoed) *echoed = got;
    return connected;
  }

  webtest::TTempFolder certs_;
  webtest::TTempFolder other_;
  TSslContext server_;
  TAsyncSocket listener_;
  std::vector<std::unique_ptr<TAsyncSocket>> accepted_;
};

TEST_F(PlatformNetTls, AVerifiedPeerConnectsAndEchoes) {
  TSslContext context;
  context.CALines = FileText(certs_.Path() / "sslrootcert.crt");
  // The checked name is an IP address, a host name, or empty, and each must check out against the
  // first set's root.
  for (const char* name : {"127.0.0.1", "localhost", ""}) {
    TAsyncSocket client;
    client.SslVerifyName = name;
    std::string echoed;
    // One context serves every client in the loop: it is built on the first connect and shared
    // after that.
    EXPECT_EQ(ConnectAndEcho(client, context, &echoed), 0) << name;
    EXPECT_EQ(echoed, "ping");
    EXPECT_TRUE(client.SslActive());
    EXPECT_EQ(client.State(), wsConnected);
  }
}

TEST_F(PlatformNetTls, ALargeTransferFromAnotherThreadComesBackWhole) {
  TSslContext context;
  TAsyncSocket client;
  client.SslVerifyPeer = false;
  ASSERT_EQ(ConnectAndEcho(client, context), 0);
  std::string got;
  client.OnDataAvailable = [&](TAsyncSocket& sender, int) { got += ReadAll(sender); };
  std::string expected;
  // Builds 4096 lines of 256 bytes, 1048576 bytes in all. The other thread sends them in 4096-byte
  // pieces, 256 Sends in total.
  for (int i = 0; i < 4096; ++i) expected += std::string(255, static_cast<char>('a' + i % 26)) + "\n";
  {
    std::jthread sender([&] {
      for (std::size_t at = 0; at < expected.size(); at += 4096) client.Send(expected.data() + at, 4096);
    });
  }
  ASSERT_TRUE(RunUntil([&] { return got.size() >= expected.size(); })) << got.size();
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(RunUntil([&] { return client.IsSendBufferEmpty(); }));
}

TEST_F(PlatformNetTls, ARemoteCloseGivesPendingDataThenOneClosedEvent) {
  TSslContext context;
  TAsyncSocket client;
  client.SslVerifyPeer = false;
  ASSERT_EQ(ConnectAndEcho(client, context), 0);
  std::string got, gotAtClose;
  int closedEvents = 0;
  client.OnDataAvailable = [&](TAsyncSocket& sender, int) { got += ReadAll(sender); };
  client.OnSessionClosed = [&](TAsyncSocket&, int error) {
    ++closedEvents;
    gotAtClose = got;
    EXPECT_EQ(error, 0);
  };
  ASSERT_EQ(accepted_.size(), 1u);
  // The peer closes once its "bye" has been sent, so the client must read the decrypted bytes
  // before its single closed event.
  accepted_[0]->OnDataSent = [](TAsyncSocket& sender, int) { sender.Close(); };
  ASSERT_EQ(accepted_[0]->Send("bye", 3), 3);
  ASSERT_TRUE(RunUntil([&] { return closedEvents > 0; }));
  for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
  EXPECT_EQ(closedEvents, 1);
  EXPECT_EQ(gotAtClose, "bye");
  EXPECT_EQ(client.State(), wsClosed);
}

TEST_F(PlatformNetTls, AHandlerThatTakesLittleGetsEveryDecryptedByte) {
  // Runs once with the receive loop and once without. Each pass adds one accepted socket, so the
  // newest peer is accepted_.back().
  for (const bool noLoop : {false, true}) {
    TSslContext context;
    TAsyncSocket client;
    client.SslVerifyPeer = false;
    ASSERT_EQ(ConnectAndEcho(client, context), 0);
    client.NoReceiveLoop = noLoop;
    std::string got;
    client.OnDataAvailable = [&](TAsyncSocket& sender, int) {
      char byte;
      // Taking one byte per event leaves the rest of the decrypted data to be delivered by later
      // events.
      if (sender.Receive(&byte, 1) == 1) got += byte;
    };
    accepted_.back()->Send("abcdefgh", 8);
    EXPECT_TRUE(RunUntil([&] { return got == "abcdefgh"; })) << noLoop << " " << got;
  }
}

TEST_F(PlatformNetTls, PeersThatDoNotCheckOutAreConnectErrors) {
  TSslContext rightRoot;
  rightRoot.CALines = FileText(certs_.Path() / "sslrootcert.crt");
  TSslContext wrongRoot;
  wrongRoot.CALines = FileText(other_.Path() / "sslrootcert.crt");
  // Covers four ways a peer fails the check: an unrelated root, a name or an address the
  // certificate does not carry, and a pinned fingerprint that belongs to the other certificate.
  struct TCase {
    const char* what;
    TSslContext* context;
    const char* name;
    std::string fingerprint;
  } cases[] = {
      {"wrong root", &wrongRoot, "127.0.0.1", ""},
      {"other name", &rightRoot, "cam.example", ""},
      {"other address", &rightRoot, "127.0.0.2", ""},
      {"wrong fingerprint", &rightRoot, "127.0.0.1", Sha256Of(other_.Path() / "sslcert.crt")},
  };
  for (auto& c : cases) {
    TAsyncSocket client;
    client.SslVerifyName = c.name;
    client.SslPeerFingerprint = c.fingerprint;
    std::vector<TSocketState> states;
    client.OnChangeState = [&](TAsyncSocket&, TSocketState, TSocketState now) { states.push_back(now); };
    // A failed peer check is reported as WSAECONNABORTED through the connected event.
    EXPECT_EQ(ConnectAndEcho(client, *c.context), WSAECONNABORTED) << c.what;
    EXPECT_EQ(client.State(), wsClosed) << c.what;
    // The socket never passes through connected, because the check belongs to the connect itself.
    EXPECT_EQ(states, (std::vector<TSocketState>{wsConnecting, wsClosed})) << c.what << ": never connected";
  }
}

TEST_F(PlatformNetTls, ThePeerCheckCanBeOffOrAFingerprint) {
  TSslContext noRoot;
  TAsyncSocket unchecked;
  unchecked.SslVerifyPeer = false;
  unchecked.SslVerifyName = "cam.example";
  // With verification off, the name that does not match is accepted.
  EXPECT_EQ(ConnectAndEcho(unchecked, noRoot), 0);
  TAsyncSocket pinned;
  // A pinned SHA-256 of the server's leaf connects even with no CA lines.
  pinned.SslPeerFingerprint = Sha256Of(certs_.Path() / "sslcert.crt");
  EXPECT_EQ(ConnectAndEcho(pinned, noRoot), 0);
  TAsyncSocket checked;
  checked.SslVerifyName = "127.0.0.1";
  EXPECT_EQ(ConnectAndEcho(checked, noRoot), WSAECONNABORTED) << "no root: the chain does not check out";
}

TEST_F(PlatformNetTls, TheListenerSpeaksTls12AndUpOnly) {
  server_.MinVersion = TSslVersion::sslVerTLS1;  // acts as TLS 1.2
  const auto port = static_cast<std::uint16_t>(listener_.BoundPort());
  // TLS 1.1 must be refused; TLS 1.2 and 1.3 must be accepted.
  for (const auto& [version, accepted] : {std::pair{webtest::TTlsVersion::Tls11, false},
                                         std::pair{webtest::TTlsVersion::Tls12, true},
                                         std::pair{webtest::TTlsVersion::Tls13, true}}) {
    std::atomic<int> result{-1};
    // The test client runs on its own thread, and the result is read back through an atomic, while
    // this thread's loop drives the listener.
    std::jthread client([&, version = version] {
      webtest::TTestConnection connection(port, version);
      result = connection.Connect() ? 1 : 0;
    });
    EXPECT_TRUE(RunUntil([&] { return result >= 0; }));
    EXPECT_EQ(result == 1, accepted) << static_cast<int>(version);
  }
}

// A connection moves from this thread's loop to another's and goes on there.
class PlatformNetMove : public PlatformNetTls, public ::testing::WithParamInterface<bool> {};

TEST_P(PlatformNetMove, AConnectionGoesOnOnTheThreadItMovesTo) {
  // Runs once over a plain connection and once over TLS.
  const bool tls = GetParam();
  TAsyncSocket plainListener;
  plainListener.LocalAddr = "127.0.0.1";
  ASSERT_EQ(plainListener.Listen(), 0);
  std::unique_ptr<TAsyncSocket> peer;
  // The accepted socket gets server_ only in the TLS run.
  plainListener.OnSessionAvailable = [&](TAsyncSocket& sender) { peer = sender.Accept(tls ? &server_ : nullptr); };
  TSslContext context;
  TAsyncSocket client;
  client.Addr = "127.0.0.1";
  client.Port = std::to_string(plainListener.BoundPort());
  client.SslVerifyPeer = false;
  if (tls) client.SslContext = &context;
  std::string got;
  bool up = false;
  client.OnSessionConnected = [&](TAsyncSocket&, int error) { up = error == 0; };
  client.OnDataAvailable = [&](TAsyncSocket& sender, int) { got += ReadAll(sender); };
  client.Connect();
  ASSERT_TRUE(RunUntil([&] { return up && peer; }));
  std::string peerGot;
  peer->OnDataAvailable = [&](TAsyncSocket& from, int) { peerGot += ReadAll(from); };
  client.Send("one", 3);
  ASSERT_TRUE(RunUntil([&] { return peerGot == "one"; }));

  ASSERT_TRUE(peer->ThreadDetach());
  EXPECT_FALSE(peer->Attached());
  // Sends made while detached are buffered and reported as taken whole; they go out once the
  // socket is attached again.
  EXPECT_EQ(peer->Send("queued ", 7), 7) << "sends wait for the new loop";
  std::atomic<bool> attached{false}, stop{false};
  // The worker owns the moved socket, sets its echo handler before attaching, and pumps its own
  // loop until stop is set.
  std::jthread worker([&, moved = std::move(peer)]() mutable {
    moved->OnDataAvailable = [](TAsyncSocket& from, int) {
      const std::string text = ReadAll(from);
      from.Send(text.data(), static_cast<int>(text.size()));
    };
    attached = moved->ThreadAttach();
    while (!stop) msgs::WaitMessage(std::chrono::milliseconds(10));
    moved.reset();  // freed on its own loop
  });
  ASSERT_TRUE(RunUntil([&] { return attached.load(); }));
  client.Send("two", 3);
  // The echo must read "queued " and then "two": the bytes queued while detached went out first,
  // from the new thread.
  EXPECT_TRUE(RunUntil([&] { return got == "queued two"; })) << got;
  // Ends the worker's loop; the jthread joins when the test ends.
  stop = true;
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, PlatformNetMove, ::testing::Bool());

TEST(PlatformNetUdp, DatagramsGoBothWaysWhole) {
  TAsyncSocket server;
  server.Proto = "udp";
  server.LocalAddr = "127.0.0.1";
  // Asks for a 1 MiB receive buffer.
  server.SetRcvBufSize(1 << 20);
  ASSERT_EQ(server.Listen(), 0);
  EXPECT_EQ(server.State(), wsListening);
  TAsyncSocket client;
  client.Proto = "udp";
  client.Addr = "127.0.0.1";
  client.Port = std::to_string(server.BoundPort());
  int connected = -1;
  client.OnSessionConnected = [&](TAsyncSocket&, int error) { connected = error; };
  std::vector<std::string> serverGot;
  server.OnDataAvailable = [&](TAsyncSocket& sender, int) {
    char buffer[2048];
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    // fromLen is reset before each ReceiveFrom because the call overwrites it. The loop ends when
    // ReceiveFrom returns a negative value.
    for (int got; (got = sender.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen)) >= 0;
         fromLen = sizeof from) {
      serverGot.emplace_back(buffer, static_cast<std::size_t>(got));
      // Each datagram is sent back whole to the address it came from.
      EXPECT_EQ(sender.SendTo(reinterpret_cast<sockaddr*>(&from), fromLen, buffer, got), got);
    }
  };
  std::vector<std::string> clientGot;
  client.OnDataAvailable = [&](TAsyncSocket& sender, int) {
    char buffer[2048];
    for (int got; (got = sender.Receive(buffer, sizeof buffer)) > 0;) clientGot.emplace_back(buffer, static_cast<std::size_t>(got));
  };
  client.Connect();
  // A UDP connect completes before Connect returns, while the connected event still comes through
  // the loop.
  EXPECT_EQ(client.State(), wsConnected);
  ASSERT_TRUE(RunUntil([&] { return connected == 0; }));
  EXPECT_EQ(client.Send("first", 5), 5);
  EXPECT_EQ(client.Send(std::string(1200, 'x').data(), 1200), 1200);
  ASSERT_TRUE(RunUntil([&] { return clientGot.size() == 2; }));
  // Both datagrams, 5 and 1200 bytes, must arrive whole and in order, and the echoes must match
  // them.
  EXPECT_EQ(serverGot, (std::vector<std::string>{"first", std::string(1200, 'x')}));
  EXPECT_EQ(clientGot, serverGot);
  EXPECT_EQ(client.GetPeerPort(), std::to_string(server.BoundPort()));
}

}  // namespace

namespace {

TEST(PlatformNetUdp, AMulticastListenerGetsWhatIsSentToItsGroup) {
  TAsyncSocket listener;
  listener.Proto = "udp";
  listener.LocalAddr = "0.0.0.0";
  listener.MultiCast = true;
  listener.MultiCastAddrStr = "239.255.42.99";
  // Listening joins the group on the wildcard address; a failed Listen skips the test.
  if (listener.Listen() != 0) GTEST_SKIP() << "no multicast-capable interface here";
  std::string got;
  listener.OnDataAvailable = [&](TAsyncSocket& sender, int) {
    char buffer[256];
    // assign keeps only the last datagram read.
    for (int n; (n = sender.Receive(buffer, sizeof buffer)) > 0;) got.assign(buffer, static_cast<std::size_t>(n));
  };
  TAsyncSocket sender;
  sender.Proto = "udp";
  sender.Addr = "239.255.42.99";
  sender.Port = std::to_string(listener.BoundPort());
  sender.MultiCast = true;
  // A TTL of 1 keeps the datagram on the local link; the listener receives it through multicast
  // loopback.
  sender.MultiCastIpTTL = 1;
  sender.Connect();
  ASSERT_EQ(sender.State(), wsConnected);
  EXPECT_EQ(sender.Send("group", 5), 5);
  EXPECT_TRUE(RunUntil([&] { return got == "group"; })) << "multicast loopback";
}

// A handler that takes one byte per event still gets every byte, with and
// without the receive loop.
TEST(PlatformNetReceiveLoop, AHandlerThatTakesLittleIsAskedAgainUntilAllIsRead) {
  // Runs once with the receive loop and once without.
  for (const bool noLoop : {false, true}) {
    TAsyncSocket listener;
    listener.LocalAddr = "127.0.0.1";
    std::unique_ptr<TAsyncSocket> peer;
    listener.OnSessionAvailable = [&](TAsyncSocket& sender) { peer = sender.Accept(); };
    ASSERT_EQ(listener.Listen(), 0);
    TAsyncSocket client;
    client.Addr = "127.0.0.1";
    client.Port = std::to_string(listener.BoundPort());
    client.NoReceiveLoop = noLoop;
    std::string got;
    int events = 0;
    client.OnDataAvailable = [&](TAsyncSocket& sender, int) {
      ++events;
      char byte;
      if (sender.Receive(&byte, 1) == 1) got += byte;
    };
    client.Connect();
    ASSERT_TRUE(RunUntil([&] { return peer && client.State() == wsConnected; }));
    peer->Send("abcdefgh", 8);
    EXPECT_TRUE(RunUntil([&] { return got == "abcdefgh"; })) << noLoop << " " << got;
    // The handler takes one byte per event and eight bytes were sent, so there must be at least
    // eight events.
    EXPECT_GE(events, 8);
  }
}

}  // namespace

#include "platform/net/AsyncSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "testing/LoopbackPorts.h"
#include "testing/SocketLoop.h"

using namespace dossiva::platform::net;
namespace msgs = dossiva::platform::messages;

namespace {

using dossiva::testing::RunUntil;
using dossiva::testing::ReadAll;

// A listener on a loopback address and a system-chosen port; it keeps the
// connections it accepts and echoes what they send, unless told to only collect.
class PlatformNetSocket : public ::testing::TestWithParam<const char*> {
 protected:
  void StartServer(bool echo) {
    // No LocalPort is set, so Listen is expected to bind a port the system picks, read back
    // through BoundPort.
    listener_.LocalAddr = GetParam();
    listener_.OnSessionAvailable = [this, echo](TAsyncSocket& sender) {
      // Each pending connection is accepted inside the listener's event. The new socket must be
      // kept in accepted_, or the unique_ptr destroys it when the handler returns.
      auto peer = sender.Accept();
      ASSERT_TRUE(peer);
      peer->OnDataAvailable = [this, echo](TAsyncSocket& from, int) {
        const std::string text = ReadAll(from);
        serverGot_ += text;
        if (echo) from.Send(text.data(), static_cast<int>(text.size()));
      };
      accepted_.push_back(std::move(peer));
    };
    ASSERT_EQ(listener_.Listen(), 0);
    EXPECT_EQ(listener_.State(), wsListening);
    ASSERT_GT(listener_.BoundPort(), 0);
  }
  void PointClient() {
    client_.Addr = GetParam();
    // Port is text: a bound port 40123, for example, becomes "40123".
    client_.Port = std::to_string(listener_.BoundPort());
  }

  TAsyncSocket listener_;
  std::vector<std::unique_ptr<TAsyncSocket>> accepted_;
  std::string serverGot_;
  TAsyncSocket client_;
};

TEST_P(PlatformNetSocket, ConnectSendAndEcho) {
  StartServer(true);
  PointClient();
  std::vector<TSocketState> states;
  int connected = -1;
  std::string echoed;
  // Only the new state of each change is recorded, so the expected sequence below is connecting,
  // then connected.
  client_.OnChangeState = [&](TAsyncSocket&, TSocketState, TSocketState now) { states.push_back(now); };
  client_.OnSessionConnected = [&](TAsyncSocket& sender, int error) {
    connected = error;
    // A send made inside the connected event must be taken whole: all five bytes.
    EXPECT_EQ(sender.Send("hello", 5), 5);
  };
  client_.OnDataAvailable = [&](TAsyncSocket& sender, int) { echoed += ReadAll(sender); };
  // A socket that is neither connecting nor connected takes no data, so Send returns 0 instead of
  // buffering.
  EXPECT_EQ(client_.Send("early", 5), 0) << "nothing is queued before the connection";
  client_.Connect();
  // Connect returns before the connection is up; the result arrives later through
  // OnSessionConnected.
  EXPECT_EQ(client_.State(), wsConnecting);
  // The wait is on the echo rather than the connect, since the echo can only arrive after both the
  // connect and the send.
  ASSERT_TRUE(RunUntil([&] { return echoed == "hello"; })) << echoed;
  EXPECT_EQ(connected, 0);
  EXPECT_EQ((std::vector<TSocketState>{wsConnecting, wsConnected}), states);
  // The peer address is reported in the same text form it was given in, for either family.
  EXPECT_EQ(client_.GetPeerAddr(), std::string(GetParam()));
}

TEST_P(PlatformNetSocket, SendsFromAnotherThreadArriveWholeAndInOrder) {
  StartServer(false);
  PointClient();
  bool up = false;
  std::size_t sent = 0;
  client_.OnSessionConnected = [&](TAsyncSocket&, int error) { up = error == 0; };
  client_.OnRawSent = [&](std::size_t bytes) { sent += bytes; };
  client_.Connect();
  ASSERT_TRUE(RunUntil([&] { return up; }));
  std::string expected;
  // Builds 200 chunks of 999 letters plus a newline, 1000 bytes each and 200000 in all. The letter
  // cycles from a to z, so a misplaced or repeated chunk changes the text.
  for (int i = 0; i < 200; ++i) expected += std::string(999, static_cast<char>('a' + i % 26)) + "\n";
  {
    // The thread joins at the end of this block, so every Send has returned before the loop runs
    // again. Send must therefore be callable off the loop's thread.
    std::jthread sender([&] {
      for (int i = 0; i < 200; ++i) client_.Send(expected.data() + i * 1000, 1000);
    });
  }
  // Using >= lets surplus bytes show up as a mismatch below instead of as a timeout.
  ASSERT_TRUE(RunUntil([&] { return serverGot_.size() >= expected.size(); }));
  EXPECT_TRUE(serverGot_ == expected);
  EXPECT_TRUE(RunUntil([&] { return client_.IsSendBufferEmpty(); }));
  // OnRawSent counts bytes written to the wire. Its total must equal the 200000 bytes queued, with
  // nothing counted twice.
  EXPECT_EQ(sent, expected.size()) << "every byte written is counted once";
}

TEST_P(PlatformNetSocket, DataSentFollowsALargeWriteThatWaitedForRoom) {
  StartServer(false);
  PointClient();
  bool up = false;
  int sentEvents = 0;
  client_.OnSessionConnected = [&](TAsyncSocket&, int error) { up = error == 0; };
  client_.OnDataSent = [&](TAsyncSocket&, int error) {
    EXPECT_EQ(error, 0);
    ++sentEvents;
  };
  client_.Connect();
  ASSERT_TRUE(RunUntil([&] { return up; }));
  // 16 MiB is expected to exceed what one write can take, so the rest must wait in the send buffer
  // until there is room.
  const std::string big(16 * 1024 * 1024, 'z');  // more than the wire takes at once
  // Send reports the whole size even though most of the data is only buffered.
  ASSERT_EQ(client_.Send(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
  // OnDataSent is awaited as the sign that the buffer has drained, so by then the buffer must be
  // empty.
  ASSERT_TRUE(RunUntil([&] { return sentEvents > 0; }));
  EXPECT_TRUE(client_.IsSendBufferEmpty());
  EXPECT_TRUE(RunUntil([&] { return serverGot_.size() == big.size(); }));
}

TEST_P(PlatformNetSocket, RemoteCloseGivesPendingDataThenOneClosedEvent) {
  StartServer(false);
  PointClient();
  std::string got;
  int closedEvents = 0;
  int closedError = -1;
  std::string gotAtClose;
  client_.OnDataAvailable = [&](TAsyncSocket& sender, int) { got += ReadAll(sender); };
  client_.OnSessionClosed = [&](TAsyncSocket&, int error) {
    ++closedEvents;
    closedError = error;
    gotAtClose = got;
  };
  client_.Connect();
  ASSERT_TRUE(RunUntil([&] { return accepted_.size() == 1 && client_.State() == wsConnected; }));
  TAsyncSocket& peer = *accepted_[0];
  // The peer closes only after its data has left, so the client must see the bytes before it sees
  // the close.
  peer.OnDataSent = [](TAsyncSocket& sender, int) { sender.Close(); };
  ASSERT_EQ(peer.Send("bye", 3), 3);
  ASSERT_TRUE(RunUntil([&] { return closedEvents > 0; }));
  // Pumps the loop a while longer so that a second closed event would be caught.
  for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
  EXPECT_EQ(closedEvents, 1);
  EXPECT_EQ(closedError, 0);
  // The data must have been delivered before the closed event, not after it.
  EXPECT_EQ(gotAtClose, "bye");
  EXPECT_EQ(client_.State(), wsClosed);
  // A closed socket returns -1 from Receive, even for a zero-size read.
  EXPECT_EQ(client_.Receive(nullptr, 0), -1);
}

TEST_P(PlatformNetSocket, ASecondConnectionOnTheSameSocketReadsAgain) {
  StartServer(true);
  PointClient();
  std::string echoed;
  bool up = false;
  client_.OnSessionConnected = [&](TAsyncSocket&, int error) { up = error == 0; };
  client_.OnDataAvailable = [&](TAsyncSocket& sender, int) { echoed += ReadAll(sender); };
  // The same socket is connected, used and closed twice, so any state left over from the first
  // connection would break the second echo.
  for (const std::string text : {"first", "second"}) {
    up = false;
    echoed.clear();
    client_.Connect();
    ASSERT_TRUE(RunUntil([&] { return up; }));
    client_.Send(text.data(), static_cast<int>(text.size()));
    EXPECT_TRUE(RunUntil([&] { return echoed == text; })) << text;
    client_.Close();
  }
}

TEST_P(PlatformNetSocket, RefusedAndPortInUse) {
  StartServer(false);
  TAsyncSocket second;
  second.LocalAddr = GetParam();
  second.LocalPort = std::to_string(listener_.BoundPort());
  // A second listener on the same address and port gets WSAEADDRINUSE from Listen and stays
  // closed.
  EXPECT_EQ(second.Listen(), WSAEADDRINUSE);
  EXPECT_EQ(second.State(), wsClosed);

  PointClient();
  // The listener is closed once its port is known, so nothing listens there and the connect must
  // be refused.
  listener_.Close();
  int connected = -1;
  client_.OnSessionConnected = [&](TAsyncSocket&, int error) { connected = error; };
  client_.Connect();
  // connected starts at -1, so any reported result, zero included, ends the wait.
  ASSERT_TRUE(RunUntil([&] { return connected >= 0; }));
  EXPECT_EQ(connected, WSAECONNREFUSED);
  EXPECT_EQ(client_.State(), wsClosed);
}

// Each TEST_P above runs once per loopback family.
INSTANTIATE_TEST_SUITE_P(Loopback, PlatformNetSocket, ::testing::Values("127.0.0.1", "::1"));

// A connect goes through the peer's addresses in turn until one takes it (a name
// that answers ::1 first reaches a service on 127.0.0.1 only); when none does,
// only the failure of the last is reported.
TEST(PlatformNetSocketAddress, ConnectTriesEachAddressInTurn) {
  if (!IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  // Each case lists the addresses tried in order, the loopback that listens, and the one result
  // expected. In the last case neither address is a number, so the listener is never reached.
  const struct {
    std::vector<std::string> Addrs;
    const char* Listening;  // none: the port is closed on both loopbacks
    int Error;
  } cases[] = {
      {{"::1", "127.0.0.1"}, "127.0.0.1", 0},
      {{"127.0.0.1", "::1"}, "::1", 0},
      {{"::1", "127.0.0.1"}, "::1", 0},
      {{"no-number", "::1", "127.0.0.1"}, "127.0.0.1", 0},
      {{"::1", "127.0.0.1"}, nullptr, WSAECONNREFUSED},
      {{"no-number", "no-number-either"}, "127.0.0.1", WSAHOST_NOT_FOUND},
  };
  for (const auto& c : cases) {
    const std::string trace = c.Addrs.front() + " then " + std::to_string(c.Addrs.size() - 1) + " more, listening on " +
                              (c.Listening ? c.Listening : "none");
    SCOPED_TRACE(trace);
    TAsyncSocket listener;
    std::vector<std::unique_ptr<TAsyncSocket>> accepted;
    listener.OnSessionAvailable = [&](TAsyncSocket& sender) { accepted.push_back(sender.Accept()); };
    listener.LocalAddr = c.Listening ? c.Listening : "127.0.0.1";
    // The loopbacks that do not listen hold the port, so that a connect there
    // is refused whatever other tests' sockets have the same number.
    std::vector<std::unique_ptr<dossiva::testing::TLoopbackHold>> held;
    int port = 0;
    // Makes up to 20 tries for a port number that can be held on each non-listening loopback. When
    // another socket already has that number there, Held is false and the next try asks for a new
    // number.
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
      listener.Close();
      ASSERT_EQ(listener.Listen(), 0);
      const int bound = listener.BoundPort();
      if (!c.Listening) listener.Close();
      // Drops the holds of a failed try before taking new ones.
      held.clear();
      bool all = true;
      for (const std::string loopback : {"127.0.0.1", "::1"}) {
        if (c.Listening && loopback == c.Listening) continue;
        held.push_back(std::make_unique<dossiva::testing::TLoopbackHold>(loopback == "::1" ? AF_INET6 : AF_INET,
                                                                         static_cast<std::uint16_t>(bound)));
        all = all && held.back()->Held();
      }
      if (all) port = bound;
    }
    ASSERT_NE(port, 0);
    TAsyncSocket client;
    client.Addr = c.Addrs.front();
    client.FallbackAddrs.assign(c.Addrs.begin() + 1, c.Addrs.end());
    client.Port = std::to_string(port);
    std::vector<TSocketState> states;
    std::vector<int> results;
    client.OnChangeState = [&](TAsyncSocket&, TSocketState, TSocketState now) { states.push_back(now); };
    client.OnSessionConnected = [&](TAsyncSocket&, int error) { results.push_back(error); };
    client.Connect();
    ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    for (int i = 0; i < 5; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
    EXPECT_EQ(results, std::vector<int>{c.Error});
    // A failed case never reaches connected: the states are connecting, then closed.
    EXPECT_EQ(states, (std::vector<TSocketState>{wsConnecting, c.Error ? wsClosed : wsConnected}));
    // On success the peer address is the loopback that took the connection, which is not always
    // the first address tried.
    EXPECT_EQ(client.GetPeerAddr(), c.Error ? "" : c.Listening);
    if (c.Error) EXPECT_EQ(client.LastError(), c.Error);
    else EXPECT_TRUE(RunUntil([&] { return accepted.size() == 1; }));
  }
}

// A UDP socket that names a local port binds it towards a peer of either family
// when its local address is unspecified ("0.0.0.0" or "::"): the receiver sees
// the datagrams come from that port.
TEST(PlatformNetSocketAddress, AnUnspecifiedLocalAddressBindsTheLocalPortOnThePeersFamily) {
  if (!IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  const struct {
    const char* LocalAddr;
    const char* Peer;
  } cases[] = {{"0.0.0.0", "::1"}, {"::", "127.0.0.1"}, {"0.0.0.0", "127.0.0.1"}, {"::", "::1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.LocalAddr) + " towards " + c.Peer);
    TAsyncSocket receiver;
    receiver.Proto = "udp";
    // The receiver listens on the peer's loopback, so the sender's unspecified local address must
    // turn into an address of the peer's family.
    receiver.LocalAddr = c.Peer;
    ASSERT_EQ(receiver.Listen(), 0);
    int fromPort = -1;
    receiver.OnDataAvailable = [&](TAsyncSocket& sender, int) {
      char buffer[64];
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      if (sender.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen) < 0) return;
      fromPort = ntohs(from.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&from)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&from)->sin_port);
    };
    // The port number is free for UDP on every address, so binding it on either family can
    // succeed.
    const int localPort = dossiva::testing::FreePortOnEveryAddress(SOCK_DGRAM);
    TAsyncSocket sender;
    sender.Proto = "udp";
    sender.Addr = c.Peer;
    sender.Port = std::to_string(receiver.BoundPort());
    sender.LocalAddr = c.LocalAddr;
    sender.LocalPort = std::to_string(localPort);
    sender.Connect();
    // A UDP connect completes before Connect returns, so the state is already connected.
    ASSERT_EQ(sender.State(), wsConnected);
    EXPECT_EQ(sender.BoundPort(), localPort);
    EXPECT_EQ(sender.Send("x", 1), 1);
    ASSERT_TRUE(RunUntil([&] { return fromPort >= 0; }));
    // The datagram's source port is the named local port, even when LocalAddr's form names the
    // other family.
    EXPECT_EQ(fromPort, localPort);
  }
}

// A peer on a loopback address that notes where the first connection (TCP) or
// datagram (UDP) it gets comes from.
class TNotingPeer {
 public:
  TNotingPeer(const std::string& proto, const std::string& addr) {
    socket_.Proto = proto;
    socket_.LocalAddr = addr;
    // Both handlers are set whatever the protocol: TCP contact arrives as an accepted connection,
    // UDP contact as a datagram.
    socket_.OnSessionAvailable = [this](TAsyncSocket& sender) {
      auto peer = sender.Accept();
      if (!peer) return;
      fromAddr_ = peer->GetPeerAddr();
      // GetPeerPort returns text; stoi turns it into the number compared with the client's
      // BoundPort.
      fromPort_ = std::stoi(peer->GetPeerPort());
      accepted_.push_back(std::move(peer));
    };
    socket_.OnDataAvailable = [this](TAsyncSocket& sender, int) {
      char buffer[64];
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      // For UDP the source comes from ReceiveFrom's address, read according to its family; the
      // datagram's bytes themselves are not kept.
      if (sender.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen) < 0) return;
      char text[INET6_ADDRSTRLEN] = {};
      if (from.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        fromPort_ = ntohs(v6.sin6_port);
      } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        fromPort_ = ntohs(v4.sin_port);
      }
      fromAddr_ = text;
    };
  }
  int Listen() { return socket_.Listen(); }
  int Port() const { return socket_.BoundPort(); }
  // Where the first contact came from; port 0 before any.
  const std::string& FromAddr() const { return fromAddr_; }
  int FromPort() const { return fromPort_; }

 private:
  TAsyncSocket socket_;
  std::vector<std::unique_ptr<TAsyncSocket>> accepted_;
  std::string fromAddr_;
  int fromPort_ = 0;
};

// A socket that names its local end binds it before it connects, TCP and UDP
// alike: the peer sees the connection or datagram come from that address and
// port; an unspecified address is any address of the peer's family. A local end
// that cannot be bound (a port taken, an address of the other family or no
// address at all) is the connect's result, reported as any connect error is.
TEST(PlatformNetSocketAddress, AConnectBindsItsLocalEndFirst) {
  if (!IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  // kAny asks for port 0, kFree for a port found free, kTaken for a port a holder socket keeps
  // bound, and kNoNumber for a port text that is not a number.
  enum TPort { kAny, kFree, kTaken, kNoNumber };
  const struct {
    const char* LocalAddr;
    TPort LocalPort;
    const char* Peer;
    const char* SeenFrom;  // none: the connect fails with Error
    int Error;
  } cases[] = {
      {"127.0.0.2", kFree, "127.0.0.1", "127.0.0.2", 0},
      {"127.0.0.2", kAny, "127.0.0.1", "127.0.0.2", 0},
      {"0.0.0.0", kFree, "127.0.0.1", "127.0.0.1", 0},
      {"::", kFree, "127.0.0.1", "127.0.0.1", 0},
      {"::1", kFree, "::1", "::1", 0},
      {"::", kFree, "::1", "::1", 0},
      {"0.0.0.0", kFree, "::1", "::1", 0},
      {"", kAny, "127.0.0.1", "127.0.0.1", 0},
      {"127.0.0.1", kTaken, "127.0.0.1", nullptr, WSAEADDRINUSE},
      {"::1", kTaken, "::1", nullptr, WSAEADDRINUSE},
      {"127.0.0.2", kAny, "::1", nullptr, WSAEAFNOSUPPORT},
      {"::1", kAny, "127.0.0.1", nullptr, WSAEAFNOSUPPORT},
      {"no-number", kAny, "127.0.0.1", nullptr, WSAEINVAL},
      {"127.0.0.1", kNoNumber, "127.0.0.1", nullptr, WSAEINVAL},
  };
  // Every case runs once for TCP and once for UDP.
  for (const std::string proto : {"tcp", "udp"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(proto + " from " + c.LocalAddr + " port kind " + std::to_string(c.LocalPort) + " to " + c.Peer);
      TNotingPeer peer(proto, c.Peer);
      ASSERT_EQ(peer.Listen(), 0);
      // A port kept taken on the peer's loopback, or free on every address (an
      // unspecified local address may bind it on either family).
      TAsyncSocket holder;
      holder.Proto = proto;
      holder.LocalAddr = c.Peer;
      // Only kTaken binds the holder. Otherwise it stays closed and a free port is looked up
      // instead.
      if (c.LocalPort == kTaken) ASSERT_EQ(holder.Listen(), 0);
      const int port = c.LocalPort == kTaken
                           ? holder.BoundPort()
                           : dossiva::testing::FreePortOnEveryAddress(proto == "udp" ? SOCK_DGRAM : SOCK_STREAM);
      TAsyncSocket client;
      client.Proto = proto;
      client.Addr = c.Peer;
      client.Port = std::to_string(peer.Port());
      client.LocalAddr = c.LocalAddr;
      // For example, kAny gives "0", kNoNumber gives "port", and the other kinds give the chosen
      // number as text.
      client.LocalPort = c.LocalPort == kAny ? "0" : c.LocalPort == kNoNumber ? "port" : std::to_string(port);
      std::vector<int> results;
      client.OnSessionConnected = [&](TAsyncSocket& sender, int error) {
        results.push_back(error);
        // A UDP peer learns of the client only from a datagram, so one byte is sent on success.
        if (!error) sender.Send("x", 1);
      };
      client.Connect();
      // Waits for either a failure, or a success after which the peer has noted a source port.
      ASSERT_TRUE(RunUntil([&] { return !results.empty() && (results.front() != 0 || peer.FromPort() != 0); }));
      EXPECT_EQ(results, std::vector<int>{c.Error});
      if (c.Error) {
        EXPECT_EQ(client.State(), wsClosed);
        EXPECT_EQ(client.LastError(), c.Error);
        continue;
      }
      EXPECT_EQ(peer.FromAddr(), c.SeenFrom);
      // kAny leaves the port to the system, so only kFree fixes the number the peer sees. In
      // either case the peer must see the client's BoundPort.
      if (c.LocalPort == kFree) EXPECT_EQ(peer.FromPort(), port);
      EXPECT_EQ(client.BoundPort(), peer.FromPort());
    }
  }
}

TEST(PlatformNetSocketAddress, AnAddressThatIsNoNumberGivesHostNotFound) {
  TAsyncSocket socket;
  // The .invalid top-level domain never resolves, so the result does not depend on the network.
  socket.Addr = "no-such-host.invalid";
  socket.Port = "80";
  int connected = -1;
  socket.OnSessionConnected = [&](TAsyncSocket&, int error) { connected = error; };
  socket.Connect();
  ASSERT_TRUE(RunUntil([&] { return connected >= 0; }));
  EXPECT_EQ(connected, WSAHOST_NOT_FOUND);
  EXPECT_EQ(socket.State(), wsClosed);
}

}  // namespace

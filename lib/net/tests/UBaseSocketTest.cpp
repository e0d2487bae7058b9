#include "lib/net/UBaseSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UTBuffer.h"
#include "lib/net/USockets.h"
#include "lib/net/UTThreadedSocketPool.h"
#include "lib/net/UTTrafego.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "lib/net/tests/LoopbackServers.h"
#include "testing/LoopbackPorts.h"
#include "testing/SocketLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;
namespace pnet = dossiva::platform::net;

namespace {

using dossiva::testing::RunUntil;

// A socket that never connected: Send and SendStr give -1 while every Receive gives 0 or an empty
// text, Close leaves Closing false, and the defaults show in Addr, LocalPort, Proto,
// ThreadedDnsLookup and Owner.
TEST(LibNetTCPSocket, WithoutARawSocketEverythingIsNeutral) {
  TTCPSocket socket;
  char buffer[4];
  EXPECT_EQ(socket.Receive(buffer, 4), 0);
  EXPECT_EQ(socket.Receive(static_cast<sentrova::base::TBuffer*>(nullptr)), 0);
  EXPECT_EQ(socket.ReceiveStr(), "");
  EXPECT_EQ(socket.Send("x", 1), -1);
  EXPECT_EQ(socket.SendStr("x"), -1);
  EXPECT_EQ(socket.GetXAddr(), "");
  EXPECT_EQ(socket.LastError(), 0);
  EXPECT_TRUE(socket.IsSendBufferEmpty());
  EXPECT_EQ(socket.GetSocketState(), pnet::wsClosed);
  socket.Close();
  EXPECT_FALSE(socket.Closing);
  EXPECT_EQ(socket.RawSocket(), nullptr);
  EXPECT_EQ(socket.Addr, "0.0.0.0");
  EXPECT_EQ(socket.LocalPort, "0");
  EXPECT_EQ(socket.Proto, "tcp");
  EXPECT_TRUE(socket.ThreadedDnsLookup);
  EXPECT_EQ(socket.Owner, nullptr);
}

// An owning list finds and removes a socket by its pointer, so after one of three is removed two
// remain.
TEST(LibNetTCPSocket, SocketListsKeepSocketsByAddress) {
  TTCPSocketList owned(true);
  TTCPSocket* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto socket = std::make_unique<TTCPSocket>();
    if (!first) first = socket.get();
    owned.Add(std::move(socket));
  }
  EXPECT_GE(owned.IndexOf(first), 0);
  EXPECT_TRUE(owned.Remove(first));
  EXPECT_EQ(owned.Count(), 2);
  // The borrowed list holds a stack object, so Clear must not delete it; the state is read from
  // that object after Clear has run.
  TTCPSocket outside;
  TTCPSocketList borrowed(false);
  borrowed.Add(&outside);
  borrowed.Clear();
  EXPECT_EQ(outside.GetSocketState(), pnet::wsClosed);
}

// An echo server on the address "localhost" resolves to first, with the shared
// traffic totals in place.
class LibNetTCPSocketLoop : public ::testing::Test {
 protected:
  LibNetTCPSocketLoop() {
    sentrova::base::RunInitializationProcs();
    server_.LocalAddr = ResolveHost("localhost");
    server_.OnSessionAvailable = [this](TAsyncSocket& sender) {
      auto peer = sender.Accept();
      peer->OnDataAvailable = [](TAsyncSocket& from, int) {
        char buffer[256];
        // Reads until Receive gives 0 or less and sends each chunk straight back, so the five
        // bytes of "ping!" return as five bytes.
        for (int got; (got = from.Receive(buffer, sizeof buffer)) > 0;) from.Send(buffer, got);
      };
      // Keeps each accepted peer, so it outlives this handler and goes on echoing.
      peers_.push_back(std::move(peer));
    };
  }
  ~LibNetTCPSocketLoop() override { sentrova::base::RunFinalizationProcs(); }

  TAsyncSocket server_;
  std::vector<std::unique_ptr<TAsyncSocket>> peers_;
};

TEST_F(LibNetTCPSocketLoop, LocalhostConnectsAfterTheLookupAndCountsItsBytes) {
  ASSERT_EQ(server_.Listen(), 0);
  TTCPSocket socket;
  socket.Addr = "localhost";
  socket.Port = std::to_string(server_.BoundPort());
  int connected = -1;
  sentrova::base::TBuffer received;
  socket.OnSessionConnected = [&](TBaseSocket& sender, int error) {
    connected = error;
    EXPECT_EQ(sender.SendStr("ping!"), 5);
  };
  socket.OnDataAvailable = [&](TBaseSocket&, int) { socket.Receive(&received); };
  socket.Connect();
  // Connect returns before the lookup ends: the facade already reports wsConnecting while its raw
  // socket is still wsClosed.
  EXPECT_EQ(socket.GetSocketState(), pnet::wsConnecting) << "while the name is looked up";
  EXPECT_EQ(socket.RawSocket()->Socket().State(), pnet::wsClosed);
  ASSERT_TRUE(RunUntil([&] { return received.GetSize() >= 5; }));
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(socket.GetSocketState(), pnet::wsConnected);
  // Each total is 5, "ping!" out and its echo in, so the echo server's own sockets add nothing to
  // these totals.
  ASSERT_NE(Trafego(), nullptr);
  EXPECT_EQ(Trafego()->InputTotal(), 5);
  EXPECT_EQ(Trafego()->OutputTotal(), 5);
}

TEST_F(LibNetTCPSocketLoop, UnknownHostGives11001AndASecondConnectOneResult) {
  TTCPSocket socket;
  socket.Addr = "no-such-host.invalid";
  socket.Port = "80";
  std::vector<int> results;
  socket.OnSessionConnected = [&](TBaseSocket&, int error) { results.push_back(error); };
  socket.Connect();
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<int>{pnet::WSAHOST_NOT_FOUND});
  EXPECT_EQ(socket.GetSocketState(), pnet::wsClosed);

  results.clear();
  socket.Connect();
  // The first lookup of this pair must never report its result.
  socket.Connect();  // abandons the first lookup
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
  // Pumps the loop about 200 ms more, so that a late result from the abandoned lookup would show
  // as a second entry.
  for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(20));
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(LibNetTCPSocketLoop, AHandlerExceptionClosesOnlyWhenTheOwnerSaysSo) {
  ASSERT_EQ(server_.Listen(), 0);
  for (const bool close : {false, true}) {
    TTCPSocket socket;
    socket.Addr = ResolveHost("localhost");
    socket.Port = std::to_string(server_.BoundPort());
    int exceptions = 0;
    // Every connect throws inside OnSessionConnected; the facade hands the exception to
    // OnBgException instead of letting it escape the loop.
    socket.OnSessionConnected = [](TBaseSocket&, int) { throw std::runtime_error("handler failed"); };
    socket.OnBgException = [&](TBaseSocket&, const std::exception& e, bool& canClose) {
      // canClose arrives false; the socket closes only when the handler sets it true, otherwise it
      // stays connected.
      EXPECT_FALSE(canClose);
      EXPECT_STREQ(e.what(), "handler failed");
      ++exceptions;
      canClose = close;
    };
    socket.Connect();
    ASSERT_TRUE(RunUntil([&] { return exceptions > 0; }));
    EXPECT_EQ(socket.GetSocketState(), close ? pnet::wsClosed : pnet::wsConnected) << close;
    EXPECT_EQ(socket.Closing, close);
  }
}

// Servers on 127.0.0.1 only and on ::1 only, plain and TLS.
class LibNetNames : public ::testing::Test {
 protected:
  LibNetNames() { sentrova::base::RunInitializationProcs(); }
  ~LibNetNames() override { sentrova::base::RunFinalizationProcs(); }

  sentrova::net::testing::TLoopbackServers servers_;
};

// Names and literals connect with the lookup on its own thread and on the
// calling thread alike, through every address a name has: "localhost" reaches
// a service on 127.0.0.1 only although it answers ::1 first. A name none of
// whose addresses answers reports the failure of the last, once.
TEST_F(LibNetNames, FacadesConnectToNamesAndLiteralsThroughEveryAddress) {
  // Most cases need ::1, so the test cannot run without IPv6.
  if (!pnet::IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  const sentrova::net::testing::TLocalhostBothFamilies localhost;
  TThreadedSocketPool pool(1, "Names Pool", TThreadPriority::tpNormal);
  // Bound on both loopbacks but not listening, so both of localhost's addresses refuse, and the
  // case expects a single WSAECONNREFUSED.
  const sentrova::net::testing::TRefusingPort refusing;
  const struct {
    const char* Addr;
    const char* Server;  // none: nothing listens
    int Error;
  } cases[] = {
      {"localhost", "127.0.0.1", 0},
      {"localhost", "::1", 0},
      {"127.0.0.1", "127.0.0.1", 0},
      {"[::1]", "::1", 0},
      {"::1", "::1", 0},
      {"::1%lo", "::1", 0},
      {"localhost", nullptr, pnet::WSAECONNREFUSED},
      {"no-such-host.invalid", nullptr, pnet::WSAHOST_NOT_FOUND},
  };
  // Six ways of connecting: alone or pooled, lookup on its own thread or on this one, with TLS for
  // two of them; every case runs in each way.
  const struct {
    bool Pooled, Threaded, Tls;
  } ways[] = {{false, true, false}, {false, false, false}, {true, true, false},
              {true, false, false}, {false, true, true},   {true, false, true}};
  for (const auto [pooled, threaded, tls] : ways) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Addr) + " to " + (c.Server ? c.Server : "nothing") + (pooled ? ", pooled" : "") +
                   (threaded ? ", lookup thread" : ", lookup here") + (tls ? ", TLS" : ""));
      TTCPSocket socket(pooled ? &pool : nullptr);
      socket.Addr = c.Addr;
      // A case with no server connects to the refusing port; for the unknown name the port is
      // never reached.
      socket.Port = std::to_string(c.Server ? servers_.Port(c.Server, tls) : refusing.Port());
      socket.ThreadedDnsLookup = threaded;
      socket.SetUseSSL(tls);
      // Pooled, the events run on the pool's worker.
      std::mutex lock;
      std::vector<int> results;
      std::string peer, reply;
      bool closed = false;
      socket.OnSessionConnected = [&](TBaseSocket& sender, int error) {
        // Read before the lock, so that the address the connection reached is recorded together
        // with its result.
        const std::string address = sender.GetXAddr();
        // The request asks the server to close after its reply; the checks below expect the
        // reply's body to be the Host value sent here.
        if (!error) sender.SendStr("GET / HTTP/1.1\r\nHost: names.test\r\nConnection: close\r\n\r\n");
        std::lock_guard guard(lock);
        results.push_back(error);
        peer = address;
      };
      socket.OnDataAvailable = [&](TBaseSocket& sender, int) {
        const std::string got = sender.ReceiveStr();
        std::lock_guard guard(lock);
        reply += got;
      };
      socket.OnSessionClosed = [&](TBaseSocket&, int) {
        std::lock_guard guard(lock);
        closed = true;
      };
      socket.Connect();
      const auto done = [&] {
        std::lock_guard guard(lock);
        // A failure ends the case at once; a success ends it only after the close, once the whole
        // reply is in.
        return !results.empty() && (results.front() != 0 || closed);
      };
      ASSERT_TRUE(RunUntil(done));
      // A second OnSessionConnected here would break the single-result expectation below.
      for (int i = 0; i < 5; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
      std::lock_guard guard(lock);
      EXPECT_EQ(results, std::vector<int>{c.Error});
      if (c.Error) continue;
      EXPECT_EQ(peer, c.Server);
      EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
      EXPECT_TRUE(reply.ends_with("\r\n\r\nnames.test")) << reply;
    }
  }
}

// A TCP facade that names its local address or port connects from there, alone
// and pooled, towards either family: the peer sees that address and port. A
// name whose first address is of the other family than the local address goes
// on to the next. A local port that is taken fails the connect as any connect
// error does: OnSessionConnected with the error, the socket closed.
TEST_F(LibNetNames, ATCPFacadeConnectsFromItsLocalAddressAndPort) {
  if (!pnet::IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  const sentrova::net::testing::TLocalhostBothFamilies localhost;
  TThreadedSocketPool pool(1, "Names Pool", TThreadPriority::tpNormal);
  const struct {
    const char* Addr;
    const char* Server;
    const char* LocalAddr;
    bool PortTaken;
    const char* SeenFrom;  // none: the connect fails with Error
    int Error;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.2", false, "127.0.0.2", 0},
      {"localhost", "127.0.0.1", "127.0.0.2", false, "127.0.0.2", 0},
      {"::1", "::1", "[::1]", false, "::1", 0},
      {"::1", "::1", "0.0.0.0", false, "::1", 0},
      {"localhost", "::1", "::", false, "::1", 0},
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", true, nullptr, pnet::WSAEADDRINUSE},
      {"::1", "::1", "::1", true, nullptr, pnet::WSAEADDRINUSE},
  };
  // Each case builds its own server, holder and socket, so no bound port carries over from one
  // case to the next.
  for (const bool pooled : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Addr) + " on " + c.Server + " from " + c.LocalAddr + (c.PortTaken ? ", port taken" : "") +
                   (pooled ? ", pooled" : ""));
      TAsyncSocket server;
      server.LocalAddr = c.Server;
      std::vector<std::unique_ptr<TAsyncSocket>> accepted;
      std::string seenAddr, seenPort;
      server.OnSessionAvailable = [&](TAsyncSocket& sender) {
        auto peer = sender.Accept();
        seenAddr = peer->GetPeerAddr();
        seenPort = peer->GetPeerPort();
        accepted.push_back(std::move(peer));
      };
      ASSERT_EQ(server.Listen(), 0);
      // A port kept taken on the server's loopback, or free on every address
      // (an unspecified local address may bind it on either family).
      TAsyncSocket holder;
      holder.LocalAddr = c.Server;
      // When PortTaken is set, the holder listens on the server's own loopback, and its port
      // becomes the client's local port, so the bind fails with WSAEADDRINUSE.
      if (c.PortTaken) ASSERT_EQ(holder.Listen(), 0);
      const std::string localPort =
          std::to_string(c.PortTaken ? holder.BoundPort() : dossiva::testing::FreePortOnEveryAddress());
      TTCPSocket socket(pooled ? &pool : nullptr);
      socket.Addr = c.Addr;
      socket.Port = std::to_string(server.BoundPort());
      // The cases include a bracketed "[::1]" and unspecified addresses of either family; in each
      // of them the peer still sees ::1.
      socket.LocalAddr = c.LocalAddr;
      socket.LocalPort = localPort;
      std::mutex lock;  // pooled, the events run on the pool's worker
      std::vector<int> results;
      socket.OnSessionConnected = [&](TBaseSocket&, int error) {
        std::lock_guard guard(lock);
        results.push_back(error);
      };
      socket.Connect();
      const auto done = [&] {
        std::lock_guard guard(lock);
        // Success is judged by the server having recorded the peer port, not by the connect event
        // alone.
        return !results.empty() && (results.front() != 0 || !seenPort.empty());
      };
      ASSERT_TRUE(RunUntil(done));
      for (int i = 0; i < 5; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
      std::lock_guard guard(lock);
      EXPECT_EQ(results, std::vector<int>{c.Error});
      if (c.Error) {
        // A failed connect leaves the socket closed, and LastError keeps the same error that
        // OnSessionConnected reported.
        EXPECT_EQ(socket.GetSocketState(), pnet::wsClosed);
        EXPECT_EQ(socket.LastError(), c.Error);
        continue;
      }
      EXPECT_EQ(seenAddr, c.SeenFrom);
      EXPECT_EQ(seenPort, localPort);
    }
  }
}

// A UDP facade that names its local port sends from it towards an IPv6 peer
// while its local address is the default "0.0.0.0", with and without a pool.
TEST_F(LibNetNames, AUDPFacadeSendsFromItsLocalPortTowardsIPv6) {
  if (!pnet::IsIPv6Available()) GTEST_SKIP() << "no IPv6 here";
  TThreadedSocketPool pool(1, "Names Pool", TThreadPriority::tpNormal);
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "pooled" : "alone");
    TAsyncSocket receiver;
    receiver.Proto = "udp";
    // The receiver listens on ::1 only, so each datagram it gets has come in over IPv6.
    receiver.LocalAddr = "::1";
    ASSERT_EQ(receiver.Listen(), 0);
    int fromPort = -1;
    receiver.OnDataAvailable = [&](TAsyncSocket& sender, int) {
      char buffer[64];
      sockaddr_in6 from{};
      socklen_t fromLen = sizeof from;
      // The sender's address is read as IPv6, since the receiver is bound on ::1, and sin6_port
      // gives the port the datagram left from.
      if (sender.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen) > 0)
        fromPort = ntohs(from.sin6_port);
    };
    // SOCK_DGRAM asks for a UDP port free on every address, because the socket's local address
    // stays unspecified.
    const int localPort = dossiva::testing::FreePortOnEveryAddress(SOCK_DGRAM);
    TUDPSocket socket(pooled ? &pool : nullptr);
    // The default IPv4 local address must not stop the socket from sending to an IPv6 peer.
    EXPECT_EQ(socket.LocalAddr, "0.0.0.0");
    socket.Addr = "::1";
    socket.Port = std::to_string(receiver.BoundPort());
    socket.LocalPort = std::to_string(localPort);
    std::atomic<int> connected{-1};
    socket.OnSessionConnected = [&](TBaseSocket&, int error) { connected = error; };
    socket.Connect();
    // A UDP connect also reports through OnSessionConnected, and it must report 0 before anything
    // is sent.
    ASSERT_TRUE(RunUntil([&] { return connected >= 0; }));
    ASSERT_EQ(connected, 0);
    EXPECT_EQ(socket.SendStr("x"), 1);
    ASSERT_TRUE(RunUntil([&] { return fromPort >= 0; }));
    // The datagram must come from the named local port rather than one the system chose.
    EXPECT_EQ(fromPort, localPort);
  }
}

}  // namespace

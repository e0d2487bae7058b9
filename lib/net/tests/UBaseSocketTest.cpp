#include "lib/net/UBaseSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UTBuffer.h"
#include "lib/net/UTTrafego.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "testing/SocketLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;
namespace pnet = dossiva::platform::net;

namespace {

using dossiva::testing::RunUntil;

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
        for (int got; (got = from.Receive(buffer, sizeof buffer)) > 0;) from.Send(buffer, got);
      };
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
  EXPECT_EQ(socket.GetSocketState(), pnet::wsConnecting) << "while the name is looked up";
  EXPECT_EQ(socket.RawSocket()->Socket().State(), pnet::wsClosed);
  ASSERT_TRUE(RunUntil([&] { return received.GetSize() >= 5; }));
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(socket.GetSocketState(), pnet::wsConnected);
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
  socket.Connect();  // abandons the first lookup
  ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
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
    socket.OnSessionConnected = [](TBaseSocket&, int) { throw std::runtime_error("handler failed"); };
    socket.OnBgException = [&](TBaseSocket&, const std::exception& e, bool& canClose) {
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

}  // namespace

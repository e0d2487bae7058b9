// Handlers that reconnect or free the socket whose event they run, alone and in
// a pool. This program builds the socket units with AddressSanitizer: any read
// of a freed socket ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/USockets.h"
#include "lib/net/UTTCPIPConfig.h"
#include "lib/net/UTTCPSocketThread.h"
#include "lib/net/UThreadedSockets.h"
#include "lib/net/tests/ResettingPeer.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "testing/SocketLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;
namespace pnet = dossiva::platform::net;

namespace {

using dossiva::testing::RunUntil;
using sentrova::net::testing::TResettingPeer;

// A port no one listens on now.
std::string DeadPort() {
  pnet::TAsyncSocket probe;
  probe.LocalAddr = "127.0.0.1";
  EXPECT_EQ(probe.Listen(), 0);
  return std::to_string(probe.BoundPort());
}

// Dispatches this thread's messages for a while, so that whatever a broken run
// would still do happens inside the test.
void Settle() {
  for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));
}

int PooledSockets(TThreadedSocketPool* pool) {
  int count = 0;
  for (int i = 0; i < pool->WorkerCount(); ++i) count += pool->Workers(i).SocketCount();
  return count;
}

// The library started with two-worker pools, and an echo server on this
// thread's loop that keeps its connections for the test to close.
class LibNetSocketHandlersBase {
 protected:
  LibNetSocketHandlersBase() {
    TCPIPConfig().ThreadedSocketsCount = 2;
    TCPIPConfig().ThreadedSocketsPoolSize = 2;
    sentrova::base::RunInitializationProcs();
    server_.OnClientConnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      accepted_.push_back(&client);
      client.OnDataAvailable = [](TServerSocketClient& from, int) { from.SendStr(from.ReceiveStr()); };
    };
    server_.OnClientDisconnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      std::erase(accepted_, &client);
    };
    server_.StartListen();
    port_ = std::to_string(server_.ListenerPort(0));
  }
  ~LibNetSocketHandlersBase() {
    server_.StopListen();
    sentrova::base::RunFinalizationProcs();
    TCPIPConfig() = TTCPIPConfig();
  }

  TSocketServer server_;
  std::vector<TServerSocketClient*> accepted_;
  std::string port_;
};

// Closed: the peer closes; Reset: the peer resets (the close carries an error);
// StateClosed: the owner's Close takes the socket to closed.
enum class TEvent { Connected, ConnectFailed, DataAvailable, StateClosed, Closed, Reset };

struct TCase {
  TEvent Event;
  bool Pooled;
  bool Free;  // else reconnect
};

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  static const char* const names[] = {"Connected", "ConnectFailed", "DataAvailable", "StateClosed", "Closed", "Reset"};
  return std::string(names[static_cast<int>(info.param.Event)]) + (info.param.Pooled ? "Pooled" : "Alone") +
         (info.param.Free ? "Frees" : "Reconnects");
}

class LibNetSocketHandlers : public LibNetSocketHandlersBase, public ::testing::TestWithParam<TCase> {};

TEST_P(LibNetSocketHandlers, AHandlerMayReconnectOrFreeItsOwnSocket) {
  const TCase c = GetParam();
  TThreadedSocketPool* pool = c.Pooled ? TCPSocketPool() : nullptr;
  TResettingPeer resetting;
  auto socket = std::make_unique<TTCPSocket>(pool);
  socket->Addr = "127.0.0.1";
  socket->Port = c.Event == TEvent::ConnectFailed ? DeadPort() : c.Event == TEvent::Reset ? resetting.Port() : port_;
  const std::string port = port_;
  std::atomic<int> connects{0}, failures{0}, acted{0}, closeError{-1};
  std::atomic<bool> freed{false};
  std::mutex lock;
  std::string echoed;
  // Once, from the handler of the event under test.
  const auto act = [&](TEvent event, TBaseSocket& sender) {
    if (event != c.Event || acted++ > 0) return;
    if (c.Free) {
      socket.reset();
      freed = true;
      return;
    }
    sender.Port = port;
    sender.Connect();
  };
  socket->OnSessionConnected = [&](TBaseSocket& sender, int error) {
    if (error) {
      ++failures;
      act(TEvent::ConnectFailed, sender);
      return;
    }
    ++connects;
    sender.SendStr("ping");
    act(TEvent::Connected, sender);
  };
  socket->OnDataAvailable = [&](TBaseSocket& sender, int) {
    {
      std::lock_guard guard(lock);
      echoed += sender.ReceiveStr();
    }
    act(TEvent::DataAvailable, sender);
  };
  socket->OnChangeState = [&](TBaseSocket& sender, pnet::TSocketState, pnet::TSocketState state) {
    if (state == pnet::wsClosed && connects > 0) act(TEvent::StateClosed, sender);
  };
  socket->OnSessionClosed = [&](TBaseSocket& sender, int error) {
    if (closeError < 0) closeError = error;
    act(error ? TEvent::Reset : TEvent::Closed, sender);
  };
  socket->Connect();

  if (c.Event == TEvent::Closed) {
    // Once the echo is back the peer has read everything: its close is a plain
    // one (a close with bytes unread would reset the connection).
    ASSERT_TRUE(RunUntil([&] {
      std::lock_guard guard(lock);
      return connects == 1 && accepted_.size() == 1 && echoed == "ping";
    }));
    accepted_.front()->Close();
  } else if (c.Event == TEvent::Reset) {
    ASSERT_TRUE(RunUntil([&] { return connects == 1; }));
    ASSERT_TRUE(resetting.ResetNext());
  } else if (c.Event == TEvent::StateClosed) {
    ASSERT_TRUE(RunUntil([&] { return connects == 1; }));
    socket->Close();
  }
  ASSERT_TRUE(RunUntil([&] { return acted > 0; }));
  if (c.Free) {
    ASSERT_TRUE(RunUntil([&] { return freed.load(); }));
    if (pool) {
      ASSERT_TRUE(RunUntil([&] { return PooledSockets(pool) == 0; })) << "the worker freed the socket";
    }
    Settle();
    return;
  }
  // The new connection works: it connects and carries data both ways.
  const int wanted = c.Event == TEvent::ConnectFailed ? 1 : 2;
  ASSERT_TRUE(RunUntil([&] { return connects == wanted; }));
  ASSERT_TRUE(RunUntil([&] { return socket->GetSocketState() == pnet::wsConnected; }));
  EXPECT_EQ(socket->SendStr("again"), 5);
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard guard(lock);
    return echoed.find("again") != std::string::npos;
  }));
  EXPECT_EQ(failures, c.Event == TEvent::ConnectFailed ? 1 : 0);
  if (c.Event == TEvent::Reset) {
    EXPECT_EQ(closeError, pnet::WSAECONNRESET);
  }
  Settle();
  EXPECT_EQ(connects, wanted) << "one connection per Connect";
  if (pool) {
    EXPECT_EQ(PooledSockets(pool), 1) << "the first socket is freed";
    socket.reset();
    EXPECT_EQ(PooledSockets(pool), 0);
  }
}

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  for (const TEvent event :
       {TEvent::Connected, TEvent::ConnectFailed, TEvent::DataAvailable, TEvent::StateClosed, TEvent::Closed,
        TEvent::Reset})
    for (const bool pooled : {false, true})
      for (const bool free : {false, true}) cases.push_back({event, pooled, free});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryEvent, LibNetSocketHandlers, ::testing::ValuesIn(AllCases()), CaseName);

class LibNetSocketHandlerErrors : public LibNetSocketHandlersBase, public ::testing::Test {};

// A pool socket's own error (a listen that cannot bind on its worker) reaches
// OnError there, whose handler may listen anew or free the socket.
TEST_F(LibNetSocketHandlerErrors, OnErrorOfAPoolListenMayListenAnewOrFree) {
  for (const bool free : {false, true}) {
    auto socket = std::make_unique<TUDPSocket>(UDPSocketPool());
    socket->Addr = "203.0.113.7";  // not an address of this host
    socket->Port = "0";
    std::atomic<int> errors{0};
    std::atomic<bool> listening{false}, freed{false};
    std::thread::id errorThread;
    socket->OnChangeState = [&](TBaseSocket&, pnet::TSocketState, pnet::TSocketState state) {
      if (state == pnet::wsListening) listening = true;
    };
    socket->OnError = [&](TBaseSocket& sender) {
      errorThread = std::this_thread::get_id();
      if (errors++ > 0) return;
      if (free) {
        socket.reset();
        freed = true;
        return;
      }
      sender.Addr = "127.0.0.1";
      static_cast<TUDPSocket&>(sender).Listen();
    };
    socket->Listen();
    ASSERT_TRUE(RunUntil([&] { return free ? freed.load() : listening.load(); })) << free;
    EXPECT_NE(errorThread, std::this_thread::get_id()) << "raised on the worker";
    EXPECT_EQ(errors, 1);
    ASSERT_TRUE(RunUntil([&] { return PooledSockets(UDPSocketPool()) == (free ? 0 : 1); }));
    socket.reset();
  }
}

// The listening side: handlers that stop or free the server, or free it from a
// connection's data event.
TEST_F(LibNetSocketHandlerErrors, AServerMayBeStoppedOrFreedFromItsOwnEvents) {
  enum { StopFromConnect, FreeFromConnect, FreeFromData };
  for (const int how : {StopFromConnect, FreeFromConnect, FreeFromData}) {
    auto server = std::make_unique<TSocketServer>();
    bool done = false;
    server->OnClientConnect = [&](TSocketServer& sender, TServerSocketClient& client, int) {
      if (how == StopFromConnect) {
        sender.StopListen();
        done = true;
      } else if (how == FreeFromConnect) {
        server.reset();
        done = true;
      } else {
        client.OnDataAvailable = [&](TServerSocketClient&, int) {
          server.reset();
          done = true;
        };
      }
    };
    server->StartListen();
    pnet::TAsyncSocket client;
    client.Addr = "127.0.0.1";
    client.Port = std::to_string(server->ListenerPort(0));
    client.OnSessionConnected = [](pnet::TAsyncSocket& sender, int) { sender.Send("x", 1); };
    client.Connect();
    ASSERT_TRUE(RunUntil([&] { return done; })) << how;
    Settle();
    if (server) {
      EXPECT_FALSE(server->IsListening());
    }
  }
}

// A socket thread's handlers reconnect through its queue; the socket of the
// old connection is freed on its worker.
TEST_F(LibNetSocketHandlerErrors, ASocketThreadReconnectsFromItsDisconnectHandler) {
  std::atomic<int> connects{0}, disconnects{0};
  TTCPSocketThread thread;
  thread.Host = "127.0.0.1";
  thread.Port = server_.ListenerPort(0);
  thread.BufferedReceive = true;
  thread.OnConnected = [&](TTCPSocketThread& sender, int error) {
    if (!error) ++connects;
    sender.SendStr("ping");
  };
  thread.OnDataAvailable = [](TTCPSocketThread& sender, int) {
    sentrova::base::TBuffer sink;
    sender.Receive(sink);
  };
  thread.OnDisconnected = [&](TTCPSocketThread& sender, int) {
    if (disconnects++ == 0) sender.Connect();
  };
  thread.Connect();
  ASSERT_TRUE(RunUntil([&] { return connects == 1 && accepted_.size() == 1; }));
  accepted_.front()->Close();
  ASSERT_TRUE(RunUntil([&] { return connects == 2; }));
  Settle();
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(PooledSockets(TCPSocketPool()), 1);
}

}  // namespace

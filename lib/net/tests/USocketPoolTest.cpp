#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UTBuffer.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/USockets.h"
#include "lib/net/UTTCPIPConfig.h"
#include "lib/net/UTTCPSocketThread.h"
#include "lib/net/UThreadedSockets.h"
#include "lib/net/tests/FreePortServer.h"
#include "lib/net/tests/ResettingPeer.h"
#include "platform/messages/MessageLoop.h"
#include "platform/messages/Thread.h"
#include "platform/messages/tests/Pump.h"
#include "platform/net/SocketErrors.h"
#include "testing/TestTls.h"
#include "testing/SocketLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;
namespace pnet = dossiva::platform::net;

namespace {

using dossiva::testing::RunUntil;

TEST(LibNetSocketPool, WorkersAreNamedAndTheLeastLoadedTakesTheSocket) {
  TThreadedSocketPool single(0, "Socket Pool TCP", TThreadPriority::tpTimeCritical);
  ASSERT_EQ(single.WorkerCount(), 1);
  EXPECT_EQ(single.Workers(0).DebugName(), "Socket Pool TCP #1");
  EXPECT_EQ(single.Workers(0).Priority(), TThreadPriority::tpTimeCritical);

  TThreadedSocketPool pool(3, "Pool", TThreadPriority::tpNormal);
  std::vector<TRawSocket*> sockets;
  for (int i = 0; i < 4; ++i) sockets.push_back(pool.GetSocket());
  EXPECT_EQ(pool.Workers(0).SocketCount(), 2);
  EXPECT_EQ(pool.Workers(1).SocketCount(), 1);
  EXPECT_EQ(pool.Workers(2).SocketCount(), 1);
  TRawSocket* fifth = pool.GetSocket();
  EXPECT_EQ(fifth->Worker, &pool.Workers(1));
  sockets.push_back(fifth);
  for (TRawSocket*& socket : sockets) {
    pool.DestroySocket(socket);
    EXPECT_EQ(socket, nullptr);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.Workers(i).SocketCount(), 0);
  TRawSocket loose;
  pool.ConnectSocket(&loose);  // no worker: nothing happens
  EXPECT_EQ(loose.GetSocketState(), pnet::wsClosed);
}

TEST(LibNetSocketPool, WorkQueuedForADestroyedSocketIsIgnored) {
  TThreadedSocketPool pool(1, "Pool", TThreadPriority::tpNormal);
  TThreadedSocketPoolWorker& worker = pool.Workers(0);
  TRawSocket* gone = pool.GetSocket();
  TRawSocket* kept = pool.GetSocket();
  const auto uid = gone->FUID();
  pool.DestroySocket(gone);
  for (const auto message : {kSocketConnectMessage, kSocketCloseMessage, kSocketListenMessage})
    EXPECT_TRUE(msgs::PostMessage(worker.Window(), message, uid, 0));
  pool.DisconnectSocket(kept, true);  // handled after the three
  EXPECT_EQ(worker.SocketCount(), 1);
  EXPECT_NE(kept->FUID(), uid) << "ids are never given twice";
  pool.DestroySocket(kept);
}

// Calls posted for a socket run on its worker in the order posted, while the
// poster goes on; one still queued when its socket is destroyed never runs.
TEST(LibNetSocketPool, PostedCallsRunOnTheWorkerInOrderUnlessTheSocketIsGone) {
  TThreadedSocketPool pool(1, "Pool", TThreadPriority::tpNormal);
  TThreadedSocketPoolWorker& worker = pool.Workers(0);
  TRawSocket* kept = pool.GetSocket();
  TRawSocket* gone = pool.GetSocket();
  std::mutex lock;
  std::vector<std::string> ran;
  const auto note = [&](TRawSocket& socket, const std::string& what) {
    std::lock_guard guard(lock);
    ran.push_back(what + (&socket == kept ? "" : " on another socket") +
                  (std::this_thread::get_id() == worker.ThreadID() ? "" : " off the worker"));
  };
  // The worker waits in a call while the posts queue up; then it destroys gone.
  sentrova::base::TEvent entered, release;
  std::thread blocker([&] {
    pool.CallSocket(kept, [&](TRawSocket&) {
      entered.SetEvent();
      release.WaitFor();
      pool.DestroySocket(gone);
    });
  });
  ASSERT_EQ(entered.WaitFor(), sentrova::base::TWaitResult::wrSignaled);
  pool.PostCallSocket(gone, [&](TRawSocket& socket) { note(socket, "gone"); });
  for (const std::string what : {"first", "second", "third"})
    pool.PostCallSocket(kept, [&, what](TRawSocket& socket) { note(socket, what); });
  {
    std::lock_guard guard(lock);
    EXPECT_TRUE(ran.empty()) << "the posts did not wait for the worker";
  }
  release.SetEvent();
  blocker.join();
  pool.DisconnectSocket(kept, true);  // handled after the posts
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(worker.SocketCount(), 1);
  pool.DestroySocket(kept);
}

// The library started (scheduler and pools from the TCP/IP settings), with an
// echo listener on this thread's loop.
class LibNetSocketThreads : public ::testing::Test {
 protected:
  LibNetSocketThreads() {
    TCPIPConfig().ThreadedSocketsCount = 2;
    TCPIPConfig().ThreadedSocketsPoolSize = 2;
    sentrova::base::RunInitializationProcs();
    server_.OnClientConnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      clients_.push_back(&client);
      client.OnDataAvailable = [](TServerSocketClient& from, int) { from.SendStr(from.ReceiveStr()); };
    };
    server_.StartListen();
  }
  ~LibNetSocketThreads() override {
    server_.StopListen();
    sentrova::base::RunFinalizationProcs();
    TCPIPConfig() = TTCPIPConfig();
  }

  std::string ServerPort() const { return std::to_string(server_.ListenerPort(0)); }

  TSocketServer server_;
  std::vector<TServerSocketClient*> clients_;
};

TEST_F(LibNetSocketThreads, StartUpMakesTheSchedulerAndBothPoolsAndShutDownFreesThem) {
  ASSERT_NE(SocketScheduler(), nullptr);
  EXPECT_EQ(SocketScheduler()->SystemThreadCount(), 2);
  EXPECT_EQ(SocketScheduler()->SystemThreads(0).DebugName(), "Socket Thread #1");
  ASSERT_NE(TCPSocketPool(), nullptr);
  ASSERT_NE(UDPSocketPool(), nullptr);
  EXPECT_EQ(TCPSocketPool()->WorkerCount(), 2);
  EXPECT_EQ(TCPSocketPool()->Workers(1).DebugName(), "Socket Pool TCP #2");
  EXPECT_EQ(UDPSocketPool()->Workers(0).DebugName(), "Socket Pool UDP #1");
  EXPECT_EQ(TCPSocketPool()->Workers(0).Priority(), TThreadPriority::tpTimeCritical);
  sentrova::base::RunFinalizationProcs();
  EXPECT_EQ(SocketScheduler(), nullptr);
  EXPECT_EQ(TCPSocketPool(), nullptr);
  EXPECT_EQ(UDPSocketPool(), nullptr);
  sentrova::base::RunInitializationProcs();  // for the fixture's shut-down
}

TEST_F(LibNetSocketThreads, APoolSocketRaisesItsEventsOnItsWorker) {
  std::atomic<int> connected{-1};
  std::atomic<bool> echoed{false};
  std::thread::id eventThread;
  {
    TTCPSocket socket(TCPSocketPool());
    socket.Addr = "127.0.0.1";
    socket.Port = ServerPort();
    socket.OnSessionConnected = [&](TBaseSocket& sender, int error) {
      eventThread = std::this_thread::get_id();
      sender.SendStr("pooled");
      connected = error;
    };
    socket.OnDataAvailable = [&](TBaseSocket& sender, int) {
      if (sender.ReceiveStr() == "pooled") echoed = true;
    };
    socket.Connect();
    ASSERT_TRUE(RunUntil([&] { return echoed.load(); }));
    EXPECT_EQ(connected, 0);
    EXPECT_NE(eventThread, std::this_thread::get_id());
    EXPECT_EQ(TCPSocketPool()->Workers(0).SocketCount() + TCPSocketPool()->Workers(1).SocketCount(), 1);
  }
  EXPECT_EQ(TCPSocketPool()->Workers(0).SocketCount() + TCPSocketPool()->Workers(1).SocketCount(), 0)
      << "the facade's end frees its socket on the worker";
}

// A pool freed by an event of one of its own sockets, on that socket's worker:
// the worker lets its sockets go once the event has returned, its thread ends
// and is reaped, and the process goes on.
TEST_F(LibNetSocketThreads, APoolFreedFromAnEventOfItsOwnSocketGoesAfterTheEvent) {
  msgs::ReapFreedThreads();
  const std::size_t before = msgs::testing::ProcessThreadCount();
  for (int round = 0; round < 50; ++round) {
    auto pool = std::make_unique<TThreadedSocketPool>(1, "Freed Pool", TThreadPriority::tpNormal);
    TRawSocket* idle = pool->GetSocket();  // held by the worker, never used
    ASSERT_NE(idle, nullptr);
    TRawSocket* raw = pool->GetSocket();
    raw->Addr = "127.0.0.1";
    raw->Port = ServerPort();
    std::atomic<int> connected{-1};
    std::atomic<bool> freed{false};
    raw->Socket().OnSessionConnected = [&](TAsyncSocket&, int error) {
      connected = error;
      pool.reset();
      freed = true;
    };
    pool->ConnectSocket(raw);
    ASSERT_TRUE(RunUntil([&] { return freed.load(); }));
    EXPECT_EQ(connected, 0);
  }
  msgs::ReapFreedThreads();
  EXPECT_EQ(msgs::testing::ProcessThreadCount(), before);
}

// What a socket thread's events reported, from whichever thread.
struct TRecorder {
  std::mutex Lock;
  std::vector<std::string> Events;
  void Add(const std::string& event) {
    std::lock_guard lock(Lock);
    Events.push_back(event);
  }
  std::vector<std::string> Get() {
    std::lock_guard lock(Lock);
    return Events;
  }
  std::size_t Count() { return Get().size(); }
};

void Record(TTCPSocketThread& thread, TRecorder& recorder) {
  thread.OnConnected = [&](TTCPSocketThread&, int error) { recorder.Add("connected " + std::to_string(error)); };
  thread.OnDisconnected = [&](TTCPSocketThread&, int error) {
    recorder.Add("disconnected " + std::to_string(error));
  };
}

TEST_F(LibNetSocketThreads, BufferedReceiveHandsOutWhatWasAskedAndLeavesTheRest) {
  TTCPSocketThread thread;
  thread.Host = "127.0.0.1";
  thread.Port = server_.ListenerPort(0);
  thread.BufferedReceive = true;
  TRecorder recorder;
  Record(thread, recorder);
  std::atomic<int> buffered{0};
  thread.OnDataAvailable = [&](TTCPSocketThread&, int) { buffered = 1; };
  EXPECT_EQ(thread.SendStr("early"), 0);
  thread.Connect();
  ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 1; }));
  EXPECT_EQ(recorder.Get(), std::vector<std::string>{"connected 0"});
  EXPECT_EQ(thread.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(thread.PeerPort(), std::to_string(server_.ListenerPort(0)));
  const std::string text = "0123456789abcdefghij";
  EXPECT_EQ(thread.SendStr(text), static_cast<int>(text.size()));
  char piece[10];
  std::string got;
  ASSERT_TRUE(RunUntil([&] {
    const int n = thread.Receive(piece, sizeof piece);
    EXPECT_LE(n, 10);
    got.append(piece, static_cast<std::size_t>(std::max(n, 0)));
    return got.size() >= text.size();
  }));
  EXPECT_EQ(got, text);
  EXPECT_EQ(buffered, 1);
}

TEST_F(LibNetSocketThreads, ReconnectAndARemoteClose) {
  TTCPSocketThread thread;
  thread.Host = "127.0.0.1";
  thread.Port = server_.ListenerPort(0);
  TRecorder recorder;
  Record(thread, recorder);
  thread.Connect();
  ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 1; }));
  thread.Reconnect();
  ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 3; }));
  EXPECT_EQ(recorder.Get(), (std::vector<std::string>{"connected 0", "disconnected 0", "connected 0"}));
  ASSERT_TRUE(RunUntil([&] { return clients_.size() == 2 && server_.ClientCount() == 1; }))
      << "the first connection has closed";

  server_.Client(0).Close();
  ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 4; }));
  for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));  // nothing more may follow
  EXPECT_EQ(recorder.Get().back(), "disconnected 0");
  EXPECT_EQ(recorder.Count(), 4u);
  EXPECT_EQ(thread.SendStr("gone"), 0);
  EXPECT_FALSE(thread.WantConnected());
}

TEST_F(LibNetSocketThreads, ATlsSocketThreadChecksItsPeerAndReadsOnItsWorker) {
  dossiva::testing::TTempFolder keys;
  dossiva::testing::MakeLibraryTestKeys(keys.Path());
  TSSLSettings::Reset();
  TSSLSettings::KeysRoot = keys.Path().string();
  TSocketServer tls;
  tls.OnClientConnect = server_.OnClientConnect;
  sentrova::net::testing::StartOnAFreePort(tls, true);
  for (const char* host : {"localhost", "127.0.0.1"}) {
    TTCPSocketThread thread;
    thread.Host = host;
    thread.Port = tls.SSLListenPort;
    thread.SetUseSSL(true);
    TRecorder recorder;
    thread.OnConnected = [&](TTCPSocketThread& sender, int error) {
      recorder.Add("connected " + std::to_string(error));
      sender.SendStr("over tls");
    };
    thread.Connect();
    sentrova::base::TBuffer got;
    ASSERT_TRUE(RunUntil([&] {
      thread.Receive(got);
      return got.GetSize() >= 8;
    })) << host;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.Memory()), 8), "over tls");
    EXPECT_EQ(recorder.Get(), std::vector<std::string>{"connected 0"});
  }
  TSSLSettings::Reset();
}

// Bytes whose value tells their place in the stream.
std::string Pattern(std::size_t size, std::size_t from = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) % 251);
  return bytes;
}

std::string Text(const sentrova::base::TBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.Memory()), static_cast<std::size_t>(buffer.GetSize()));
}

// A socket thread whose owner reads slowly: the buffer stops at its limit, a
// forced direct read takes what the socket holds next, and once the owner reads
// everything arrives, in order.
TEST_F(LibNetSocketThreads, ASlowReaderKeepsTheBufferBoundedAndLosesNothing) {
  constexpr int kLimit = 256 * 1024;
  constexpr std::size_t kTotal = 16 * 1024 * 1024;
  constexpr int kSlack = 65536;  // one read past the limit at most
  std::atomic<int> connected{-1};
  TTCPSocketThread thread;  // after what its handlers touch, so that it goes first
  thread.Host = "127.0.0.1";
  thread.Port = server_.ListenerPort(0);
  thread.BufferedReceive = true;
  thread.ReceiveBufferLimit = kLimit;
  thread.OnConnected = [&](TTCPSocketThread&, int error) { connected = error; };
  thread.Connect();
  ASSERT_TRUE(RunUntil([&] { return connected == 0 && clients_.size() == 1; }));
  ASSERT_EQ(clients_.front()->SendStr(Pattern(kTotal)), static_cast<int>(kTotal));

  ASSERT_TRUE(RunUntil([&] { return thread.ReceivedSize() >= kLimit; }));
  for (int i = 0; i < 20; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));
  const int held = thread.ReceivedSize();
  EXPECT_LE(held, kLimit + kSlack) << "reading stops at the limit";
  char direct[100];
  ASSERT_EQ(thread.Receive(direct, sizeof direct, true), 100);
  EXPECT_EQ(std::string(direct, sizeof direct), Pattern(100, static_cast<std::size_t>(held)))
      << "a forced direct read takes the socket's next bytes";

  sentrova::base::TBuffer got;
  int largest = 0;
  ASSERT_TRUE(RunUntil([&] {
    largest = std::max(largest, thread.ReceivedSize());
    thread.Receive(got);
    return static_cast<std::size_t>(got.GetSize()) >= kTotal - 100;
  }));
  EXPECT_LE(largest, kLimit + kSlack);
  const std::string all = Text(got);
  ASSERT_EQ(all.size(), kTotal - 100);
  const std::size_t split = static_cast<std::size_t>(held);
  EXPECT_TRUE(all.compare(0, split, Pattern(split)) == 0);
  EXPECT_TRUE(all.compare(split, std::string::npos, Pattern(kTotal - split - 100, split + 100)) == 0);
}

// Unbuffered, the owner's reads go to the socket itself: nothing piles up in
// the object, whichever Receive the owner uses.
TEST_F(LibNetSocketThreads, UnbufferedReceiveReadsTheSocketItself) {
  constexpr std::size_t kTotal = 1024 * 1024;
  for (const bool pieces : {true, false}) {
    std::atomic<int> connected{-1}, largest{0};
    std::mutex lock;
    std::string got;
    TTCPSocketThread thread;
    thread.Host = "127.0.0.1";
    thread.Port = server_.ListenerPort(0);
    thread.OnConnected = [&](TTCPSocketThread&, int error) { connected = error; };
    thread.OnDataAvailable = [&](TTCPSocketThread& sender, int) {
      largest = std::max(largest.load(), sender.ReceivedSize());
      std::string taken;
      if (pieces) {
        char piece[1000];
        for (int n; (n = sender.Receive(piece, sizeof piece)) > 0;) taken.append(piece, static_cast<std::size_t>(n));
      } else {
        sentrova::base::TBuffer buffer;
        sender.Receive(buffer);
        taken = Text(buffer);
      }
      std::lock_guard guard(lock);
      got += taken;
    };
    clients_.clear();
    thread.Connect();
    ASSERT_TRUE(RunUntil([&] { return connected == 0 && clients_.size() == 1; }));
    ASSERT_EQ(clients_.front()->SendStr(Pattern(kTotal)), static_cast<int>(kTotal));
    ASSERT_TRUE(RunUntil([&] {
      std::lock_guard guard(lock);
      return got.size() >= kTotal;
    })) << pieces;
    EXPECT_EQ(largest, 0);
    std::lock_guard guard(lock);
    EXPECT_TRUE(got == Pattern(kTotal)) << pieces;
  }
}

// A connection that ends with an error is reported by the close alone (no
// OnError after it), by both facades; a refused connect by the connect result.
TEST_F(LibNetSocketThreads, AnErrorCloseIsReportedOnceWithoutOnError) {
  sentrova::net::testing::TResettingPeer peer;
  {
    TRecorder recorder;
    TTCPSocketThread thread;
    thread.Host = "127.0.0.1";
    thread.Port = std::stoi(peer.Port());
    Record(thread, recorder);
    thread.OnError = [&](TTCPSocketThread&) { recorder.Add("error"); };
    thread.Connect();
    ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 1; }));
    ASSERT_TRUE(peer.ResetNext());
    ASSERT_TRUE(RunUntil([&] { return recorder.Count() >= 2; }));
    for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder.Get(), (std::vector<std::string>{"connected 0", "disconnected " + std::to_string(pnet::WSAECONNRESET)}));
  }
  for (TThreadedSocketPool* pool : {static_cast<TThreadedSocketPool*>(nullptr), TCPSocketPool()}) {
    TRecorder recorder;
    TTCPSocket socket(pool);
    socket.Addr = "127.0.0.1";
    socket.Port = peer.Port();
    socket.OnSessionConnected = [&](TBaseSocket&, int error) { recorder.Add("connected " + std::to_string(error)); };
    socket.OnSessionClosed = [&](TBaseSocket&, int error) { recorder.Add("closed " + std::to_string(error)); };
    socket.OnError = [&](TBaseSocket&) { recorder.Add("error"); };
    socket.Connect();
    ASSERT_TRUE(RunUntil([&] { return recorder.Count() == 1; }));
    ASSERT_TRUE(peer.ResetNext());
    ASSERT_TRUE(RunUntil([&] { return recorder.Count() >= 2; }));
    for (int i = 0; i < 10; ++i) msgs::WaitMessage(std::chrono::milliseconds(10));
    EXPECT_EQ(recorder.Get(), (std::vector<std::string>{"connected 0", "closed " + std::to_string(pnet::WSAECONNRESET)}))
        << (pool ? "pooled" : "alone");
  }
}

// Drivers on several threads each own pooled sockets whose events read and
// answer on the worker, and reconnect them whenever they like and free them
// while the echo goes back and forth. An event keeps working on its own raw
// socket (it never finds the facade without one) while its owner lets that
// socket go, and the owners' state queries run alongside.
TEST_F(LibNetSocketThreads, PooledFacadesReconnectedAndFreedByTheirOwnersWhileTheirEventsRun) {
  constexpr int kOwners = 4;
  constexpr int kRounds = 150;
  std::atomic<int> withoutSocket{0}, ownersDone{0};
  std::vector<std::thread> owners;
  for (int o = 0; o < kOwners; ++o) {
    owners.emplace_back([&, o] {
      std::mt19937 random(static_cast<unsigned>(o));
      for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> roundEchoes{0};
        auto socket = std::make_unique<TTCPSocket>(TCPSocketPool());
        socket->Addr = "127.0.0.1";
        socket->Port = ServerPort();
        socket->OnSessionConnected = [](TBaseSocket& sender, int error) {
          if (!error) sender.SendStr("ping");
        };
        // Reads and answers, so that the echo goes back and forth.
        socket->OnDataAvailable = [&](TBaseSocket& sender, int) {
          if (!sender.RawSocket()) ++withoutSocket;
          const std::string got = sender.ReceiveStr();
          if (got.empty()) return;
          ++roundEchoes;
          std::this_thread::yield();
          sender.SendStr(got);
        };
        socket->Connect();
        const int reconnects = static_cast<int>(random() % 3);
        for (int r = 0; r <= reconnects; ++r) {
          for (int i = static_cast<int>(random() % 200); i > 0; --i) {
            const TSocketState state = socket->GetSocketState();
            EXPECT_TRUE(state == pnet::wsConnecting || state == pnet::wsConnected || state == pnet::wsClosed) << state;
            std::this_thread::yield();
          }
          if (r < reconnects) socket->Connect();
        }
        // Freed while the echo goes back and forth.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (roundEchoes == 0 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        EXPECT_GT(roundEchoes, 0);
        for (int i = static_cast<int>(random() % 200); i > 0; --i) std::this_thread::yield();
        socket.reset();
      }
      ++ownersDone;
    });
  }
  // The echoes keep this loop busy: the wait is bounded by time, not by turns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (ownersDone < kOwners && std::chrono::steady_clock::now() < deadline)
    msgs::WaitMessage(std::chrono::milliseconds(20));
  EXPECT_EQ(ownersDone, kOwners);
  for (std::thread& owner : owners) owner.join();
  EXPECT_EQ(withoutSocket, 0);
  EXPECT_EQ(TCPSocketPool()->Workers(0).SocketCount() + TCPSocketPool()->Workers(1).SocketCount(), 0);
}

// A media driver's UDP facade listens again and again on its port while a
// peer floods it: each data event reads from the socket it was raised for
// (never from none), and the owner's last free goes through the flood too.
TEST_F(LibNetSocketThreads, APooledUDPFacadeListensAgainUnderAFlood) {
  constexpr int kListens = 200;
  int port = 0;
  {
    pnet::TAsyncSocket probe;
    probe.Proto = "udp";
    probe.LocalAddr = "127.0.0.1";
    ASSERT_EQ(probe.Listen(), 0);
    port = probe.BoundPort();
  }
  std::atomic<int> datagrams{0}, withoutSocket{0};
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string datagram(512, 'd');
    while (flooding) ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
  });
  auto socket = std::make_unique<TUDPSocket>(UDPSocketPool());
  socket->Addr = "127.0.0.1";
  socket->Port = std::to_string(port);
  socket->OnDataAvailable = [&](TBaseSocket& sender, int) {
    auto& udp = static_cast<TUDPSocket&>(sender);
    char buffer[2048];
    // A few datagrams per event, as a driver reads: a loop until the socket is empty
    // may never end while the flood outruns it (under ThreadSanitizer it ran for
    // minutes), and the owner's free waits for the event under way.
    for (int read = 0; read < 32; ++read) {
      sockaddr_storage from{};
      socklen_t fromLen = sizeof from;
      const int got = udp.ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (got == 0) ++withoutSocket;
      if (got <= 0) break;
      ++datagrams;
    }
  };
  for (int i = 0; i < kListens; ++i) {
    socket->Listen();
    for (int wait = 0; wait < 100 && socket->GetSocketState() != pnet::wsListening; ++wait)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(RunUntil([&] { return datagrams > 0; }));
  socket.reset();
  flooding = false;
  flood.join();
  EXPECT_EQ(withoutSocket, 0);
  EXPECT_EQ(UDPSocketPool()->Workers(0).SocketCount() + UDPSocketPool()->Workers(1).SocketCount(), 0);
}

bool OneOf(std::thread::id id, const std::vector<std::thread::id>& ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A name is looked up off the socket's thread, and its result comes back to
// the socket's own thread: the owner's thread alone, the worker in a pool; a
// socket thread's owner hears it on the socket scheduler.
TEST_F(LibNetSocketThreads, NameLookupResultsArriveOnTheSocketsThread) {
  std::vector<std::thread::id> workers, schedulers;
  for (int i = 0; i < TCPSocketPool()->WorkerCount(); ++i) workers.push_back(TCPSocketPool()->Workers(i).ThreadID());
  for (int i = 0; i < SocketScheduler()->SystemThreadCount(); ++i)
    schedulers.push_back(SocketScheduler()->SystemThreads(i).ThreadID());
  for (const char* host : {"localhost", "no-such-host.invalid"}) {
    for (TThreadedSocketPool* pool : {static_cast<TThreadedSocketPool*>(nullptr), TCPSocketPool()}) {
      std::atomic<int> result{-1};
      std::thread::id where;
      TTCPSocket socket(pool);
      socket.Addr = host;
      socket.Port = ServerPort();
      socket.OnSessionConnected = [&](TBaseSocket&, int error) {
        where = std::this_thread::get_id();
        result = error;
      };
      socket.Connect();
      ASSERT_TRUE(RunUntil([&] { return result >= 0; })) << host;
      EXPECT_EQ(result, std::string(host) == "localhost" ? 0 : pnet::WSAHOST_NOT_FOUND) << host;
      if (pool) EXPECT_TRUE(OneOf(where, workers)) << host;
      else EXPECT_EQ(where, std::this_thread::get_id()) << host;
    }
    std::atomic<int> result{-1};
    std::thread::id where;
    TTCPSocketThread thread;
    thread.Host = host;
    thread.Port = server_.ListenerPort(0);
    thread.OnConnected = [&](TTCPSocketThread&, int error) {
      where = std::this_thread::get_id();
      result = error;
    };
    thread.Connect();
    ASSERT_TRUE(RunUntil([&] { return result >= 0; })) << host;
    EXPECT_EQ(result, std::string(host) == "localhost" ? 0 : pnet::WSAHOST_NOT_FOUND) << host;
    EXPECT_TRUE(OneOf(where, schedulers)) << host;
  }
}

}  // namespace

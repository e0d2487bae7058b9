/*
 * Tests TUDPSocketThread, a UDP socket whose binding, connecting, name lookup and closing run on a
 * worker while its owner calls StartListen, Connect, SetPort, Send and the state queries from
 * another thread. Helpers find the socket under /proc/self/fd by its bound port and read its
 * options, so buffer sizes and the multicast binding are checked against what the kernel holds.
 * TReceived collects a listener's datagrams, and WaitFor polls for effects of the worker.
 * TPendingName installs a host resolver that holds one name's lookups until released, so
 * overlapping connects can be ordered.
 */
#include "lib/media/drivers/UTUDPSocketThread.h"

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/media/tests/SocketThreadTestSupport.h"
#include "lib/net/UDnsLookup.h"
#include "lib/net/UThreadedSockets.h"

namespace sentrova::media {
namespace {

using namespace sentrova::media::test;

// The descriptor of this process's UDP socket bound to port; -1 when none.
int FindUdpSocket(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    // atoi turns "." and ".." into 0, which the fd <= 2 test below skips along with the standard
    // streams.
    const int fd = std::atoi(entry->d_name);
    int type = 0;
    socklen_t typeLen = sizeof type;
    sockaddr_in address{};
    socklen_t addressLen = sizeof address;
    if (fd <= 2 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_DGRAM) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLen) != 0) continue;
    // A later match replaces an earlier one, so the last listed descriptor on that port is
    // returned.
    if (address.sin_family == AF_INET && ntohs(address.sin_port) == port) found = fd;
  }
  ::closedir(dir);
  return found;
}

int SocketOption(int fd, int option) {
  int value = 0;
  socklen_t length = sizeof value;
  ::getsockopt(fd, SOL_SOCKET, option, &value, &length);
  // A failing getsockopt leaves the result at 0.
  return value;
}

int ReadSysctl(const char* path) {
  std::ifstream in(path);
  int value = 0;
  in >> value;
  // An unreadable file yields 0, which makes the minimum expected below 0 as well.
  return value;
}

class LibMediaUDPSocketThread : public TLibraryStarted {};

TEST_F(LibMediaUDPSocketThread, ConnectsSendsAndReceivesInOrder) {
  TUDPSocketThread listener;
  TReceived received;
  received.Attach(listener);
  listener.Address = "127.0.0.1";
  listener.StartListen();
  ASSERT_TRUE(listener.IsSocketBound());
  // No port was set on the listener, and BoundPort reports the one the socket actually holds.
  const int port = listener.BoundPort();
  ASSERT_GT(port, 0);

  TUDPSocketThread sender;
  sender.Address = "127.0.0.1";
  sender.SetPort(port);
  std::atomic<int> connectedEvents{0};  // raised on the socket's worker
  sender.OnConnected = [&](TUDPSocketThread&) { ++connectedEvents; };
  EXPECT_EQ(sender.Send("x", 1), 0) << "not connected yet";
  // The first SendStr starts the connect on the worker. Whether it already sends depends on
  // timing, so "hello" is expected only when it returned more than 0.
  const int first = sender.SendStr("hello");
  ASSERT_TRUE(WaitFor([&] { return sender.Connected(); }));
  EXPECT_TRUE(sender.IsSocketConnected());
  // OnConnected runs on the worker, which is why the counter is atomic and why the test still
  // waits after Connected is true.
  EXPECT_TRUE(WaitFor([&] { return connectedEvents > 0; })) << "raised just after the state is set";
  EXPECT_EQ(connectedEvents, 1);
  EXPECT_EQ(sender.SendStr("one"), 3);
  EXPECT_EQ(sender.Send("two!!", 5), 5);

  std::vector<std::string> expected{"one", "two!!"};
  if (first > 0) expected.insert(expected.begin(), "hello");
  ASSERT_TRUE(WaitFor([&] { return received.Count() >= expected.size(); }));
  EXPECT_EQ(received.Datagrams(), expected);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The listener sends to its own port on loopback, so its own datagram is the last one received.
  EXPECT_EQ(listener.SendTo(to, "self", 4), 4);
  ASSERT_TRUE(WaitFor([&] { return received.Count() >= expected.size() + 1; }));
  EXPECT_EQ(received.Datagrams().back(), "self");

  sender.SetPort(port);
  EXPECT_TRUE(sender.Connected()) << "the same port changes nothing";
  // A different port drops the connection at once, and Send returns 0 until a new connect
  // completes.
  sender.SetPort(port + 1);
  EXPECT_FALSE(sender.Connected());
  EXPECT_EQ(sender.Send("x", 1), 0);
}

TEST_F(LibMediaUDPSocketThread, ListenerBuffersAreEnlarged) {
  TUDPSocketThread listener;
  listener.Address = "127.0.0.1";
  listener.StartListen();
  ASSERT_TRUE(listener.IsSocketBound());
  const int fd = FindUdpSocket(listener.BoundPort());
  ASSERT_GE(fd, 0);
  const int rmemMax = ReadSysctl("/proc/sys/net/core/rmem_max");
  const int wmemMax = ReadSysctl("/proc/sys/net/core/wmem_max");
  // Linux doubles a buffer size set with setsockopt and caps the request at rmem_max or wmem_max.
  // getsockopt therefore reports at least twice the smaller of the request and the cap.
  EXPECT_GE(SocketOption(fd, SO_RCVBUF), 2 * std::min(TUDPSocketThread::kReceiveBufferSize, rmemMax));
  EXPECT_GE(SocketOption(fd, SO_SNDBUF), 2 * std::min(TUDPSocketThread::kSendBufferSize, wmemMax));
  listener.StopListen();
  EXPECT_FALSE(listener.IsSocketBound());
}

TEST_F(LibMediaUDPSocketThread, MulticastListenerBindsAnyAddressWithReuse) {
  TUDPSocketThread listener;
  TReceived received;
  received.Attach(listener);
  listener.Multicast = true;
  // ReuseAddr is turned off, yet SO_REUSEADDR is expected on below, because the multicast listener
  // sets it regardless.
  listener.ReuseAddr = false;
  listener.Address = "239.255.42.99";
  listener.StartListen();
  if (!listener.IsSocketBound()) GTEST_SKIP() << "no multicast route here";
  const int port = listener.BoundPort();
  const int fd = FindUdpSocket(port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SocketOption(fd, SO_REUSEADDR), 1);
  sockaddr_in bound{};
  socklen_t boundLen = sizeof bound;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen), 0);
  // The socket is bound to INADDR_ANY, not to the group address.
  EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));

  const int plain = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "239.255.42.99", &group.sin_addr);
  // A plain socket sends to the group. Without a multicast route the send fails, and the test is
  // skipped rather than failed.
  const auto sent = ::sendto(plain, "m", 1, 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
  ::close(plain);
  if (sent != 1) GTEST_SKIP() << "no multicast route here";
  ASSERT_TRUE(WaitFor([&] { return received.Count() >= 1; })) << "the group was joined";
  EXPECT_EQ(received.Datagrams().front(), "m");
}

// A driver asks whether its socket threads are bound or connected, and on which
// port, from a thread of its own while their worker binds, connects and closes
// them.
TEST_F(LibMediaUDPSocketThread, StateQueriesFromAnotherThreadWhileTheWorkerChangesIt) {
  TUDPSocketThread peer;
  peer.Address = "127.0.0.1";
  peer.StartListen();
  ASSERT_TRUE(peer.IsSocketBound());
  const int peerPort = peer.BoundPort();
  TUDPSocketThread socket;
  socket.Address = "127.0.0.1";
  std::atomic<bool> done{false};
  std::atomic<int> bound{0}, connected{0}, ported{0};
  // The asker polls the three queries without pause while the loop binds, closes, connects and
  // disconnects. Only bound and ported are checked afterwards, since a connected window may never
  // be caught.
  std::thread asker([&] {
    while (!done) {
      if (socket.IsSocketBound()) ++bound;
      if (socket.IsSocketConnected()) ++connected;
      if (socket.BoundPort() > 0) ++ported;
    }
  });
  for (int round = 0; round < 100; ++round) {
    // Port 0 before each StartListen lets the system pick a free port, because the previous round
    // left peerPort set.
    socket.SetPort(0);
    socket.StartListen();
    // StartListen returns with the socket already bound.
    EXPECT_TRUE(socket.IsSocketBound());
    socket.StopListen();
    socket.SetPort(peerPort);
    socket.Connect();
    ASSERT_TRUE(WaitFor([&] { return socket.Connected(); }));
    socket.Disconnect();
  }
  done = true;
  asker.join();
  EXPECT_GT(bound, 0);
  EXPECT_GT(ported, 0);
}

// While it lives, the name "pending.test" resolves to 127.0.0.1 only once
// Release has been called; other names go to the system.
class TPendingName {
 public:
  TPendingName() {
    // The lambda holds the shared state rather than this, so a lookup still running after the
    // object is destroyed uses live data.
    sentrova::net::SetHostResolver([state = state_](const std::string& host) {
      if (host != "pending.test") return std::vector<std::string>{};
      std::unique_lock lock(state->Lock);
      // The bound only keeps a broken run from hanging.
      state->Released.wait_for(lock, std::chrono::seconds(30), [&] { return state->Release; });
      ++state->Answered;
      return std::vector<std::string>{"127.0.0.1"};
    });
  }
  ~TPendingName() {
    // Releasing before the resolver is reset lets any blocked lookup return.
    Release();
    sentrova::net::SetHostResolver({});
  }
  void Release() {
    std::lock_guard lock(state_->Lock);
    state_->Release = true;
    state_->Released.notify_all();
  }
  int Answered() const {
    std::lock_guard lock(state_->Lock);
    return state_->Answered;
  }

 private:
  struct TState {
    std::mutex Lock;
    std::condition_variable Released;
    bool Release = false;
    int Answered = 0;
  };
  std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

// A driver repeats SendStr until the connection is made and may point the
// socket thread elsewhere meanwhile: the socket's worker handles each connect
// while the owner goes on calling, each connect looks up the address of its
// own call, and the latest wins (the lookups it abandoned never connect).
TEST_F(LibMediaUDPSocketThread, SendStrRepeatedWhileTheConnectIsPendingConnectsToTheLatestAddress) {
  TPendingName pending;
  // Receivers on one port of 127.0.0.1 and of 127.0.0.2.
  TUDPSocketThread first, second;
  TReceived toFirst, toSecond;
  toFirst.Attach(first);
  toSecond.Attach(second);
  first.Address = "127.0.0.1";
  second.Address = "127.0.0.2";
  int port = 0;
  // The second receiver needs the same port on 127.0.0.2. If that port is taken there, the first
  // receiver is rebound to a new port and the pair is tried again, up to 20 times.
  for (int attempt = 0; attempt < 20 && !second.IsSocketBound(); ++attempt) {
    first.StopListen();
    first.SetPort(0);
    first.StartListen();
    ASSERT_TRUE(first.IsSocketBound());
    port = first.BoundPort();
    second.SetPort(port);
    second.StartListen();
  }
  ASSERT_TRUE(second.IsSocketBound());

  TUDPSocketThread sender;
  sender.Address = "pending.test";
  sender.SetPort(port);
  int calls = 0;
  for (; calls < 20; ++calls) {
    // Each call while the name is unresolved sends nothing and starts one more lookup, which then
    // blocks in the resolver.
    EXPECT_EQ(sender.SendStr("early"), 0) << "the name is not resolved yet";
    // The worker takes the connect meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  sender.Address = "127.0.0.2";
  std::vector<std::string> expected;
  // The first send after the address change may or may not find the connect done, so "new" is
  // expected only if it was sent.
  if (sender.SendStr("new") > 0) expected.push_back("new");  // connected already: not to be counted on
  ASSERT_TRUE(WaitFor([&] { return sender.IsSocketConnected(); }));
  EXPECT_EQ(sender.SendStr("latest"), 6);
  expected.push_back("latest");
  ASSERT_TRUE(WaitFor([&] { return toSecond.Count() >= expected.size(); }));

  // The name was looked up once per call that named it; those lookups end
  // now, and their results are dropped.
  pending.Release();
  // Answered reaching calls shows that each call ran its own lookup and that all of them have now
  // returned.
  ASSERT_TRUE(WaitFor([&] { return pending.Answered() == calls; }));
  sender.BoundPort();  // a round trip through the worker's loop, where they report
  EXPECT_TRUE(sender.IsSocketConnected());
  EXPECT_EQ(sender.SendStr("still"), 5);
  expected.push_back("still");
  ASSERT_TRUE(WaitFor([&] { return toSecond.Count() >= expected.size(); }));
  EXPECT_EQ(toSecond.Datagrams(), expected);
  EXPECT_EQ(toFirst.Count(), 0u);
}

TEST_F(LibMediaUDPSocketThread, WithoutAPoolEveryCallDoesNothing) {
  // A null pool gives no socket, so every call below must do nothing and return 0 or false.
  TUDPSocketThread socket(sentrova::net::SocketScheduler(), nullptr);
  EXPECT_FALSE(socket.HasSocket());
  socket.Address = "127.0.0.1";
  socket.SetPort(9);
  socket.Connect();
  socket.StartListen();
  socket.StopListen();
  socket.Disconnect();
  EXPECT_EQ(socket.SendStr("x"), 0);
  EXPECT_EQ(socket.Send("x", 1), 0);
  EXPECT_EQ(socket.SendTo(sockaddr_in{}, "x", 1), 0);
  EXPECT_FALSE(socket.IsSocketConnected());
  EXPECT_FALSE(socket.IsSocketBound());
  EXPECT_FALSE(socket.Connected());
}

}  // namespace
}  // namespace sentrova::media

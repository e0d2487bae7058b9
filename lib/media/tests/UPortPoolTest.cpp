/*
 * These tests check the port list and the port pools. A pool records which ports it has handed
 * out, keeps a next-port cursor, and binds or listens on what it grants. The UDP tests run on a
 * block of ports found free on this machine. Each case moves the cursor with SetNextPort, then
 * checks which ports were granted and where the cursor ended up. The TCP tests drive the scan
 * through a callback that records every port tried, and through a real socket server.
 */
#include "lib/media/drivers/UPortPool.h"

#include <optional>

#include "lib/media/tests/SocketThreadTestSupport.h"
#include "lib/net/USockets.h"

namespace sentrova::media {
namespace {

using namespace sentrova::media::test;
using enum TPortRangeType;
using enum TPortSequenceType;

// Builds on TLibraryStarted, so the global pools exist when the tests run.
class LibMediaPortPool : public TLibraryStarted {};

TEST(LibMediaPortList, RangeAndFlags) {
  try {
    // A range whose final port equals its initial port must throw with this message.
    TPortList(3000, 3000);
    FAIL() << "an empty range is refused";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Final port must be higher than initial");
  }
  TPortList list(3000, 3002);
  // Ports outside 3000..3002 are not recorded, and a port inside the range only counts once it has
  // been added.
  list.Add(3001);
  list.Add(2999);
  list.Add(3003);
  EXPECT_TRUE(list.PortExists(3001));
  EXPECT_FALSE(list.PortExists(3000));
  EXPECT_FALSE(list.PortExists(3003));
  list.Remove(3001);
  EXPECT_FALSE(list.PortExists(3001));
}

TEST_F(LibMediaPortPool, GlobalsComeWithTheStartUp) {
  ASSERT_NE(UDPPortPool(), nullptr);
  ASSERT_NE(TCPPortPool(), nullptr);
  EXPECT_EQ(UDPPortPool()->InitialPort(), 3000);
  EXPECT_EQ(UDPPortPool()->FinalPort(), 5000);
  // A new TCP pool's cursor starts at the initial port, 3000.
  EXPECT_EQ(TCPPortPool()->NextPort(), 3000);
  EXPECT_EQ(TCPPortPool()->FinalPort(), 5000);
}

// Over the free ports B..B+3: what the pool had handed out before, the
// request, and the ports it gives (none: False).
TEST_F(LibMediaPortPool, UDPRuns) {
  // Four ports in a row that were free when looked up; a negative result means none were found.
  const int b = FreePortRun(4);
  ASSERT_GE(b, 0);
  struct Case {
    const char* what;
    std::vector<int> usedBefore;  // offsets taken through the pool first
    std::optional<int> heldElsewhere;
    int next;
    TPortRangeType range;
    TPortSequenceType sequence;
    int sockets;
    std::vector<int> expected;  // offsets
    int expectedNext;
  };
  // Offsets are from b. In "first even", the cursor at 1 skips to 2 to grant 2 and 3, and the
  // cursor then sits one past the last port granted. An exhausted range grants nothing and leaves
  // the cursor at 0.
  const Case cases[] = {
      {"first even, in sequence", {}, {}, 1, prFirstEven, sqSequence, 2, {2, 3}, 4},
      {"a used port restarts the run", {1}, {}, 0, prAny, sqSequence, 2, {2, 3}, 4},
      {"spread ports skip the used one", {1}, {}, 0, prAny, sqDontCare, 2, {0, 2}, 3},
      {"all even", {}, {}, 0, prAllEven, sqSequence, 2, {0, 2}, 3},
      {"first odd", {}, {}, 0, prFirstOdd, sqSequence, 1, {1}, 2},
      {"a port another socket holds is skipped", {}, 0, 0, prAny, sqSequence, 1, {1}, 2},
      {"the search starts over at the range's start", {}, {}, 3, prAny, sqSequence, 2, {0, 1}, 2},
      {"an exhausted range", {0, 1, 2, 3}, {}, 0, prAny, sqSequence, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUDPPortPool pool(b, b + 3);
    std::vector<std::unique_ptr<TUDPSocketThread>> earlier;
    // Each earlier port is taken through the pool itself, by pointing the cursor at it, so the
    // pool knows it is in use.
    for (const int offset : c.usedBefore) {
      earlier.push_back(std::make_unique<TUDPSocketThread>());
      TUDPSocketThread* one[] = {earlier.back().get()};
      pool.SetNextPort(b + offset);
      ASSERT_TRUE(pool.GetUDPPorts(one, prAny, sqSequence));
      ASSERT_EQ(one[0]->Port(), b + offset);
    }
    // A plain socket bound outside the pool, which the pool does not know about. The grant has to
    // find it busy by trying to bind, and move on.
    const int held = c.heldElsewhere ? BindPlain(SOCK_DGRAM, b + *c.heldElsewhere) : -1;
    if (c.heldElsewhere) {
      ASSERT_GE(held, 0);
    }
    pool.SetNextPort(b + c.next);

    std::vector<std::unique_ptr<TUDPSocketThread>> owned;
    std::vector<TUDPSocketThread*> sockets;
    for (int i = 0; i < c.sockets; ++i) {
      owned.push_back(std::make_unique<TUDPSocketThread>());
      owned.back()->Address = "127.0.0.1";
      sockets.push_back(owned.back().get());
    }
    const bool ok = pool.GetUDPPorts(sockets, c.range, c.sequence);
    // Closed right after the request, so the port is only blocked while the pool searches.
    if (held >= 0) ::close(held);
    ASSERT_EQ(ok, !c.expected.empty());
    if (!ok) {
      // A failed request must leave none of the sockets bound.
      for (const auto* socket : sockets) EXPECT_FALSE(socket->IsSocketBound());
      continue;
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      EXPECT_EQ(sockets[i]->Port(), b + c.expected[i]);
      EXPECT_TRUE(sockets[i]->IsSocketBound());
      EXPECT_EQ(sockets[i]->BoundPort(), b + c.expected[i]);
      EXPECT_TRUE(pool.PortUsed(b + c.expected[i]));
    }
    EXPECT_EQ(pool.NextPort(), b + c.expectedNext);

    // Release must unbind every socket and mark its port free again.
    pool.ReleaseUDPPorts(sockets);
    for (const auto* socket : sockets) {
      EXPECT_FALSE(socket->IsSocketBound());
      EXPECT_FALSE(pool.PortUsed(socket->Port()));
    }
  }
}

TEST_F(LibMediaPortPool, UDPRequestsOutsideTheContract) {
  TUDPPortPool pool(3000, 3003);
  TUDPSocketThread socket;
  TUDPSocketThread* one[] = {&socket};
  // An empty socket list fails, and so does a trailing 0 argument. Releasing ports that were never
  // granted is accepted and leaves them unused.
  EXPECT_FALSE(pool.GetUDPPorts({}, prAny, sqSequence));
  EXPECT_FALSE(pool.GetUDPPorts(one, prAny, sqSequence, 0));
  const int ports[] = {3001, 3002};
  pool.ReleaseUDPPorts(ports);
  EXPECT_FALSE(pool.PortUsed(3001));
}

TEST_F(LibMediaPortPool, TCPScan) {
  struct Case {
    const char* what;
    int next;
    int specific;
    std::vector<int> unusable;
    bool raises;
    std::optional<int> expected;
    std::vector<int> firstTries;
  };
  // A specific port is tried first, alone. A full scan from 4999 tries the final port 5000, since
  // the range includes it, then wraps to 3000. A cursor past the range starts at 3000. A method
  // that throws counts as unusable, and the scan goes on.
  const Case cases[] = {
      {"a specific port alone", 3000, 3500, {}, false, 3500, {3500}},
      {"a specific port that fails", 3000, 3500, {3500}, false, {}, {3500}},
      {"the scan wraps to the start", 4999, -1, {4999, 5000}, false, 3000, {4999, 5000, 3000}},
      {"past the range it starts over", 5001, -1, {}, false, 3000, {3000}},
      {"a raising method is unusable", 3000, -1, {3000}, true, 3001, {3000, 3001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTCPPortPool pool(3000, 5000);
    pool.SetNextPort(c.next);
    std::vector<int> tried;
    const auto method = [&](int port) {
      tried.push_back(port);
      const bool usable = std::find(c.unusable.begin(), c.unusable.end(), port) == c.unusable.end();
      if (!usable && c.raises) throw std::runtime_error("listen failed");
      return usable;
    };
    EXPECT_EQ(pool.GetTCPPort(method, c.specific), c.expected.has_value());
    ASSERT_GE(tried.size(), c.firstTries.size());
    // Only the first tries are pinned, because the scan may go on after the listed ports.
    EXPECT_EQ(std::vector<int>(tried.begin(), tried.begin() + static_cast<long>(c.firstTries.size())), c.firstTries);
    if (c.expected) {
      EXPECT_TRUE(pool.PortUsed(*c.expected));
      if (c.specific == -1) {
        // After a scan, the cursor sits one past the port granted.
        EXPECT_EQ(pool.NextPort(), *c.expected + 1);
      }
    }
  }

  TTCPPortPool pool(3000, 3002);
  int calls = 0;
  // In a three-port range where every port is refused, each port is offered exactly once before
  // false.
  EXPECT_FALSE(pool.GetTCPPort([&](int) { return ++calls, false; }));
  EXPECT_EQ(calls, 3) << "every port once";
  ASSERT_TRUE(pool.GetTCPPort([](int) { return true; }));
  ASSERT_TRUE(pool.GetTCPPort([](int) { return true; }));
  // The two grants take 3000 and 3001, leaving the cursor at 3002.
  EXPECT_EQ(pool.NextPort(), 3002);
  pool.ReleaseTCPPort(3000);
  EXPECT_FALSE(pool.PortUsed(3000));
}

TEST_F(LibMediaPortPool, TCPServerListensOnAFreePort) {
  const int b = FreePortRun(4);
  ASSERT_GE(b, 0);
  TTCPPortPool pool(b, b + 3);
  // The first port is held by a plain listening socket, so the server is expected to end up on b +
  // 1.
  const int held = BindPlain(SOCK_STREAM, b);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::listen(held, 1), 0);
  sentrova::net::TSocketServer server;
  ASSERT_TRUE(pool.GetTCPPort(server));
  ::close(held);
  EXPECT_EQ(server.ListenPort, b + 1);
  EXPECT_TRUE(server.IsListening());
  EXPECT_TRUE(pool.PortUsed(b + 1));
  // Releasing through the server stops it listening and frees its port in the pool.
  pool.ReleaseTCPPort(server);
  EXPECT_FALSE(server.IsListening());
  EXPECT_FALSE(pool.PortUsed(b + 1));
}

}  // namespace
}  // namespace sentrova::media

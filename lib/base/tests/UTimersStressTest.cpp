// Timers driven from several threads at once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTThreadTimer.h"
#include "lib/base/UTickSource.h"
#include "platform/messages/tests/Pump.h"

using namespace sentrova::base;
namespace msgs = dossiva::platform::messages;
using msgs::testing::kWaitLimit;
using msgs::testing::TLoopThread;
using msgs::testing::WaitUntil;

namespace {

struct TManagerScope {
  TManagerScope() { StartSharedTimerManager(); }
  ~TManagerScope() { StopSharedTimerManager(); }
};

// Puts a clock in force while it lives.
class TClockScope {
 public:
  explicit TClockScope(TTickSource source) : previous_(SetTickSource(source)) {}
  ~TClockScope() { SetTickSource(previous_); }

 private:
  TTickSource previous_;
};

// The system clock, except that the shared timer manager's thread pauses for a
// while after each reading, as a busy machine may pause it between reading the
// clock and looking at its timers.
std::uint32_t PausingManagerClock() {
  const std::uint32_t now = SystemTickCount();
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof(name));
  if (std::strcmp(name, "Shared Timers") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  return now;
}

struct TClockCase {
  const char* Name;
  TTickSource Clock;  // nullptr: the system clock
  int Restarts;
};

// A long timer restarted over and over on its own thread, the way a client
// restarts its time-out for every request, while short timers on other threads
// keep the manager busy. Restarts and firings happen on one thread, so each
// firing is checked against the restart before it: the clock read just before
// the restart is no later than the start the timer takes.
TEST(LibBaseTimersAcrossThreads, ALongTimerRestartedWhileOthersRunIsNeverPostedEarly) {
  constexpr std::uint32_t kLong = 40;
  constexpr int kBusyPerThread = 10;
  for (const TClockCase& c : {TClockCase{"system clock", nullptr, 2000},
                              TClockCase{"manager paused after each reading", &PausingManagerClock, 300}}) {
    TClockScope clock(c.Clock);
    TManagerScope manager;

    // Owner-thread state only.
    std::unique_ptr<TSharedTimer> longTimer, restarter;
    std::uint32_t lastRestart = 0;
    int restarts = 0, firings = 0, early = 0;
    std::uint32_t shortest = 0xFFFFFFFF;
    std::atomic<bool> done{false};
    // The manager scans its timers in the order they were first armed: the
    // restarter, then the busy timers, then the long one, so that a restart can
    // come while the manager is still on its way to the long timer.
    TLoopThread owner([&] {
      restarter = CreateSharedTimer();
      restarter->SetInterval(1);
      restarter->OnTimer = [&](TSharedTimer& self) {
        if (!longTimer) return;
        // Stopping wakes the manager, which reads the clock and scans while the
        // owner goes on to its next request.
        longTimer->Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lastRestart = TickCount();
        longTimer->Start();
        // The last restart is left to run its whole interval.
        if (++restarts >= c.Restarts) self.Stop();
      };
      restarter->Start();
    });

    std::vector<std::unique_ptr<TLoopThread>> others;
    std::vector<std::unique_ptr<TSharedTimer>> busy;
    std::atomic<int> busyFirings{0};
    for (int t = 0; t < 3; ++t) {
      others.push_back(std::make_unique<TLoopThread>());
      others.back()->Run([&] {
        for (int i = 0; i < kBusyPerThread; ++i) {
          busy.push_back(CreateSharedTimer());
          busy.back()->SetInterval(1);
          busy.back()->OnTimer = [&](TSharedTimer&) { ++busyFirings; };
          busy.back()->Start();
        }
      });
    }

    owner.Run([&] {
      longTimer = CreateSharedTimer();
      longTimer->SetInterval(kLong);
      longTimer->OnTimer = [&](TSharedTimer& self) {
        const std::uint32_t elapsed = TickDiff(lastRestart, TickCount());
        ++firings;
        shortest = std::min(shortest, elapsed);
        if (elapsed < kLong) ++early;
        if (restarts >= c.Restarts) {
          self.Stop();
          done = true;
        }
      };
      lastRestart = TickCount();
      longTimer->Start();
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, kWaitLimit * 4)) << c.Name;
    owner.Run([&] {
      std::cout << "[ FIGURE   ] " << c.Name << ": " << restarts << " restarts, " << firings << " firings, " << early
                << " early (shortest " << shortest << " ms of " << kLong << ")\n";
      EXPECT_EQ(early, 0) << c.Name;
      EXPECT_GE(firings, 1) << c.Name;
      ReleaseSharedTimer(std::move(longTimer));
      ReleaseSharedTimer(std::move(restarter));
    });
    EXPECT_GT(busyFirings.load(), 0) << c.Name;
    for (std::size_t t = 0; t < others.size(); ++t)
      others[t]->Run([&, t] {
        for (std::size_t i = t * kBusyPerThread; i < (t + 1) * kBusyPerThread; ++i)
          ReleaseSharedTimer(std::move(busy[i]));
      });
  }
}

// Runs op(random) ops times on each of three threads at once.
void FromThreeThreads(int ops, const std::function<void(std::mt19937&)>& op) {
  std::vector<std::thread> drivers;
  for (int d = 0; d < 3; ++d)
    drivers.emplace_back([&, d] {
      std::mt19937 random(static_cast<std::mt19937::result_type>(d + 1));
      for (int i = 0; i < ops; ++i) {
        op(random);
        if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  for (std::thread& driver : drivers) driver.join();
}

// One timer of a stress test, with what its handler checks: a handler never runs
// once the timer's free has returned.
template <class TTimer>
struct TSlot {
  std::mutex Lock;  // the driver that frees the timer holds it
  std::unique_ptr<TTimer> Timer;
  std::shared_ptr<std::atomic<bool>> Freed = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> Firings{0};
};

// Shared timers switched, retuned, restarted and freed from three other threads
// while they fire on their two owner threads.
TEST(LibBaseTimersAcrossThreads, SharedTimersChangedAndFreedFromOtherThreadsWhileFiring) {
  constexpr int kSlots = 12;
  TManagerScope manager;
  std::atomic<int> afterFree{0};
  std::array<TSlot<TSharedTimer>, kSlots> slots;
  TLoopThread owners[2];
  // On the slot's owner thread.
  const auto make = [&](TSlot<TSharedTimer>& slot) {
    slot.Freed = std::make_shared<std::atomic<bool>>(false);
    slot.Timer = CreateSharedTimer();
    slot.Timer->SetInterval(1);
    slot.Timer->OnTimer = [&slot, &afterFree, freed = slot.Freed](TSharedTimer& self) {
      if (*freed) ++afterFree;
      // Its own thread restarts it now and then as well.
      if (++slot.Firings % 5 == 0) self.Reset();
    };
    slot.Timer->Start();
  };
  for (int i = 0; i < kSlots; ++i) owners[i % 2].Run([&, i] { make(slots[i]); });

  FromThreeThreads(1500, [&](std::mt19937& random) {
    const int i = static_cast<int>(random() % kSlots);
    TSlot<TSharedTimer>& slot = slots[i];
    std::lock_guard lock(slot.Lock);
    switch (random() % 6) {
      case 0: slot.Timer->Start(); break;
      case 1: slot.Timer->Stop(); break;
      case 2: slot.Timer->Reset(); break;
      case 3: slot.Timer->SetInterval(1 + random() % 4); break;
      case 4:
        // Freed here, away from its thread: the free waits for a dispatch under way.
        slot.Timer.reset();
        *slot.Freed = true;
        owners[i % 2].Run([&] { make(slot); });
        break;
      default: std::this_thread::yield();
    }
  });

  // Every timer still fires once switched on, and no handler ran after its free.
  for (TSlot<TSharedTimer>& slot : slots) {
    slot.Timer->SetInterval(1);
    slot.Timer->Start();
  }
  for (TSlot<TSharedTimer>& slot : slots) {
    const int seen = slot.Firings;
    EXPECT_TRUE(WaitUntil([&] { return slot.Firings > seen + 1; }));
  }
  EXPECT_EQ(afterFree, 0);
  for (int i = 0; i < kSlots; ++i) owners[i % 2].Run([&, i] { ReleaseSharedTimer(std::move(slots[i].Timer)); });
}

// Thread timers switched, retuned, given new handlers and freed from three other
// threads while they fire.
TEST(LibBaseTimersAcrossThreads, ThreadTimersChangedAndFreedFromOtherThreadsWhileFiring) {
  constexpr int kSlots = 6;
  std::atomic<int> afterFree{0};
  std::array<TSlot<TThreadTimer>, kSlots> slots;
  const auto handler = [&afterFree](TSlot<TThreadTimer>& slot) {
    return [&slot, &afterFree, freed = slot.Freed](TThreadTimer&) {
      if (*freed) ++afterFree;
      ++slot.Firings;
    };
  };
  const auto make = [&](TSlot<TThreadTimer>& slot) {
    slot.Freed = std::make_shared<std::atomic<bool>>(false);
    slot.Timer = std::make_unique<TThreadTimer>(TThreadTimerPrecision::pcHighest, "Stress timer");
    slot.Timer->SetInterval(1);
    slot.Timer->SetOnTimer(handler(slot));
    slot.Timer->SetEnabled(true);
  };
  for (TSlot<TThreadTimer>& slot : slots) make(slot);

  FromThreeThreads(1500, [&](std::mt19937& random) {
    TSlot<TThreadTimer>& slot = slots[random() % kSlots];
    std::lock_guard lock(slot.Lock);
    switch (random() % 6) {
      case 0: slot.Timer->SetEnabled(true); break;
      case 1: slot.Timer->SetEnabled(false); break;
      case 2: slot.Timer->SetInterval(1 + random() % 4); break;
      case 3: slot.Timer->SetOnTimer(handler(slot)); break;
      case 4:
        slot.Timer.reset();
        *slot.Freed = true;
        make(slot);
        break;
      default: std::this_thread::yield();
    }
  });

  for (TSlot<TThreadTimer>& slot : slots) {
    slot.Timer->SetInterval(1);
    slot.Timer->SetEnabled(true);
  }
  for (TSlot<TThreadTimer>& slot : slots) {
    const int seen = slot.Firings;
    EXPECT_TRUE(WaitUntil([&] { return slot.Firings > seen + 1; }));
  }
  EXPECT_EQ(afterFree, 0);
}

// A thread timer freed from its own handler, again and again: the process goes
// on, the timer fires no more, and once reaped no thread is left behind.
TEST(LibBaseTimersAcrossThreads, AThreadTimerFreedFromItsOwnHandlerLeavesNoThread) {
  const std::size_t before = msgs::testing::ProcessThreadCount();
  for (int round = 0; round < 300; ++round) {
    TEvent freed;
    std::atomic<int> firings{0};
    std::unique_ptr<TThreadTimer> timer =
        std::make_unique<TThreadTimer>(TThreadTimerPrecision::pcHighest, "Self freeing");
    timer->SetInterval(1);
    timer->SetOnTimer([&](TThreadTimer& self) {
      ++firings;
      EXPECT_EQ(&self, timer.get());
      timer.reset();
      freed.SetEvent();
    });
    timer->SetEnabled(true);
    ASSERT_EQ(freed.WaitFor(msgs::testing::kWaitLimitMs), TWaitResult::wrSignaled);
    EXPECT_EQ(firings, 1);
  }
  ReapFreedThreads();
  EXPECT_EQ(msgs::testing::ProcessThreadCount(), before);
}

}  // namespace

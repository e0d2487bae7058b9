/*
 * Exercises the thread timer and the shared timer: each test wires a handler into a timer, starts
 * it, waits on a TFirings recorder or a flag, then checks the recorded tick gaps, thread ids or
 * counts. TFirings appends the tick and calling thread under its mutex and sets its event once per
 * call, so Next waits for an event and Gaps derives spacing from consecutive ticks. Shared-timer
 * tests start the manager through TManagerScope and pump messages with PumpUntil or run code on a
 * TLoopThread, because their events are checked to arrive on the creating thread. Tests that build
 * a TManualTickSource set and advance the tick count themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTThreadTimer.h"
#include "lib/base/UTickSource.h"
#include "platform/messages/tests/Pump.h"

using namespace sentrova::base;
namespace msgs = dossiva::platform::messages;
using msgs::testing::kWaitLimitMs;
using msgs::testing::PumpUntil;
using msgs::testing::TLoopThread;
using msgs::testing::WaitUntil;

namespace {


// The ticks at which a timer's event ran, and an event per call.
struct TFirings {
  std::mutex Lock;
  std::vector<std::uint32_t> Ticks;
  std::vector<std::thread::id> Threads;
  TEvent Fired{false, false};
  void Add() { Add(TickCount()); }
  // Records under the lock but signals after releasing it, so a waiter woken by Fired finds the
  // new tick already stored.
  void Add(std::uint32_t ticks) {
    {
      std::lock_guard lock(Lock);
      Ticks.push_back(ticks);
      Threads.push_back(std::this_thread::get_id());
    }
    Fired.SetEvent();
  }
  std::size_t Count() {
    std::lock_guard lock(Lock);
    return Ticks.size();
  }
  // Waits for the next call.
  bool Next(std::uint32_t limitMs = kWaitLimitMs) { return Fired.WaitFor(limitMs) == TWaitResult::wrSignaled; }
  // Derives the spacing of consecutive recorded ticks with TickDiff: ticks 1000, 1200 and 1450
  // give gaps 200 and 250; fewer than two ticks give an empty vector.
  std::vector<std::uint32_t> Gaps() {
    std::lock_guard lock(Lock);
    std::vector<std::uint32_t> gaps;
    for (std::size_t i = 1; i < Ticks.size(); ++i) gaps.push_back(TickDiff(Ticks[i - 1], Ticks[i]));
    return gaps;
  }
};

// A started shared timer of the calling thread that counts its events.
std::unique_ptr<TSharedTimer> CountingTimer(TFirings& firings, std::uint32_t interval) {
  auto timer = CreateSharedTimer();
  timer->SetInterval(interval);
  // The handler captures firings by reference, so the TFirings has to outlive the returned timer;
  // the tests declare it before the timer for that reason.
  timer->OnTimer = [&firings](TSharedTimer&) { firings.Add(); };
  timer->Start();
  return timer;
}

// Stops the shared timer manager at the end of a test that starts it.
struct TManagerScope {
  TManagerScope() { StartSharedTimerManager(); }
  ~TManagerScope() { StopSharedTimerManager(); }
};

// ---------------------------------------------------------------------------
// TThreadTimer

struct TGapCase {
  TThreadTimerPrecision Precision;
  std::uint32_t Interval;
  std::uint32_t MinGap;
};

TEST(LibBaseTimers, ThreadTimerGapsFollowIntervalAndStep) {
  for (const TGapCase& c : {TGapCase{TThreadTimerPrecision::pcHighest, 200, 200},
                            TGapCase{TThreadTimerPrecision::pcLow, 200, 500}}) {
    TFirings firings;
    TThreadTimer timer(c.Precision, "Timer test");
    timer.SetInterval(c.Interval);
    timer.SetOnTimer([&](TThreadTimer& sender) {
      EXPECT_EQ(&sender, &timer);
      firings.Add();
    });
    timer.SetEnabled(true);
    // Three events give two gaps to check.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(firings.Next());
    timer.SetEnabled(false);
    for (std::uint32_t gap : firings.Gaps()) EXPECT_GE(gap, c.MinGap) << static_cast<int>(c.Precision);
  }
}

TEST(LibBaseTimers, ThreadTimerSwitchedOffDoesNotFire) {
  // The tick count starts at 1000 here and is moved by Advance.
  TManualTickSource clock(1000);
  TFirings firings;
  TThreadTimer timer(TThreadTimerPrecision::pcHighest, "Timer test");
  timer.SetInterval(200);
  timer.SetOnTimer([&](TThreadTimer&) { firings.Add(); });
  timer.SetEnabled(true);
  timer.SetEnabled(false);
  // Even ten thousand ticks past the 200 interval, the switched-off timer must stay silent for a
  // full second of real waiting.
  clock.Advance(10000);
  EXPECT_FALSE(firings.Next(1000));
  // The same timer on: the clock has moved past the interval, so it fires.
  timer.SetEnabled(true);
  clock.Advance(200);
  EXPECT_TRUE(firings.Next());
}

TEST(LibBaseTimers, SwitchingOnAgainKeepsTheIntervalStartResetMovesIt) {
  TManualTickSource clock(1000);
  TThreadTimer threadTimer(TThreadTimerPrecision::pcLow, "Timer test");
  threadTimer.SetEnabled(true);
  EXPECT_EQ(threadTimer.IntervalStart(), 1000u);
  clock.Advance(50);
  // Enabling an already enabled timer leaves the interval start at 1000 although the clock now
  // reads 1050.
  threadTimer.SetEnabled(true);
  EXPECT_EQ(threadTimer.IntervalStart(), 1000u);

  // A shared timer takes its interval start from the same manual clock: 1050 at this point.
  TSharedTimer shared;
  shared.SetEnabled(true);
  EXPECT_EQ(shared.IntervalStart(), 1050u);
  clock.Advance(50);
  // Start on a running shared timer, like SetEnabled(true), keeps the start at 1050.
  shared.Start();
  EXPECT_EQ(shared.IntervalStart(), 1050u);
  // Reset moves the start to the current tick, 1100, and leaves the timer enabled.
  shared.Reset();
  EXPECT_TRUE(shared.Enabled());
  EXPECT_EQ(shared.IntervalStart(), 1100u);
  // Reset of a disabled timer does nothing.
  shared.Stop();
  clock.Advance(50);
  shared.Reset();
  EXPECT_FALSE(shared.Enabled());
  EXPECT_EQ(shared.IntervalStart(), 1100u);
}

TEST(LibBaseTimers, ALongHandlerDelaysTheNextEvent) {
  std::mutex lock;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // start and end of each handler
  TEvent twice;
  TThreadTimer timer(TThreadTimerPrecision::pcHighest, "Timer test");
  timer.SetInterval(100);
  timer.SetOnTimer([&](TThreadTimer& self) {
    const std::uint32_t start = TickCount();
    // Each run takes 300 ms against a 100 ms interval, so the next event has to wait for the
    // handler to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard guard(lock);
    runs.emplace_back(start, TickCount());
    // Disabling from inside the second run, before signalling, keeps further runs from appending
    // while the main thread reads runs.
    if (runs.size() == 2) {
      self.SetEnabled(false);
      twice.SetEvent();
    }
  });
  timer.SetEnabled(true);
  ASSERT_EQ(twice.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  std::lock_guard guard(lock);
  // At least one interval passes between the end of the first run and the start of the second.
  EXPECT_GE(TickDiff(runs[0].second, runs[1].first), 100u);
  // Run starts are at least 300 ms of work plus the 100 ms interval apart: 400.
  EXPECT_GE(TickDiff(runs[0].first, runs[1].first), 400u);
}

TEST(LibBaseTimers, HandlerExceptionsAreSwallowed) {
  TFirings firings;
  TThreadTimer timer(TThreadTimerPrecision::pcHighest, "Timer test");
  timer.SetInterval(10);
  timer.SetOnTimer([&](TThreadTimer&) {
    firings.Add();
    throw std::runtime_error("swallowed");
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(firings.Next());
  // A second event after the first handler threw shows the timer keeps firing.
  EXPECT_TRUE(firings.Next());
}

TEST(LibBaseTimers, DestroyDoesNotWaitForTheStep) {
  // An unknown precision sleeps 1000 ms a step.
  const auto precision = static_cast<TThreadTimerPrecision>(7);
  EXPECT_EQ(ThreadTimerStep(precision), 1000u);
  auto timer = std::make_unique<TThreadTimer>(precision, "Timer test");
  timer->SetEnabled(true);
  const std::uint32_t start = TickCount();
  // The bound of 800 is below the 1000 ms step, so the destructor cannot have slept out a whole
  // step.
  timer.reset();
  EXPECT_LT(TicksSince(start), 800u);
}

TEST(LibBaseTimers, SynchronizeFromTheHandlerRunsOnTheFirstThread) {
  std::atomic<bool> onMain{false};
  std::atomic<bool> done{false};
  TThreadTimer timer(TThreadTimerPrecision::pcHighest, "Timer test");
  timer.SetInterval(10);
  timer.SetOnTimer([&](TThreadTimer& self) {
    // Disabling first keeps another event from starting while this one is held in Synchronize.
    self.SetEnabled(false);
    self.Synchronize([&] { onMain = msgs::IsMainThread(); });
    done = true;
  });
  timer.SetEnabled(true);
  // The main thread pumps while it waits; IsMainThread inside the synchronized call checks that
  // the call ran on it.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  EXPECT_TRUE(onMain);
}

// ---------------------------------------------------------------------------
// TSharedTimer

TEST(LibBaseTimers, SharedTimersFireOnTheirThreadWithAManagerOnly) {
  // Stopping any manager left running makes the first timer start without one.
  StopSharedTimerManager();
  TFirings early, late;
  std::unique_ptr<TSharedTimer> before, after;
  TLoopThread owner([&] {
    before = CreateSharedTimer();
    before->SetInterval(20);
    before->OnTimer = [&](TSharedTimer&) { early.Add(); };
    before->Start();
  });
  // With no manager, the timer started on the owner thread produces no event in 500 ms.
  EXPECT_FALSE(early.Next(500));

  TManagerScope manager;
  owner.Run([&] {
    after = CreateSharedTimer();
    after->SetInterval(20);
    // The manager moves the interval start when it posts; the dispatch may
    // come later, so the starts are what keep the interval apart.
    after->OnTimer = [&](TSharedTimer& sender) {
      EXPECT_EQ(&sender, after.get());
      late.Add(sender.IntervalStart());
    };
    after->Start();
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(late.Next());
  // These gaps are between interval starts, each at least the 20 ms interval.
  for (std::uint32_t gap : late.Gaps()) EXPECT_GE(gap, 20u);
  {
    std::lock_guard lock(late.Lock);
    // Every event ran on the thread that created the timer.
    for (auto id : late.Threads) EXPECT_EQ(id, owner.Id());
  }
  // Switched on without a manager, it was never armed; on again now, it fires.
  EXPECT_EQ(early.Count(), 0u);
  owner.Run([&] {
    before->Stop();
    before->Start();
  });
  EXPECT_TRUE(early.Next());
  // Both timers are released on their owner thread; ReleaseRules shows a release from another
  // thread is refused.
  owner.Run([&] {
    ReleaseSharedTimer(std::move(before));
    ReleaseSharedTimer(std::move(after));
  });
}

// Tells when it is freed.
class TWatchedTimer : public TSharedTimer {
 public:
  explicit TWatchedTimer(TEvent& freed) : freed_(freed) {}
  ~TWatchedTimer() override { freed_.SetEvent(); }

 private:
  // A reference only, so the event must outlive the timer; the tests declare it first.
  TEvent& freed_;
};

TEST(LibBaseTimers, ReleaseRules) {
  // Releasing null, or an empty pointer, just returns.
  ReleaseSharedTimer(nullptr);
  std::unique_ptr<TSharedTimer> empty;
  ReleaseSharedTimer(std::move(empty));

  // Without a manager it is freed at once.
  StopSharedTimerManager();
  TEvent freedNow;
  std::unique_ptr<TSharedTimer> timer = std::make_unique<TWatchedTimer>(freedNow);
  ReleaseSharedTimer(std::move(timer));
  // Release takes ownership: the caller's pointer is empty at once.
  EXPECT_EQ(timer, nullptr);
  // WaitFor(0) checks without waiting, so without a manager the destructor has already run by now.
  EXPECT_EQ(freedNow.WaitFor(0), TWaitResult::wrSignaled);

  // With one, the manager frees it; on another thread the release is refused.
  TManagerScope manager;
  TEvent freedLater;
  timer = std::make_unique<TWatchedTimer>(freedLater);
  timer->OnTimer = [](TSharedTimer&) {};
  timer->Start();
  // From a thread other than the creator, both ReleaseSharedTimer and Destroy throw runtime_error.
  std::thread other([&] {
    try {
      ReleaseSharedTimer(std::move(timer));
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Handle must be destroyed from the same thread that has created it");
    }
    try {
      timer->Destroy();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Handle must be destroyed from the same thread that has created it");
    }
  });
  other.join();
  // The refused calls left the pointer owned and its handler set.
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->OnTimer != nullptr);
  ReleaseSharedTimer(std::move(timer));
  EXPECT_EQ(timer, nullptr);
  // With a manager running the free may come later, so this waits up to the limit instead of
  // checking at once.
  EXPECT_EQ(freedLater.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
}

TEST(LibBaseTimers, ATimerMayBeReleasedOrFreedFromItsOwnHandler) {
  TManagerScope manager;
  TEvent released, freed;
  std::unique_ptr<TSharedTimer> byRelease = std::make_unique<TWatchedTimer>(released);
  std::unique_ptr<TSharedTimer> byFree = std::make_unique<TWatchedTimer>(freed);
  // byRelease's handler releases the very timer that is calling it; byFree's handler destroys its
  // timer outright with reset.
  byRelease->OnTimer = [&](TSharedTimer&) { ReleaseSharedTimer(std::move(byRelease)); };
  byFree->OnTimer = [&](TSharedTimer&) { byFree.reset(); };
  for (auto* t : {byRelease.get(), byFree.get()}) {
    t->SetInterval(10);
    t->Start();
  }
  // Pumping delivers the events; both pointers go empty from inside their own handlers.
  EXPECT_TRUE(PumpUntil([&] { return !byRelease && !byFree; }));
  // The released timer may be freed later, hence the wait; the reset one was deleted by reset
  // itself, so WaitFor(0) suffices.
  EXPECT_EQ(released.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  EXPECT_EQ(freed.WaitFor(0), TWaitResult::wrSignaled);
}

TEST(LibBaseTimers, FreeingARegisteredTimerLeavesTheManager) {
  TManagerScope manager;
  TFirings firings;
  auto keeps = CountingTimer(firings, 5);
  // Twenty timers with a 1 ms interval are created, started and freed while registered, beside one
  // long-lived counting timer.
  for (int round = 0; round < 20; ++round) {
    auto gone = CreateSharedTimer();
    gone->SetInterval(1);
    gone->Start();
    // Each round waits until the kept timer has fired more than round times before freeing the
    // short timer.
    ASSERT_TRUE(PumpUntil([&] { return firings.Count() > static_cast<std::size_t>(round); }));
    gone.reset();
  }
  // After the churn the manager still runs and the kept timer still fires.
  EXPECT_TRUE(SharedTimerManagerRunning());
  const std::size_t before = firings.Count();
  EXPECT_TRUE(PumpUntil([&] { return firings.Count() > before; }));
}

TEST(LibBaseTimers, ADestroyedTimerFiresNoMore) {
  TManagerScope manager;
  TFirings firings;
  auto timer = CountingTimer(firings, 5);
  ASSERT_TRUE(PumpUntil([&] { return firings.Count() > 0; }));
  timer->Destroy();
  const std::size_t count = firings.Count();
  // Pumping for 200 ms with a never-true predicate lets any late event arrive; none may.
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(firings.Count(), count);
}

}  // namespace

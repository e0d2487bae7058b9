/*
 * Tests a scheduler whose pool of system threads runs queued worker items, a worker that queues
 * procedures, and a plain thread woken from an alertable sleep. TItem counts its runs and calls a
 * body given by the test from Execute. THold parks a pool thread inside such a body, so later Work
 * calls stay queued where the test can inspect them. With a one-thread pool the queue is taken in
 * order, so several tests queue a sentinel item after the one under test and take the sentinel's
 * run as proof that everything ahead of it was handled.
 */
#include "lib/base/UThreads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/UTickSource.h"
#include "platform/messages/tests/Pump.h"

using namespace sentrova::base;
using dossiva::platform::messages::testing::WaitUntil;

namespace {

using dossiva::platform::messages::testing::kWaitLimitMs;

// An item whose run is given by the test.
class TItem : public TWorkerThread {
 public:
  // The body defaults to empty, in which case Execute only counts the run.
  TItem(TWorkerThreadsScheduler& scheduler, std::function<void(TItem&)> body = {})
      : TWorkerThread(&scheduler), body_(std::move(body)) {}
  // Terminate runs here, before body_ and Runs are destroyed; the tests below show it waits for a
  // run under way and takes the item off the queue.
  ~TItem() override { Terminate(); }
  // Atomic because pool threads increment it while the test thread reads it.
  std::atomic<int> Runs{0};

 protected:
  void Execute() override {
    // Counted before the body runs, so a body reading Runs sees its own run included: in the
    // self-requeuing test the run that sees 300 stops queueing.
    ++Runs;
    if (body_) body_(*this);
  }

 private:
  std::function<void(TItem&)> body_;
};

// Holds the one pool thread of a scheduler until Release.
class THold {
 public:
  explicit THold(TWorkerThreadsScheduler& scheduler)
      : item_(scheduler, [this](TItem&) {
          holding_.SetEvent();
          release_.WaitFor(kWaitLimitMs);
        }) {
    // The constructor returns only once the body has signalled, so the pool thread is already
    // taken when later work is queued.
    item_.Work(0);
    EXPECT_EQ(holding_.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  }
  // Releasing first lets the held body return, so item_'s Terminate in its destructor does not sit
  // out the full wait limit.
  ~THold() { Release(); }
  void Release() { release_.SetEvent(); }

 private:
  TEvent holding_;
  TEvent release_;
  // Declared after both events, so it is built after them and destroyed before them while its body
  // may still use them.
  TItem item_;
};

TEST(LibBaseScheduler, PoolThreadsAreNamedAndRunTheirThreadProcedures) {
  std::mutex lock;
  std::set<std::string> systemNames;
  std::atomic<int> finalized{0};
  {
    TWorkerThreadsScheduler scheduler(
        3, TThreadPriority::tpNormal, "W", false,
        [&](TSystemThread&) {
          // 16 bytes is the Linux thread-name limit, terminator included.
          char name[16] = {};
          ::pthread_getname_np(::pthread_self(), name, sizeof(name));
          std::lock_guard guard(lock);
          systemNames.insert(name);
          // The throw checks that a failing thread procedure does not end the pool thread; the
          // item below must still run.
          throw std::runtime_error("a failing procedure does not stop the thread");
        },
        [&](TSystemThread&) { ++finalized; });
    ASSERT_EQ(scheduler.SystemThreadCount(), 3);
    for (int i = 0; i < 3; ++i) {
      // Names are the prefix, " #", and a 1-based number, while IDs start at 0: thread 0 is "W
      // #1".
      EXPECT_EQ(scheduler.SystemThreads(i).DebugName(), "W #" + std::to_string(i + 1));
      EXPECT_EQ(scheduler.SystemThreads(i).ID(), i);
    }
    // The thread procedure runs once on each pool thread, so three distinct names show up.
    EXPECT_TRUE(WaitUntil([&] {
      std::lock_guard guard(lock);
      return systemNames.size() == 3;
    }));
    // The pool still runs work after the failing procedure.
    TEvent ran;
    TItem item(scheduler, [&](TItem&) { ran.SetEvent(); });
    item.Work(0);
    EXPECT_EQ(ran.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  }
  // Closing the scope destroyed the scheduler, and every pool thread ran its finalization
  // procedure exactly once.
  EXPECT_EQ(systemNames, (std::set<std::string>{"W #1", "W #2", "W #3"}));
  EXPECT_EQ(finalized, 3);
}

TEST(LibBaseScheduler, AnItemNeedsAScheduler) {
  try {
    TWorkerThread item(nullptr);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Scheduler not supplied");
  }
}

TEST(LibBaseScheduler, WorkTwiceBeforeTheRunQueuesOnce) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TItem item(scheduler);
  TEvent sentinelRan;
  TItem sentinel(scheduler, [&](TItem&) { sentinelRan.SetEvent(); });
  {
    // The single pool thread is held, so both Work calls find the item still queued and the second
    // adds no entry.
    THold hold(scheduler);
    item.Work(0);
    item.Work(0);
    EXPECT_TRUE(scheduler.IsWorkerThreadInExecutionQueue(&item));
    // The one pool thread takes the queue in order: item, then the sentinel.
    sentinel.Work(0);
  }
  // The sentinel is queued behind item, so its run means item has had its turn; one run shows the
  // second Work added nothing.
  ASSERT_EQ(sentinelRan.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  EXPECT_EQ(item.Runs, 1);
}

TEST(LibBaseScheduler, AnIntervalDelaysTheRunWhileOtherItemsRun) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  std::atomic<std::uint32_t> ranAt{0};
  TEvent ran;
  TItem late(scheduler, [&](TItem&) {
    ranAt = TickCount();
    ran.SetEvent();
  });
  std::atomic<int> others{0};
  TItem other(scheduler, [&](TItem& self) {
    // other requeues itself at 1 ms, 19 more times, keeping the only pool thread busy while late's
    // 250 ms interval runs out.
    if (++others < 20) self.Work(1);
  });
  const std::uint32_t start = TickCount();
  late.Work(250);
  other.Work(0);
  ASSERT_EQ(ran.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  // TickDiff gives ticks elapsed from start to ranAt, here at least the 250 asked for.
  EXPECT_GE(TickDiff(start, ranAt), 250u);
  EXPECT_TRUE(WaitUntil([&] { return others == 20; }));
}

TEST(LibBaseScheduler, AnIntervalFollowsTheTickSource) {
  // Starting 256 ticks before the 32-bit counter wraps, a 1000-tick interval falls due at 1000 -
  // 256 = 744 after the wrap.
  TManualTickSource clock(0xFFFFFF00);  // the interval spans the counter's wrap
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TEvent ran;
  TItem item(scheduler, [&](TItem&) { ran.SetEvent(); });
  item.Work(1000);
  // 999 ticks is one short of due.
  clock.Advance(999);
  TEvent sentinelRan;
  TItem sentinel(scheduler, [&](TItem&) { sentinelRan.SetEvent(); });
  // The sentinel's run shows the pool thread went through its queue after the advance without
  // running item.
  sentinel.Work(0);
  ASSERT_EQ(sentinelRan.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  EXPECT_EQ(item.Runs, 0);
  // Only the clock reaching the full 1000 ticks lets item run.
  clock.Advance(1);
  EXPECT_EQ(ran.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
}

TEST(LibBaseScheduler, ASelfRequeuingItemNeverRunsOnTwoThreads) {
  TWorkerThreadsScheduler scheduler(3, TThreadPriority::tpNormal, "W");
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::mutex lock;
  std::set<std::thread::id> threads;
  TEvent done;
  TItem item(scheduler, [&](TItem& self) {
    // running counts bodies in progress; a value above 1 means two pool threads are inside the
    // same item at once.
    if (++running > 1) ++overlaps;
    {
      std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
    }
    // Queued again while it runs: the next run waits for this one.
    if (self.Runs < 300) self.Work(0);
    else done.SetEvent();
    std::this_thread::yield();
    --running;
  });
  // Other items keep the remaining pool threads busy and asking.
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<TItem>> noise;
  for (int i = 0; i < 2; ++i) {
    // Two noise items requeue until stop, keeping the other pool threads busy and taking work from
    // the queue.
    noise.push_back(std::make_unique<TItem>(scheduler, [&](TItem& self) {
      if (!stop) self.Work(0);
    }));
    noise.back()->Work(0);
  }
  item.Work(0);
  ASSERT_EQ(done.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  stop = true;
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(item.Runs, 300);
}

TEST(LibBaseScheduler, TerminateTakesAQueuedItemOffForGood) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TItem item(scheduler);
  // A 60 s interval keeps the item queued for the whole test.
  item.Work(60000);
  EXPECT_TRUE(scheduler.IsWorkerThreadInExecutionQueue(&item));
  item.Terminate();
  EXPECT_FALSE(scheduler.IsWorkerThreadInExecutionQueue(&item));
  // Work after Terminate is ignored; the item does not go back into the queue.
  item.Work(0);
  EXPECT_FALSE(scheduler.IsWorkerThreadInExecutionQueue(&item));
  EXPECT_EQ(item.Runs, 0);
}

TEST(LibBaseScheduler, TerminateWaitsForTheRunAndFromTheRunItOnlyMarks) {
  TWorkerThreadsScheduler scheduler(2, TThreadPriority::tpNormal, "W");
  TEvent running, release;
  std::atomic<bool> finished{false};
  TItem item(scheduler, [&](TItem&) {
    running.SetEvent();
    release.WaitFor(kWaitLimitMs);
    finished = true;
  });
  item.Work(0);
  ASSERT_EQ(running.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  // Terminate from another thread blocks until the run under way returns, so finished is already
  // true when it returns.
  std::thread terminator([&] {
    item.Terminate();
    EXPECT_TRUE(finished);
  });
  // Terminated turns true before the run ends, while Terminate is still waiting.
  EXPECT_TRUE(WaitUntil([&] { return item.Terminated(); }));
  release.SetEvent();
  terminator.join();

  TEvent selfDone;
  TItem self(scheduler, [&](TItem& me) {
    // From the item's own run, Terminate only marks it, since waiting for the run would mean
    // waiting on itself.
    me.Terminate();
    // Work after the mark does not queue the item again.
    me.Work(0);
    selfDone.SetEvent();
  });
  self.Work(0);
  ASSERT_EQ(selfDone.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  EXPECT_TRUE(self.Terminated());
  EXPECT_FALSE(scheduler.IsWorkerThreadInExecutionQueue(&self));
}

TEST(LibBaseScheduler, AnItemOutlivesItsScheduler) {
  auto scheduler = std::make_unique<TWorkerThreadsScheduler>(1, TThreadPriority::tpNormal, "W");
  TItem item(*scheduler);
  item.Work(60000);
  EXPECT_EQ(item.Scheduler(), scheduler.get());
  // Destroying the scheduler detaches the queued item: Scheduler reads nullptr, and later Work
  // neither queues nor runs it.
  scheduler.reset();
  EXPECT_EQ(item.Scheduler(), nullptr);
  item.Work(0);
  EXPECT_EQ(item.Runs, 0);
}

TEST(LibBaseScheduler, AHandedOverItemIsFreedAfterItsRun) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TEvent freed;
  struct TSelfFreeing : TItem {
    TSelfFreeing(TWorkerThreadsScheduler& s, TEvent& freed) : TItem(s), Freed(freed) {}
    ~TSelfFreeing() override { Freed.SetEvent(); }
    TEvent& Freed;
  };
  // WorkAndFree takes ownership; the item is deleted after its run, which its destructor reports
  // through freed.
  TWorkerThread::WorkAndFree(std::make_unique<TSelfFreeing>(scheduler, freed));
  EXPECT_EQ(freed.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
}

// An item that frees its own scheduler: the other pool threads are joined, the
// one running the item ends when the item returns; every thread's finalization
// runs, the item is left idle, and no thread is left behind.
TEST(LibBaseScheduler, AnItemMayFreeItsScheduler) {
  // Baseline count, compared after the freed threads are reaped.
  const std::size_t before = dossiva::platform::messages::testing::ProcessThreadCount();
  std::atomic<int> finalized{0};
  auto scheduler = std::make_unique<TWorkerThreadsScheduler>(3, TThreadPriority::tpNormal, "W", false,
                                                             TSystemThreadProc{},
                                                             [&](TSystemThread&) { ++finalized; });
  TEvent done;
  TItem item(*scheduler, [&](TItem&) {
    // Frees the scheduler on one of its own pool threads; that thread cannot join itself and ends
    // after the item returns.
    scheduler.reset();
    done.SetEvent();
  });
  item.Work(0);
  ASSERT_EQ(done.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  EXPECT_TRUE(WaitUntil([&] { return !item.InExecution(); }));
  EXPECT_EQ(item.Scheduler(), nullptr);
  // After reaping, the count must be back to the baseline, including the pool thread that ran the
  // item.
  ReapFreedThreads();
  EXPECT_EQ(finalized, 3);
  EXPECT_EQ(dossiva::platform::messages::testing::ProcessThreadCount(), before);
}

// ---------------------------------------------------------------------------

TEST(LibBaseThreads, PriorityProceduresRunFirst) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TWorkerExecuteThread worker(&scheduler);
  TEvent holding, release;
  std::vector<std::string> order;
  // This procedure holds the only pool thread, so the next three stay pending.
  worker.ThreadExecute([&] {
    holding.SetEvent();
    release.WaitFor(kWaitLimitMs);
  });
  ASSERT_EQ(holding.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  worker.ThreadExecute([&] { order.push_back("A"); });
  worker.ThreadExecute([&] { order.push_back("B"); });
  // The true flag puts C ahead of A and B, which were queued earlier.
  worker.ThreadExecute([&] { order.push_back("C"); }, true);
  // The first procedure is running, not pending, so only the three queued ones count.
  EXPECT_EQ(worker.PendingCount(), 3);
  release.SetEvent();
  // An empty synchronous call queued last returns only after C, A and B ran, so order is complete
  // when read.
  worker.ThreadSyncExecute([] {});
  EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));
}

TEST(LibBaseThreads, SyncExecuteReturnsAfterTheRunAlsoWhenItRaises) {
  TWorkerThreadsScheduler scheduler(2, TThreadPriority::tpNormal, "W");
  TWorkerExecuteThread worker(&scheduler);
  std::thread::id ranOn;
  worker.ThreadSyncExecute([&] { ranOn = std::this_thread::get_id(); });
  // The procedure runs on a pool thread, never on the caller's thread.
  EXPECT_NE(ranOn, std::this_thread::get_id());
  // The raised exception does not escape this call, and the next procedure still runs.
  worker.ThreadSyncExecute([] { throw std::runtime_error("procedure failed"); });
  int after = 0;
  worker.ThreadSyncExecute([&] { ++after; });
  EXPECT_EQ(after, 1);
}

TEST(LibBaseThreads, SyncExecuteFromInsideTheItemRunsAtOnce) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TWorkerExecuteThread worker(&scheduler);
  std::vector<int> order;
  worker.ThreadSyncExecute([&] {
    order.push_back(1);
    // Called on the thread already running this worker, the inner procedure runs at once; queueing
    // it behind its own caller would never return.
    worker.ThreadSyncExecute([&] { order.push_back(2); });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(LibBaseThreads, SyncExecuteOnATerminatedItemReturnsWithoutRunning) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  std::atomic<int> ran{0};
  {
    TWorkerExecuteThread worker(&scheduler);
    // Once terminated, both calls below return without running and nothing is left pending.
    worker.Terminate();
    worker.ThreadSyncExecute([&] { ++ran; });
    worker.ThreadExecute([&] { ++ran; });
    EXPECT_EQ(worker.PendingCount(), 0);
  }
  // Terminated while the caller waits behind a held pool thread.
  TWorkerExecuteThread worker(&scheduler);
  THold hold(scheduler);
  // The caller blocks because the only pool thread is held.
  std::thread caller([&] { worker.ThreadSyncExecute([&] { ++ran; }); });
  ASSERT_TRUE(WaitUntil([&] { return worker.PendingCount() == 1; }));
  // Terminate releases the waiting caller unrun; without it the join below would block.
  worker.Terminate();
  caller.join();
  hold.Release();
  EXPECT_EQ(ran, 0);
}

TEST(LibBaseThreads, CancelPendingReleasesWaitersUnrun) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "W");
  TWorkerExecuteThread worker(&scheduler);
  THold hold(scheduler);
  std::atomic<int> ran{0};
  worker.ThreadExecute([&] { ++ran; });
  std::thread caller([&] { worker.ThreadSyncExecute([&] { ++ran; }); });
  ASSERT_TRUE(WaitUntil([&] { return worker.PendingCount() == 2; }));
  // Drops both pending procedures and frees the blocked synchronous caller.
  worker.CancelPending();
  caller.join();
  hold.Release();
  // Once the hold is released, this empty call confirms the pool went past the worker; ran at 0
  // proves both procedures were dropped.
  worker.ThreadSyncExecute([] {});
  EXPECT_EQ(ran, 0);
}

TEST(LibBaseThreads, AWakeEndsAnAlertableSleep) {
  TEvent sleeping;
  std::atomic<bool> woken{false};
  class TSleeper final : public TSimpleThread {
   public:
    TSleeper(TEvent& sleeping, std::atomic<bool>& woken)
        : TSimpleThread("Sleeper"), sleeping_(sleeping), woken_(woken) {}
    ~TSleeper() override { Stop(); }

   protected:
    void Execute() override {
      sleeping_.SetEvent();
      // woken_ keeps SleepAlertable's result; the test expects true after WakeThreadAPC, well
      // before kWaitLimitMs.
      woken_ = dossiva::platform::messages::SleepAlertable(kWaitLimitMs);
    }

   private:
    TEvent& sleeping_;
    std::atomic<bool>& woken_;
  } sleeper(sleeping, woken);
  sleeper.Start();
  ASSERT_EQ(sleeping.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  WakeThreadAPC(sleeper);
  // Returns once Execute has finished, so woken is final when read.
  sleeper.WaitFor();
  EXPECT_TRUE(woken);
  EXPECT_EQ(sleeper.DebugName(), "Sleeper");
}

}  // namespace

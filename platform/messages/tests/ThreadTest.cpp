/*
 * Tests of TThread and the wait objects beside it. Each test builds a TTestThread, whose body it
 * supplies, or the self-freeing TSelfFreeing, starts it, and checks what the thread did through
 * WaitFor, Finished, FatalException and events that both sides share. Every wait is bounded by
 * kWaitLimitMs or by PumpUntil and WaitUntil from Pump.h, so a hang ends as a failed expectation.
 * The last test counts the process's threads before and after many self-freeing runs.
 */
#include "platform/messages/Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "platform/messages/MessageLoop.h"
#include "platform/messages/tests/Pump.h"

using namespace dossiva::platform::messages;
using namespace dossiva::platform::messages::testing;

namespace {


// A thread whose body is given by the test.
class TTestThread final : public TThread {
 public:
  // The name is given to TThread; the system name test passes a longer one to see it cut.
  explicit TTestThread(std::function<void(TTestThread&)> body, std::string name = "Test thread")
      : TThread(std::move(name)), body_(std::move(body)) {}
  // Stop runs here while body_ still exists, since Execute calls body_ on the thread.
  ~TTestThread() override { Stop(); }
  using TThread::SetReturnValue;

 protected:
  // The body gets the thread itself, so it can call SetReturnValue, Terminated and Synchronize.
  void Execute() override { body_(*this); }

 private:
  std::function<void(TTestThread&)> body_;
};

// Reads the calling thread's system name into 16 bytes, the Linux limit including the terminator.
std::string SystemName() {
  char name[16] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof(name));
  return name;
}

TEST(PlatformThread, StartsOnlyWhenToldAndAnswersItsReturnValue) {
  std::atomic<bool> ran{false};
  TTestThread thread([&](TTestThread& self) {
    ran = true;
    self.SetReturnValue(42);
  });
  EXPECT_FALSE(thread.Started());
  // Waiting on a thread that was never started answers 0 at once rather than blocking.
  EXPECT_EQ(thread.WaitFor(), 0);
  EXPECT_FALSE(ran);
  thread.Start();
  // The second Start must not disturb the run: the next wait still answers the body's 42.
  thread.Start();
  EXPECT_EQ(thread.WaitFor(), 42);
  // A repeated wait answers the same value.
  EXPECT_EQ(thread.WaitFor(), 42);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(thread.FatalException(), nullptr);
}

TEST(PlatformThread, TerminateIsSeenByTheBodyAndEscapingExceptionsAreKept) {
  TEvent started;
  TTestThread looping([&](TTestThread& self) {
    started.SetEvent();
    while (!self.Terminated()) SleepAlertable(kWaitLimitMs);
  });
  looping.Start();
  ASSERT_EQ(started.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  looping.Terminate();
  // Terminate alone leaves the body asleep for up to kWaitLimitMs; the wake ends the sleep so the
  // loop reads Terminated again.
  looping.Wake();
  looping.WaitFor();
  EXPECT_TRUE(looping.Finished());

  // An exception escaping the body is kept as FatalException instead of ending the process.
  TTestThread failing([](TTestThread&) { throw std::runtime_error("body failed"); });
  failing.Start();
  failing.WaitFor();
  EXPECT_NE(failing.FatalException(), nullptr);
}

TEST(PlatformThread, SystemNamesAreCutTheObjectKeepsItsName) {
  std::string seen;
  TTestThread thread([&](TTestThread&) { seen = SystemName(); }, "System Thread #1");
  thread.Start();
  thread.WaitFor();
  // 15 characters plus the terminator fill the 16 bytes, so the final "1" is cut.
  EXPECT_EQ(seen, "System Thread #");
  EXPECT_EQ(thread.Name(), "System Thread #1");
}

TEST(PlatformThread, AWakeIsKeptUntilASleepTakesIt) {
  // Woken before it sleeps: the first sleep ends at once and takes the wake, the
  // second runs to its (short) time-out.
  auto alertable = TAlertable::Current();
  alertable->Wake();
  // True means the sleep ended by a wake; the false below means it ran to its time-out.
  EXPECT_TRUE(SleepAlertable(kWaitLimitMs));
  EXPECT_FALSE(SleepAlertable(1));

  TEvent sleeping;
  std::atomic<bool> woken{false};
  TTestThread thread([&](TTestThread&) {
    sleeping.SetEvent();
    woken = SleepAlertable(kWaitLimitMs);
  });
  thread.Start();
  ASSERT_EQ(sleeping.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  // The wake may land before or during the sleep; the first part shows that either way the sleep
  // takes it.
  thread.Wake();
  thread.WaitFor();
  EXPECT_TRUE(woken);
}

TEST(PlatformThread, EventsAndSemaphores) {
  // By the expectations: the first takes manual reset and initial state; the second is automatic
  // and starts signalled.
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);

  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), TWaitResult::wrTimeout);

  // Count 1, maximum 2: one release reaches 2 and the next is refused, so two waits succeed and a
  // third times out.
  TSemaphore semaphore(1, 2);
  EXPECT_TRUE(semaphore.Release());
  EXPECT_FALSE(semaphore.Release());
  EXPECT_EQ(semaphore.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(semaphore.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(semaphore.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(PlatformThread, SynchronizeRunsOnTheFirstThread) {
  std::atomic<bool> onMain{false};
  TTestThread thread([&](TTestThread& self) { self.Synchronize([&] { onMain = IsMainThread(); }); });
  thread.Start();
  // The synchronized call runs only when this thread dispatches, which PumpUntil does while it
  // waits.
  EXPECT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(onMain);
}

TEST(PlatformThread, SynchronizeIsGivenUpWhenTheCallerIsTerminated) {
  std::atomic<bool> ran{false};
  TEvent waiting;
  TTestThread thread([&](TTestThread& self) {
    waiting.SetEvent();
    self.Synchronize([&] { ran = true; });
  });
  thread.Start();
  ASSERT_EQ(waiting.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
  // The first thread does not dispatch: only the termination ends the wait.
  thread.Terminate();
  thread.WaitFor();
  // Dispatches whatever is queued: a synchronized call still pending would set ran here.
  ProcessMessages();
  EXPECT_FALSE(ran);
}

// Frees itself from its Execute (through the pointer that owns it), then
// returns or raises.
class TSelfFreeing final : public TThread {
 public:
  // owner is the unique_ptr that holds this very object, so resetting it from Execute frees the
  // thread.
  TSelfFreeing(std::unique_ptr<TSelfFreeing>& owner, bool raise, TEvent& freed, std::atomic<int>& doTerminates)
      : TThread("Self freeing"), owner_(owner), raise_(raise), freed_(freed), doTerminates_(doTerminates) {}
  ~TSelfFreeing() override { Stop(); }

 protected:
  void Execute() override {
    // It cannot wait for itself: it does not try.
    SetReturnValue(7);
    // Execute runs on the thread itself, so this wait must answer the value rather than block.
    EXPECT_EQ(WaitFor(), 7);
    // What is needed after the object has gone is taken first.
    TEvent& freed = freed_;
    const bool raise = raise_;
    // Destroys this object: after this line only the locals taken above are used.
    owner_.reset();
    EXPECT_TRUE(FreedOnItsThread());
    freed.SetEvent();
    if (raise) throw std::runtime_error("raised after the object went");
  }
  // Counts DoTerminate calls; the test expects none for threads freed this way.
  void DoTerminate() override { ++doTerminates_; }

 private:
  std::unique_ptr<TSelfFreeing>& owner_;
  const bool raise_;
  TEvent& freed_;
  std::atomic<int>& doTerminates_;
};

// Freed on their own threads, over and over: the process goes on, and once their
// runs have ended the next thread to start joins them, so none is left behind.
TEST(PlatformThread, AThreadFreedOnItsOwnThreadEndsAndIsJoinedByAnother) {
  // Counted before any TSelfFreeing runs, as the figure the process must return to.
  const std::size_t before = ProcessThreadCount();
  std::atomic<int> doTerminates{0};
  for (int round = 0; round < 200; ++round) {
    TEvent freed;
    std::unique_ptr<TSelfFreeing> thread;
    // Odd rounds raise after freeing, so both endings are exercised 100 times each.
    thread = std::make_unique<TSelfFreeing>(thread, round % 2 == 1, freed, doTerminates);
    thread->Start();
    ASSERT_EQ(freed.WaitFor(kWaitLimitMs), TWaitResult::wrSignaled);
    // Execute reset the owner before it signalled freed.
    EXPECT_EQ(thread, nullptr);
  }
  // Each try starts and finishes another thread, which is what joins the freed ones, then compares
  // the count.
  EXPECT_TRUE(WaitUntil([&] {
    TTestThread other([](TTestThread&) {});
    other.Start();
    other.WaitFor();
    return ProcessThreadCount() == before;
  }));
  EXPECT_EQ(doTerminates, 0);
  // Reaping afterwards must find nothing left that changes the count.
  ReapFreedThreads();
  EXPECT_EQ(ProcessThreadCount(), before);
}

}  // namespace

#include "lib/base/UDeferredExecute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "platform/messages/tests/Pump.h"

using namespace sentrova::base;
namespace msgs = dossiva::platform::messages;
using msgs::testing::PumpUntil;
using msgs::testing::TLoopThread;
using msgs::testing::WaitUntil;

namespace {

constexpr std::uint32_t kMsg = 0x0500;

// Sets the limit of queued posts per thread while it lives.
class TPostLimit {
 public:
  explicit TPostLimit(std::size_t limit) : old_(msgs::PostedMessageLimit()) { msgs::SetPostedMessageLimit(limit); }
  ~TPostLimit() { msgs::SetPostedMessageLimit(old_); }

 private:
  std::size_t old_;
};

// A thread that owns a queue and a private window and dispatches only when told
// to; it ends when told to, dispatching nothing more.
class TOwner {
 public:
  TOwner() {
    std::promise<void> made;
    thread_ = std::thread([this, &made] {
      Queue = std::make_unique<TDeferredExecute>();
      Window = msgs::AllocateHWnd([](msgs::TMessage&) {});
      made.set_value();
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(lock_);
          changed_.wait(lock, [this] { return end_ || task_; });
          if (!task_) return;
          task = std::move(task_);
          task_ = nullptr;
        }
        task();
      }
    });
    made.get_future().wait();
  }
  ~TOwner() { End(); }
  // Runs task on the owner thread (without waiting for it).
  void Do(std::function<void()> task) {
    std::lock_guard lock(lock_);
    task_ = std::move(task);
    changed_.notify_all();
  }
  void End() {
    {
      std::lock_guard lock(lock_);
      end_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<TDeferredExecute> Queue;
  msgs::HWND Window = 0;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool end_ = false;
  std::thread thread_;
};

TEST(LibBaseDeferred, PostsMadeBeforeTheOwnerDispatchesRunInOrderFromOneMessage) {
  TDeferredExecute queue;
  std::vector<int> order;
  // Room for two queued posts: the three procedures take one of them.
  TPostLimit limit(2);
  for (int i = 1; i <= 3; ++i) queue.Execute([&order, i] { order.push_back(i); }, TExecuteType::etPost);
  const msgs::HWND window = msgs::AllocateHWnd([](msgs::TMessage&) {});
  EXPECT_TRUE(msgs::PostMessage(window, kMsg, 0, 0));
  EXPECT_FALSE(msgs::PostMessage(window, kMsg, 0, 0));
  EXPECT_TRUE(order.empty());
  msgs::ProcessMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  msgs::DeallocateHWnd(window);
}

TEST(LibBaseDeferred, SendAndPostWaitOnTheOwnerThreadRunAtOnce) {
  TDeferredExecute queue;
  for (TExecuteType type : {TExecuteType::etSend, TExecuteType::etPostWait}) {
    bool ran = false;
    queue.Execute([&] { ran = true; }, type);
    EXPECT_TRUE(ran);
    queue.Execute([] { throw std::runtime_error("swallowed"); }, type);
  }
  bool synchronized = false;
  queue.Synchronized([&] { synchronized = true; });
  EXPECT_TRUE(synchronized);
  EXPECT_EQ(queue.PendingCount(), 0);
}

TEST(LibBaseDeferred, WaitingKindsFromAnotherThreadReturnAfterTheRunOnTheOwner) {
  std::unique_ptr<TDeferredExecute> queue;
  TLoopThread owner([&] { queue = std::make_unique<TDeferredExecute>(); });
  for (TExecuteType type : {TExecuteType::etSend, TExecuteType::etPostWait}) {
    std::thread::id ranOn;
    queue->Execute([&] { ranOn = std::this_thread::get_id(); }, type);
    EXPECT_EQ(ranOn, owner.Id());
  }
  // A procedure that raises stops neither its waiter nor the ones after it.
  std::atomic<int> after{0};
  queue->Execute([] { throw std::runtime_error("swallowed"); }, TExecuteType::etPost);
  queue->Execute([] { throw std::runtime_error("swallowed"); }, TExecuteType::etPostWait);
  queue->Execute([&] { ++after; }, TExecuteType::etPostWait);
  EXPECT_EQ(after, 1);
  owner.Run([&] { queue->Destroy(); });
}

TEST(LibBaseDeferred, DestroyOnlyOnTheOwnerThreadAndItReleasesWaiters) {
  TOwner owner;
  std::atomic<bool> ran{false};
  std::thread waiter([&] { owner.Queue->Execute([&] { ran = true; }, TExecuteType::etPostWait); });
  ASSERT_TRUE(WaitUntil([&] { return owner.Queue->PendingCount() == 1; }));
  try {
    owner.Queue->Destroy();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Handle must be destroyed from the same thread that has created it");
  }
  EXPECT_EQ(owner.Queue->PendingCount(), 1);
  // The owner never dispatched the entry: freeing the queue releases its waiter.
  owner.Do([&] { owner.Queue.reset(); });
  waiter.join();
  EXPECT_FALSE(ran);
}

TEST(LibBaseDeferred, AProcedureMayFreeItsOwnQueue) {
  auto queue = std::make_unique<TDeferredExecute>();
  std::atomic<int> ranAfter{0};
  queue->Execute([&] { queue.reset(); }, TExecuteType::etPost);
  queue->Execute([&] { ++ranAfter; }, TExecuteType::etPost);
  std::thread waiter([&, q = queue.get()] { q->Execute([&] { ++ranAfter; }, TExecuteType::etPostWait); });
  ASSERT_TRUE(WaitUntil([&] { return queue->PendingCount() == 3; }));
  msgs::ProcessMessages();
  waiter.join();
  EXPECT_EQ(queue, nullptr);
  EXPECT_EQ(ranAfter, 0);
}

TEST(LibBaseDeferred, AFailedPostIsRetriedUntilTheOwnerDispatches) {
  TPostLimit limit(1);
  // Made before the owner, so that it outlives the owner's thread: that thread may still
  // be reading it, on its way out of the pump, when the test has seen it set.
  std::atomic<bool> ran{false};
  TOwner owner;
  ASSERT_TRUE(msgs::PostMessage(owner.Window, kMsg, 0, 0));  // the owner's queue is full
  owner.Queue->Execute([&] { ran = true; }, TExecuteType::etPost);
  // No "System Thread" here: the retries run on a pool of the queue's own.
  EXPECT_EQ(SystemThreadScheduler(), nullptr);
  owner.Do([&] { PumpUntil([&] { return ran.load(); }); });
  EXPECT_TRUE(WaitUntil([&] { return ran.load(); }));
  owner.Do([&] { owner.Queue.reset(); });
}

TEST(LibBaseDeferred, RetriesEndWithTheOwnerThreadAndReleaseTheWaiter) {
  TPostLimit limit(1);
  TOwner owner;
  ASSERT_TRUE(msgs::PostMessage(owner.Window, kMsg, 0, 0));
  std::atomic<bool> ran{false};
  std::thread waiter([&] { owner.Queue->Execute([&] { ran = true; }, TExecuteType::etPostWait); });
  ASSERT_TRUE(WaitUntil([&] { return owner.Queue->PendingCount() == 1; }));
  owner.End();
  waiter.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(owner.Queue->PendingCount(), 0);
  // Posts to a queue whose thread has gone are dropped at once, waiters released.
  owner.Queue->Execute([&] { ran = true; }, TExecuteType::etPostWait);
  EXPECT_FALSE(ran);
  owner.Queue.reset();
}

TEST(LibBaseDeferred, TheStartUpMakesTheSystemThreadAndTheProcessWideQueue) {
  EXPECT_THROW(TDeferredExecute::MainExecute([] {}, TExecuteType::etPost), std::logic_error);
  ASSERT_TRUE(RunInitializationProcs().empty());
  TWorkerThreadsScheduler* systemThread = SystemThreadScheduler();
  ASSERT_NE(systemThread, nullptr);
  ASSERT_EQ(systemThread->SystemThreadCount(), 1);
  EXPECT_EQ(systemThread->SystemThreads(0).DebugName(), "System Thread #1");

  std::atomic<bool> onMain{false};
  std::atomic<bool> done{false};
  std::thread caller([&] {
    TDeferredExecute::MainExecute([&] { onMain = msgs::IsMainThread(); }, TExecuteType::etPostWait);
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  caller.join();
  EXPECT_TRUE(onMain);

  ASSERT_TRUE(RunFinalizationProcs().empty());
  EXPECT_EQ(SystemThreadScheduler(), nullptr);
  EXPECT_THROW(TDeferredExecute::MainExecute([] {}, TExecuteType::etPost), std::logic_error);
}

}  // namespace

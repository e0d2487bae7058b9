// sentrova_threads_bench: deferred execution and the worker pool, measured.
//
//   sentrova_threads_bench [--benchmark_filter=...]
//
// 1. etPost round trips: a procedure posted from this thread to a queue on a
//    thread that runs its message loop, which signals back; one at a time.
// 2. etPost in bursts of 1000 to that queue (the owner drains them from one
//    message where it can).
// 3. ThreadExecute calls on a one-thread pool, in bursts of 1000 waited for by a
//    final ThreadSyncExecute; and ThreadSyncExecute round trips one at a time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "lib/base/UDeferredExecute.h"
#include "lib/base/UThreads.h"
#include "platform/messages/MessageLoop.h"

namespace {

namespace msgs = dossiva::platform::messages;
using sentrova::base::TDeferredExecute;
using sentrova::base::TEvent;
using sentrova::base::TExecuteType;
using sentrova::base::TThreadPriority;
using sentrova::base::TWorkerExecuteThread;
using sentrova::base::TWorkerThreadsScheduler;

// A thread that owns a deferred queue and runs its message loop until freed.
class TQueueThread {
 public:
  TQueueThread() {
    std::promise<void> made;
    thread_ = std::thread([this, &made] {
      queue_ = std::make_unique<TDeferredExecute>();
      made.set_value();
      msgs::RunMessageLoop();
      queue_.reset();
    });
    made.get_future().wait();
  }
  ~TQueueThread() {
    queue_->Execute([] { msgs::PostQuitMessage(0); }, TExecuteType::etPost);
    thread_.join();
  }
  TDeferredExecute& Queue() { return *queue_; }

 private:
  std::unique_ptr<TDeferredExecute> queue_;
  std::thread thread_;
};

void BM_DeferredPostRoundTrip(benchmark::State& state) {
  TQueueThread owner;
  TEvent back(false, false);
  for (auto _ : state) {
    owner.Queue().Execute([&back] { back.SetEvent(); }, TExecuteType::etPost);
    back.WaitFor();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeferredPostRoundTrip)->UseRealTime();

void BM_DeferredPostBurst(benchmark::State& state) {
  constexpr int kBurst = 1000;
  TQueueThread owner;
  std::atomic<int> ran{0};
  TEvent done(false, false);
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i)
      owner.Queue().Execute(
          [&] {
            if (++ran % kBurst == 0) done.SetEvent();
          },
          TExecuteType::etPost);
    done.WaitFor();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_DeferredPostBurst)->UseRealTime();

void BM_ThreadExecuteBurst(benchmark::State& state) {
  constexpr int kBurst = 1000;
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Bench");
  TWorkerExecuteThread worker(&scheduler);
  std::atomic<int> ran{0};
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) worker.ThreadExecute([&ran] { ++ran; });
    worker.ThreadSyncExecute([] {});
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ThreadExecuteBurst)->UseRealTime();

void BM_ThreadSyncExecuteRoundTrip(benchmark::State& state) {
  TWorkerThreadsScheduler scheduler(1, TThreadPriority::tpNormal, "Bench");
  TWorkerExecuteThread worker(&scheduler);
  for (auto _ : state) worker.ThreadSyncExecute([] {});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadSyncExecuteRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

#include "lib/base/UThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <stdexcept>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

namespace detail {

namespace {
// The item the calling pool thread runs (nullptr once an item freed by its own
// run has gone); under the queue lock.
thread_local TWorkerThread* tRunningItem = nullptr;
}  // namespace

// The queue a scheduler shares with its items, which may outlive it.
struct TWorkerQueue {
  std::mutex Lock;
  std::condition_variable Wake;      // an item may be due, or a pool thread is terminated
  std::condition_variable RunEnded;  // a run of some item has ended
  std::deque<TWorkerThread*> Items;
  bool Closed = false;  // the scheduler is gone
  TWorkerThreadsScheduler* Owner = nullptr;
  std::vector<std::unique_ptr<TWorkerThread>> HandedOver;  // freed after their next run

  // Under Lock.
  void Append(TWorkerThread& item) {
    if (item.queued_) return;
    Items.push_back(&item);
    item.queued_ = true;
  }
  void Remove(TWorkerThread& item) {
    if (!item.queued_) return;
    Items.erase(std::find(Items.begin(), Items.end(), &item));
    item.queued_ = false;
  }

  // On the pool thread that has run item: clears its execution state and frees
  // it when it was handed over.
  void EndRun(TWorkerThread* item) {
    std::unique_ptr<TWorkerThread> toFree;
    {
      std::lock_guard lock(Lock);
      // An item freed by its own run has cleared tRunningItem on its way out.
      if (tRunningItem != item) return;
      tRunningItem = nullptr;
      item->inExecution_ = false;
      item->executingThread_ = nullptr;
      item->executingThreadId_ = {};
      if (item->queued_) Wake.notify_one();
      RunEnded.notify_all();
      if (item->freeAfterExecution_) {
        auto it = std::find_if(HandedOver.begin(), HandedOver.end(),
                               [item](const auto& owned) { return owned.get() == item; });
        if (it != HandedOver.end()) {
          toFree = std::move(*it);
          HandedOver.erase(it);
        }
      }
    }
  }
};

}  // namespace detail

void WakeThreadAPC(TThread& thread) { thread.Wake(); }

// ---------------------------------------------------------------------------
// TSystemThread

TSystemThread::TSystemThread(TWorkerThreadsScheduler& scheduler, int id, TThreadPriority priority,
                             const std::string& debugName, bool initializeCOM, int affinity,
                             TSystemThreadProc initializationProc, TSystemThreadProc finalizationProc)
    : TSimpleThread(debugName + " #" + std::to_string(id + 1)),
      scheduler_(scheduler),
      queue_(scheduler.queue_),
      id_(id),
      initializeCOM_(initializeCOM),
      initializationProc_(std::move(initializationProc)),
      finalizationProc_(std::move(finalizationProc)) {
  SetPriority(priority);
  Start();
  if (affinity >= 0) SetAffinity(affinity % 32);
}

TSystemThread::~TSystemThread() {
  Stop();
  // Freed by an item it runs (with its scheduler): Execute ends without this
  // object, so the finalization runs here, still on the thread.
  if (OnItsThread()) Finalize();
}

void TSystemThread::Finalize() {
  if (!finalizationProc_) return;
  try {
    finalizationProc_(*this);
  } catch (...) {
  }
}

void TSystemThread::TerminatedSet() {
  std::lock_guard lock(queue_->Lock);
  queue_->Wake.notify_all();
}

void TSystemThread::Execute() {
  // An item may free the scheduler, and this thread object with it: the queue
  // is kept here for the end of that run.
  const std::shared_ptr<detail::TWorkerQueue> queue = queue_;
  if (initializationProc_) {
    try {
      initializationProc_(*this);
    } catch (...) {
    }
  }
  while (!Terminated()) {
    TWorkerThread* item = scheduler_.GetNextWorkerThread(*this);
    if (!item) continue;
    try {
      item->Execute();
    } catch (...) {
    }
    queue->EndRun(item);
    if (FreedOnItsThread()) return;
  }
  Finalize();
}

// ---------------------------------------------------------------------------
// TWorkerThreadsScheduler

TWorkerThreadsScheduler::TWorkerThreadsScheduler(int systemThreads, TThreadPriority systemThreadPriority,
                                                 const std::string& systemThreadDebugName, bool initializeCOM,
                                                 TSystemThreadProc initializationProc,
                                                 TSystemThreadProc finalizationProc)
    : queue_(std::make_shared<detail::TWorkerQueue>()) {
  queue_->Owner = this;
  for (int id = 0; id < systemThreads; ++id)
    threads_.push_back(std::make_unique<TSystemThread>(*this, id, systemThreadPriority, systemThreadDebugName,
                                                       initializeCOM, -1, initializationProc, finalizationProc));
}

TWorkerThreadsScheduler::~TWorkerThreadsScheduler() {
  for (auto& thread : threads_) thread->Terminate();
  threads_.clear();
  std::vector<std::unique_ptr<TWorkerThread>> handedOver;
  {
    std::lock_guard lock(queue_->Lock);
    queue_->Closed = true;
    queue_->Owner = nullptr;
    for (TWorkerThread* item : queue_->Items) item->queued_ = false;
    queue_->Items.clear();
    handedOver.swap(queue_->HandedOver);
  }
}

bool TWorkerThreadsScheduler::IsWorkerThreadInExecutionQueue(const TWorkerThread* item) const {
  if (!item || item->queue_ != queue_) return false;
  std::lock_guard lock(queue_->Lock);
  return item->queued_;
}

void TWorkerThreadsScheduler::QueueWorkerThread(TWorkerThread* item) {
  if (!item || item->queue_ != queue_) return;
  std::lock_guard lock(queue_->Lock);
  if (queue_->Closed) return;
  queue_->Append(*item);
  queue_->Wake.notify_one();
}

void TWorkerThreadsScheduler::RemoveWorkerThread(TWorkerThread* item) {
  if (!item || item->queue_ != queue_) return;
  std::lock_guard lock(queue_->Lock);
  queue_->Remove(*item);
}

TWorkerThread* TWorkerThreadsScheduler::GetNextWorkerThread(TSystemThread& thread) {
  detail::TWorkerQueue& q = *queue_;
  std::unique_lock lock(q.Lock);
  for (;;) {
    if (thread.Terminated() || q.Closed) return nullptr;
    const std::uint32_t now = TickCount();
    std::optional<std::uint32_t> wait;  // until the earliest item that is not due yet
    for (auto it = q.Items.begin(); it != q.Items.end(); ++it) {
      TWorkerThread* item = *it;
      if (item->inExecution_) continue;
      if (item->hasInterval_) {
        const std::uint32_t left = TicksLeft(item->intervalStart_, item->interval_, now);
        if (left != 0) {
          wait = std::min(wait.value_or(left), left);
          continue;
        }
      }
      q.Items.erase(it);
      item->queued_ = false;
      item->inExecution_ = true;
      item->executingThread_ = &thread;
      item->executingThreadId_ = std::this_thread::get_id();
      detail::tRunningItem = item;
      return item;
    }
    // A busy item that is queued again is announced on Wake when its run ends.
    if (wait) q.Wake.wait_for(lock, std::chrono::milliseconds(*wait));
    else q.Wake.wait(lock);
  }
}

// ---------------------------------------------------------------------------
// TWorkerThread

TWorkerThread::TWorkerThread(TWorkerThreadsScheduler* scheduler) {
  if (!scheduler) throw std::runtime_error("Scheduler not supplied");
  queue_ = scheduler->queue_;
}

TWorkerThread::~TWorkerThread() {
  Terminate();
  std::lock_guard lock(queue_->Lock);
  // Freed by its own run: the pool thread must not touch it afterwards.
  if (executingThreadId_ == std::this_thread::get_id()) detail::tRunningItem = nullptr;
}

void TWorkerThread::Execute() {
  if (OnExecute) OnExecute(*this);
}

void TWorkerThread::Work(std::uint32_t interval) {
  std::lock_guard itemLock(lock_);
  if (terminated_) return;
  std::lock_guard lock(queue_->Lock);
  QueueLocked(interval);
}

// Under the item lock and the queue lock.
void TWorkerThread::QueueLocked(std::uint32_t interval) {
  if (queue_->Closed) return;
  hasInterval_ = interval != 0;
  if (hasInterval_) {
    intervalStart_ = TickCount();
    interval_ = interval;
  }
  queue_->Append(*this);
  queue_->Wake.notify_one();
}

void TWorkerThread::Terminate() {
  bool first = false;
  {
    std::lock_guard itemLock(lock_);
    if (!terminated_) {
      terminated_ = true;
      first = true;
      std::lock_guard lock(queue_->Lock);
      queue_->Remove(*this);
    }
  }
  if (first) TerminatedSet();
  std::unique_lock lock(queue_->Lock);
  if (executingThreadId_ == std::this_thread::get_id()) return;
  queue_->RunEnded.wait(lock, [this] { return !inExecution_; });
}

TSystemThread* TWorkerThread::ExecutingThread() const {
  std::lock_guard lock(queue_->Lock);
  return executingThread_;
}

std::thread::id TWorkerThread::ExecutingThreadID() const {
  std::lock_guard lock(queue_->Lock);
  return executingThreadId_;
}

TWorkerThreadsScheduler* TWorkerThread::Scheduler() const {
  std::lock_guard lock(queue_->Lock);
  return queue_->Owner;
}

void TWorkerThread::WorkAndFree(std::unique_ptr<TWorkerThread> item, std::uint32_t interval) {
  if (!item) return;
  TWorkerThread& self = *item;
  std::lock_guard itemLock(self.lock_);
  std::lock_guard lock(self.queue_->Lock);
  // Without a pool (or terminated) it would never run: it goes at once, after
  // the locks.
  if (self.queue_->Closed || self.terminated_) return;
  self.freeAfterExecution_ = true;
  self.queue_->HandedOver.push_back(std::move(item));
  self.QueueLocked(interval);
}

// ---------------------------------------------------------------------------
// TWorkerExecuteThread

TWorkerExecuteThread::TWorkerExecuteThread(TWorkerThreadsScheduler* scheduler) : TWorkerThread(scheduler) {}

TWorkerExecuteThread::~TWorkerExecuteThread() {
  Terminate();
  CancelPending();
}

void TWorkerExecuteThread::ThreadExecute(TExecuteProc method, bool priority) {
  {
    std::lock_guard lock(procLock_);
    if (Terminated()) return;
    TExecuteProcData data;
    data.SetProc(std::move(method), nullptr);
    if (priority) procs_.push_front(std::move(data));
    else procs_.push_back(std::move(data));
  }
  Work(0);
}

void TWorkerExecuteThread::ThreadSyncExecute(const TExecuteProc& method, bool priority) {
  if (ExecutingThreadID() == std::this_thread::get_id()) {
    try {
      method();
    } catch (...) {
    }
    return;
  }
  TEvent done(true, false);
  {
    std::lock_guard lock(procLock_);
    if (Terminated()) return;
    TExecuteProcData data;
    data.SetProc(method, &done);
    if (priority) procs_.push_front(std::move(data));
    else procs_.push_back(std::move(data));
  }
  Work(0);
  done.WaitFor(INFINITE);
}

void TWorkerExecuteThread::CancelPending() {
  std::deque<TExecuteProcData> dropped;
  {
    std::lock_guard lock(procLock_);
    dropped.swap(procs_);
  }
  for (const auto& data : dropped)
    if (data.Sync) data.Sync->SetEvent();
}

int TWorkerExecuteThread::PendingCount() const {
  std::lock_guard lock(procLock_);
  return static_cast<int>(procs_.size());
}

void TWorkerExecuteThread::TerminatedSet() { CancelPending(); }

void TWorkerExecuteThread::Execute() {
  TExecuteProcData data;
  {
    std::lock_guard lock(procLock_);
    if (procs_.empty()) return;
    data = std::move(procs_.front());
    procs_.pop_front();
  }
  try {
    data.Proc();
  } catch (...) {
    AfterRun(data);
    throw;
  }
  AfterRun(data);
}

// Releases the procedure's waiter and lets the next procedure run in a later turn.
void TWorkerExecuteThread::AfterRun(const TExecuteProcData& data) {
  if (data.Sync) data.Sync->SetEvent();
  bool more;
  {
    std::lock_guard lock(procLock_);
    more = !procs_.empty();
  }
  if (more && !Terminated()) Work(0);
}

}  // namespace sentrova::base

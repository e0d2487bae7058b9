#pragma once
// Threads of the library and its pool of worker threads.
//
// TSimpleThread is a plain thread with a debug name (see TThread: made
// suspended, started with Start). TWorkerThreadsScheduler owns a fixed pool of
// TSystemThread threads and a queue of TWorkerThread work items: a work item is
// an object, not a thread; Work queues it to run once (at once or after an
// interval), any pool thread takes the next item that is due, and an item never
// runs on two threads at once. TWorkerExecuteThread is a work item that runs
// queued procedures one after another, optionally waiting for one.
//
// Lifetimes: a scheduler's threads run from its constructor to its destructor,
// which lets a running item finish and leaves queued items unrun (their owners
// free them). Items may outlive their scheduler: they are then inert. Freeing an
// item waits for a run of it on another thread to end. A scheduler freed by one
// of its own items does not wait for that run: the pool thread running it ends
// when the item returns and is reaped as TThread describes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/Thread.h"

namespace sentrova::base {

using dossiva::platform::messages::INFINITE;
using dossiva::platform::messages::ReapFreedThreads;
using dossiva::platform::messages::TEvent;
using dossiva::platform::messages::TSemaphore;
using dossiva::platform::messages::TThread;
using dossiva::platform::messages::TThreadPriority;
using dossiva::platform::messages::TWaitResult;

// A thread with a debug name, which also names the running thread for the system.
class TSimpleThread : public TThread {
 public:
  explicit TSimpleThread(std::string debugName) : TThread(std::move(debugName)) {}
  const std::string& DebugName() const { return Name(); }
  bool IsTerminated() const { return Terminated(); }
};

// Ends the thread's alertable sleep (SleepAlertable), or its next one.
void WakeThreadAPC(TThread& thread);

class TWorkerThreadsScheduler;
class TWorkerThread;
class TSystemThread;

using TSystemThreadProc = std::function<void(TSystemThread& thread)>;

namespace detail {
struct TWorkerQueue;
}

// One thread of a scheduler's pool.
class TSystemThread final : public TSimpleThread {
 public:
  // Starts at once; its debug name is debugName + " #" + (id + 1). affinity 0 or
  // more binds it to processor (affinity mod 32); -1 leaves it free. COM has no
  // meaning here: initializeCOM is only recorded.
  TSystemThread(TWorkerThreadsScheduler& scheduler, int id, TThreadPriority priority, const std::string& debugName,
                bool initializeCOM, int affinity, TSystemThreadProc initializationProc,
                TSystemThreadProc finalizationProc);
  ~TSystemThread() override;

  int ID() const { return id_; }
  bool InitializeCOM() const { return initializeCOM_; }
  TWorkerThreadsScheduler& Scheduler() const { return scheduler_; }

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  friend class TWorkerThreadsScheduler;
  void Finalize();
  TWorkerThreadsScheduler& scheduler_;
  std::shared_ptr<detail::TWorkerQueue> queue_;
  const int id_;
  const bool initializeCOM_;
  const TSystemThreadProc initializationProc_;
  const TSystemThreadProc finalizationProc_;
};

class TWorkerThreadsScheduler {
 public:
  TWorkerThreadsScheduler(int systemThreads, TThreadPriority systemThreadPriority,
                          const std::string& systemThreadDebugName, bool initializeCOM = false,
                          TSystemThreadProc initializationProc = {}, TSystemThreadProc finalizationProc = {});
  // Stops the pool: a running item finishes, queued items are left unrun.
  ~TWorkerThreadsScheduler();
  TWorkerThreadsScheduler(const TWorkerThreadsScheduler&) = delete;
  TWorkerThreadsScheduler& operator=(const TWorkerThreadsScheduler&) = delete;

  bool IsWorkerThreadInExecutionQueue(const TWorkerThread* item) const;
  // Appends the item unless it is queued already (its interval is left as it is).
  void QueueWorkerThread(TWorkerThread* item);
  void RemoveWorkerThread(TWorkerThread* item);
  // For the pool's threads: waits for the next item that is due and takes it;
  // nullptr once the asking thread is terminated.
  TWorkerThread* GetNextWorkerThread(TSystemThread& thread);

  int SystemThreadCount() const { return static_cast<int>(threads_.size()); }
  TSystemThread& SystemThreads(int index) const { return *threads_.at(static_cast<std::size_t>(index)); }

 private:
  friend class TWorkerThread;
  friend class TSystemThread;
  std::shared_ptr<detail::TWorkerQueue> queue_;
  std::vector<std::unique_ptr<TSystemThread>> threads_;
};

// A work item of a scheduler.
class TWorkerThread {
 public:
  // Raises std::runtime_error "Scheduler not supplied" without a scheduler.
  explicit TWorkerThread(TWorkerThreadsScheduler* scheduler);
  // Terminate (waiting for a run on another thread to end).
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Queues the item to run once: at once (0) or not before interval ms from
  // now. On a queued item it only sets the interval; a running item runs again
  // after the current run. Nothing once terminated or once the scheduler is gone.
  void Work(std::uint32_t interval = 0);
  // Marks the item terminated for good, takes it off the queue and waits for a
  // run on another thread to end. Called from the item's own run it only marks
  // it and returns.
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool InExecution() const { return inExecution_; }
  // The pool thread running the item (nullptr and a default id when idle).
  TSystemThread* ExecutingThread() const;
  std::thread::id ExecutingThreadID() const;
  // The scheduler, nullptr once it is gone.
  TWorkerThreadsScheduler* Scheduler() const;

  // Hands the item to its pool and queues it as Work(interval) does; the pool
  // frees it after the run (or when the pool goes, if it never runs). An item
  // that cannot run (terminated, pool gone) is freed at once. Nothing for nullptr.
  static void WorkAndFree(std::unique_ptr<TWorkerThread> item, std::uint32_t interval = 0);

  // Run with the item by the default Execute. Set before the first Work.
  std::function<void(TWorkerThread& sender)> OnExecute;

 protected:
  // The work of one run, on a pool thread. Exceptions are swallowed by the pool.
  virtual void Execute();
  // Called once, by the first Terminate, after the item is off the queue.
  virtual void TerminatedSet() {}

 private:
  friend struct detail::TWorkerQueue;
  friend class TWorkerThreadsScheduler;
  friend class TSystemThread;
  void QueueLocked(std::uint32_t interval);
  std::shared_ptr<detail::TWorkerQueue> queue_;
  std::mutex lock_;  // the item lock: orders Work and Terminate
  std::atomic<bool> terminated_{false};
  std::atomic<bool> inExecution_{false};
  // Under the queue lock.
  bool queued_ = false;
  bool hasInterval_ = false;
  std::uint32_t intervalStart_ = 0;
  std::uint32_t interval_ = 0;
  bool freeAfterExecution_ = false;
  TSystemThread* executingThread_ = nullptr;
  std::thread::id executingThreadId_;
};

using TExecuteProc = std::function<void()>;

// One queued procedure of a TWorkerExecuteThread, with the event to signal once
// it has run (or has been dropped unrun), if any.
struct TExecuteProcData {
  TExecuteProc Proc;
  TEvent* Sync = nullptr;
  void SetProc(TExecuteProc proc, TEvent* sync) {
    Proc = std::move(proc);
    Sync = sync;
  }
};

// A work item that runs queued procedures one after another, one per run, in
// queue order (priority ones first).
class TWorkerExecuteThread : public TWorkerThread {
 public:
  explicit TWorkerExecuteThread(TWorkerThreadsScheduler* scheduler);
  ~TWorkerExecuteThread() override;

  // Queues method (at the front with priority) and returns. Nothing once the
  // item is terminated.
  void ThreadExecute(TExecuteProc method, bool priority = false);
  // Queues method and returns once it has run (an exception from it is
  // swallowed). Returns without running it when the item is terminated before it
  // begins; run from inside the item's own run, it runs at once.
  void ThreadSyncExecute(const TExecuteProc& method, bool priority = false);
  // Drops every queued procedure, releasing their waiters.
  void CancelPending();
  int PendingCount() const;

 protected:
  void Execute() override;
  void TerminatedSet() override;

 private:
  void AfterRun(const TExecuteProcData& data);
  mutable std::mutex procLock_;
  std::deque<TExecuteProcData> procs_;
};

}  // namespace sentrova::base

#pragma once
// Deferred execution: a queue of procedures run on the thread that created it,
// when that thread next dispatches its messages.
//
// Execute with etPost queues and returns; etSend runs at once on the queue's
// own thread and otherwise waits until the procedure has run there; etPostWait
// queues and waits (on the queue's own thread it runs at once, as etSend: it
// could not be dispatched while its caller waits). Only the first entry of an
// empty queue posts a message; one message runs every entry queued until the
// queue is empty. Exceptions from procedures are swallowed.
//
// A waiting caller is always released: by the run, or when its entry is freed
// unrun (the queue destroyed, or its thread ended). When the post fails because
// the thread's message queue is full, a worker retries every millisecond while
// the queue and its thread live.
//
// The library's start-up procedure makes the "System Thread" pool (one thread)
// and a process-wide queue on the thread that runs the start-up list, reached by
// MainExecute; its shut-down procedure frees both.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/base/USharedHandles.h"
#include "lib/base/USimpleObjectList.h"
#include "lib/base/UThreads.h"

namespace sentrova::base {

enum class TExecuteType { etPost = 0, etSend = 1, etPostWait = 2 };

using TDeferredProc = std::function<void()>;

// One queued procedure and the event of its waiter, if any (not owned).
class TPendingProc {
 public:
  TPendingProc(TDeferredProc proc, TEvent* event) : proc_(std::move(proc)), event_(event) {}
  // Freed unrun, it still releases its waiter.
  ~TPendingProc();
  TPendingProc(const TPendingProc&) = delete;
  TPendingProc& operator=(const TPendingProc&) = delete;

  // Runs the procedure (swallowing its exception), then signals the event.
  void Execute();

 private:
  void Release();
  TDeferredProc proc_;
  TEvent* event_;
};

// The entries of a queue, owned, under the list's lock.
class TPendingProcList : public TSimpleLockableObjectList<TPendingProc> {
 public:
  TPendingProcList() : TSimpleLockableObjectList<TPendingProc>(true) {}
  ~TPendingProcList() override { FreeAll(); }

  using TSimpleLockableObjectList<TPendingProc>::Add;
  // Appends under the lock; the new entry's index (0: the list was empty), or -1
  // (nothing added) once the list is orphaned.
  int Add(TDeferredProc proc, TEvent* event);
  // Deletes (and frees) the entry under the lock.
  void Delete(int index) override;
  // Takes the first entry off the list under the lock; nullptr when empty.
  TItem TakeFirst();
  // Frees every entry unrun, under the lock.
  void FreeAll();

  // Set once the queue that owned the list is gone.
  std::atomic<bool> Orphaned{false};
};

class TDeferredExecute {
 public:
  // A queue bound to the calling thread.
  TDeferredExecute();
  // Frees what is left (entries unrun, releasing their waiters); never raises.
  ~TDeferredExecute();
  TDeferredExecute(const TDeferredExecute&) = delete;
  TDeferredExecute& operator=(const TDeferredExecute&) = delete;

  void Execute(TDeferredProc method, TExecuteType executeType);
  void Synchronized(TDeferredProc method) { Execute(std::move(method), TExecuteType::etSend); }
  // Execute on the process-wide queue. Raises std::logic_error when the
  // library's start-up has not made it.
  static void MainExecute(TDeferredProc method, TExecuteType executeType);
  // Posts the execute message; a failed post is retried as described above.
  void PostExecutePending();
  // Releases the queue on its own thread (then the destructor has nothing
  // left to do); on another thread raises "Handle must be destroyed from the same
  // thread that has created it" and changes nothing.
  void Destroy();

  std::thread::id ThreadID() const { return handle_->CreatingThreadID(); }
  // Entries waiting to run.
  int PendingCount() const;

 private:
  bool HandleMessage(TMessage& message);
  void WindowGone();
  void Close();

  std::uint32_t executeMsg_ = 0;
  std::shared_ptr<TPendingProcList> list_;
  std::unique_ptr<TSharedHandle> handle_;
  std::mutex fallbackLock_;
  bool closed_ = false;                                    // under fallbackLock_
  std::unique_ptr<TWorkerThreadsScheduler> ownScheduler_;  // when there is no "System Thread"
  std::unique_ptr<TWorkerExecuteThread> fallback_;
};

// The "System Thread" pool, or nullptr when the library's start-up has not run.
TWorkerThreadsScheduler* SystemThreadScheduler();

}  // namespace sentrova::base

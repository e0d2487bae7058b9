#pragma once
// Threads, events and semaphores.
//
// TThread runs its Execute on a std::thread of its own. A thread object is
// always made suspended: C++ cannot run a derived class's Execute from the base
// constructor, so the object is started with Start once it is fully built (a
// final class that runs at once calls Start at the end of its constructor). A
// started thread is joined by WaitFor, which the destructor calls after
// Terminate; a subclass whose Execute uses its own members stops the thread
// (Stop) in its own destructor, before those members go.
//
// Freed on its own thread (by code its Execute runs, e.g. a handler that frees
// its timer), a thread object stops and goes without waiting for itself: WaitFor
// there does not wait, and the destructor hands the running thread to the
// process's reaper and returns. The thread ends once Execute returns (DoTerminate
// is not called then). An Execute that calls out to code that may free the
// object asks FreedOnItsThread() after each such call and, when it answers true,
// returns at once without touching a member. The thread is joined, never
// detached: by the next Start, or destructor on another thread, of any thread
// object once it has ended; by ReapFreedThreads; or at the process's exit.
//
// Alertable sleep: each thread has a wake flag. Wake (on the thread's object, or
// TAlertable for any thread) sets it; SleepAlertable on that thread ends at once
// when it is set and takes it. A wake given while the thread is not sleeping is
// kept until its next alertable sleep.
//
// Priorities are recorded only. Names longer than the system's 15 bytes are cut
// for the system; the object keeps the whole name.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace dossiva::platform::messages {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

enum class TWaitResult { wrSignaled, wrTimeout };

// A manual- or auto-reset event.
class TEvent {
 public:
  explicit TEvent(bool manualReset = true, bool initialState = false)
      : manualReset_(manualReset), signaled_(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits at most timeoutMs (INFINITE: no limit); an auto-reset event is reset
  // by the wait that takes it.
  TWaitResult WaitFor(std::uint32_t timeoutMs = INFINITE);

 private:
  const bool manualReset_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool signaled_;
};

// A counting semaphore with a maximum count.
class TSemaphore {
 public:
  TSemaphore(std::int32_t initialCount, std::int32_t maximumCount)
      : count_(initialCount), maximum_(maximumCount) {}
  TSemaphore(const TSemaphore&) = delete;
  TSemaphore& operator=(const TSemaphore&) = delete;

  // Adds count; false (and nothing added) when that would pass the maximum.
  bool Release(std::int32_t count = 1);
  TWaitResult WaitFor(std::uint32_t timeoutMs = INFINITE);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::int32_t count_;
  const std::int32_t maximum_;
};

// The wake flag of one thread.
class TAlertable {
 public:
  // Sets the flag and ends the thread's alertable sleep.
  void Wake();
  // On the flag's own thread: sleeps at most ms, ending early when the flag is
  // set; takes the flag. True when it was woken.
  bool Sleep(std::uint32_t ms);

  // The calling thread's flag (made on first use).
  static std::shared_ptr<TAlertable> Current();

 private:
  friend class TThread;
  static void Install(std::shared_ptr<TAlertable> alertable);
  std::mutex lock_;
  std::condition_variable changed_;
  bool flag_ = false;
};

// Alertable sleep of the calling thread.
bool SleepAlertable(std::uint32_t ms);

namespace detail {
struct TThreadRun;
}

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Names the calling thread for the system (cut to 15 bytes).
void NameCurrentThread(std::string_view name);

class TThread {
 public:
  explicit TThread(std::string name = {});
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Runs Execute on a new thread; a second call does nothing.
  void Start();
  bool Started() const { return started_; }
  // Sets Terminated, calls TerminatedSet and gives up a Synchronize of this
  // thread that has not begun. Does not wait.
  void Terminate();
  bool Terminated() const { return stop_.stop_requested(); }
  // Waits until Execute has ended and joins the thread; answers ReturnValue.
  // Returns at once for a thread never started, and on the thread itself (which
  // cannot wait for itself), answering ReturnValue so far.
  int WaitFor();
  // Terminate, then WaitFor.
  void Stop();
  bool Finished() const { return finished_; }

  const std::string& Name() const { return name_; }
  std::thread::id ThreadID() const;
  // What escaped Execute, if anything.
  std::exception_ptr FatalException() const;

  void SetPriority(TThreadPriority priority) { priority_ = priority; }
  TThreadPriority Priority() const { return priority_; }
  // Binds the running thread to one processor; false when that is refused.
  bool SetAffinity(int processor);

  // Ends this thread's alertable sleep (or its next one).
  void Wake() { alertable_->Wake(); }

  // Runs method on the process's first thread and waits for it (see
  // RunOnMainThread); given up when this thread is terminated first.
  void Synchronize(const std::function<void()>& method);
  // The same for any calling thread; thread may be nullptr.
  static void Synchronize(TThread* thread, const std::function<void()>& method);

 protected:
  virtual void Execute() = 0;
  // Called by Terminate on the terminating thread.
  virtual void TerminatedSet() {}
  // Called on the thread after Execute has ended.
  virtual void DoTerminate() {}
  void SetReturnValue(int value) { returnValue_ = value; }
  std::stop_token StopToken() const { return stop_.get_token(); }
  // True on a thread whose object has been freed on it: its Execute must
  // return without touching the object.
  static bool FreedOnItsThread();
  // True when called from this object's own thread.
  bool OnItsThread() const;

 private:
  void Run(detail::TThreadRun& run);

  const std::string name_;
  const std::shared_ptr<detail::TThreadRun> run_;
  std::stop_source stop_;
  std::shared_ptr<TAlertable> alertable_;
  std::atomic<TThreadPriority> priority_{TThreadPriority::tpNormal};
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> returnValue_{0};
  mutable std::mutex lock_;  // threadId_, fatal_
  std::mutex joinLock_;      // thread_
  std::thread thread_;
  std::thread::id threadId_;
  std::exception_ptr fatal_;
};

// Joins the threads of thread objects freed on their own thread, waiting for
// those still running (all but the caller's own). For a host's shut-down, or to
// know that no such thread is left.
void ReapFreedThreads();

}  // namespace dossiva::platform::messages

#pragma once
// TSharedTimer: a timer without a thread. It owns one message id on its
// creating thread's shared message window and fires there, inside that thread's
// message dispatch, when the shared timer manager posts its message: many shared
// timers cost one window per thread and one manager thread per process.
//
// The manager is one process-wide thread that a host starts and stops
// (StartSharedTimerManager, StopSharedTimerManager). It sleeps until the earliest
// due time or a change; an enabled timer whose interval has passed since its
// interval start, with no message pending, gets pending set, its interval start
// set to now and its message posted. A timer is never posted before its interval
// has passed since it was last switched on, and a message posted before a switch
// (Stop, Start, Reset) is dropped when it arrives: whatever the threads' timing, the
// event never comes early. Without a running manager a timer is never
// armed: switching it on does nothing until it is switched on again with the
// manager running.
//
// A timer belongs to its creating thread: Destroy and ReleaseSharedTimer run
// there (elsewhere they raise "Handle must be destroyed from the same thread that
// has created it"). Its destructor never raises and leaves the manager's lists.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/base/USharedHandles.h"

namespace sentrova::base {

class TSharedTimer {
 public:
  using TTimerEvent = std::function<void(TSharedTimer& sender)>;

  // Disabled, interval 1000 ms, on the calling thread's shared window.
  TSharedTimer();
  virtual ~TSharedTimer();
  TSharedTimer(const TSharedTimer&) = delete;
  TSharedTimer& operator=(const TSharedTimer&) = delete;

  bool Enabled() const { return enabled_; }
  // On a change: stores it, restarts the interval and arms the timer with the
  // manager (when one runs).
  void SetEnabled(bool value);
  // SetEnabled(true): an enabled timer keeps its interval start.
  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // When enabled: off and on again, restarting the interval.
  void Reset();
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t value);
  std::uint32_t IntervalStart() const { return intervalStart_; }
  bool Pending() const { return pending_; }
  std::thread::id ThreadID() const { return thread_; }
  // Frees the message handle: the timer fires no more. Raises on another thread.
  void Destroy();

  // Called on the creating thread while the timer is enabled; its exceptions are
  // swallowed. Set and cleared on the creating thread. Anything it carries
  // (data of its own) rides in the callable.
  TTimerEvent OnTimer;

 private:
  friend class TSharedTimerManager;
  friend void ReleaseSharedTimer(std::unique_ptr<TSharedTimer>&& timer);
  bool HandleMessage(TMessage& message);
  void ReleaseHandle();
  static void FinishRelease(std::unique_ptr<TSharedTimer> timer);

  const std::thread::id thread_;
  std::atomic<bool> enabled_{false};
  std::atomic<std::uint32_t> interval_{1000};
  std::atomic<std::uint32_t> intervalStart_{0};
  std::atomic<bool> pending_{false};
  // Counts the switches; the manager's message carries the one it was posted
  // for. The timing state is written under the manager's lock.
  std::atomic<std::uint32_t> run_{0};
  std::uint32_t messageId_ = 0;
  std::mutex lock_;  // handle_, against the manager's posts
  std::unique_ptr<TSharedHandle> handle_;
  std::mutex enableLock_;  // one SetEnabled at a time
  bool registered_ = false;  // under the manager's lock
  // Creating thread only: a dispatch under way, and a release asked for in it.
  bool* dispatchAlive_ = nullptr;
  std::unique_ptr<TSharedTimer> releaseAfterDispatch_;
};

// A new disabled timer of the calling thread.
std::unique_ptr<TSharedTimer> CreateSharedTimer();
// Clears the timer's OnTimer and gives it up: with a manager running, frees its
// message handle and hands it to the manager, which frees it; without one, frees
// it here. Released from its own OnTimer, it goes once the handler has returned.
// Nothing for an empty pointer. On another thread than the creating one it
// raises and leaves the pointer as it was.
void ReleaseSharedTimer(std::unique_ptr<TSharedTimer>&& timer);
// For owners that may be freed on any thread (their destructors): on the
// timer's thread ReleaseSharedTimer, elsewhere the timer is freed here (its
// destructor waits for a dispatch under way and leaves the manager). The
// pointer is empty afterwards. Never raises.
void FreeSharedTimer(std::unique_ptr<TSharedTimer>& timer) noexcept;

// Starts the process-wide manager thread; nothing when it runs.
void StartSharedTimerManager();
// Stops it and frees the timers released to it. Registered timers stay known
// and fire again once a manager runs.
void StopSharedTimerManager();
bool SharedTimerManagerRunning();

}  // namespace sentrova::base

#include "lib/base/USharedTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/UThreads.h"

namespace sentrova::base {

namespace msgs = dossiva::platform::messages;

// The manager's thread; its lists live in the process-wide registry below, so
// that timers stay known across a stop and a new start.
class TSharedTimerManager final : public TSimpleThread {
 public:
  TSharedTimerManager() : TSimpleThread("Shared Timers") { Start(); }
  ~TSharedTimerManager() override { Stop(); }

  // Posts the message of a due timer; false when its thread's queue is full.
  // Under the registry's lock.
  static bool Fire(TSharedTimer& timer, std::uint32_t now);

 protected:
  void Execute() override;
  void TerminatedSet() override;
};

namespace {

// How soon a post refused by a full queue is tried again.
constexpr std::uint32_t kRetryMs = 10;

struct TTimerRegistry {
  std::mutex Lock;
  std::condition_variable Changed;
  bool ChangedFlag = false;
  std::vector<TSharedTimer*> Timers;
  std::vector<std::unique_ptr<TSharedTimer>> Released;
  std::unique_ptr<TSharedTimerManager> Manager;  // the running thread, if any
  bool Running = false;
};

// Lives for the whole process: timers may be freed while static objects go.
TTimerRegistry& Registry() {
  static TTimerRegistry& registry = *new TTimerRegistry;
  return registry;
}

void NotifyManager() {
  TTimerRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  r.ChangedFlag = true;
  r.Changed.notify_all();
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager

bool TSharedTimerManager::Fire(TSharedTimer& timer, std::uint32_t now) {
  std::lock_guard lock(timer.lock_);
  if (!timer.handle_) {
    timer.pending_ = true;  // it can never fire again
    return true;
  }
  const std::uint32_t start = timer.intervalStart_;
  timer.pending_ = true;
  timer.intervalStart_ = now;
  // The message names the run it is for: one that reaches the timer after a
  // restart is dropped.
  if (timer.handle_->PostMessage(timer.messageId_, timer.run_, 0)) return true;
  // A thread that has ended leaves its timer pending for good.
  if (!msgs::IsWindow(timer.handle_->Handle())) return true;
  timer.intervalStart_ = start;
  timer.pending_ = false;
  return false;
}

void TSharedTimerManager::TerminatedSet() { NotifyManager(); }

void TSharedTimerManager::Execute() {
  TTimerRegistry& r = Registry();
  std::unique_lock lock(r.Lock);
  while (!Terminated()) {
    if (!r.Released.empty()) {
      // Freed outside the lock: a timer's destructor takes it.
      auto released = std::move(r.Released);
      lock.unlock();
      released.clear();
      lock.lock();
      continue;
    }
    r.ChangedFlag = false;
    const std::uint32_t now = TickCount();
    std::optional<std::uint32_t> wait;
    const auto waitAtMost = [&wait](std::uint32_t ms) { wait = std::min(wait.value_or(ms), ms); };
    // Starts are set under the lock, so none is later than now; TicksLeft
    // would count one as just started all the same.
    for (TSharedTimer* timer : r.Timers) {
      if (!timer->enabled_ || timer->pending_) continue;
      const std::uint32_t left = TicksLeft(timer->intervalStart_, timer->interval_, now);
      if (left != 0) waitAtMost(left);
      else if (!Fire(*timer, now)) waitAtMost(kRetryMs);
    }
    const auto woken = [&] { return r.ChangedFlag || Terminated() || !r.Released.empty(); };
    if (wait) r.Changed.wait_for(lock, std::chrono::milliseconds(*wait), woken);
    else r.Changed.wait(lock, woken);
  }
}

void StartSharedTimerManager() {
  TTimerRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  if (r.Running) return;
  r.Manager = std::make_unique<TSharedTimerManager>();
  r.Running = true;
  r.ChangedFlag = true;
}

void StopSharedTimerManager() {
  TTimerRegistry& r = Registry();
  std::unique_ptr<TSharedTimerManager> manager;
  std::vector<std::unique_ptr<TSharedTimer>> released;
  {
    std::lock_guard lock(r.Lock);
    if (!r.Running) return;
    r.Running = false;
    manager = std::move(r.Manager);
  }
  manager.reset();  // the thread ends (it takes the lock on its way out)
  {
    std::lock_guard lock(r.Lock);
    released = std::move(r.Released);
  }
}

bool SharedTimerManagerRunning() {
  TTimerRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  return r.Running;
}

// ---------------------------------------------------------------------------
// TSharedTimer

TSharedTimer::TSharedTimer() : thread_(std::this_thread::get_id()) {
  handle_ = std::make_unique<TSharedHandle>(
      std::initializer_list<std::uint32_t*>{&messageId_},
      [this](TSharedHandle&, TMessage& message) { return HandleMessage(message); });
}

TSharedTimer::~TSharedTimer() {
  // Freed by its own handler. (On another thread, releasing the handle below
  // waits for a dispatch under way there.)
  if (std::this_thread::get_id() == thread_ && dispatchAlive_) *dispatchAlive_ = false;
  {
    TTimerRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    if (registered_) std::erase(r.Timers, this);
  }
  ReleaseHandle();
}

void TSharedTimer::ReleaseHandle() {
  std::unique_ptr<TSharedHandle> handle;
  {
    std::lock_guard lock(lock_);
    handle = std::move(handle_);
  }
  // Released outside the lock: on another thread this waits for a running
  // handler, which must not wait for the manager in turn.
  handle.reset();
}

void TSharedTimer::SetEnabled(bool value) {
  std::lock_guard enableLock(enableLock_);
  if (enabled_ == value) return;
  // Under the manager's lock: a scan sees the run before this change or after it.
  TTimerRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  intervalStart_ = TickCount();
  enabled_ = value;
  ++run_;
  if (!r.Running) return;
  if (!registered_) {
    r.Timers.push_back(this);
    registered_ = true;
  }
  r.ChangedFlag = true;
  r.Changed.notify_all();
}

void TSharedTimer::Reset() {
  if (!enabled_) return;
  SetEnabled(false);
  SetEnabled(true);
}

void TSharedTimer::SetInterval(std::uint32_t value) {
  interval_ = value;
  NotifyManager();
}

void TSharedTimer::Destroy() {
  if (std::this_thread::get_id() != thread_)
    throw std::runtime_error("Handle must be destroyed from the same thread that has created it");
  ReleaseHandle();
}

bool TSharedTimer::HandleMessage(TMessage& message) {
  if (message.Msg != messageId_) return false;
  // The handler may free this timer (then alive turns false) or release it.
  bool alive = true;
  dispatchAlive_ = &alive;
  if (message.WParam == run_ && enabled_ && OnTimer) {
    const TTimerEvent onTimer = OnTimer;
    try {
      onTimer(*this);
    } catch (...) {
    }
  }
  if (!alive) return true;
  dispatchAlive_ = nullptr;
  pending_ = false;
  if (releaseAfterDispatch_) {
    FinishRelease(std::move(releaseAfterDispatch_));
    return true;
  }
  NotifyManager();
  return true;
}

std::unique_ptr<TSharedTimer> CreateSharedTimer() { return std::make_unique<TSharedTimer>(); }

void ReleaseSharedTimer(std::unique_ptr<TSharedTimer>&& timer) {
  if (!timer) return;
  if (std::this_thread::get_id() != timer->thread_)
    throw std::runtime_error("Handle must be destroyed from the same thread that has created it");
  timer->OnTimer = nullptr;
  if (timer->dispatchAlive_) {
    TSharedTimer& self = *timer;
    self.releaseAfterDispatch_ = std::move(timer);
    return;
  }
  TSharedTimer::FinishRelease(std::move(timer));
}

void FreeSharedTimer(std::unique_ptr<TSharedTimer>& timer) noexcept {
  if (timer && std::this_thread::get_id() == timer->ThreadID()) {
    try {
      ReleaseSharedTimer(std::move(timer));
    } catch (...) {
      // what is left goes with the pointer below
    }
  }
  timer.reset();
}

void TSharedTimer::FinishRelease(std::unique_ptr<TSharedTimer> timer) {
  timer->ReleaseHandle();
  TTimerRegistry& r = Registry();
  std::unique_lock lock(r.Lock);
  if (timer->registered_) {
    std::erase(r.Timers, timer.get());
    timer->registered_ = false;
  }
  if (!r.Running) {
    lock.unlock();
    timer.reset();
    return;
  }
  r.Released.push_back(std::move(timer));
  r.Changed.notify_all();
}

}  // namespace sentrova::base

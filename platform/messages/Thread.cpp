#include "platform/messages/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/messages/MessageLoop.h"

namespace dossiva::platform::messages {

namespace {

template <class Pred>
TWaitResult WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs,
                      Pred ready) {
  if (timeoutMs == INFINITE) {
    cv.wait(lock, ready);
    return TWaitResult::wrSignaled;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready) ? TWaitResult::wrSignaled
                                                                         : TWaitResult::wrTimeout;
}

thread_local std::shared_ptr<TAlertable> tAlertable;

}  // namespace

// What a running thread shares with its object, which may go first.
struct detail::TThreadRun {
  bool Freed = false;              // the object was freed on this thread (written there only)
  std::atomic<bool> Ended{false};  // the thread function has reached its end
};

namespace {

// The run state of the thread object running on this thread, if any.
thread_local detail::TThreadRun* tRun = nullptr;

// The threads of objects freed on their own thread, until they are joined. It
// lives for the whole process: the exit joins what is left.
struct TReaper {
  struct TEntry {
    std::thread Thread;
    std::shared_ptr<detail::TThreadRun> Run;
  };
  std::mutex Lock;
  std::vector<TEntry> Entries;
  std::atomic<bool> Any{false};

  static TReaper& Instance() {
    static TReaper& reaper = []() -> TReaper& {
      std::atexit(&ReapFreedThreads);
      return *new TReaper;
    }();
    return reaper;
  }

  void Add(std::thread thread, std::shared_ptr<detail::TThreadRun> run) {
    std::lock_guard lock(Lock);
    Entries.push_back({std::move(thread), std::move(run)});
    Any = true;
  }

  // Joins the threads whose runs have ended, or (all) every one but the
  // caller's own.
  void Reap(bool all) {
    if (!Any) return;
    std::vector<TEntry> taken;
    {
      std::lock_guard lock(Lock);
      // Those kept go first, those taken after.
      const auto firstTaken = std::partition(Entries.begin(), Entries.end(), [all](const TEntry& entry) {
        return entry.Thread.get_id() == std::this_thread::get_id() || (!all && !entry.Run->Ended);
      });
      std::move(firstTaken, Entries.end(), std::back_inserter(taken));
      Entries.erase(firstTaken, Entries.end());
      Any = !Entries.empty();
    }
    for (TEntry& entry : taken) entry.Thread.join();
  }
};

}  // namespace

void ReapFreedThreads() { TReaper::Instance().Reap(true); }

void TEvent::SetEvent() {
  // Notified under the lock: a waiter that returns and frees the event cannot do
  // so before this call has let go of it.
  std::lock_guard lock(lock_);
  signaled_ = true;
  changed_.notify_all();
}

void TEvent::ResetEvent() {
  std::lock_guard lock(lock_);
  signaled_ = false;
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs) {
  std::unique_lock lock(lock_);
  const TWaitResult result = WaitUntil(changed_, lock, timeoutMs, [this] { return signaled_; });
  if (result == TWaitResult::wrSignaled && !manualReset_) signaled_ = false;
  return result;
}

bool TSemaphore::Release(std::int32_t count) {
  std::lock_guard lock(lock_);
  if (count < 1 || count > maximum_ - count_) return false;
  count_ += count;
  changed_.notify_all();
  return true;
}

TWaitResult TSemaphore::WaitFor(std::uint32_t timeoutMs) {
  std::unique_lock lock(lock_);
  const TWaitResult result = WaitUntil(changed_, lock, timeoutMs, [this] { return count_ > 0; });
  if (result == TWaitResult::wrSignaled) --count_;
  return result;
}

void TAlertable::Wake() {
  std::lock_guard lock(lock_);
  flag_ = true;
  changed_.notify_all();
}

bool TAlertable::Sleep(std::uint32_t ms) {
  std::unique_lock lock(lock_);
  const bool woken = WaitUntil(changed_, lock, ms, [this] { return flag_; }) == TWaitResult::wrSignaled;
  flag_ = false;
  return woken;
}

std::shared_ptr<TAlertable> TAlertable::Current() {
  if (!tAlertable) tAlertable = std::make_shared<TAlertable>();
  return tAlertable;
}

void TAlertable::Install(std::shared_ptr<TAlertable> alertable) { tAlertable = std::move(alertable); }

bool SleepAlertable(std::uint32_t ms) { return TAlertable::Current()->Sleep(ms); }

void NameCurrentThread(std::string_view name) {
  // The system keeps 15 bytes and a terminating zero; a cut does not split a
  // UTF-8 sequence.
  std::size_t n = std::min<std::size_t>(name.size(), 15);
  if (n < name.size())
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  const std::string shortName(name.substr(0, n));
  ::pthread_setname_np(::pthread_self(), shortName.c_str());
}

TThread::TThread(std::string name)
    : name_(std::move(name)),
      run_(std::make_shared<detail::TThreadRun>()),
      alertable_(std::make_shared<TAlertable>()) {}

TThread::~TThread() {
  if (!OnItsThread()) {
    Stop();
    TReaper::Instance().Reap(false);
    return;
  }
  // Freed by its own Execute: the thread runs on until Execute returns and is
  // joined by another thread.
  Terminate();
  run_->Freed = true;
  std::thread self;
  {
    std::lock_guard join(joinLock_);
    self = std::move(thread_);
  }
  TReaper::Instance().Add(std::move(self), run_);
}

bool TThread::OnItsThread() const { return tRun == run_.get(); }

bool TThread::FreedOnItsThread() { return tRun && tRun->Freed; }

void TThread::Start() {
  TReaper::Instance().Reap(false);
  std::lock_guard join(joinLock_);
  if (started_.exchange(true)) return;
  thread_ = std::thread([this, run = run_] {
    tRun = run.get();
    Run(*run);
    tRun = nullptr;
    run->Ended = true;
  });
  std::lock_guard lock(lock_);
  threadId_ = thread_.get_id();
}

// Once the object has been freed on this thread (by Execute or DoTerminate),
// nothing of it is touched.
void TThread::Run(detail::TThreadRun& run) {
  TAlertable::Install(alertable_);
  if (!name_.empty()) NameCurrentThread(name_);
  try {
    Execute();
  } catch (...) {
    if (run.Freed) return;
    std::lock_guard lock(lock_);
    fatal_ = std::current_exception();
  }
  if (run.Freed) return;
  try {
    DoTerminate();
  } catch (...) {
  }
  if (run.Freed) return;
  finished_ = true;
}

void TThread::Terminate() {
  stop_.request_stop();
  TerminatedSet();
}

int TThread::WaitFor() {
  if (OnItsThread()) return returnValue_;
  std::lock_guard join(joinLock_);
  if (thread_.joinable()) thread_.join();
  return returnValue_;
}

void TThread::Stop() {
  Terminate();
  WaitFor();
}

std::thread::id TThread::ThreadID() const {
  std::lock_guard lock(lock_);
  return threadId_;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(lock_);
  return fatal_;
}

bool TThread::SetAffinity(int processor) {
  std::lock_guard join(joinLock_);
  if (!thread_.joinable() || processor < 0 || processor >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return ::pthread_setaffinity_np(thread_.native_handle(), sizeof(set), &set) == 0;
}

void TThread::Synchronize(const std::function<void()>& method) { Synchronize(this, method); }

void TThread::Synchronize(TThread* thread, const std::function<void()>& method) {
  RunOnMainThread(method, thread ? thread->stop_.get_token() : std::stop_token());
}

}  // namespace dossiva::platform::messages

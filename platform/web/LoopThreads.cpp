#include "platform/web/LoopThreads.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <exception>
#include <future>
#include <utility>

namespace dossiva::platform::web {

namespace {

using Clock = std::chrono::steady_clock;

// The watch goes to sleep once no job has run for this long.
constexpr auto kQuietBeforeSleep = std::chrono::milliseconds(200);

// Set on a thread whose loop was taken over while it ran a job: it leaves the loop
// once the handler that ran the job returns.
thread_local bool tHandedOver = false;

}  // namespace

TLoopThreads::TLoopThreads(TOptions options) : options_(std::move(options)) {
  for (std::size_t n = std::max<std::size_t>(options_.Loops, 1); n > 0; --n) loops_.push_back(std::make_unique<TLoop>());
}

TLoopThreads::~TLoopThreads() { Stop(); }

void TLoopThreads::Start() {
  watch_ = std::thread([this] { Watch(); });
  for (auto& loop : loops_) Promote(*loop);
}

void TLoopThreads::Promote(TLoop& loop) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  waiting_.push_back(&loop);
  if (spares_ >= waiting_.size()) {
    spareWake_.notify_one();
  } else if (threads_.size() < options_.MaxThreads) {
    // The new thread cannot look at its own entry before this lock is released.
    const auto self = threads_.emplace(threads_.end());
    *self = std::thread([this, self] { Run(self); });
  }
  // Otherwise the loop waits for the next thread whose job ends.
}

void TLoopThreads::Run(std::list<std::thread>::iterator self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++spares_;
    const bool assigned = spareWake_.wait_for(lock, options_.IdleTime, [&] { return stopping_ || !waiting_.empty(); });
    --spares_;
    if (stopping_ || !assigned) break;
    TLoop& loop = *waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    Lead(loop);
    lock.lock();
  }
  ended_.splice(ended_.end(), threads_, self);
  endedWake_.notify_all();
}

void TLoopThreads::Lead(TLoop& loop) {
  tHandedOver = false;
  while (!tHandedOver) {
    try {
      if (loop.Context.run_one() == 0) break;  // stopped
    } catch (const std::exception& e) {
      if (options_.OnError) options_.OnError(e.what());
    }
  }
  tHandedOver = false;
}

bool TLoopThreads::RunJob(std::size_t index, const std::function<void()>& job) {
  TLoop& loop = *loops_[index];
  const Clock::rep since = std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1);
  loop.JobSince.store(since);
  WakeWatch();
  // False when the watch has handed the loop over meanwhile.
  auto end = [&] {
    Clock::rep expected = since;
    return loop.JobSince.compare_exchange_strong(expected, 0);
  };
  try {
    job();
  } catch (...) {
    tHandedOver = !end();
    throw;
  }
  tHandedOver = !end();
  return !tHandedOver;
}

void TLoopThreads::WakeWatch() {
  if (watching_) return;
  std::lock_guard lock(watchMutex_);
  watching_ = true;
  watchWake_.notify_one();
}

void TLoopThreads::Watch() {
  std::unique_lock lock(watchMutex_);
  auto lastJob = Clock::now();
  while (!watchStopping_) {
    if (!watching_) {
      watchWake_.wait(lock, [&] { return watchStopping_ || watching_; });
      lastJob = Clock::now();
      continue;
    }
    watchWake_.wait_for(lock, options_.HandOff, [&] { return watchStopping_; });
    const auto now = Clock::now();
    bool jobs = false;
    for (auto& loop : loops_) {
      Clock::rep since = loop->JobSince.load();
      if (since == 0) continue;
      jobs = true;
      if (now - Clock::time_point(Clock::duration(since)) >= options_.HandOff &&
          loop->JobSince.compare_exchange_strong(since, 0)) {
        Promote(*loop);
      }
    }
    if (jobs) {
      lastJob = now;
    } else if (now - lastJob > kQuietBeforeSleep) {
      watching_ = false;
      // A job that started meanwhile may have seen the watch still awake.
      for (auto& loop : loops_) {
        if (loop->JobSince.load() != 0) watching_ = true;
      }
    }
  }
}

void TLoopThreads::RunOn(std::size_t index, const std::function<void()>& fn) {
  std::promise<void> done;
  auto result = done.get_future();
  boost::asio::post(Loop(index), [&] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  result.get();
}

void TLoopThreads::Reap() {
  std::list<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(ended_);
  }
  for (auto& t : ended) t.join();
}

void TLoopThreads::Stop() {
  {
    std::lock_guard lock(watchMutex_);
    watchStopping_ = true;
    watchWake_.notify_all();
  }
  if (watch_.joinable()) watch_.join();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    spareWake_.notify_all();
  }
  for (auto& loop : loops_) {
    loop->Work.reset();
    loop->Context.stop();
  }
  // Leaders leave their loops at once; a thread in a job leaves once the job is done.
  std::list<std::thread> all;
  {
    std::unique_lock lock(mutex_);
    endedWake_.wait(lock, [&] { return threads_.empty(); });
    all.swap(ended_);
  }
  for (auto& t : all) t.join();
}

std::size_t TLoopThreads::Threads() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

}  // namespace dossiva::platform::web

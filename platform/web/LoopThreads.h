#pragma once
// Private to the listener: event loops whose handlers may start long jobs, and the
// threads that run them.
//
// Each loop is led by one thread that runs its handlers. A handler that starts a job
// (RunJob) keeps its thread for the job: the thread is that job's worker from then
// on. A job that ends quickly costs no hand-over at all; once a job has run for the
// hand-off time, another thread takes over the loop, so the loop's other handlers
// never wait long behind a job. The thread that ran the job then waits as a spare and
// ends after the idle time.
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace dossiva::platform::web {

class TLoopThreads {
 public:
  struct TOptions {
    std::size_t Loops = 1;
    std::size_t MaxThreads = 1024;  // leaders, jobs and spares together
    std::chrono::milliseconds HandOff{1};
    std::chrono::milliseconds IdleTime{30000};
    std::function<void(std::string_view)> OnError;  // a handler's exception
  };

  explicit TLoopThreads(TOptions options);
  ~TLoopThreads();  // Stop()
  TLoopThreads(const TLoopThreads&) = delete;
  TLoopThreads& operator=(const TLoopThreads&) = delete;

  std::size_t Loops() const { return loops_.size(); }
  boost::asio::io_context& Loop(std::size_t index) { return loops_[index]->Context; }

  // Gives every loop its leading thread.
  void Start();
  // Runs the job on the calling thread, which runs a handler of the loop. True when the
  // thread still leads the loop afterwards; false when another thread took the loop
  // over meanwhile: the caller then leaves the loop's state alone and posts to it.
  bool RunJob(std::size_t loop, const std::function<void()>& job);
  // Runs fn on the loop and waits for it.
  void RunOn(std::size_t loop, const std::function<void()>& fn);
  // Joins the threads that ended for want of work.
  void Reap();
  // Stops the loops (handlers not yet run are dropped) and joins every thread. Jobs in
  // progress are waited for.
  void Stop();

  std::size_t Threads() const;

 private:
  struct TLoop {
    boost::asio::io_context Context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> Work =
        boost::asio::make_work_guard(Context);
    // When the leader's job started (steady clock ticks), 0 while it runs none. The job's
    // end and the watch's hand-over each try to clear it from that start: whichever
    // does decides whether the thread still leads. A later job on the same loop
    // (its new leader's) starts at least the hand-off time later, so the two never
    // take one another's start.
    std::atomic<std::chrono::steady_clock::rep> JobSince{0};
  };

  void Run(std::list<std::thread>::iterator self);
  void Lead(TLoop& loop);
  void Promote(TLoop& loop);  // a thread for a loop without one
  void Watch();
  void WakeWatch();

  const TOptions options_;
  std::vector<std::unique_ptr<TLoop>> loops_;

  mutable std::mutex mutex_;
  std::condition_variable spareWake_;
  std::condition_variable endedWake_;
  std::deque<TLoop*> waiting_;  // loops waiting for a leader
  std::size_t spares_ = 0;
  std::list<std::thread> threads_;  // alive
  std::list<std::thread> ended_;    // ended, to be joined
  bool stopping_ = false;

  // The watch hands a loop over once its job has run for the hand-off time. It ticks
  // while jobs run and sleeps when none has run for a while.
  std::thread watch_;
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  std::atomic<bool> watching_{false};
  bool watchStopping_ = false;
};

}  // namespace dossiva::platform::web

#pragma once
// A periodic worker: runs its job on its own thread, waiting the interval before
// each run (counted from the end of the previous run). A job that raises is logged
// and the worker keeps running. Destroying the worker wakes it and waits for its
// thread (and a running job) to end.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace dossiva::server::host {

inline constexpr std::chrono::milliseconds kTaskInterval{300000};

class TTaskManager {
 public:
  TTaskManager(std::chrono::milliseconds interval, std::function<void()> job, bool runOnStartup = false,
               std::string name = "worker");
  ~TTaskManager();
  TTaskManager(const TTaskManager&) = delete;
  TTaskManager& operator=(const TTaskManager&) = delete;

  // Asks the worker to end: no further run starts; the thread ends at its next wake-up.
  void Terminate();
  bool Terminated() const;

 private:
  void Execute();

  std::chrono::milliseconds interval_;
  std::function<void()> job_;
  bool runOnStartup_;
  std::string name_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  bool signalled_ = false;
  std::thread thread_;
};

}  // namespace dossiva::server::host

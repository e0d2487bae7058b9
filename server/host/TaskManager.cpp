/*
 * The constructor starts the thread, which loops in Execute: it waits under the lock for the
 * interval or for the destructor's signal, checks the end flag, then runs the job outside the
 * lock. Terminate therefore never waits for a running job, while the destructor does, by joining.
 */
#include "server/host/TaskManager.h"

#include "server/core/Errors.h"
#include "server/core/Log.h"

namespace dossiva::server::host {

TTaskManager::TTaskManager(std::chrono::milliseconds interval, std::function<void()> job, bool runOnStartup,
                           std::string name)
    : interval_(interval), job_(std::move(job)), runOnStartup_(runOnStartup), name_(std::move(name)) {
  thread_ = std::thread([this] { Execute(); });
}

TTaskManager::~TTaskManager() {
  {
    std::lock_guard lock(lock_);
    terminated_ = true;
    signalled_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TTaskManager::Terminate() {
  std::lock_guard lock(lock_);
  terminated_ = true;
}

bool TTaskManager::Terminated() const {
  std::lock_guard lock(lock_);
  return terminated_;
}

void TTaskManager::Execute() {
  bool first = true;
  for (;;) {
    {
      std::unique_lock lock(lock_);
      // Terminate leaves signalled_ false, so a waiting thread still sleeps out its interval; with
      // runOnStartup the first pass skips the wait and runs the job at once.
      if (!(first && runOnStartup_)) wake_.wait_for(lock, interval_, [this] { return signalled_; });
      first = false;
      if (terminated_) return;
    }
    try {
      if (job_) job_();
    } catch (const std::exception& e) {
      core::LogError("Worker " + name_ + ": " + core::ExceptionClassName(e) + ": " + e.what());
    } catch (...) {
      core::LogError("Worker " + name_ + ": unknown exception");
    }
  }
}

}  // namespace dossiva::server::host

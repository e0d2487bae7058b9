/*
 * Holds service state for tests in memory: one mutex guards a name-to-entry map, a log of control
 * calls and the test switches. Start, Stop, Install and Uninstall each go through Record. Record
 * parks the call while Hold is in effect, logs it, and throws a pending failure once. Only after
 * that do the calls check and change state. Start moves only Stopped to StartPending, and Stop
 * moves only Running to StopPending. Running and Stopped are reached through SetState. Connect,
 * Query and CanControl ignore Hold and are not logged.
 */
#include "testing/FakeServiceManager.h"

namespace dossiva::testing {

using namespace platform::service;

void TFakeServiceManager::Record(std::unique_lock<std::mutex>& lock, std::string call) {
  // waiting_ lets a test see through WaitingCalls that a call is parked. wait releases the mutex
  // meanwhile, so Release and readers can proceed.
  ++waiting_;
  released_.wait(lock, [this] { return !held_; });
  --waiting_;
  // The call is logged even when it then throws, so Calls shows failed attempts too.
  calls_.push_back(std::move(call));
  if (!failure_.empty()) {
    auto message = std::move(failure_);
    // Cleared before the throw, so only one call fails. It throws before any state is read, so the
    // failing call changes nothing.
    failure_.clear();
    throw TServiceError(message);
  }
}

bool TFakeServiceManager::Connect() {
  std::lock_guard g(lock_);
  return reachable_;
}

std::optional<TServiceStatus> TFakeServiceManager::Query(const std::string& name) {
  std::lock_guard g(lock_);
  const auto it = services_.find(name);
  // An unreachable manager gives nullopt for every name. Otherwise an unknown name gets a
  // default-built status.
  if (!reachable_) return std::nullopt;
  if (it == services_.end()) return TServiceStatus{};
  return it->second.status;
}

void TFakeServiceManager::Start(const std::string& name) {
  std::unique_lock g(lock_);
  Record(g, "start " + name);
  const auto it = services_.find(name);
  if (it == services_.end()) throw TServiceError("Unit " + name + ".service not found.");
  if (it->second.status.state != TServiceState::Stopped)
    throw TServiceError("An instance of the service is already running.");
  it->second.status.state = TServiceState::StartPending;
}

void TFakeServiceManager::Stop(const std::string& name) {
  std::unique_lock g(lock_);
  Record(g, "stop " + name);
  const auto it = services_.find(name);
  if (it == services_.end()) throw TServiceError("Unit " + name + ".service not loaded.");
  if (it->second.status.state != TServiceState::Running)
    throw TServiceError("The service has not been started.");
  it->second.status.state = TServiceState::StopPending;
}

void TFakeServiceManager::Install(const TServiceDefinition& definition) {
  std::unique_lock g(lock_);
  Record(g, "install " + definition.name);
  std::string commandLine;
  // Joins the arguments with single spaces, so {"a", "b"} becomes "a b".
  for (const auto& a : definition.execStart) commandLine += (commandLine.empty() ? "" : " ") + a;
  // Reinstalling replaces the whole entry and resets it to Stopped.
  services_[definition.name] = TEntry{definition, {TServiceState::Stopped, commandLine}};
}

void TFakeServiceManager::Uninstall(const std::string& name) {
  std::unique_lock g(lock_);
  Record(g, "uninstall " + name);
  // Only a missing name throws, and only after the call is logged.
  if (services_.erase(name) == 0) throw TServiceError("Unit " + name + ".service does not exist.");
}

bool TFakeServiceManager::CanControl() {
  std::lock_guard g(lock_);
  return canControl_;
}

void TFakeServiceManager::SetCanControl(bool canControl) {
  std::lock_guard g(lock_);
  canControl_ = canControl;
}

void TFakeServiceManager::Hold() {
  std::lock_guard g(lock_);
  held_ = true;
}

void TFakeServiceManager::Release() {
  {
    std::lock_guard g(lock_);
    held_ = false;
  }
  // Notifies after unlocking and wakes every parked call at once.
  released_.notify_all();
}

int TFakeServiceManager::WaitingCalls() const {
  std::lock_guard g(lock_);
  return waiting_;
}

void TFakeServiceManager::SetReachable(bool reachable) {
  std::lock_guard g(lock_);
  reachable_ = reachable;
}

void TFakeServiceManager::SetState(const std::string& name, TServiceState state, std::string binaryPath) {
  std::lock_guard g(lock_);
  // NotInstalled removes the entry instead of storing that state.
  if (state == TServiceState::NotInstalled) {
    services_.erase(name);
    return;
  }
  // Creates the entry when missing, with only the definition's name filled in.
  auto& entry = services_[name];
  entry.definition.name = name;
  entry.status.state = state;
  // An empty path keeps the previous one.
  if (!binaryPath.empty()) entry.status.binaryPath = std::move(binaryPath);
}

void TFakeServiceManager::FailNextCall(std::string message) {
  std::lock_guard g(lock_);
  failure_ = std::move(message);
}

std::vector<std::string> TFakeServiceManager::Calls() const {
  std::lock_guard g(lock_);
  return calls_;
}

std::optional<TFakeServiceManager::TEntry> TFakeServiceManager::Entry(const std::string& name) const {
  std::lock_guard g(lock_);
  const auto it = services_.find(name);
  if (it == services_.end()) return std::nullopt;
  // Returns a copy taken under the lock.
  return it->second;
}

}  // namespace dossiva::testing

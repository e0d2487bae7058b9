#pragma once
// An in-memory service manager for tests: services are installed from definitions,
// their states are set by Start/Stop or directly by the test, and every call is logged.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/service/ServiceManager.h"

namespace dossiva::testing {

class TFakeServiceManager final : public platform::service::ServiceManager {
 public:
  struct TEntry {
    platform::service::TServiceDefinition definition;
    platform::service::TServiceStatus status;
  };

  bool Connect() override;
  bool CanControl() override;
  std::optional<platform::service::TServiceStatus> Query(const std::string& name) override;
  void Start(const std::string& name) override;
  void Stop(const std::string& name) override;
  void Install(const platform::service::TServiceDefinition& definition) override;
  void Uninstall(const std::string& name) override;

  // Test controls.
  void SetReachable(bool reachable);
  void SetCanControl(bool canControl);
  // While held, each control call (start, stop, install, uninstall) waits for the release.
  void Hold();
  void Release();
  int WaitingCalls() const;  // control calls waiting for the release
  void SetState(const std::string& name, platform::service::TServiceState state, std::string binaryPath = {});
  void FailNextCall(std::string message);  // the next control call throws TServiceError
  std::vector<std::string> Calls() const;  // "start x", "install x", ...
  std::optional<TEntry> Entry(const std::string& name) const;

 private:
  // Waits while held, then logs the call; throws when a failure is pending. The lock is held.
  void Record(std::unique_lock<std::mutex>& lock, std::string call);
  mutable std::mutex lock_;
  std::condition_variable released_;
  bool held_ = false;
  int waiting_ = 0;
  bool reachable_ = true;
  bool canControl_ = true;
  std::map<std::string, TEntry> services_;
  std::vector<std::string> calls_;
  std::string failure_;
};

}  // namespace dossiva::testing

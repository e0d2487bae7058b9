#pragma once
// An in-memory service manager for tests: services are installed from definitions,
// their states are set by Start/Stop or directly by the test, and every call is logged.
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
  std::optional<platform::service::TServiceStatus> Query(const std::string& name) override;
  void Start(const std::string& name) override;
  void Stop(const std::string& name) override;
  void Install(const platform::service::TServiceDefinition& definition) override;
  void Uninstall(const std::string& name) override;

  // Test controls.
  void SetReachable(bool reachable);
  void SetState(const std::string& name, platform::service::TServiceState state, std::string binaryPath = {});
  void FailNextCall(std::string message);  // the next control call throws TServiceError
  std::vector<std::string> Calls() const;  // "start x", "install x", ...
  std::optional<TEntry> Entry(const std::string& name) const;

 private:
  void Record(std::string call);  // throws when a failure is pending; lock held
  mutable std::mutex lock_;
  bool reachable_ = true;
  std::map<std::string, TEntry> services_;
  std::vector<std::string> calls_;
  std::string failure_;
};

}  // namespace dossiva::testing

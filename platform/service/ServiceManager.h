#pragma once
// The machine's service manager as the configurator sees it: services are found by
// name, queried for their state and the command line they run, started, stopped,
// installed from a definition and removed.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dossiva::platform::service {

// Service states, numbered as the configurator shows them.
enum class TServiceState : std::uint32_t {
  NotInstalled = 0,
  Stopped = 1,
  StartPending = 2,
  StopPending = 3,
  Running = 4,
  Other = 7,  // a state the configurator does not offer actions for
};

struct TServiceStatus {
  TServiceState state = TServiceState::NotInstalled;
  std::string binaryPath;  // the command line the service runs
};

// What is needed to install a service.
struct TServiceDefinition {
  std::string name;          // service (unit) name, without a suffix
  std::string displayName;   // short human name
  std::string description;   // longer text; the display name when empty
  std::string type = "simple";
  std::string user;          // account the service runs as; empty: the manager's default
  std::vector<std::string> execStart;   // absolute program path, then its arguments
  std::vector<std::string> execStop;    // optional
  std::vector<std::string> execReload;  // optional
  std::string pidFile;                  // optional, for services that fork
  std::vector<std::string> dependencies;  // services that must run first
};

// A refusal of the service manager; the message is the system's text.
class TServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Reaches the service manager; false when it is not there or not reachable.
  virtual bool Connect() = 0;
  // Whether this process may install, start, stop and remove services (services can be
  // queried without that right).
  virtual bool CanControl() = 0;
  // The service's state (NotInstalled when the manager does not know it); nullopt when
  // the manager could not be asked.
  virtual std::optional<TServiceStatus> Query(const std::string& name) = 0;
  // Asks the manager to start or stop the service without waiting for it to finish;
  // the state moves through the pending states. Throw TServiceError on refusal.
  virtual void Start(const std::string& name) = 0;
  virtual void Stop(const std::string& name) = 0;
  // Registers the service to start with the machine. Throws TServiceError.
  virtual void Install(const TServiceDefinition& definition) = 0;
  // Removes the service's registration. Throws TServiceError.
  virtual void Uninstall(const std::string& name) = 0;
};

}  // namespace dossiva::platform::service

#pragma once
// The two services the configurator manages, their states, and the calls that start,
// stop, install and remove them through the machine's service manager.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service/ServiceManager.h"

namespace dossiva::configurator {

using platform::service::TServiceDefinition;
using platform::service::TServiceState;

inline constexpr std::string_view kServerServiceName = "DossivaServerWinService";
inline constexpr std::string_view kDatabaseServiceName = "pgsql_dossiva";
inline constexpr std::string_view kServerProgramName = "DossivaServer";
inline constexpr std::string_view kServerServiceDescription = "Dossiva API - https://localhost:4433/api/help";
inline constexpr std::string_view kPostgresBinFolder = "/usr/lib/postgresql/15/bin";
inline constexpr std::string_view kDataDirectory = "/var/lib/dossiva/pgdata";
inline constexpr std::string_view kPostgresAccount = "postgres";

struct TServiceIdent {
  TServiceDefinition definition;  // name, display name, program, dependencies
  TServiceState status = TServiceState::NotInstalled;
  std::string binaryPath;

  const std::string& ServiceName() const { return definition.name; }
  const std::string& DisplayName() const { return definition.displayName; }
  void Clear() {
    status = TServiceState::NotInstalled;
    binaryPath.clear();
  }
};

// The server's service: DossivaServer from `programFolder`, after the database service.
TServiceDefinition ServerServiceDefinition(const std::filesystem::path& programFolder);
// The database service: pg_ctl on the cluster's data directory, as the postgres account.
TServiceDefinition DatabaseServiceDefinition(const std::filesystem::path& postgresBinFolder = kPostgresBinFolder,
                                             const std::filesystem::path& dataDirectory = kDataDirectory);
// The two rows, server first.
std::vector<TServiceIdent> DefaultServiceRows(const std::filesystem::path& programFolder);

// Which of the four buttons a row in that state offers.
struct TServiceButtons {
  bool start = false, stop = false, install = false, uninstall = false;
  bool operator==(const TServiceButtons&) const = default;
};
TServiceButtons ButtonsForState(TServiceState state);
// The status text of a state in the current language.
const char* StatusText(TServiceState state);

enum class TServiceCommand { scStart, scStop };

class TServices {
 public:
  TServices(std::unique_ptr<platform::service::ServiceManager> manager, std::vector<TServiceIdent> rows);
  ~TServices();

  std::function<void(const std::string& errorMessage)> OnError;
  std::function<void(const TServiceIdent& value)> OnState;

  // Reaches the service manager: true when it was reached now, false when it failed or
  // was already reached.
  bool Initialize();
  // Whether this process may change services (false before Initialize succeeded).
  bool CanControl();
  // Refreshes every row and reports each through OnState.
  void UpdateServices();
  void ServiceControl(std::string_view serviceName, TServiceCommand command);
  void ServiceInstall(std::string_view serviceName);
  void ServiceUninstall(std::string_view serviceName);

  // The first row with that name, ignoring letter case; -1 when none.
  int IndexOf(std::string_view serviceName) const;
  const std::vector<TServiceIdent>& Services() const { return services_; }

 private:
  void Error(const std::string& message);
  std::unique_ptr<platform::service::ServiceManager> manager_;
  bool connected_ = false;
  std::vector<TServiceIdent> services_;
};

}  // namespace dossiva::configurator

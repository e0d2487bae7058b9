/*
 * Defines the two services' definitions, the rules mapping a state to buttons and status text, and
 * TServices, which keeps one row per service and talks to a service manager. UpdateServices and
 * ServiceControl return at once until Initialize has connected; ServiceInstall and
 * ServiceUninstall need only a manager and a known name. Errors thrown by commands are passed to
 * OnError. Errors from a refresh are swallowed, and the row is still reported through OnState.
 */
#include "configurator/Services.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "configurator/Translation.h"

namespace dossiva::configurator {

using platform::service::TServiceError;

TServiceDefinition ServerServiceDefinition(const std::filesystem::path& programFolder) {
  TServiceDefinition d;
  d.name = kServerServiceName;
  d.displayName = "Dossiva service";
  d.description = kServerServiceDescription;
  // The server is started with its program path alone and no arguments, and it names the database
  // service as its dependency.
  d.execStart = {(programFolder / kServerProgramName).string()};
  d.dependencies = {std::string(kDatabaseServiceName)};
  return d;
}

TServiceDefinition DatabaseServiceDefinition(const std::filesystem::path& postgresBinFolder,
                                             const std::filesystem::path& dataDirectory) {
  const auto pgCtl = (postgresBinFolder / "pg_ctl").string();
  TServiceDefinition d;
  d.name = kDatabaseServiceName;
  d.displayName = "Dossiva - Database service";
  // pg_ctl start puts the server in the background and returns, so the service is of the forking
  // type and is tracked through postmaster.pid. The -w flag makes pg_ctl wait until the server has
  // started or stopped, and -m fast uses the fast shutdown mode.
  d.type = "forking";
  d.user = kPostgresAccount;
  d.pidFile = (dataDirectory / "postmaster.pid").string();
  d.execStart = {pgCtl, "start", "-D", dataDirectory.string(), "-w"};
  d.execStop = {pgCtl, "stop", "-D", dataDirectory.string(), "-m", "fast", "-w"};
  d.execReload = {pgCtl, "reload", "-D", dataDirectory.string()};
  return d;
}

std::vector<TServiceIdent> DefaultServiceRows(const std::filesystem::path& programFolder) {
  std::vector<TServiceIdent> rows(2);
  rows[0].definition = ServerServiceDefinition(programFolder);
  // The database row uses the default binary folder and data directory; programFolder affects only
  // the server row.
  rows[1].definition = DatabaseServiceDefinition();
  return rows;
}

// Stopped offers Start and Uninstall, Running offers Stop, and NotInstalled offers Install.
// StartPending and StopPending offer no button.
TServiceButtons ButtonsForState(TServiceState state) {
  TServiceButtons b;
  b.start = state == TServiceState::Stopped;
  b.stop = state == TServiceState::Running;
  b.install = state == TServiceState::NotInstalled;
  b.uninstall = state == TServiceState::Stopped;
  return b;
}

const char* StatusText(TServiceState state) {
  switch (state) {
    case TServiceState::Stopped: return Text(TText::ServiceStopped);
    case TServiceState::StartPending: return Text(TText::ServiceStarting);
    case TServiceState::StopPending: return Text(TText::ServiceStopping);
    case TServiceState::Running: return Text(TText::ServiceRunning);
    // The default branch covers NotInstalled and any other value.
    default: return Text(TText::ServiceNotInstalled);
  }
}

TServices::TServices(std::unique_ptr<platform::service::ServiceManager> manager,
                     std::vector<TServiceIdent> rows)
    : manager_(std::move(manager)), services_(std::move(rows)) {}

TServices::~TServices() = default;

void TServices::Error(const std::string& message) {
  if (OnError) OnError(message);
}

bool TServices::Initialize() {
  // Without a manager, or when already connected, this returns false without trying to connect.
  if (connected_ || !manager_) return false;
  connected_ = manager_->Connect();
  return connected_;
}

// The short-circuit keeps manager_ unused until a connection has succeeded, which also means it is
// non-null.
bool TServices::CanControl() { return connected_ && manager_->CanControl(); }

void TServices::UpdateServices() {
  if (!connected_) return;
  for (auto& row : services_) {
    try {
      // When the manager cannot be asked, the row keeps what it showed.
      if (const auto status = manager_->Query(row.ServiceName())) {
        row.status = status->state;
        row.binaryPath = status->binaryPath;
      }
    } catch (const TServiceError&) {
    }
    // The row is reported even when the query failed or threw, so the window always receives every
    // row.
    if (OnState) OnState(row);
  }
}

int TServices::IndexOf(std::string_view serviceName) const {
  for (std::size_t i = 0; i < services_.size(); ++i)
    if (base::EqualsIgnoreCase(services_[i].ServiceName(), serviceName)) return static_cast<int>(i);
  return -1;
}

void TServices::ServiceControl(std::string_view serviceName, TServiceCommand command) {
  if (!connected_) return;
  const std::string name(serviceName);
  try {
    // A service that cannot be opened is left alone without a word.
    const auto status = manager_->Query(name);
    // Querying first means a command on a service that is not installed is dropped before Start or
    // Stop is called.
    if (!status || status->state == TServiceState::NotInstalled) return;
    if (command == TServiceCommand::scStart)
      manager_->Start(name);
    else
      manager_->Stop(name);
  } catch (const TServiceError& e) {
    Error(e.what());
  }
}

void TServices::ServiceInstall(std::string_view serviceName) {
  const int index = IndexOf(serviceName);
  // Unlike ServiceControl, installing does not check connected_; it uses the definition stored
  // with the row.
  if (index < 0 || !manager_) return;
  try {
    manager_->Install(services_[index].definition);
  } catch (const TServiceError& e) {
    Error(e.what());
  }
}

void TServices::ServiceUninstall(std::string_view serviceName) {
  const int index = IndexOf(serviceName);
  if (index < 0 || !manager_) return;
  try {
    manager_->Uninstall(services_[index].ServiceName());
  } catch (const TServiceError& e) {
    Error(e.what());
  }
  // The row is reset whether or not Uninstall threw, so it shows NotInstalled until the next
  // refresh supplies the manager's answer.
  services_[index].Clear();
}

}  // namespace dossiva::configurator

#pragma once
// What the configurator's window works with: the machine's service manager, the folder
// of the programs it installs and the way initdb is run. Tests put fakes in its place.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "configurator/DatabaseInit.h"
#include "platform/service/ServiceManager.h"

namespace dossiva::configurator {

struct TConfiguratorContext {
  std::function<std::unique_ptr<platform::service::ServiceManager>()> serviceManager;
  std::filesystem::path programFolder;  // where DossivaServer is
  TDatabaseInitOptions databaseInit;
  // Shows an error to the user; empty: a message box.
  std::function<void(const std::string& message)> showError;
};

// systemd, the folder of the running program and initdb as the postgres account.
TConfiguratorContext DefaultContext();

}  // namespace dossiva::configurator

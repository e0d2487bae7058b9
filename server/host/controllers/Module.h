#pragma once
// Modules and their features (read only).
namespace dossiva::server::host::controllers {

void RegisterModuleControllers();

}  // namespace dossiva::server::host::controllers

#pragma once
// Modules and their features (read only).
#include "server/host/Controller.h"

namespace dossiva::server::host {

class TModuleController : public TController {
 public:
  static void Declare(TControllerDeclaration<TModuleController>& d);
  void GetList();
  // The features of the module.
  void Get();
};

void RegisterModuleControllers();

}  // namespace dossiva::server::host

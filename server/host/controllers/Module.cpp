/*
 * Serves read-only module routes under "/modules": the list of modules and, by module id, that
 * module's features.
 */
#include "server/host/controllers/Module.h"

#include "server/host/Controller.h"
#include "server/host/controllers/UserRoutesCommon.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host::controllers {

namespace {

class TModuleController : public TController {
 public:
  static void Declare(TControllerDeclaration<TModuleController>& d);
  void GetList();
  // The features of the module.
  void Get();
};

void TModuleController::Declare(TControllerDeclaration<TModuleController>& d) {
  // Neither action allows reading after mere authentication, so both need the system modules
  // feature.
  d.QualifiedName("Dossiva.Server.Controller.Module.TModuleController")
      .Path("/modules")
      .Feature(std::string(kFeatureSystemModules));
  d.Action("GetList", THttpVerb::Get, "", &TModuleController::GetList);
  d.Action("Get", THttpVerb::Get, "/{id}", &TModuleController::Get);
}

void TModuleController::GetList() { RenderJson(ListToJson(model::TModules().ReturnList())); }

// The answer is a list of features filtered by the path's module id, not the module row itself.
void TModuleController::Get() { RenderJson(ListToJson(model::TFeatures().ReturnListByModule(PathId()))); }

}  // namespace

void RegisterModuleControllers() { RegisterController<TModuleController>(); }

}  // namespace dossiva::server::host::controllers

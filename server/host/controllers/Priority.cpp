/*
 * Declares the priority routes through the shared reference-data controller and adds a PATCH
 * "/order" action that reorders priorities.
 */
#include "server/host/controllers/Priority.h"

#include "server/host/controllers/ReferenceData.h"
#include "server/model/Priority.h"

namespace dossiva::server::host::controllers {
namespace {

struct TPriorityList : TLookupsWithDeleted<model::TPriorities> {
  static constexpr std::string_view QualifiedName = "Dossiva.Server.Controller.Priority.TPriorityController";
  static constexpr std::string_view Path = "/priorities";
  static constexpr std::string_view Feature = kFeaturePriorities;
  static constexpr std::string_view RemoveListAction = "Removes";
  using TList = model::TPriorities;
  using TItem = model::TPriority;
  using TCustom = model::TPriorityCustom;
};

class TPriorityController : public TReferenceDataController<TPriorityController, TPriorityList> {
 public:
  static void Declare(TControllerDeclaration<TPriorityController>& d) {
    // The base Declare sets name, path and feature before UpdateOrder is added, so the new action
    // sits at "/priorities/order".
    TReferenceDataController::Declare(d);
    d.Action("UpdateOrder", THttpVerb::Patch, "/order", &TPriorityController::UpdateOrder);
  }
  void UpdateOrder() {
    // The body is {"id_array": [...]}, and the ids' order is handed to the model as given; success
    // answers 204.
    const auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
    model::TPriorities().UpdateOrder(ids->id_array);
    RenderStatus(204);
  }
};

}  // namespace

void RegisterPriorityControllers() { RegisterController<TPriorityController>(); }

}  // namespace dossiva::server::host::controllers

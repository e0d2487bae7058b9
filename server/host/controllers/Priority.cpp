#include "server/host/controllers/Priority.h"


#include "server/core/Utils.h"
#include "server/model/Priority.h"

namespace dossiva::server::host {

using namespace core;
using model::TPriorities;

void TPriorityController::Declare(TControllerDeclaration<TPriorityController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.Priority.TPriorityController")
      .Path("/priorities")
      .Feature(kFeaturePriorities)
      .SettingFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &TPriorityController::Get).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetList", THttpVerb::Get, "", &TPriorityController::GetList).AllowsListReadingAfterUserAuthenticated();
  d.Action("Insert", THttpVerb::Post, "", &TPriorityController::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &TPriorityController::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &TPriorityController::Remove);
  d.Action("Removes", THttpVerb::Delete, "", &TPriorityController::Removes);
  d.Action("UpdateOrder", THttpVerb::Patch, "/order", &TPriorityController::UpdateOrder);
}

void TPriorityController::Get() {
  const auto item = TPriorities().ReturnItem(TStringUtils::ToGUID(PathParam("id")), true, GetIncludingDeletedParam());
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TPriorityController::GetList() {
  const auto list = TPriorities().ReturnList(GetIncludingDeletedParam());
  RenderJson(ListToJson(list));
}

void TPriorityController::Insert() {
  auto item = JsonTextAsObject<model::TPriority>(Request().Body);
  TPriorities().Insert(*item);
  RenderJson(TJsonUtils::ObjectToJsonText(*item), 201);
}

void TPriorityController::Update() {
  auto body = JsonTextAsObject<model::TPriorityCustom>(Request().Body);
  const auto item = TPriorities().Update(TStringUtils::ToGUID(PathParam("id")), *body);
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TPriorityController::Remove() {
  TPriorities().Delete(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204, "Record removed with success");
}

void TPriorityController::Removes() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TPriorities().DeleteList(ids->id_array);
  RenderStatus(204, "Record removed with success");
}

void TPriorityController::UpdateOrder() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TPriorities().UpdateOrder(ids->id_array);
  RenderStatus(204, "Record updated with success");
}

void RegisterPriorityControllers() { RegisterController<TPriorityController>(); }

}  // namespace dossiva::server::host

#include "server/host/controllers/IncidentType.h"


#include "server/core/Utils.h"
#include "server/host/controllers/IncidentTypePermissions.h"
#include "server/model/IncidentType.h"

namespace dossiva::server::host {

using namespace core;
using model::TIncidentTypes;

void TIncidentTypeController::Declare(TControllerDeclaration<TIncidentTypeController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.IncidentType.TIncidentTypeController")
      .Path("/incident_types")
      .Feature(kFeatureIncidentTypes)
      .SettingFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &TIncidentTypeController::Get).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetList", THttpVerb::Get, "", &TIncidentTypeController::GetList).AllowsListReadingAfterUserAuthenticated();
  d.Action("Insert", THttpVerb::Post, "", &TIncidentTypeController::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &TIncidentTypeController::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &TIncidentTypeController::Remove);
  d.Action("RemoveList", THttpVerb::Delete, "", &TIncidentTypeController::RemoveList);
}

void TIncidentTypeController::Get() {
  const auto item = TIncidentTypes().ReturnItem(TStringUtils::ToGUID(PathParam("id")), GetIncludingDeletedParam(),
                                                GetAgroupChildsParam());
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TIncidentTypeController::GetList() {
  const auto list = TIncidentTypes().ReturnList(GetIncludingDeletedParam(), GetAgroupChildsParam());
  RenderJson(ListToJson(list));
}

void TIncidentTypeController::Insert() {
  auto item = JsonTextAsObject<model::TIncidentTypeDetails>(Request().Body);
  TIncidentTypes().Insert(*item);
  RenderJson(TJsonUtils::ObjectToJsonText(*item), 201);
}

void TIncidentTypeController::Update() {
  auto body = JsonTextAsObject<model::TIncidentTypeCustom>(Request().Body);
  const auto item = TIncidentTypes().Update(TStringUtils::ToGUID(PathParam("id")), *body);
  RenderJson(TJsonUtils::ObjectToJsonText(*item));
}

void TIncidentTypeController::Remove() {
  TIncidentTypes().Delete(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204, "Record removed with success");
}

void TIncidentTypeController::RemoveList() {
  const auto ids = JsonTextAsObject<TIdArray>(Request().Body);
  TIncidentTypes().DeleteList(ids->id_array);
  RenderStatus(204, "Record removed with success");
}

void RegisterIncidentTypeControllers() {
  RegisterController<TIncidentTypeController>();
  RegisterController<TIncidentTypePermissionsController>();
}

}  // namespace dossiva::server::host

#include "server/host/controllers/IncidentTypePermissions.h"


#include "server/core/Utils.h"
#include "server/model/IncidentType.h"

namespace dossiva::server::host {

using namespace core;
using model::TIncidentTypePermissionsList;

namespace {
std::string ListJson(const TOwnedList<model::TIncidentTypePermissions>& list) {
  return ListToJson(list);
}
}  // namespace

void TIncidentTypePermissionsController::Declare(TControllerDeclaration<TIncidentTypePermissionsController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.IncidentType.Permissions.TIncidentTypePermissionsController")
      .Path("/incident_types")
      .Feature(kFeatureIncidentTypes)
      .SettingFeature();
  d.Action("GetGroupsPermissionsByIncidentType", THttpVerb::Get, "/{id}/permissions",
           &TIncidentTypePermissionsController::GetGroupsPermissionsByIncidentType)
      .AllowsListReadingAfterUserAuthenticated();
  d.Action("GetByLoggedUser", THttpVerb::Get, "/permissions/logged_user",
           &TIncidentTypePermissionsController::GetByLoggedUser)
      .AllowsListReadingAfterUserAuthenticated();
  d.Action("Insert", THttpVerb::Post, "/{id}/permissions", &TIncidentTypePermissionsController::Insert);
  d.Action("Remove", THttpVerb::Delete, "/{incident_type_id}/permissions/{id}",
           &TIncidentTypePermissionsController::Remove);
  d.Action("RemoveAll", THttpVerb::Delete, "/{id}/permissions/delete/all", &TIncidentTypePermissionsController::RemoveAll);
}

void TIncidentTypePermissionsController::GetGroupsPermissionsByIncidentType() {
  RenderJson(ListJson(TIncidentTypePermissionsList().ReturnList(TStringUtils::ToGUID(PathParam("id")))));
}

void TIncidentTypePermissionsController::GetByLoggedUser() {
  const auto userId = TStringUtils::ToGUID(LoggedUser() ? LoggedUser()->UserId : std::string());
  RenderJson(ListJson(TIncidentTypePermissionsList().ReturnListByUser(userId)));
}

void TIncidentTypePermissionsController::Insert() {
  // The type comes from the body; the path's id is not read.
  auto item = JsonTextAsObject<model::TIncidentTypePermissions>(Request().Body);
  TIncidentTypePermissionsList().Insert(*item);
  RenderJson(TJsonUtils::ObjectToJsonText(*item), 201);
}

void TIncidentTypePermissionsController::Remove() {
  TIncidentTypePermissionsList().Delete(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204, "Record removed with success");
}

void TIncidentTypePermissionsController::RemoveAll() {
  TIncidentTypePermissionsList().DeleteAll(TStringUtils::ToGUID(PathParam("id")));
  RenderStatus(204);
}

}  // namespace dossiva::server::host

/*
 * Serves the group permissions of incident types under the same "/incident_types" path and feature
 * as the types themselves. Each action builds a fresh TIncidentTypePermissionsList, calls one
 * method and renders a JSON list, the inserted item or 204.
 */
#include "server/host/controllers/IncidentTypePermissions.h"

#include "server/core/Model.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/controllers/IncidentType.h"
#include "server/model/IncidentType.h"

namespace dossiva::server::host::controllers {
namespace {

using model::TIncidentTypePermissionsList;

class TIncidentTypePermissionsController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentTypePermissionsController>& d) {
    using C = TIncidentTypePermissionsController;
    d.QualifiedName("Dossiva.Server.Controller.IncidentType.Permissions.TIncidentTypePermissionsController")
        .Path("/incident_types")
        .Feature(kFeatureIncidentTypes)
        .SettingFeature();
    // The two reads are open to any authenticated user, while insert and both deletes need the
    // incident types feature.
    d.Action("GetGroupsPermissionsByIncidentType", THttpVerb::Get, "/{id}/permissions",
             &C::GetGroupsPermissionsByIncidentType)
        .AllowsListReadingAfterUserAuthenticated();
    d.Action("GetByLoggedUser", THttpVerb::Get, "/permissions/logged_user", &C::GetByLoggedUser)
        .AllowsListReadingAfterUserAuthenticated();
    d.Action("Insert", THttpVerb::Post, "/{id}/permissions", &C::Insert);
    d.Action("Remove", THttpVerb::Delete, "/{incident_type_id}/permissions/{id}", &C::Remove);
    d.Action("RemoveAll", THttpVerb::Delete, "/{id}/permissions/delete/all", &C::RemoveAll);
  }

  // Here {id} is the incident type, and the list holds the groups' permissions for it.
  void GetGroupsPermissionsByIncidentType() { RenderJson(ListToJson(TIncidentTypePermissionsList().ReturnList(PathId()))); }

  void GetByLoggedUser() { RenderJson(ListToJson(TIncidentTypePermissionsList().ReturnListByUser(LoggedUserId()))); }

  void Insert() {
    // The type comes from the body; the path's id is not read.
    auto item = core::JsonTextAsObject<model::TIncidentTypePermissions>(Request().Body);
    TIncidentTypePermissionsList().Insert(*item);
    RenderJson(core::TJsonUtils::ObjectToJsonText(*item), 201);
  }

  void Remove() {
    // PathId() reads {id}, the permission row; the {incident_type_id} segment is not read.
    TIncidentTypePermissionsList().Delete(PathId());
    RenderStatus(204);
  }

  void RemoveAll() {
    // Here {id} is the incident type, and every permission of it is deleted.
    TIncidentTypePermissionsList().DeleteAll(PathId());
    RenderStatus(204);
  }
};

}  // namespace

void RegisterIncidentTypePermissionsControllers() { RegisterController<TIncidentTypePermissionsController>(); }

}  // namespace dossiva::server::host::controllers

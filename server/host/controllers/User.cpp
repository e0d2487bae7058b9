/*
 * Serves the "/users" routes and registers the other user and access controllers. TUsersController
 * derives from TUserProfileController with itself as argument, and the password, avatar and
 * settings actions it declares are members inherited from that base. The account, list, import,
 * delete, group and option actions parse the body, call TUsers or the group members model, and
 * render JSON or 204. Registration also installs the function that imports a video-management
 * server's users.
 */
#include "server/host/controllers/User.h"

#include "server/host/controllers/ForgotUserPassword.h"
#include "server/host/controllers/Module.h"
#include "server/host/controllers/UserGroup.h"
#include "server/host/controllers/UserLogged.h"
#include "server/host/controllers/UserRoutesCommon.h"
#include "server/host/controllers/VMSUser.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host::controllers {
namespace {

using model::TUsers;

class TUsersController : public TUserProfileController<TUsersController> {
 public:
  static void Declare(TControllerDeclaration<TUsersController>& d) {
    using C = TUsersController;
    d.QualifiedName("Dossiva.Server.Controller.User.TUsersController").Path("/users").Feature(std::string(kFeatureUsers));
    // Reading one user, the list and avatars is open to any authenticated user; every other action
    // needs the users feature.
    d.Action("Get", THttpVerb::Get, "/{id}", &C::Get).AllowsListReadingAfterUserAuthenticated();
    d.Action("GetList", THttpVerb::Get, "", &C::GetList).AllowsListReadingAfterUserAuthenticated();
    d.Action("Insert", THttpVerb::Post, "", &C::Insert);
    d.Action("ImportList", THttpVerb::Post, "/import", &C::ImportList);
    d.Action("Update", THttpVerb::Put, "/{id}", &C::Update);
    d.Action("Remove", THttpVerb::Delete, "/{id}", &C::Remove);
    d.Action("Removes", THttpVerb::Delete, "", &C::Removes);
    d.Action("UpdatePassword", THttpVerb::Put, "/{id}/password", &C::UpdatePassword);
    d.Action("ResetPassword", THttpVerb::Put, "/{id}/password_reset", &C::ResetPassword);
    d.Action("GetAvatar", THttpVerb::Get, "/{id}/avatar", &C::GetAvatar).AllowsListReadingAfterUserAuthenticated();
    d.Action("UpdateAvatar", THttpVerb::Put, "/{id}/avatar", &C::UpdateAvatar);
    d.Action("RemoveAvatar", THttpVerb::Delete, "/{id}/avatar", &C::RemoveAvatar);
    d.Action("GetSettings", THttpVerb::Get, "/{id}/settings", &C::GetSettings);
    d.Action("InsertSettings", THttpVerb::Post, "/{id}/settings", &C::InsertSettings);
    d.Action("UpdateSettings", THttpVerb::Put, "/{id}/settings", &C::UpdateSettings);
    d.Action("GetGroups", THttpVerb::Get, "/{id}/groups", &C::GetGroups);
    d.Action("UpdateActiveStates", THttpVerb::Put, "/options/actives", &C::UpdateActiveStates);
    d.Action("UpdateUserKindList", THttpVerb::Patch, "/options/kinds", &C::UpdateUserKindList);
  }

  // The user of the path.
  base::TGUID ProfileUserId() const { return PathId(); }

  // The "including_deleted" query flag is passed on to the look-up.
  void Get() { RenderJson(core::TJsonUtils::ObjectToJsonText(*TUsers().ReturnUser(PathId(), GetIncludingDeletedParam()))); }

  void GetList() { RenderJson(ListToJson(TUsers().ReturnList(GetIncludingDeletedParam()))); }

  void Insert() {
    auto user = core::JsonTextAsObject<model::TUser>(Request().Body);
    TUsers().Insert(*user);
    // Answers 201 with the body object as it is after Insert.
    RenderJson(core::TJsonUtils::ObjectToJsonText(*user), 201);
  }

  void ImportList() {
    auto list = core::JsonTextAsObject<model::TUsersList>(Request().Body);
    // The answer is the import result turned into JSON by ImportedUsersToJson, not the request
    // body.
    RenderJson(model::ImportedUsersToJson(TUsers().ImportList(*list)), 201);
  }

  void Remove() {
    TUsers().Delete(PathId());
    RenderStatus(204);
  }

  void Removes() {
    auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
    TUsers().DeleteList(ids->id_array);
    RenderStatus(204);
  }

  void ResetPassword() {
    auto body = core::JsonTextAsObject<model::TNewPasswordData>(Request().Body);
    // The reset goes through the same UpdatePassword model call, with the new-password body and
    // the logged-in user's id.
    TUsers().UpdatePassword(PathId(), *body, LoggedUserId());
    RenderStatus(204);
  }

  // Reads the groups of the path's user from the group members model.
  void GetGroups() { RenderJson(ListToJson(model::TUserGroupsUsers().GetGroupsByUser(PathId()))); }

  void UpdateActiveStates() {
    auto body = core::JsonTextAsObject<model::TUsersActiveStates>(Request().Body);
    TUsers().UpdateActiveStates(*body);
    RenderStatus(204);
  }

  void UpdateUserKindList() {
    auto body = core::JsonTextAsObject<model::TUsersKindList>(Request().Body);
    TUsers().UpdateUserKindList(*body);
    RenderStatus(204);
  }
};

// The store behind the import of a video-management server's users.
void InstallVMSUserImporter() {
  // The importer parses the body as a user list and imports it for the given server id, returning
  // the result as JSON text; each call builds its own TUsers.
  SetVMSUserImporter([](std::string_view body, const base::TGUID& serverId) {
    auto list = core::JsonTextAsObject<model::TUsersList>(body);
    return model::ImportedUsersToJson(TUsers().ImportListFromVMS(*list, serverId));
  });
}

}  // namespace

void RegisterUsersAndAccessControllers() {
  InstallVMSUserImporter();
  RegisterController<TUsersController>();
  // Registers the logged-in user, password recovery, user group and module controllers after the
  // users controller.
  RegisterUserLoggedControllers();
  RegisterForgotUserPasswordControllers();
  RegisterUserGroupControllers();
  RegisterModuleControllers();
}

}  // namespace dossiva::server::host::controllers

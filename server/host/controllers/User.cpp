#include "server/host/controllers/User.h"

#include "server/host/controllers/ForgotUserPassword.h"
#include "server/host/controllers/Module.h"
#include "server/host/controllers/UserGroup.h"
#include "server/host/controllers/UserLogged.h"
#include "server/host/controllers/UserRoutesCommon.h"
#include "server/host/controllers/VMSUser.h"
#include "server/model/User.h"
#include "server/model/UserSetting.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host {

using namespace user_routes;
using model::TUsers;

void TUsersController::Declare(TControllerDeclaration<TUsersController>& d) {
  using C = TUsersController;
  d.QualifiedName("Dossiva.Server.Controller.User.TUsersController").Path("/users").Feature(std::string(kFeatureUsers));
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

void TUsersController::Get() {
  auto user = TUsers().ReturnUser(PathId(*this), GetIncludingDeletedParam());
  RenderJson(core::TJsonUtils::ObjectToJsonText(*user));
}

void TUsersController::GetList() { RenderJson(ListToJson(TUsers().ReturnList(GetIncludingDeletedParam()))); }

void TUsersController::Insert() {
  auto user = core::JsonTextAsObject<model::TUser>(Request().Body);
  TUsers().Insert(*user);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*user), 201);
}

void TUsersController::ImportList() {
  auto list = core::JsonTextAsObject<model::TUsersList>(Request().Body);
  RenderJson(model::ImportedUsersToJson(TUsers().ImportList(*list)), 201);
}

void TUsersController::Update() {
  auto body = core::JsonTextAsObject<model::TUserCustomDetails>(Request().Body);
  auto user = TUsers().UpdateByCaller(PathId(*this), *body, LoggedUserId(*this));
  RenderJson(core::TJsonUtils::ObjectToJsonText(*user));
}

void TUsersController::Remove() {
  TUsers().Delete(PathId(*this));
  RenderStatus(204, std::string(kMsgRemoved));
}

void TUsersController::Removes() {
  auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
  TUsers().DeleteList(ids->id_array);
  RenderStatus(204, std::string(kMsgRemoved));
}

void TUsersController::UpdatePassword() {
  auto body = core::JsonTextAsObject<model::TUserPassword>(Request().Body);
  TUsers().UpdatePassword(PathId(*this), *body);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUsersController::ResetPassword() {
  auto body = core::JsonTextAsObject<model::TNewPasswordData>(Request().Body);
  TUsers().UpdatePassword(PathId(*this), *body, LoggedUserId(*this));
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUsersController::GetAvatar() {
  const auto bytes = TUsers().ReturnAvatarImage(PathId(*this));
  Response().SetContentType("image/png");
  RenderText(std::string(bytes.begin(), bytes.end()));
}

void TUsersController::UpdateAvatar() {
  const auto id = PathId(*this);
  const auto image = FirstMultipartFile(Request());
  TUsers().UpdateAvatar(id, &image);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUsersController::RemoveAvatar() {
  TUsers().UpdateAvatar(PathId(*this), nullptr);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUsersController::GetSettings() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().ReturnItem(PathId(*this))));
}

void TUsersController::InsertSettings() {
  auto body = core::JsonTextAsObject<model::TUserSetting>(Request().Body);
  model::TUserSettings().Insert(PathId(*this), *body);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*body), 201);
}

void TUsersController::UpdateSettings() {
  auto body = core::JsonTextAsObject<model::TUserSettingCustom>(Request().Body);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().Update(PathId(*this), *body)));
}

void TUsersController::GetGroups() { RenderJson(ListToJson(model::TUserGroupsUsers().GetGroupsByUser(PathId(*this)))); }

void TUsersController::UpdateActiveStates() {
  auto body = core::JsonTextAsObject<model::TUsersActiveStates>(Request().Body);
  TUsers().UpdateActiveStates(*body);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUsersController::UpdateUserKindList() {
  auto body = core::JsonTextAsObject<model::TUsersKindList>(Request().Body);
  TUsers().UpdateUserKindList(*body);
  RenderStatus(204, std::string(kMsgUpdated));
}

void RegisterUserControllers() { RegisterController<TUsersController>(); }

void InstallVMSUserImporter() {
  controllers::SetVMSUserImporter([](std::string_view body, const base::TGUID& serverId) {
    auto list = core::JsonTextAsObject<model::TUsersList>(body);
    return model::ImportedUsersToJson(TUsers().ImportListFromVMS(*list, serverId));
  });
}

void RegisterUsersAndAccessControllers() {
  InstallVMSUserImporter();
  RegisterUserControllers();
  RegisterUserLoggedControllers();
  RegisterForgotUserPasswordControllers();
  RegisterUserGroupControllers();
  RegisterModuleControllers();
}

}  // namespace dossiva::server::host

#include "server/host/controllers/UserLogged.h"

#include "server/host/controllers/UserRoutesCommon.h"
#include "server/model/User.h"
#include "server/model/UserSetting.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host {

using namespace user_routes;
using model::TUsers;

void TUserLoggedController::Declare(TControllerDeclaration<TUserLoggedController>& d) {
  using C = TUserLoggedController;
  d.QualifiedName("Dossiva.Server.Controller.UserLogged.TUserLoggedController").Path("/user_logged");
  d.Action("GetLogged", THttpVerb::Get, "", &C::GetLogged);
  d.Action("Update", THttpVerb::Put, "", &C::Update);
  d.Action("UpdatePassword", THttpVerb::Put, "/password", &C::UpdatePassword);
  d.Action("GetAvatar", THttpVerb::Get, "/avatar", &C::GetAvatar);
  d.Action("UpdateAvatar", THttpVerb::Put, "/avatar", &C::UpdateAvatar);
  d.Action("RemoveAvatar", THttpVerb::Delete, "/avatar", &C::RemoveAvatar);
  d.Action("GetSettings", THttpVerb::Get, "/settings", &C::GetSettings);
  d.Action("InsertSettings", THttpVerb::Post, "/settings", &C::InsertSettings);
  d.Action("UpdateSettings", THttpVerb::Put, "/settings", &C::UpdateSettings);
  d.Action("GetFeatures", THttpVerb::Get, "/features", &C::GetFeatures);
}

void TUserLoggedController::GetLogged() {
  auto user = TUsers().ReturnUser(LoggedUserId(*this), false);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*user));
}

void TUserLoggedController::Update() {
  const auto self = LoggedUserId(*this);
  auto body = core::JsonTextAsObject<model::TUserCustomDetails>(Request().Body);
  auto user = TUsers().UpdateByCaller(self, *body, self);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*user));
}

void TUserLoggedController::UpdatePassword() {
  auto body = core::JsonTextAsObject<model::TUserPassword>(Request().Body);
  TUsers().UpdatePassword(LoggedUserId(*this), *body);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUserLoggedController::GetAvatar() {
  const auto bytes = TUsers().ReturnAvatarImage(LoggedUserId(*this));
  Response().SetContentType("image/png");
  RenderText(std::string(bytes.begin(), bytes.end()));
}

void TUserLoggedController::UpdateAvatar() {
  const auto self = LoggedUserId(*this);
  const auto image = FirstMultipartFile(Request());
  TUsers().UpdateAvatar(self, &image);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUserLoggedController::RemoveAvatar() {
  TUsers().UpdateAvatar(LoggedUserId(*this), nullptr);
  RenderStatus(204, std::string(kMsgUpdated));
}

void TUserLoggedController::GetSettings() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().ReturnItem(LoggedUserId(*this))));
}

void TUserLoggedController::InsertSettings() {
  auto body = core::JsonTextAsObject<model::TUserSetting>(Request().Body);
  model::TUserSettings().Insert(LoggedUserId(*this), *body);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*body), 201);
}

void TUserLoggedController::UpdateSettings() {
  auto body = core::JsonTextAsObject<model::TUserSettingCustom>(Request().Body);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().Update(LoggedUserId(*this), *body)));
}

void TUserLoggedController::GetFeatures() {
  RenderJson(ListToJson(model::TUserGroupsFeatures().GetFeaturesByUser(LoggedUserId(*this))));
}

void RegisterUserLoggedControllers() { RegisterController<TUserLoggedController>(); }

}  // namespace dossiva::server::host

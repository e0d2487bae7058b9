/*
 * Gives the logged-in user their own account under "/user_logged". It offers the profile actions
 * shared through TUserProfileController, plus reads of the user's details and of the user's
 * features. ProfileUserId answers LoggedUserId(), so every action works on the token's user and no
 * route takes an id. Unlike the user-group routes, no feature is declared here.
 */
#include "server/host/controllers/UserLogged.h"

#include "server/host/controllers/UserRoutesCommon.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host::controllers {
namespace {

class TUserLoggedController : public TUserProfileController<TUserLoggedController> {
 public:
  static void Declare(TControllerDeclaration<TUserLoggedController>& d) {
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

  // The token's user.
  base::TGUID ProfileUserId() const { return LoggedUserId(); }

  void GetLogged() { RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUsers().ReturnUser(LoggedUserId(), false))); }

  // Unlike the group route, this looks the grants up by user instead of by group.
  void GetFeatures() { RenderJson(ListToJson(model::TUserGroupsFeatures().GetFeaturesByUser(LoggedUserId()))); }
};

}  // namespace

void RegisterUserLoggedControllers() { RegisterController<TUserLoggedController>(); }

}  // namespace dossiva::server::host::controllers

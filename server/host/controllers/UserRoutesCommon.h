#pragma once
// What the controllers of users, groups and rights share: the feature ids they require,
// and the actions on one user's own profile (avatar, settings, details, password) that
// "/users/{id}" and "/user_logged" both offer.
#include <string_view>

#include "base/Guid.h"
#include "server/core/Model.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/model/User.h"
#include "server/model/UserSetting.h"

namespace dossiva::server::host::controllers {

// Feature ids of the rights these controllers require.
inline constexpr std::string_view kFeatureUsers = "{28D0F7FB-8C1E-458B-82BB-151EBE34A276}";
inline constexpr std::string_view kFeatureUserGroups = "{CA623E54-3F5D-4720-8791-3BF7F349FE82}";
inline constexpr std::string_view kFeatureSystemModules = "{F1F76662-1CFA-43D8-96EB-655BC6F97D8B}";

// The first file of a "multipart/form-data" body: 400 / 1003 when the body is not such a
// form or holds no file.
core::TBytes FirstMultipartFile(const TController& controller);

// The profile actions of the user that the controller's ProfileUserId() names.
template <class TSelf>
class TUserProfileController : public TController {
 public:
  void Update() {
    auto body = core::JsonTextAsObject<model::TUserCustomDetails>(Request().Body);
    auto user = model::TUsers().UpdateByCaller(Derived().ProfileUserId(), *body, LoggedUserId());
    RenderJson(core::TJsonUtils::ObjectToJsonText(*user));
  }
  void UpdatePassword() {
    auto body = core::JsonTextAsObject<model::TUserPassword>(Request().Body);
    model::TUsers().UpdatePassword(Derived().ProfileUserId(), *body);
    RenderStatus(204);
  }
  void GetAvatar() {
    const auto bytes = model::TUsers().ReturnAvatarImage(Derived().ProfileUserId());
    Response().SetContentType("image/png");
    RenderText(std::string(bytes.begin(), bytes.end()));
  }
  void UpdateAvatar() {
    const auto id = Derived().ProfileUserId();
    const auto image = FirstMultipartFile(*this);
    model::TUsers().UpdateAvatar(id, &image);
    RenderStatus(204);
  }
  void RemoveAvatar() {
    model::TUsers().UpdateAvatar(Derived().ProfileUserId(), nullptr);
    RenderStatus(204);
  }
  void GetSettings() {
    RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().ReturnItem(Derived().ProfileUserId())));
  }
  void InsertSettings() {
    auto body = core::JsonTextAsObject<model::TUserSetting>(Request().Body);
    model::TUserSettings().Insert(Derived().ProfileUserId(), *body);
    RenderJson(core::TJsonUtils::ObjectToJsonText(*body), 201);
  }
  void UpdateSettings() {
    auto body = core::JsonTextAsObject<model::TUserSettingCustom>(Request().Body);
    RenderJson(core::TJsonUtils::ObjectToJsonText(*model::TUserSettings().Update(Derived().ProfileUserId(), *body)));
  }

 private:
  const TSelf& Derived() const { return static_cast<const TSelf&>(*this); }
};

}  // namespace dossiva::server::host::controllers

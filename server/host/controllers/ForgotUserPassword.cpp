/*
 * Declares the two password-recovery routes under "/user_password" and hands their work to the
 * user model.
 */
#include "server/host/controllers/ForgotUserPassword.h"

#include "server/host/Controller.h"
#include "server/host/controllers/UserRoutesCommon.h"
#include "server/model/User.h"

namespace dossiva::server::host::controllers {

namespace {

class TForgotUserPasswordController : public TController {
 public:
  static void Declare(TControllerDeclaration<TForgotUserPasswordController>& d);
  // 204 also for a user name that does not exist, so the answer tells nothing about it.
  void ForgotPassword();
  void ForgotPasswordSetNew();
};

void TForgotUserPasswordController::Declare(TControllerDeclaration<TForgotUserPasswordController>& d) {
  using C = TForgotUserPasswordController;
  d.QualifiedName("Dossiva.Server.Controller.ForgotUserPassword.TForgotUserPasswordController")
      .Path("/user_password")
      .WithoutAuthentication();
  d.Action("ForgotPassword", THttpVerb::Get, "/{username}", &C::ForgotPassword);
  d.Action("ForgotPasswordSetNew", THttpVerb::Patch, "/{token}", &C::ForgotPasswordSetNew);
}

void TForgotUserPasswordController::ForgotPassword() {
  try {
    model::TUsers().ForgotPassword(PathParam("username"));
  } catch (const core::EExceptionNotFound&) {
    // The same answer as for an existing user.
  }
  // Reached both after success and after a swallowed not-found, so both give the same empty 204.
  RenderStatus(204);
}

void TForgotUserPasswordController::ForgotPasswordSetNew() {
  // The new password comes from the JSON body and the token from the path. Parse or model errors
  // propagate to the engine, which renders them.
  auto body = core::JsonTextAsObject<model::TUserPassword>(Request().Body);
  model::TUsers().ForgotPasswordSetNew(PathParam("token"), *body);
  RenderStatus(204);
}

}  // namespace

void RegisterForgotUserPasswordControllers() { RegisterController<TForgotUserPasswordController>(); }

}  // namespace dossiva::server::host::controllers

#pragma once
// Password recovery by mail and token; no token of login is needed.
#include "server/host/Controller.h"

namespace dossiva::server::host {

class TForgotUserPasswordController : public TController {
 public:
  static void Declare(TControllerDeclaration<TForgotUserPasswordController>& d);
  // 204 also for a user name that does not exist, so the answer tells nothing about it.
  void ForgotPassword();
  void ForgotPasswordSetNew();
};

void RegisterForgotUserPasswordControllers();

}  // namespace dossiva::server::host

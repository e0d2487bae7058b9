#pragma once
// The logged-in user's own account; every action works on the token's user.
#include "server/host/Controller.h"

namespace dossiva::server::host {

class TUserLoggedController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUserLoggedController>& d);
  void GetLogged();
  void Update();
  void UpdatePassword();
  void GetAvatar();
  void UpdateAvatar();
  void RemoveAvatar();
  void GetSettings();
  void InsertSettings();
  void UpdateSettings();
  void GetFeatures();
};

void RegisterUserLoggedControllers();

}  // namespace dossiva::server::host

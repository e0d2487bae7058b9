#pragma once
// Users: accounts, avatars, passwords, groups, active states and kinds.
#include "server/host/Controller.h"

namespace dossiva::server::host {

class TUsersController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUsersController>& d);
  void Get();
  void GetList();
  void Insert();
  void ImportList();
  void Update();
  void Remove();
  void Removes();
  void UpdatePassword();
  void ResetPassword();
  void GetAvatar();
  void UpdateAvatar();
  void RemoveAvatar();
  void GetSettings();
  void InsertSettings();
  void UpdateSettings();
  void GetGroups();
  void UpdateActiveStates();
  void UpdateUserKindList();
};

void RegisterUserControllers();

// The user store behind the import of a video-management server's users.
void InstallVMSUserImporter();

// Every controller of users, groups and rights: users, the logged-in user, password
// recovery, user groups with their grants and members, modules; and the importer above.
void RegisterUsersAndAccessControllers();

}  // namespace dossiva::server::host

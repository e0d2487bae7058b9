#pragma once
// User groups with their members and granted features, and the raw tables of grants
// and memberships.
#include "server/host/Controller.h"

namespace dossiva::server::host {

class TUserGroupController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUserGroupController>& d);
  void Get();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void Removes();
  void GetUsers();
  void AddUsers();
  void DeleteUser();
  void DeleteUsers();
  void GetFeatures();
  void AddFeatures();
  void UpdateFeatures();
  void DeleteFeature();
  void DeleteFeatures();
};

class TUserGroupFeatureController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUserGroupFeatureController>& d);
  void Get();
  void GetList();
};

class TUserGroupUserController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUserGroupUserController>& d);
  void Get();
  void GetList();
  void Insert();
  void Remove();
};

void RegisterUserGroupControllers();

}  // namespace dossiva::server::host

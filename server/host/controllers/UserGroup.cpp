/*
 * Serves user groups over HTTP. One controller under "/user_groups" handles the groups, their
 * members and their granted features; two smaller controllers expose the raw membership and grant
 * rows. Each action reads the path id or the JSON body and calls a model collection built for that
 * call (TUserGroups, TUserGroupsUsers or TUserGroupsFeatures). It then renders JSON or a bare
 * status. The bulk actions share BodyIds for their {"id_array": [...]} bodies, and all three
 * controllers declare the same user-groups feature.
 */
#include "server/host/controllers/UserGroup.h"

#include "server/host/Controller.h"
#include "server/host/controllers/UserRoutesCommon.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::host::controllers {

using model::TUserGroups;
using model::TUserGroupsFeatures;
using model::TUserGroupsUsers;

namespace {

// Reads a bulk body such as {"id_array": ["a", "b"]}. The ids stay strings and go to the model
// calls as they are.
std::vector<std::string> BodyIds(TController& controller) {
  return core::JsonTextAsObject<core::TIdArray>(controller.Request().Body)->id_array;
}

// Handles a group and its two link lists. "{id}" is always the group, read by PathId() with no
// name, while the single-member and single-feature routes read their second key by name.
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

// Every route here requires the user-groups feature. Collection and "/{id}" routes that share a
// path differ only by verb. For example, DELETE "/user_groups/{id}/users" removes the users named
// in the body, while DELETE "/user_groups/{id}/users/{user_id}" removes one.
void TUserGroupController::Declare(TControllerDeclaration<TUserGroupController>& d) {
  using C = TUserGroupController;
  d.QualifiedName("Dossiva.Server.Controller.UserGroup.TUserGroupController")
      .Path("/user_groups")
      .Feature(std::string(kFeatureUserGroups));
  d.Action("Get", THttpVerb::Get, "/{id}", &C::Get);
  d.Action("GetList", THttpVerb::Get, "", &C::GetList);
  d.Action("Insert", THttpVerb::Post, "", &C::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &C::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &C::Remove);
  d.Action("Removes", THttpVerb::Delete, "", &C::Removes);
  d.Action("GetUsers", THttpVerb::Get, "/{id}/users", &C::GetUsers);
  d.Action("AddUsers", THttpVerb::Post, "/{id}/users", &C::AddUsers);
  d.Action("DeleteUser", THttpVerb::Delete, "/{id}/users/{user_id}", &C::DeleteUser);
  d.Action("DeleteUsers", THttpVerb::Delete, "/{id}/users", &C::DeleteUsers);
  d.Action("GetFeatures", THttpVerb::Get, "/{id}/features", &C::GetFeatures);
  d.Action("AddFeatures", THttpVerb::Post, "/{id}/features", &C::AddFeatures);
  d.Action("UpdateFeatures", THttpVerb::Put, "/{id}/features", &C::UpdateFeatures);
  d.Action("DeleteFeature", THttpVerb::Delete, "/{id}/features/{feature_id}", &C::DeleteFeature);
  d.Action("DeleteFeatures", THttpVerb::Delete, "/{id}/features", &C::DeleteFeatures);
}

void TUserGroupController::Get() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TUserGroups().ReturnItem(PathId())));
}

void TUserGroupController::GetList() { RenderJson(ListToJson(TUserGroups().ReturnList())); }

// The parsed group is inserted and then rendered, so the 201 body shows the object as Insert
// leaves it.
void TUserGroupController::Insert() {
  auto group = core::JsonTextAsObject<model::TUserGroup>(Request().Body);
  TUserGroups().Insert(*group);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*group), 201);
}

// The body parses as TUserGroupCustom rather than TUserGroup. The answer is the group that Update
// returns, not the body.
void TUserGroupController::Update() {
  auto body = core::JsonTextAsObject<model::TUserGroupCustom>(Request().Body);
  auto group = TUserGroups().Update(PathId(), *body);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*group));
}

void TUserGroupController::Remove() {
  TUserGroups().Delete(PathId());
  RenderStatus(204);
}

// Answers 204 with no body after DeleteList has taken every id of the body.
void TUserGroupController::Removes() {
  TUserGroups().DeleteList(BodyIds(*this));
  RenderStatus(204);
}

void TUserGroupController::GetUsers() { RenderJson(ListToJson(TUserGroupsUsers().GetUsersByGroup(PathId()))); }

// The group comes from the path and the users from the body, as in POST /user_groups/{id}/users
// with {"id_array": [...]}.
void TUserGroupController::AddUsers() {
  TUserGroupsUsers().AddUsers(PathId(), BodyIds(*this));
  RenderStatus(204);
}

// Removes one membership: the group comes from "{id}" and the user from "{user_id}".
void TUserGroupController::DeleteUser() {
  TUserGroupsUsers().DeleteUserByGroup(PathId(), PathId("user_id"));
  RenderStatus(204);
}

void TUserGroupController::DeleteUsers() {
  TUserGroupsUsers().DeleteUsersByGroup(PathId(), BodyIds(*this));
  RenderStatus(204);
}

void TUserGroupController::GetFeatures() {
  RenderJson(ListToJson(TUserGroupsFeatures().GetFeaturesByGroup(PathId())));
}

void TUserGroupController::AddFeatures() {
  TUserGroupsFeatures().AddFeatures(PathId(), BodyIds(*this));
  RenderStatus(204);
}

// Passes the body's whole id list to UpdateFeatures, as AddFeatures does with its list. Both
// answer 204.
void TUserGroupController::UpdateFeatures() {
  TUserGroupsFeatures().UpdateFeatures(PathId(), BodyIds(*this));
  RenderStatus(204);
}

// Works like DeleteUser, with the feature read from "{feature_id}".
void TUserGroupController::DeleteFeature() {
  TUserGroupsFeatures().DeleteFeatureByGroup(PathId(), PathId("feature_id"));
  RenderStatus(204);
}

void TUserGroupController::DeleteFeatures() {
  TUserGroupsFeatures().DeleteFeaturesByGroup(PathId(), BodyIds(*this));
  RenderStatus(204);
}

// ---- raw tables ----------------------------------------------------------------------------------

void TUserGroupFeatureController::Declare(TControllerDeclaration<TUserGroupFeatureController>& d) {
  // The grant rows get only Get and GetList under "/user_groups_features"; they are written
  // through the group routes above.
  d.QualifiedName("Dossiva.Server.Controller.UserGroupFeature.TUserGroupFeatureController")
      .Path("/user_groups_features")
      .Feature(std::string(kFeatureUserGroups));
  d.Action("Get", THttpVerb::Get, "/{id}", &TUserGroupFeatureController::Get);
  d.Action("GetList", THttpVerb::Get, "", &TUserGroupFeatureController::GetList);
}

void TUserGroupFeatureController::Get() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TUserGroupsFeatures().ReturnItem(PathId())));
}

void TUserGroupFeatureController::GetList() { RenderJson(ListToJson(TUserGroupsFeatures().ReturnList())); }

void TUserGroupUserController::Declare(TControllerDeclaration<TUserGroupUserController>& d) {
  using C = TUserGroupUserController;
  // Membership rows can also be inserted and removed one row at a time by the row's own id, under
  // "/user_groups_users".
  d.QualifiedName("Dossiva.Server.Controller.UserGroupUser.TUserGroupUserController")
      .Path("/user_groups_users")
      .Feature(std::string(kFeatureUserGroups));
  d.Action("Get", THttpVerb::Get, "/{id}", &C::Get);
  d.Action("GetList", THttpVerb::Get, "", &C::GetList);
  d.Action("Insert", THttpVerb::Post, "", &C::Insert);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &C::Remove);
}

void TUserGroupUserController::Get() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TUserGroupsUsers().ReturnItem(PathId())));
}

void TUserGroupUserController::GetList() { RenderJson(ListToJson(TUserGroupsUsers().ReturnList())); }

// The 201 body is the row as Insert leaves it.
void TUserGroupUserController::Insert() {
  auto row = core::JsonTextAsObject<model::TUserGroupUser>(Request().Body);
  TUserGroupsUsers().Insert(*row);
  RenderJson(core::TJsonUtils::ObjectToJsonText(*row), 201);
}

void TUserGroupUserController::Remove() {
  TUserGroupsUsers().Delete(PathId());
  RenderStatus(204);
}

}  // namespace

// Registers all three controllers of this file.
void RegisterUserGroupControllers() {
  RegisterController<TUserGroupController>();
  RegisterController<TUserGroupFeatureController>();
  RegisterController<TUserGroupUserController>();
}

}  // namespace dossiva::server::host::controllers

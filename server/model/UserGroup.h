#pragma once
// Rights: modules and their features (fixed data), user groups, the features granted
// to groups and the groups' members. A user holds the features of its groups; the
// built-in administrator holds every feature.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ModelList.h"

namespace dossiva::server::model {

class TModuleCustom : public core::TModel {
 public:
  std::string name;
  DOSSIVA_CLASS(TModuleCustom, (core::TModel), (name))
};
class TModule : public TModuleCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS(TModule, (TModuleCustom), (id))
};

class TFeatureCustom : public core::TModel {
 public:
  std::string name;
  base::TGUID module_id;
  DOSSIVA_CLASS(TFeatureCustom, (core::TModel), (name, module_id))
};
class TFeature : public TFeatureCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS(TFeature, (TFeatureCustom), (id))
};

class TUserGroupCustom : public core::TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  DOSSIVA_CLASS(TUserGroupCustom, (core::TModel), (name, description))
};
class TUserGroup : public TUserGroupCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS(TUserGroup, (TUserGroupCustom), (id))
};

// One grant of a feature to a group.
class TUserGroupFeatureCustom : public core::TModel {
 public:
  base::TGUID group_id;
  base::TGUID feature_id;
  DOSSIVA_CLASS(TUserGroupFeatureCustom, (core::TModel), (group_id, feature_id))
};
class TUserGroupFeature : public TUserGroupFeatureCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS(TUserGroupFeature, (TUserGroupFeatureCustom), (id))
};

// One membership; its two ids travel in the braced form.
class TUserGroupUserCustom : public core::TModel {
 public:
  base::TGUID group_id;
  base::TGUID user_id;
  DOSSIVA_CLASS(TUserGroupUserCustom, (core::TModel), (group_id, user_id))
};
class TUserGroupUser : public TUserGroupUserCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS(TUserGroupUser, (TUserGroupUserCustom), (id))
};

class TModules : public core::TModelList<TModule> {};

class TFeatures : public core::TModelList<TFeature> {
 public:
  // The module's features; an unknown module gives an empty list.
  core::TOwnedList<TFeature> ReturnListByModule(const base::TGUID& moduleId);
};

class TUserGroups : public core::TModelList<TUserGroup> {};

class TUserGroupsFeatures : public core::TModelList<TUserGroupFeature> {
 public:
  using core::TModelList<TUserGroupFeature>::DeleteList;
  // A grant the group already holds: item 1008 on "feature_id".
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;

  // One insert per id, in order; the first failure ends the operation.
  void AddFeatures(const base::TGUID& groupId, const std::vector<std::string>& featuresId);
  // Replaces every grant of the group in one transaction (404 for an unknown group).
  void UpdateFeatures(const base::TGUID& groupId, const std::vector<std::string>& featuresId);
  // 404 when the group does not hold the feature.
  void DeleteFeatureByGroup(const base::TGUID& groupId, const base::TGUID& featureId);
  // One transaction; pairs that do not exist are skipped; an empty list is refused.
  void DeleteFeaturesByGroup(const base::TGUID& groupId, const std::vector<std::string>& featuresId);
  core::TOwnedList<core::TResourceId> GetFeaturesByGroup(const base::TGUID& groupId);
  // Every feature for the administrator, else each feature of the user's groups once.
  core::TOwnedList<core::TResourceId> GetFeaturesByUser(const base::TGUID& userId);
};

class TUserGroupsUsers : public core::TModelList<TUserGroupUser> {
 public:
  using core::TModelList<TUserGroupUser>::DeleteList;
  // A member already in the group: item 1008 on "user_id".
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;

  void AddUsers(const base::TGUID& groupId, const std::vector<std::string>& usersId);
  void DeleteUserByGroup(const base::TGUID& groupId, const base::TGUID& userId);
  void DeleteUsersByGroup(const base::TGUID& groupId, const std::vector<std::string>& usersId);
  core::TOwnedList<core::TResourceId> GetUsersByGroup(const base::TGUID& groupId);
  core::TOwnedList<core::TResourceId> GetGroupsByUser(const base::TGUID& userId);
};

}  // namespace dossiva::server::model

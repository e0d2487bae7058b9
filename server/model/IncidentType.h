#pragma once
// Incident types: a tree of kinds of incident, each with its form, an optional fixed
// priority and whether a location is asked for; deleted logically. Per type, user
// groups hold permissions (view, create, edit, delete) that decide which incidents a
// user sees and may change.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

enum class TIncidentTypeLocationSelection { none = 0, optional = 1, mandatory = 2 };
BOOST_DESCRIBE_ENUM(TIncidentTypeLocationSelection, none, optional, mandatory)

// The body of an update. "deleted" is never read from or written by a request body.
class TIncidentTypeCustom : public core::TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  std::optional<base::TGUID> form_id;
  std::optional<base::TGUID> priority_id;
  std::optional<base::TGUID> owner_id;
  bool deleted = false;
  TIncidentTypeLocationSelection location_selection = TIncidentTypeLocationSelection::none;
  DOSSIVA_CLASS_INLINE(TIncidentTypeCustom, (core::TModel),
                       (name, description, form_id, priority_id, owner_id, deleted, location_selection))
};
inline core::TClassDecl TIncidentTypeCustom::ClassDecl() {
  using core::Field;
  return {"incident_types",
          {
              Field("name").Required().Length(1, 100).Unique(),
              Field("description").Max(300),
              Field("form_id").ForeignKey("forms"),
              Field("priority_id").ForeignKey("priorities"),
              Field("owner_id").ForeignKey("incident_types"),
              Field("deleted").NoJson().NoUpdate(),
              Field("location_selection").Required().Range(0, 2),
          }};
}

class TIncidentType : public TIncidentTypeCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TIncidentType, (TIncidentTypeCustom), (id))
};
inline core::TClassDecl TIncidentType::ClassDecl() {
  using core::Field;
  return {{}, {Field("id"), Field("deleted").NoJsonIn().NoUpdate()}};
}

// A type with its child types ("childs", filled only when the types are read as a tree).
class TIncidentTypeDetails : public TIncidentType {
 public:
  std::vector<std::unique_ptr<TIncidentTypeDetails>> childs;
  DOSSIVA_CLASS_INLINE(TIncidentTypeDetails, (TIncidentType), (childs))
};
inline core::TClassDecl TIncidentTypeDetails::ClassDecl() {
  using core::Field;
  return {{}, {Field("childs").NoJsonIn()}};
}

class TIncidentTypes : public core::TModelList<TIncidentTypeDetails> {
 public:
  using core::TModelList<TIncidentTypeDetails>::ReturnItem;
  using core::TModelList<TIncidentTypeDetails>::ReturnList;
  using core::TModelList<TIncidentTypeDetails>::Update;

  // Unique among types not deleted.
  std::string UniqueCountSQL(const std::string& column) const override;
  // A type may not be its own owner, nor sit under a chain of owners that leads back
  // to it through two or more other types (item 1002 "owner_id"). Placing A under B
  // while B is under A is allowed: the update moves B to the top level.
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;
  // After the inherited step: when the new owner (which must exist and not be deleted,
  // else 404) is itself under this type, the owner moves to the top level.
  bool DoUpdate(core::TModel& currentItem, core::TModel& customItem, core::TErrorResponsePtr& errorResponse) override;
  // Marks the type deleted and moves its children to the top level.
  void ExecLogicalDelete(const base::TGUID& key, core::TQuery& query) override;

  // Every row, or only those not deleted; with agroupChilds as a tree: the top-level
  // types, each with its children in "childs". Types whose owner is not in the list,
  // or that sit in a cycle of owners, stand at the top level.
  core::TOwnedList<TIncidentTypeDetails> ReturnList(bool includingDeleted, bool agroupChilds);
  // With agroupChilds: the top-level node of that tree with the key. Otherwise the row
  // by key, not deleted unless includingDeleted. 404 when there is none.
  std::unique_ptr<TIncidentTypeDetails> ReturnItem(const base::TGUID& key, bool includingDeleted, bool agroupChilds);
  // Updates a type that is not deleted (404 when missing or deleted).
  std::unique_ptr<TIncidentTypeDetails> Update(const base::TGUID& key, core::TModel& customItem) override;
  // Logical deletion of one type or of a list.
  void Delete(const base::TGUID& key) override { DeleteWithLogicalExclusion(key); }
  void DeleteList(const std::vector<std::string>& listId) override { DeleteListWithLogicalExclusion(listId); }

  // The tree built from a flat list (which it consumes).
  static core::TOwnedList<TIncidentTypeDetails> BuildTree(core::TOwnedList<TIncidentTypeDetails> source);
};

// ---- group permissions ----------------------------------------------------------------

enum class TIncidentTypeAction { itaView = 0, itaCreate = 1, itaEdit = 2, itaDelete = 3 };
BOOST_DESCRIBE_ENUM(TIncidentTypeAction, itaView, itaCreate, itaEdit, itaDelete)

class TIncidentTypePermissionsCustom : public core::TModel {
 public:
  base::TGUID user_group_id;
  base::TGUID incident_type_id;
  TIncidentTypeAction action = TIncidentTypeAction::itaView;
  DOSSIVA_CLASS_INLINE(TIncidentTypePermissionsCustom, (core::TModel), (user_group_id, incident_type_id, action))
};
inline core::TClassDecl TIncidentTypePermissionsCustom::ClassDecl() {
  using core::Field;
  return {"incident_types_permissions",
          {
              Field("user_group_id").Required().ForeignKey("user_groups"),
              Field("incident_type_id").Required().ForeignKey("incident_types"),
              Field("action").Required().Range(0, 3),
          }};
}

class TIncidentTypePermissions : public TIncidentTypePermissionsCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TIncidentTypePermissions, (TIncidentTypePermissionsCustom), (id))
};
inline core::TClassDecl TIncidentTypePermissions::ClassDecl() { return {}; }

inline constexpr std::string_view kMsgNoRightsToViewIncident = "The user has no rights to view the incident";

class TIncidentTypePermissionsList : public core::TModelList<TIncidentTypePermissions> {
 public:
  using core::TModelList<TIncidentTypePermissions>::ReturnList;

  // Passes for the built-in administrator and for a user one of whose groups holds
  // any permission on the type (not deleted); else EError 406 / 1025.
  void CheckPermission(const base::TGUID& userId, const base::TGUID& incidentTypeId);
  // The permissions of every group the user belongs to, on types not deleted (one row
  // per group and permission).
  core::TOwnedList<TIncidentTypePermissions> ReturnListByUser(const base::TGUID& userId);
  // The permissions held on one type.
  core::TOwnedList<TIncidentTypePermissions> ReturnList(const base::TGUID& incidentTypeId);
  // Removes every permission of the type (none is no error).
  void DeleteAll(const base::TGUID& incidentTypeId);
};

}  // namespace dossiva::server::model

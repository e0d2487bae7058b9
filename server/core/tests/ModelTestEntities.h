#pragma once
// Entities of the entity-layer tests, on tables of the application schema.
#include <optional>
#include <string>
#include <vector>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::core::model_test {

using base::TGUID;

// priorities: a request body and the stored row that derives from it.
class TPriorityCustom : public TModel {
 public:
  std::string name;
  std::string color;
  DOSSIVA_CLASS_INLINE(TPriorityCustom, (TModel), (name, color))
};
inline TClassDecl TPriorityCustom::ClassDecl() {
  return {"priorities",
          {
              Field("name").Required().Length(1, 100).Unique(),
              Field("color").Required().Length(7, 7).HexColor().Unique(),
          }};
}

class TPriority : public TPriorityCustom {
 public:
  TModelId id;
  std::optional<std::int32_t> value;
  bool deleted = false;
  DOSSIVA_CLASS_INLINE(TPriority, (TPriorityCustom), (id, value, deleted))
};
inline TClassDecl TPriority::ClassDecl() {
  return {{}, {Field("id").Required().ShortGuid(), Field("value").Range(-999, 999).Unique()}};
}

// Uniqueness among rows not deleted.
class TPriorities : public TModelList<TPriority> {
 public:
  std::string UniqueCountSQL(const std::string& column) const override {
    return "select count(id) from priorities where lower(" + column + "::varchar) = :param and deleted = false";
  }
};

// forms: a unique name that the table holds unique too.
class TForm : public TModel {
 public:
  TModelId id;
  std::string name;
  DOSSIVA_CLASS_INLINE(TForm, (TModel), (id, name))
};
inline TClassDecl TForm::ClassDecl() {
  return {"forms", {Field("id").ShortGuid(), Field("name").Required().Length(1, 100).Unique()}};
}

// user_groups_users: a composite unique index and two foreign keys.
class TGroupMember : public TModel {
 public:
  TModelId id;
  TGUID group_id;
  TGUID user_id;
  DOSSIVA_CLASS_INLINE(TGroupMember, (TModel), (id, group_id, user_id))
};
inline TClassDecl TGroupMember::ClassDecl() {
  return {"user_groups_users",
          {
              Field("id").ShortGuid(),
              Field("group_id").Required().ForeignKey("user_groups").UniqueComposite("idx_group_user"),
              Field("user_id").Required().ForeignKey("users").UniqueComposite("idx_group_user"),
          },
          {IndexUniqueCompositeAttribute("idx_group_user", "group_id , user_id")}};
}

// incident_types: the body keeps "deleted" out of JSON and out of updates; the stored
// row redeclares it as a serialized property.
enum class TLocationSelection { none, optional, mandatory };
BOOST_DESCRIBE_ENUM(TLocationSelection, none, optional, mandatory)

class TTypeCustom : public TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  std::optional<TGUID> priority_id;
  bool deleted = false;
  TLocationSelection location_selection = TLocationSelection::none;
  DOSSIVA_CLASS_INLINE(TTypeCustom, (TModel), (name, description, priority_id, deleted, location_selection))
};
inline TClassDecl TTypeCustom::ClassDecl() {
  return {"incident_types",
          {
              Field("name").Required().Length(1, 100).Unique(),
              Field("description").Max(300),
              Field("priority_id").ForeignKey("priorities"),
              Field("deleted").NoJson().NoUpdate(),
              Field("location_selection").Required().Max(2),
          }};
}

class TType : public TTypeCustom {
 public:
  TModelId id;
  DOSSIVA_CLASS_INLINE(TType, (TTypeCustom), (id))
};
inline TClassDecl TType::ClassDecl() { return {{}, {Field("id").ShortGuid(), Field("deleted")}}; }

class TTypes : public TModelList<TType> {};

// users: the kinds of values a row holds, and one column read and another written.
enum class TUserKind { user_dossiva, user_vms_imported };
BOOST_DESCRIBE_ENUM(TUserKind, user_dossiva, user_vms_imported)

class TUser : public TModel {
 public:
  TModelId id;
  std::string name;
  std::optional<std::string> last_name;
  std::string username;
  bool actived = true;
  TDateTimeValue created{};
  TUserKind kind = TUserKind::user_dossiva;
  std::optional<TGUID> vms_server_id;
  std::optional<TBytes> avatar;
  std::string password;      // the stored hash: read, never written
  std::string new_password;  // written to the same column, never read
  DOSSIVA_CLASS_INLINE(TUser, (TModel),
                       (id, name, last_name, username, actived, created, kind, vms_server_id, avatar, password,
                        new_password))
};
inline TClassDecl TUser::ClassDecl() {
  return {"users",
          {
              Field("id").ShortGuid(),
              Field("name").Required().Length(1, 50),
              Field("last_name").Max(50),
              Field("username").Required().Length(1, 100).Unique(true),
              Field("kind").Required().Range(0, 1),
              Field("vms_server_id").ShortGuid(),
              Field("avatar").NoJson(),
              Field("password").ReadOnly().NoJsonIn(),
              Field("new_password").Column("password").WriteOnly().NoJson(),
          }};
}

class TUsers : public TModelList<TUser> {};

// locations: coordinates in numeric columns travel as floating-point numbers.
class TLocation : public TModel {
 public:
  TModelId id;
  std::string name;
  std::optional<double> latitude;
  std::optional<double> longitude;
  DOSSIVA_CLASS_INLINE(TLocation, (TModel), (id, name, latitude, longitude))
};
inline TClassDecl TLocation::ClassDecl() {
  return {"locations",
          {Field("name").Required().Length(1, 100), Field("latitude").Range(-90, 90), Field("longitude").Range(-180, 180)}};
}

// Plain objects with owned members.
class TChildAttributes : public TObject {
 public:
  std::optional<std::int32_t> max_length;
  DOSSIVA_CLASS_INLINE(TChildAttributes, (TObject), (max_length))
};
inline TClassDecl TChildAttributes::ClassDecl() { return {{}, {Field("max_length").Range(1, 10)}}; }

class TTree : public TObject {
 public:
  std::string label;
  std::unique_ptr<TChildAttributes> attributes;
  std::vector<std::unique_ptr<TTree>> childs;
  std::vector<std::string> tags;
  DOSSIVA_CLASS_INLINE(TTree, (TObject), (label, attributes, childs, tags))
};
inline TClassDecl TTree::ClassDecl() { return {{}, {Field("label").Required()}}; }

// A class template of entities (one class per attributes type).
template <class A>
class TGenericField : public TModel {
 public:
  TModelId id;
  std::string name;
  std::unique_ptr<A> attributes = std::make_unique<A>();
  DOSSIVA_CLASS_INLINE(TGenericField, (TModel), (id, name, attributes))
};
template <class A>
TClassDecl TGenericField<A>::ClassDecl() {
  return {"custom_fields", {Field("id").ShortGuid(), Field("name").Required()}};
}

// A field table that names a member the class does not have.
class TBadTable : public TObject {
 public:
  std::string name;
  DOSSIVA_CLASS_INLINE(TBadTable, (TObject), (name))
};
inline TClassDecl TBadTable::ClassDecl() { return {{}, {Field("nmae").Required()}}; }

}  // namespace dossiva::server::core::model_test

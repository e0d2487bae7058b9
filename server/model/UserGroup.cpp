/*
 * Declares the schema of modules, features, user groups, grants and memberships, then implements
 * the grant and membership stores. Two local helpers count or delete one (group, other) pair with
 * bound ids on the calling thread's connection. The CheckItem overrides use the count to flag a
 * pair that already exists, and the single-pair deletes use the delete helper. Replacing a group's
 * grants deletes them all and then inserts the new list inside ExecTransaction. The built-in
 * administrator's feature list is every feature, whatever its groups.
 */
#include "server/model/UserGroup.h"

#include "server/core/DB.h"
#include "server/core/Rtti.h"
#include "server/core/Utils.h"
#include "server/model/User.h"

namespace dossiva::server::model {

using core::Field;
using core::TClassDecl;
using core::TErrorResponse;
using core::TErrorResponsePtr;
using core::TFieldType;
using base::TGUID;
using core::TQuery;
using core::TStringUtils;

DOSSIVA_DEFINE_CLASS(TModuleCustom)
DOSSIVA_DEFINE_CLASS(TModule)
DOSSIVA_DEFINE_CLASS(TFeatureCustom)
DOSSIVA_DEFINE_CLASS(TFeature)
DOSSIVA_DEFINE_CLASS(TUserGroupCustom)
DOSSIVA_DEFINE_CLASS(TUserGroup)
DOSSIVA_DEFINE_CLASS(TUserGroupFeatureCustom)
DOSSIVA_DEFINE_CLASS(TUserGroupFeature)
DOSSIVA_DEFINE_CLASS(TUserGroupUserCustom)
DOSSIVA_DEFINE_CLASS(TUserGroupUser)

TClassDecl TModuleCustom::ClassDecl() { return {"modules", {Field("name").Required().Length(1, 30).Unique()}}; }
// The stored class declares only its id, a required short GUID, with no table name of its own.
TClassDecl TModule::ClassDecl() { return {{}, {Field("id").Required().ShortGuid()}}; }
TClassDecl TFeatureCustom::ClassDecl() {
  return {"features",
          {Field("name").Required().Length(1, 100), Field("module_id").Required().ShortGuid().ForeignKey("modules")}};
}
TClassDecl TFeature::ClassDecl() { return {{}, {Field("id").Required().ShortGuid()}}; }
TClassDecl TUserGroupCustom::ClassDecl() {
  // Description is optional and capped at 300 characters; only the name must be unique.
  return {"user_groups", {Field("name").Required().Length(1, 100).Unique(), Field("description").Max(300)}};
}
TClassDecl TUserGroup::ClassDecl() { return {{}, {Field("id").Required().ShortGuid()}}; }
TClassDecl TUserGroupFeatureCustom::ClassDecl() {
  return {"user_groups_features",
          {Field("group_id").Required().ShortGuid().ForeignKey("user_groups"),
           Field("feature_id").Required().ShortGuid().ForeignKey("features")}};
}
TClassDecl TUserGroupFeature::ClassDecl() { return {{}, {Field("id").Required().ShortGuid()}}; }
TClassDecl TUserGroupUserCustom::ClassDecl() {
  // Unlike the grant's ids, these two ids carry no ShortGuid rule.
  return {"user_groups_users",
          {Field("group_id").Required().ForeignKey("user_groups"), Field("user_id").Required().ForeignKey("users")}};
}
TClassDecl TUserGroupUser::ClassDecl() { return {{}, {Field("id").Required().ShortGuid()}}; }

namespace {

// The rows of the table holding the pair, the values bound.
std::int64_t CountPair(const std::string& table, const std::string& column, const TGUID& groupId, const TGUID& otherId) {
  TQuery query(platform::db::RequireThreadConnection());
  // Table and column are spliced into the text; the callers here pass only literal names, and both
  // ids are bound as parameters.
  query.SQL().SetText("select count(1) from " + table + " where group_id = :group_id and " + column + " = :other");
  query.ParamByName("group_id").SetGuid(groupId);
  query.ParamByName("other").SetGuid(otherId);
  query.Open();
  // No row read counts as 0.
  return query.Eof() ? 0 : query.Fields(0).AsLargeInt();
}

void DeletePair(const std::string& table, const std::string& column, const TGUID& groupId, const TGUID& otherId) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("delete from " + table + " where group_id = :group_id and " + column + " = :other");
  query.ParamByName("group_id").SetGuid(groupId);
  query.ParamByName("other").SetGuid(otherId);
  // Exactly one deleted row is success. When the pair is absent, zero rows are deleted and the
  // caller gets EExceptionNotFound.
  if (query.ExecSQL() != 1) throw core::EExceptionNotFound();
}

}  // namespace

core::TOwnedList<TFeature> TFeatures::ReturnListByModule(const TGUID& moduleId) {
  TQuery query(platform::db::RequireThreadConnection());
  // Selects the three columns that make up a TFeature row.
  query.SQL().SetText("select id, name, module_id from features where module_id = :module_id");
  query.ParamByName("module_id").SetGuid(moduleId);
  query.Open();
  return ReadAll(query, {});
}

// ---- grants ----------------------------------------------------------------------------------

void TUserGroupsFeatures::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  // The inherited field checks run first; the pair check only adds to the same error response.
  TModelList<TUserGroupFeature>::CheckItem(item, errorResponse);
  const auto* grant = dynamic_cast<const TUserGroupFeatureCustom*>(&item);
  // An item that is not a grant body gets only the inherited checks.
  if (!grant) return;
  // For example, if group G already grants feature F, the count is 1 and the error is added on
  // "feature_id" instead of being thrown.
  if (CountPair("user_groups_features", "feature_id", grant->group_id, grant->feature_id) == 1)
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::UniqueConstraint,
                                   "Field unique constraint. The field value informed is already registered",
                                   "feature_id");
}

void TUserGroupsFeatures::AddFeatures(const TGUID& groupId, const std::vector<std::string>& featuresId) {
  // ToGUID parses each text id when the loop reaches it; no transaction wraps the loop here.
  for (const auto& text : featuresId) {
    TUserGroupFeature row;
    row.group_id = groupId;
    row.feature_id = TStringUtils::ToGUID(text);
    Insert(row);
  }
}

void TUserGroupsFeatures::UpdateFeatures(const TGUID& groupId, const std::vector<std::string>& featuresId) {
  // The group check throws before the transaction starts, so an unknown group leaves its grants
  // untouched.
  TUserGroups().CheckExists(groupId, true);
  core::TDB::ExecTransaction([&](TQuery& query) {
    // Deleting first makes the result exactly the given list; an empty list clears every grant of
    // the group.
    query.SQL().SetText("delete from user_groups_features where group_id = :group_id");
    query.ParamByName("group_id").SetGuid(groupId);
    query.ExecSQL();
    for (const auto& text : featuresId) {
      const TGUID featureId = TStringUtils::ToGUID(text);
      // The query object is reused for every statement, so it is closed and its text cleared
      // before each insert.
      query.Close();
      query.SQL().Clear();
      query.SQL().Add("insert into user_groups_features (id, group_id, feature_id)");
      query.SQL().Add("values (:id, :group_id, :feature_id)");
      // Rows are written directly, not through Insert, so each one gets a fresh id here and the
      // store's CheckItem does not run.
      query.ParamByName("id").SetGuid(TGUID::NewGuid());
      query.ParamByName("group_id").SetGuid(groupId);
      query.ParamByName("feature_id").SetGuid(featureId);
      query.ExecSQL();
    }
  });
}

void TUserGroupsFeatures::DeleteFeatureByGroup(const TGUID& groupId, const TGUID& featureId) {
  DeletePair("user_groups_features", "feature_id", groupId, featureId);
}

void TUserGroupsFeatures::DeleteFeaturesByGroup(const TGUID& groupId, const std::vector<std::string>& featuresId) {
  // DeleteList calls the callback once per text id, and the callback builds the delete for that
  // group and feature pair.
  DeleteList(featuresId, core::TDoSQLMethod([&](core::TSQLText& sql, core::TParams& params, const std::string& id) {
               sql.SetText("delete from user_groups_features where group_id = :group_id and feature_id = :feature_id");
               params.ParamByName("group_id").SetGuid(groupId);
               params.ParamByName("feature_id").SetGuid(TStringUtils::ToGUID(id));
             }));
}

core::TOwnedList<core::TResourceId> TUserGroupsFeatures::GetFeaturesByGroup(const TGUID& groupId) {
  // The group id is passed in its text form and read back as a GUID column.
  return ReturnListId("feature_id", "user_groups_features", "group_id", groupId.ToString(), {TFieldType::Guid});
}

core::TOwnedList<core::TResourceId> TUserGroupsFeatures::GetFeaturesByUser(const TGUID& userId) {
  // The administrator's query takes no parameters and lists every row of "features".
  if (TUsers::IsAdminUser(userId)) return ReturnListId("select f.id as feature_id from features f", {}, {});
  // Distinct keeps a feature granted through two of the user's groups to one entry; the user id is
  // bound in its text form.
  return ReturnListId(
      "select distinct f.feature_id from user_groups_features f inner join user_groups g on g.id = f.group_id "
      "inner join user_groups_users gu on gu.group_id = g.id where gu.user_id = :id",
      {core::TDBValue(userId.ToString())}, {TFieldType::Guid});
}

// ---- memberships -------------------------------------------------------------------------------

void TUserGroupsUsers::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  TModelList<TUserGroupUser>::CheckItem(item, errorResponse);
  const auto* member = dynamic_cast<const TUserGroupUserCustom*>(&item);
  if (!member) return;
  // Same rule as for grants: a user already in the group is flagged on "user_id".
  if (CountPair("user_groups_users", "user_id", member->group_id, member->user_id) == 1)
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::UniqueConstraint,
                                   "Field unique constraint. The field value informed is already registered",
                                   "user_id");
}

void TUserGroupsUsers::AddUsers(const TGUID& groupId, const std::vector<std::string>& usersId) {
  // Mirrors AddFeatures: one Insert per parsed id, with no transaction around the loop.
  for (const auto& text : usersId) {
    TUserGroupUser row;
    row.group_id = groupId;
    row.user_id = TStringUtils::ToGUID(text);
    Insert(row);
  }
}

void TUserGroupsUsers::DeleteUserByGroup(const TGUID& groupId, const TGUID& userId) {
  // EExceptionNotFound when the user is not a member of the group.
  DeletePair("user_groups_users", "user_id", groupId, userId);
}

void TUserGroupsUsers::DeleteUsersByGroup(const TGUID& groupId, const std::vector<std::string>& usersId) {
  // The callback binds the group and each listed user id for its own delete.
  DeleteList(usersId, core::TDoSQLMethod([&](core::TSQLText& sql, core::TParams& params, const std::string& id) {
               sql.SetText("delete from user_groups_users where group_id = :group_id and user_id = :user_id");
               params.ParamByName("group_id").SetGuid(groupId);
               params.ParamByName("user_id").SetGuid(TStringUtils::ToGUID(id));
             }));
}

core::TOwnedList<core::TResourceId> TUserGroupsUsers::GetUsersByGroup(const TGUID& groupId) {
  return ReturnListId("user_id", "user_groups_users", "group_id", groupId.ToString(), {TFieldType::Guid});
}

core::TOwnedList<core::TResourceId> TUserGroupsUsers::GetGroupsByUser(const TGUID& userId) {
  // The reverse lookup on the same table: the groups whose rows name the user.
  return ReturnListId("group_id", "user_groups_users", "user_id", userId.ToString(), {TFieldType::Guid});
}

}  // namespace dossiva::server::model

/*
 * Implements the user model: field rules for the users table, lookups, password checks and resets,
 * imports, logical deletion, avatars and the feature list of a signed-in user. Queries run on the
 * calling thread's database connection, and the anonymous-namespace helpers return the first
 * matching row or throw not-found. A password is checked locally against a hash keyed by the user
 * id, or passed to a process-wide video-management authenticator when the user was imported.
 * ForgotPassword stores a token and mails it. ForgotPasswordSetNew finds the row by that token,
 * and the password write succeeds only while the row still holds it.
 */
#include "server/model/User.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Pattern.h"
#include "server/core/Rtti.h"
#include "server/model/VMSServer.h"
#include "server/model/mail/Email.h"

namespace dossiva::server::model {

using core::EExceptionNotFound;
using core::Field;
using core::TClassDecl;
using core::TDBValue;
using core::TErrorResponse;
using core::TErrorResponsePtr;
using core::TFieldType;
using base::TGUID;
using core::TQuery;
using core::TStringUtils;

DOSSIVA_DEFINE_CLASS(TUserCustom)
DOSSIVA_DEFINE_CLASS(TUserCustomDetails)
DOSSIVA_DEFINE_CLASS(TUser)
DOSSIVA_DEFINE_CLASS(TUserPassword)
DOSSIVA_DEFINE_CLASS(TTokenUserPassword)
DOSSIVA_DEFINE_CLASS(TUserActiveState)
DOSSIVA_DEFINE_CLASS(TUserKindObject)
DOSSIVA_DEFINE_CLASS(TNewPasswordData)
DOSSIVA_DEFINE_CLASS(TUsersActiveStates)
DOSSIVA_DEFINE_CLASS(TUsersList)
DOSSIVA_DEFINE_CLASS(TUsersKindList)

TClassDecl TUserCustom::ClassDecl() {
  // The email column is declared Unique, and UniqueCountSQL below builds a count that compares
  // lowercased values among non-deleted rows only.
  return {"users",
          {
              Field("name").Required().Length(1, 50),
              Field("last_name").Max(50),
              Field("email").Max(100).Unique(),
          }};
}

// Besides these length and uniqueness rules, CheckItem also requires the username to fully match
// kUsernamePattern.
TClassDecl TUserCustomDetails::ClassDecl() { return {{}, {Field("username").Required().Length(1, 100).Unique()}}; }

TClassDecl TUser::ClassDecl() {
  // Insert fills id, created, actived and deleted itself before the base insert, so these Required
  // checks pass for new users whatever the caller sent.
  return {{},
          {
              Field("id").Required().ShortGuid(),
              Field("actived").Required(),
              Field("created").Required(),
              Field("vms_server_id").ShortGuid(),
              Field("kind").Required().Range(0, 1),
              Field("deleted").Required(),
          }};
}

// The username is read-only on this row, so a password change can never rename the user.
TClassDecl TUserPassword::ClassDecl() { return {{}, {Field("username").ReadOnly().Required().Length(1, 100)}}; }

// The token fields can be written but never appear in JSON output. The kind is read back so
// ForgotPassword can refuse imported users.
TClassDecl TTokenUserPassword::ClassDecl() {
  return {"users",
          {
              Field("token_password").WriteOnly().NoJson(),
              Field("token_valid_date").WriteOnly().NoJson(),
              Field("kind").ReadOnly().NoJson(),
          }};
}

// Narrow views of a user row: UpdateActiveStates and UpdateUserKindList write only the id with one
// column through them.
TClassDecl TUserActiveState::ClassDecl() { return {"users", {Field("id").ShortGuid(), Field("actived")}}; }
TClassDecl TUserKindObject::ClassDecl() { return {"users", {Field("id").ShortGuid(), Field("kind").Range(0, 1)}}; }
// These are the same bounds as CheckNewPassword, which additionally rejects text made only of
// blanks.
TClassDecl TNewPasswordData::ClassDecl() { return {{}, {Field("new_password").Required().Length(5, 64)}}; }
TClassDecl TUsersActiveStates::ClassDecl() { return {}; }
TClassDecl TUsersList::ClassDecl() { return {}; }
TClassDecl TUsersKindList::ClassDecl() { return {}; }

namespace {

// The GUID is parsed once, on the first call. C++ initialises function-local statics once, even
// under concurrent first calls.
const TGUID& AdminId() {
  static const TGUID id = TGUID::Parse(kAdminUserId);
  return id;
}

// The first row of class T matching the condition; null when none.
template <class T>
std::unique_ptr<T> FindOne(const std::string& where, const std::vector<TDBValue>& values,
                           const std::vector<TFieldType>& types) {
  // Values bind to parameters by position. A GUID value uses SetGuid and ignores its types entry;
  // any other value is bound with types[i]. The where text is pasted into the SQL, so callers pass
  // fixed text and keep data in the values.
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select * from users where " + where);
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto& param = query.Params()[i];
    if (const auto* g = std::get_if<TGUID>(&values[i])) {
      param.SetGuid(*g);
    } else {
      param.SetValue(values[i], types[i]);
    }
  }
  query.Open();
  // An empty result gives null; only the first row is loaded when several match.
  if (query.Eof()) return nullptr;
  auto item = std::make_unique<T>();
  item->LoadFromFields(query);
  return item;
}

template <class T>
std::unique_ptr<T> ReturnItemByUsername(std::string_view username) {
  // Both the column and the argument are lowercased, so "Alice" finds a stored "alice". Inactive
  // or deleted users are treated as not found.
  auto item = FindOne<T>("(lower(username) = :username) and (actived = true) and (deleted = false)",
                         {TDBValue(TStringUtils::ToLower(username))}, {TFieldType::String});
  if (!item) throw EExceptionNotFound();
  return item;
}

template <class T>
std::unique_ptr<T> ReturnItemByToken(std::string_view token) {
  // An empty token throws not-found without running a query.
  if (token.empty()) throw EExceptionNotFound();
  auto item = FindOne<T>("(lower(token_password) = :token) and (actived = true) and (deleted = false)",
                         {TDBValue(TStringUtils::ToLower(token))}, {TFieldType::String});
  if (!item) throw EExceptionNotFound();
  return item;
}

template <class T>
std::unique_ptr<T> ReturnRowByKey(const TGUID& key) {
  // Unlike the username and token lookups, this matches inactive and deleted rows too.
  auto item = FindOne<T>("id = :id", {TDBValue(key)}, {TFieldType::Guid});
  if (!item) throw EExceptionNotFound();
  return item;
}

bool IsBlank(std::string_view text) { return TStringUtils::Trim(text).empty(); }

// A new password must hold something besides blanks and have 5 to 64 characters.
void CheckNewPassword(const std::optional<std::string>& newPassword) {
  // A missing value becomes an empty string and fails the blank test. Length counts untrimmed
  // text, so six spaces have length 6 but are rejected as blank, while "abcd" fails with length 4.
  const std::string text = newPassword.value_or(std::string());
  const auto length = TStringUtils::Length(text);
  if (IsBlank(text) || length < 5 || length > 64) throw EExceptionUserResetPassword::InvalidPassword();
}

// Guards gVms, which SetVMSUserAuthentication replaces and GetVMSUserAuthentication fills lazily.
std::mutex gVmsLock;
std::shared_ptr<IVMSUserAuthentication> gVms;

// The registry of video-management servers.
class TVMSServerRegistryAuthentication final : public IVMSUserAuthentication {
 public:
  // Default authenticator: each call is forwarded to the matching free function in the model
  // namespace.
  bool UserIsAuthenticatedOnAnyAvailableServer(const TGUID& serverId, const TGUID& userId,
                                               const std::string& username) override {
    return model::UserIsAuthenticatedOnAnyAvailableServer(serverId, userId, username);
  }
  bool AuthenticateImportedUser(const TGUID& userId, const std::string& username, const base::TSafeString& password,
                                const TGUID& serverId) override {
    // The plaintext copy is overwritten with zeros after the check, so this buffer does not keep
    // the password.
    std::string plain = password.AsString();
    const bool valid = model::AuthenticateImportedUser(userId, username, plain, serverId);
    std::fill(plain.begin(), plain.end(), '\0');
    return valid;
  }
};

}  // namespace

// ---- video-management authentication --------------------------------------------------------

void SetVMSUserAuthentication(std::shared_ptr<IVMSUserAuthentication> authentication) {
  // Passing null makes the next GetVMSUserAuthentication install the default again.
  std::lock_guard lock(gVmsLock);
  gVms = std::move(authentication);
}

std::shared_ptr<IVMSUserAuthentication> GetVMSUserAuthentication() {
  std::lock_guard lock(gVmsLock);
  // The default is created under the same lock, so concurrent first calls share one instance. The
  // returned shared_ptr keeps its object alive even if it is replaced later.
  if (!gVms) gVms = std::make_shared<TVMSServerRegistryAuthentication>();
  return gVms;
}

// ---- imported users' results ------------------------------------------------------------------

std::string ImportedUsersToJson(const std::vector<TImportedUser>& users) {
  // ordered_json keeps the key order username, id, error in each element. error is JSON null for a
  // successful import; otherwise the error response's own JSON is parsed and embedded as an
  // object, not a string.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& user : users) {
    nlohmann::ordered_json item;
    item["username"] = user.username;
    item["id"] = user.id.ToShortString();
    item["error"] = user.error ? nlohmann::ordered_json::parse(user.error->ToJson()) : nlohmann::ordered_json();
    out.push_back(std::move(item));
  }
  return out.dump();
}

// ---- passwords -------------------------------------------------------------------------------

std::unique_ptr<TUserPassword> TUserPassword::AuthenticateUser(std::string_view username,
                                                               const base::TSafeString& password) {
  // This runs the same active, case-insensitive lookup as ReturnItemByUsername but returns null
  // instead of throwing. Callers therefore cannot tell an unknown user from a wrong password.
  auto user = FindOne<TUserPassword>("(lower(username) = :username) and (actived = true) and (deleted = false)",
                                     {TDBValue(TStringUtils::ToLower(username))}, {TFieldType::String});
  if (!user) return nullptr;
  const TGUID id = user->GetKey();
  // The admin is always checked as a local user, whatever kind its row stores.
  const TUserKind kind = TUsers::IsAdminUser(id) ? TUserKind::user_dossiva : user->kind;
  bool valid = false;
  if (kind == TUserKind::user_vms_imported) {
    // An imported user's password goes to the authenticator along with the stored server id. An
    // empty GUID is passed when the row has none.
    valid = GetVMSUserAuthentication()->AuthenticateImportedUser(
        id, std::string(username), password, user->vms_server_id.value_or(TGUID()));
  } else {
    std::string plain = password.AsString();
    // The hash is computed from the user id together with the plaintext, and the plaintext copy is
    // zeroed right after hashing.
    const std::string hash = EncodeToHash(id, plain);
    std::fill(plain.begin(), plain.end(), '\0');
    // A row with a null password column never authenticates locally.
    valid = user->password.has_value() && HashEquals(*user->password, hash);
  }
  if (!valid) return nullptr;
  return user;
}

// userKey is written only when authentication succeeds; otherwise it keeps its previous value.
bool TUserPassword::Authenticate(std::string_view username, std::string_view password, TGUID& userKey) {
  auto user = AuthenticateUser(username, base::TSafeString(password));
  if (!user) return false;
  userKey = user->GetKey();
  return true;
}

bool TUserPassword::Authenticate(std::string_view username, std::string_view password) {
  return AuthenticateUser(username, base::TSafeString(password)) != nullptr;
}

// Imported users never get a local password, so their kind is checked before the password rules.
void TUserPassword::Validate(const TPassword& newDataUser) {
  if (newDataUser.kind == TUserKind::user_vms_imported) throw EExceptionUserResetPassword::ImportedUser();
  CheckNewPassword(newDataUser.new_password);
}

// Checks run in this order: imported kind, new-password rules, then either token expiry or the
// current password, never both. A missing expiry date counts as expired, and a token stays valid
// while Now is at or before its date.
void TUserPassword::Validate(const TPassword& oldDataUser, const TPassword& newDataUser, bool validateToken) {
  if (oldDataUser.kind == TUserKind::user_vms_imported) throw EExceptionUserResetPassword::ImportedUser();
  CheckNewPassword(newDataUser.new_password);
  if (validateToken) {
    if (!oldDataUser.token_valid_date || core::TDateTimeUtils::Now() > *oldDataUser.token_valid_date)
      throw EExceptionUserResetPassword::TokenExpired();
    return;
  }
  // The current password the caller typed arrives in newDataUser.password and is hashed with the
  // stored user's key. A missing value is hashed as an empty string.
  const std::string given = EncodeToHash(oldDataUser.GetKey(), newDataUser.password.value_or(std::string()));
  if (!oldDataUser.password || !HashEquals(*oldDataUser.password, given)) {
    TErrorResponsePtr error;
    // The mismatch is reported as a field error on "password" inside an unable-to-save error.
    TErrorResponse::AddErrorToList(error, core::TAppErrorCode::InvalidPassword, "Invalid password", "password");
    throw core::EErrorUnableSaveData(std::move(error));
  }
}

// The token is a fresh GUID in short form that expires kResetTokenLifetime from now. It is kept
// only in memory until the caller runs UpdateRecord.
void TTokenUserPassword::GenerateNewToken() {
  token_password = TGUID::NewGuid().ToShortString();
  token_valid_date = core::TDateTimeUtils::Now() + kResetTokenLifetime;
}

// ---- TUsers ------------------------------------------------------------------------------------

bool TUsers::IsAdminUser(const TGUID& id) { return id == AdminId(); }

// The admin row is read by id with no active or deleted filter. The result is false when the row
// is missing or its password is null.
bool TUsers::CheckAdminPassword(std::string_view password) {
  const auto admin = FindOne<TUserPassword>("id = :id", {TDBValue(AdminId())}, {TFieldType::Guid});
  return admin && admin->password &&
         TPassword::HashEquals(*admin->password, TPassword::EncodeToHash(AdminId(), password));
}

// The result says whether the id is the admin; it throws only when raiseException is set.
bool TUsers::CheckAdminUser(const TGUID& id, bool raiseException) {
  const bool admin = IsAdminUser(id);
  if (admin && raiseException) throw EExceptionUser::AdminUser();
  return admin;
}

// The column name is pasted into the text. The value is cast to varchar and lowercased before
// comparing, and deleted rows are not counted.
std::string TUsers::UniqueCountSQL(const std::string& column) const {
  return "select count(id) from users where lower(" + column + "::varchar) = :param and deleted = false";
}

// Base checks run first, and the pattern applies only when the item is a TUserCustomDetails. The
// pattern is compiled once and must match the whole username.
void TUsers::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  TModelList<TUser>::CheckItem(item, errorResponse);
  const auto* details = dynamic_cast<const TUserCustomDetails*>(&item);
  if (!details) return;
  static const core::TPattern pattern(kUsernamePattern);
  if (!pattern.FullMatch(details->username))
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "There are invalid characteres", "username");
}

bool TUsers::DoUpdate(core::TModel& currentItem, core::TModel& customItem, TErrorResponsePtr& errorResponse) {
  // A reference dynamic_cast throws std::bad_cast when currentItem is not a TUser.
  const auto& stored = dynamic_cast<const TUser&>(currentItem);
  if (const auto* change = dynamic_cast<const TUserCustomDetails*>(&customItem)) {
    // Plain != compares case-sensitively, so an imported user cannot change even the letter case
    // of the username.
    if (stored.kind == TUserKind::user_vms_imported && change->username != stored.username)
      TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::ImportedUserIsReadOnly,
                                     "Forbidden to change the user username because it is an imported user",
                                     "username");
    // The admin check uses SameTextAs instead of plain inequality. Update has already forced the
    // admin's username, so it normally finds no change.
    if (IsAdminUser(stored.GetKey()) && !TStringUtils::SameTextAs(change->username, stored.username))
      TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::AdminIsReadOnly, "The administrator user is readonly", "username");
  }
  // The base update runs even after errors were added. The result is true only if it succeeds and
  // no error was collected by either step.
  const bool baseOk = TModelList<TUser>::DoUpdate(currentItem, customItem, errorResponse);
  return baseOk && IsEmpty(errorResponse);
}

// The row is kept but marked deleted, with username and email nulled. The user's group memberships
// and settings rows are then removed. The query is closed before each new statement text.
void TUsers::ExecLogicalDelete(const TGUID& key, TQuery& query) {
  query.Close();
  query.SQL().SetText("update users set deleted = true, username = null, email = null where id = :id");
  query.ParamByName("id").SetGuid(key);
  query.ExecSQL();
  query.Close();
  query.SQL().SetText("delete from user_groups_users where user_id = :user_id");
  query.ParamByName("user_id").SetGuid(key);
  query.ExecSQL();
  query.Close();
  query.SQL().SetText("delete from user_settings where user_id = :user_id");
  query.ParamByName("user_id").SetGuid(key);
  query.ExecSQL();
}

// Any caller-supplied key is cleared, and the creation time, active and not-deleted state are set
// before the base insert.
TUser& TUsers::Insert(TUser& item) {
  item.SetKey(TGUID());
  item.created = core::TDateTimeUtils::Now();
  item.actived = true;
  item.deleted = false;
  TModelList<TUser>::Insert(item);
  // Only local users with a non-empty email get a welcome mail. The row is re-read by username to
  // reach the token columns; it matches because Insert just made the user active and not deleted.
  if (item.kind == TUserKind::user_dossiva && item.email && !item.email->empty()) {
    auto token = ReturnItemByUsername<TTokenUserPassword>(item.username);
    token->GenerateNewToken();
    token->UpdateRecord();
    mail::TEmailNewUser::Send(*item.email, item.username, *token->token_password, *token->token_valid_date);
  }
  return item;
}

// Each entry is inserted independently, and a failure goes into that entry's result while the loop
// continues. Null entries are skipped without a result entry, so the output can be shorter than
// the input.
std::vector<TImportedUser> TUsers::InsertList(const TUsersList& users, const TGUID& vmsServerId) {
  std::vector<TImportedUser> result;
  for (const auto& source : users.users) {
    if (!source) continue;
    TImportedUser imported;
    imported.username = source->username;
    try {
      auto user = source->CloneAs<TUser>();
      // An empty server id makes local users; any other id marks them imported and links them to
      // that server.
      if (vmsServerId.IsEmpty()) {
        user->kind = TUserKind::user_dossiva;
      } else {
        user->vms_server_id = vmsServerId;
        user->kind = TUserKind::user_vms_imported;
      }
      Insert(*user);
      imported.id = user->GetKey();
    } catch (const core::EError& e) {
      imported.error = std::make_unique<TErrorResponse>();
      imported.error->Assign(e.Response());
    } catch (const std::exception& e) {
      imported.error = std::make_unique<TErrorResponse>();
      const core::EError wrapped(400, core::TAppErrorCode::UnableToSaveData, e.what());
      imported.error->Assign(wrapped.Response());
      TErrorResponse::AddErrorToList(imported.error, core::TAppErrorCode::UnableToSaveData, e.what(), "");
    }
    result.push_back(std::move(imported));
  }
  return result;
}

std::vector<TImportedUser> TUsers::ImportList(const TUsersList& users) { return InsertList(users, TGUID()); }

std::vector<TImportedUser> TUsers::ImportListFromVMS(const TUsersList& users, const TGUID& vmsServerId) {
  return InsertList(users, vmsServerId);
}

std::unique_ptr<TUser> TUsers::ReturnItem(const TGUID& key) { return ReturnUser(key, false); }

std::unique_ptr<TUser> TUsers::ReturnUser(const TGUID& key, bool includingDeleted) {
  return ReturnItemSkippingDeleted(key, true, includingDeleted);
}

core::TOwnedList<TUser> TUsers::ReturnList(bool includingDeleted) { return ReturnListSkippingDeleted(includingDeleted); }

// For the admin, whatever username and last name the caller sent are replaced: the fixed admin
// username is written back and the last name is cleared.
std::unique_ptr<TUser> TUsers::Update(const TGUID& key, core::TModel& customItem) {
  if (IsAdminUser(key)) {
    if (auto* details = dynamic_cast<TUserCustomDetails*>(&customItem)) {
      details->username = std::string(kAdminUsername);
      details->last_name.reset();
    }
  }
  return TModelList<TUser>::Update(key, customItem);
}

// A non-admin caller may edit the admin but not its email. The comparison trims and lowercases
// both sides, so " Admin@X " equals "admin@x".
std::unique_ptr<TUser> TUsers::UpdateByCaller(const TGUID& key, TUserCustomDetails& customItem, const TGUID& callerId) {
  if (IsAdminUser(key) && !IsAdminUser(callerId)) {
    const auto stored = ReturnUser(key, false);
    const auto normalized = [](const std::optional<std::string>& e) {
      return TStringUtils::ToLower(TStringUtils::Trim(e.value_or(std::string())));
    };
    if (normalized(stored->email) != normalized(customItem.email)) throw EExceptionUser::AdminUser();
  }
  return Update(key, customItem);
}

// Deleting the admin always throws; every other user is removed logically.
void TUsers::Delete(const TGUID& key) {
  CheckAdminUser(key, true);
  DeleteWithLogicalExclusion(key);
}

// An empty list is an invalid request. With exactly one id, the admin throws; with several, the
// admin is skipped silently and the rest are deleted.
void TUsers::DeleteList(const std::vector<std::string>& listId) {
  if (listId.empty()) throw core::EErrorInvalidRequest();
  const bool single = listId.size() == 1;
  TModelListBase::DeleteList(listId, core::TDoQueryMethod([&](TQuery& query, const std::string& id) {
                               const TGUID key = TStringUtils::ToGUID(id);
                               if (CheckAdminUser(key, single)) return;
                               ExecLogicalDelete(key, query);
                             }));
}

// The default filter requires an active, non-deleted user. A non-empty filter from the caller
// replaces it entirely.
bool TUsers::CheckActivedExist(const TGUID& key, bool raiseException, const std::string& filter) {
  return CheckExists(key, raiseException, filter.empty() ? " and( eq(actived, true), eq(deleted, false) )" : filter);
}

// The size is checked before existence, and a null avatar clears the column. The update repeats
// the active filter and returns true without checking the affected row count.
bool TUsers::UpdateAvatar(const TGUID& key, const core::TBytes* avatar) {
  if (avatar && avatar->size() > kMaxAvatarSize) throw EExceptionUser::AvatarTooLarge();
  CheckActivedExist(key, true);
  core::TDB::ExecSQL([&](core::TSQLText& sql, core::TParams& params) {
    sql.Add("update users set");
    sql.Add(avatar ? "avatar = :avatar" : "avatar = null");
    sql.Add("where (id = :id) and (actived = true) and (deleted = false)");
    if (avatar) params.ParamByName("avatar").SetBytes(*avatar);
    params.ParamByName("id").SetGuid(key);
  });
  return true;
}

// Inactive and deleted users are read too. A null or zero-length avatar throws not-found.
core::TBytes TUsers::ReturnAvatarImage(const TGUID& key) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select avatar from users where (id = :id)");
  query.ParamByName("id").SetGuid(key);
  query.Open();
  if (query.Eof() || query.Fields(0).IsNull()) throw EExceptionNotFound();
  auto bytes = query.Fields(0).AsBytes();
  if (bytes.empty()) throw EExceptionNotFound();
  return bytes;
}

void TUsers::UpdateActiveStates(const TUsersActiveStates& users) {
  // The admin rule matches DeleteList: it throws for a single entry and is skipped in a batch. A
  // row that updates nothing throws not-found, stopping the remaining entries.
  const bool single = users.active_states.size() == 1;
  for (const auto& state : users.active_states) {
    if (!state) continue;
    if (CheckAdminUser(state->GetKey(), single)) continue;
    if (state->UpdateRecord() == 0) throw EExceptionNotFound();
  }
}

void TUsers::UpdateUserKindList(const TUsersKindList& list) {
  auto& connection = platform::db::RequireThreadConnection();
  // The whole list runs inside one ExecTransaction on the thread's connection. Each entry is
  // cloned to a TUserKindObject so Update receives only id and kind.
  core::TDB::ExecTransaction(connection, [&](TQuery&) {
    const bool single = list.users.size() == 1;
    for (const auto& item : list.users) {
      if (!item) continue;
      if (CheckAdminUser(item->GetKey(), single)) continue;
      auto change = item->CloneAs<TUserKindObject>();
      Update(item->GetKey(), *change);
    }
  });
}

// Clearing both fields makes SavePasswordRow write NULL to the token columns, so the old token can
// no longer be found.
void TUsers::ClearToken(TPassword& passwordData) {
  passwordData.token_password.reset();
  passwordData.token_valid_date.reset();
}

// The password column is set only when new_password is non-empty, and callers store the hash there
// first. Token, expiry and vms_password are always written, as NULL when absent. With
// consumedToken, the row must still hold that token and be active and not deleted.
void TUsers::SavePasswordRow(const TPassword& row, const std::optional<std::string>& consumedToken) {
  TQuery query(platform::db::RequireThreadConnection());
  const bool withPassword = row.new_password.has_value() && !row.new_password->empty();
  std::string sql = "update users set ";
  if (withPassword) sql += "password = :password, ";
  sql += "token_password = :token_password, token_valid_date = :token_valid_date, vms_password = :vms_password "
         "where id = :id";
  if (consumedToken)
    sql += " and token_password = :consumed_token and actived = true and deleted = false";
  query.SQL().SetText(sql);
  if (consumedToken) query.ParamByName("consumed_token").SetString(*consumedToken);
  if (withPassword) query.ParamByName("password").SetString(*row.new_password);
  if (row.token_password) {
    query.ParamByName("token_password").SetString(*row.token_password);
  } else {
    query.ParamByName("token_password").Clear(TFieldType::String);
  }
  if (row.token_valid_date) {
    query.ParamByName("token_valid_date").SetDateTime(*row.token_valid_date);
  } else {
    query.ParamByName("token_valid_date").Clear(TFieldType::DateTime);
  }
  if (row.vms_password) {
    query.ParamByName("vms_password").SetBytes(*row.vms_password);
  } else {
    query.ParamByName("vms_password").Clear(TFieldType::Blob);
  }
  query.ParamByName("id").SetGuid(row.GetKey());
  // Zero affected rows means the id is missing, or the token was already replaced or cleared by
  // another write.
  if (query.ExecSQL() == 0) throw EExceptionNotFound();
}

// The affected row count is not checked, so an unknown id is silently ignored.
void TUsers::SaveVMSPassword(const TGUID& userId, const core::TBytes& enciphered) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("update users set vms_password = :vms_password where id = :id");
  query.ParamByName("vms_password").SetBytes(enciphered);
  query.ParamByName("id").SetGuid(userId);
  query.ExecSQL();
}

std::unique_ptr<TUserPassword> TUsers::ReturnPasswordRow(const TGUID& userId) {
  return ReturnRowByKey<TUserPassword>(userId);
}

void TUsers::UpdatePassword(TUserPassword& currentDataUser, const TPassword& passwordData, bool validateToken) {
  TUserPassword::Validate(currentDataUser, passwordData, validateToken);
  // The token the change is made with is used up by the write itself: the row is written
  // only while it still holds that token.
  const std::optional<std::string> token = validateToken ? currentDataUser.token_password : std::nullopt;
  // Validate has already rejected a missing or blank new password, so the dereference below is
  // reached only with a value.
  if (validateToken && !token) throw EExceptionNotFound();
  currentDataUser.new_password = TPassword::EncodeToHash(currentDataUser.GetKey(), *passwordData.new_password);
  ClearToken(currentDataUser);
  SavePasswordRow(currentDataUser, token);
}

// A self-service change: validateToken is false, so the current password must match.
void TUsers::UpdatePassword(const TGUID& key, const TPassword& passwordData) {
  auto current = ReturnRowByKey<TUserPassword>(key);
  UpdatePassword(*current, passwordData, false);
}

// An administrative reset: no current password is needed, but only the admin may reset the admin's
// password. Imported users are refused before the new password is checked.
void TUsers::UpdatePassword(const TGUID& key, const TNewPasswordData& passwordData, const TGUID& callerId) {
  if (IsAdminUser(key) && !IsAdminUser(callerId)) throw EExceptionUser::AdminUser();
  auto current = ReturnRowByKey<TUserPassword>(key);
  if (current->kind == TUserKind::user_vms_imported) throw EExceptionUserResetPassword::ImportedUser();
  CheckNewPassword(passwordData.new_password);
  current->new_password = TPassword::EncodeToHash(key, passwordData.new_password);
  ClearToken(*current);
  SavePasswordRow(*current);
}

// The token row and the full user row are read separately by username. The imported-kind check
// comes before the email check, and the new token is stored before the mail is sent.
void TUsers::ForgotPassword(std::string_view username) {
  auto token = ReturnItemByUsername<TTokenUserPassword>(username);
  if (token->kind == TUserKind::user_vms_imported) throw EExceptionUserResetPassword::ImportedUser();
  auto user = ReturnItemByUsername<TUser>(username);
  if (!user->email || user->email->empty()) throw EExceptionUserResetPassword::NoEmail();
  token->GenerateNewToken();
  token->UpdateRecord();
  mail::TEmailForgotPassword::Send(*user->email, *token->token_password, *token->token_valid_date);
}

// The token lookup is case-insensitive. UpdatePassword then checks its expiry and writes only
// while the row still holds it.
void TUsers::ForgotPasswordSetNew(std::string_view token, const TPassword& passwordData) {
  auto user = ReturnItemByToken<TUserPassword>(token);
  UpdatePassword(*user, passwordData, true);
}

void TUsers::SaveLastVMSServerAuthenticated(const TGUID& vmsServerId, const TGUID& userId) {
  // Records which server last authenticated the user. AuthenticateUser later passes this id to the
  // authenticator for imported users.
  core::TDB::ExecSQL([&](core::TSQLText& sql, core::TParams& params) {
    sql.Add("update users set");
    sql.Add("vms_server_id = :vms_server_id");
    sql.Add("where id = :id");
    params.ParamByName("vms_server_id").SetGuid(vmsServerId);
    params.ParamByName("id").SetGuid(userId);
  });
}

// ---- TUserAuth --------------------------------------------------------------------------------

void TUserAuth::Refresh() {
  {
    // Language changes only when a settings row exists and holds 0 to 2; otherwise the previous
    // value stays. Features are recomputed on every Refresh.
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select language from user_settings where user_id = :pUserId");
    query.ParamByName("pUserId").SetGuid(UserId);
    query.Open();
    if (!query.Eof()) {
      const int value = query.Fields(0).AsInteger();
      if (value >= 0 && value <= 2) Language = static_cast<core::TSystemLanguage>(value);
    }
  }
  Features = GetAllowedFeatures(UserId);
}

std::vector<std::string> TUserAuth::GetAllowedFeatures(const TGUID& userId) {
  TQuery query(platform::db::RequireThreadConnection());
  // The filter on u drops rows where the left joins found no user, so inactive or deleted users
  // get an empty list. With no DISTINCT, a feature appears once for each group that grants it.
  query.SQL().SetText(
      "select ugf.feature_id from user_groups_features ugf "
      "left join user_groups_users ugu on (ugf.group_id = ugu.group_id) "
      "left join users u on (ugu.user_id = u.id) "
      "where u.deleted = false and u.actived = true and u.id = :pUserId");
  query.ParamByName("pUserId").SetGuid(userId);
  query.Open();
  std::vector<std::string> features;
  while (!query.Eof()) {
    features.push_back(query.Fields(0).AsGuid().ToString());
    query.Next();
  }
  return features;
}

bool TUserAuth::UserIsActive(const TGUID& userId) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select count(1) from users where id = :id and actived = true and deleted = false");
  query.ParamByName("id").SetGuid(userId);
  query.Open();
  // True only when the count is exactly 1.
  return !query.Eof() && query.Fields(0).AsLargeInt() == 1;
}

}  // namespace dossiva::server::model

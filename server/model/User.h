#pragma once
// The user store: accounts, password checks and changes, reset tokens, avatars, active
// states and kinds, imports, and the built-in administrator's protections.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/ModelList.h"
#include "server/core/Utils.h"
#include "base/SafeString.h"
#include "server/model/Password.h"

namespace dossiva::server::model {

// The built-in administrator: this user name (letter case ignored) with this id, seeded
// by the first schema script.
inline constexpr std::string_view kAdminUsername = "admin";
inline constexpr std::string_view kAdminUserId = "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}";
// The largest avatar accepted, in bytes.
inline constexpr std::size_t kMaxAvatarSize = 2097152;
// How long a reset token is valid.
inline constexpr std::chrono::seconds kResetTokenLifetime{600};
// Letters, digits, point, underscore, hyphen and white space (space, tab, line feed,
// vertical tab, form feed, carriage return), matched byte by byte.
inline constexpr std::string_view kUsernamePattern = R"(^[a-zA-Z0-9._\-[:space:]]+$)";

// ---- errors -------------------------------------------------------------------------------

class EExceptionUser : public core::EAPIException {
 public:
  EExceptionUser(std::uint16_t status, std::uint16_t code, std::string message)
      : EAPIException(status, code, std::move(message)) {}
  const char* ClassName() const override { return "EExceptionUser"; }
  static EExceptionUser AvatarTooLarge() { return {413, 1, "The avatar file is too large"}; }
  static EExceptionUser AdminUser() { return {409, 2, "Cannot do this operation for the admin user"}; }
};

class EExceptionUserResetPassword : public core::EAPIException {
 public:
  EExceptionUserResetPassword(std::uint16_t code, std::string message)
      : EAPIException(409, code, std::move(message)) {}
  const char* ClassName() const override { return "EExceptionUserResetPassword"; }
  static EExceptionUserResetPassword ImportedUser() { return {1, "Cannot reset the password of an imported user"}; }
  static EExceptionUserResetPassword NoEmail() { return {2, "The email of the user is not defined"}; }
  static EExceptionUserResetPassword TokenExpired() { return {3, "The reset token is expired"}; }
  static EExceptionUserResetPassword InvalidPassword() { return {4, "Invalid password"}; }
};

// ---- rows -----------------------------------------------------------------------------------

// The editable identity.
class TUserCustom : public core::TModel {
 public:
  std::string name;
  std::optional<std::string> last_name;
  std::optional<std::string> email;
  DOSSIVA_CLASS(TUserCustom, (core::TModel), (name, last_name, email))
};

// The body of a user update.
class TUserCustomDetails : public TUserCustom {
 public:
  std::string username;
  DOSSIVA_CLASS(TUserCustomDetails, (TUserCustom), (username))
};

// The stored user and the body of a new user.
class TUser : public TUserCustomDetails {
 public:
  core::TModelId id;
  bool actived = true;
  core::TDateTimeValue created{};
  std::optional<base::TGUID> vms_server_id;
  TUserKind kind = TUserKind::user_dossiva;
  bool deleted = false;
  DOSSIVA_CLASS(TUser, (TUserCustomDetails), (id, actived, created, vms_server_id, kind, deleted))
};

// The class of login checks and password changes, and their request body.
class TUserPassword : public TPassword {
 public:
  std::optional<std::string> username;  // read only
  DOSSIVA_CLASS(TUserPassword, (TPassword), (username))

  // The login check: the active, not deleted user of that name (letter case ignored)
  // whose password is right; null otherwise. The administrator is always a local user;
  // an imported user's password is checked by its video-management server.
  static std::unique_ptr<TUserPassword> AuthenticateUser(std::string_view username, const base::TSafeString& password);
  static bool Authenticate(std::string_view username, std::string_view password, base::TGUID& userKey);
  static bool Authenticate(std::string_view username, std::string_view password);

  // Checks of a password change (imported user: code 1; a new password empty or blank,
  // or not of 5 to 64 characters: code 4).
  static void Validate(const TPassword& newDataUser);
  // The same, then either the token (null or expired: code 3) or the current password
  // (wrong: item 1007 "Invalid password" on "password").
  static void Validate(const TPassword& oldDataUser, const TPassword& newDataUser, bool validateToken);
};

// The reset-token view: loads the id and kind, writes the two token columns.
class TTokenUserPassword : public core::TModel {
 public:
  std::optional<std::string> token_password;
  std::optional<core::TDateTimeValue> token_valid_date;
  TUserKind kind = TUserKind::user_dossiva;
  DOSSIVA_CLASS(TTokenUserPassword, (core::TModel), (token_password, token_valid_date, kind))

  // A new token (a GUID's short text) valid for 600 seconds from now.
  void GenerateNewToken();
};

class TUserActiveState : public core::TModel {
 public:
  core::TModelId id;
  bool actived = true;
  DOSSIVA_CLASS(TUserActiveState, (core::TModel), (id, actived))
};

class TUserKindObject : public core::TModel {
 public:
  core::TModelId id;
  TUserKind kind = TUserKind::user_dossiva;
  DOSSIVA_CLASS(TUserKindObject, (core::TModel), (id, kind))
};

// ---- request and response bodies --------------------------------------------------------

class TNewPasswordData : public core::TObject {
 public:
  std::string new_password;
  DOSSIVA_CLASS(TNewPasswordData, (core::TObject), (new_password))
};

class TUsersActiveStates : public core::TObject {
 public:
  std::vector<std::unique_ptr<TUserActiveState>> active_states;
  DOSSIVA_CLASS(TUsersActiveStates, (core::TObject), (active_states))
};

class TUsersList : public core::TObject {
 public:
  std::vector<std::unique_ptr<TUser>> users;
  DOSSIVA_CLASS(TUsersList, (core::TObject), (users))
};

class TUsersKindList : public core::TObject {
 public:
  std::vector<std::unique_ptr<TUserKindObject>> users;
  DOSSIVA_CLASS(TUsersKindList, (core::TObject), (users))
};

// One result of an import: the new id (the empty GUID on failure) and the error.
struct TImportedUser {
  std::string username;
  base::TGUID id;
  std::unique_ptr<core::TErrorResponse> error;  // null when the user was imported
};
// [{"username", "id" (short form), "error" (the error body or null)}, ...]
std::string ImportedUsersToJson(const std::vector<TImportedUser>& users);

// ---- video-management authentication of imported users ---------------------------------

// What the user store and the authorization need of the video-management servers.
class IVMSUserAuthentication {
 public:
  virtual ~IVMSUserAuthentication() = default;
  // Whether the imported user is still authenticated on a server that can be reached.
  virtual bool UserIsAuthenticatedOnAnyAvailableServer(const base::TGUID& serverId, const base::TGUID& userId,
                                                       const std::string& username) = 0;
  // The password check of an imported user at login, on the user's server; true when
  // the server accepted it (the server registry then records it as the user's last
  // server).
  virtual bool AuthenticateImportedUser(const base::TGUID& userId, const std::string& username,
                                        const base::TSafeString& password, const base::TGUID& serverId) = 0;
};

// The process-wide one: the registry of video-management servers (VMSServer.h) unless
// another is set (tests).
void SetVMSUserAuthentication(std::shared_ptr<IVMSUserAuthentication> authentication);
std::shared_ptr<IVMSUserAuthentication> GetVMSUserAuthentication();

// ---- the user store ---------------------------------------------------------------------------

class TUsers : public core::TModelList<TUser> {
 public:
  using core::TModelList<TUser>::ReturnList;
  using core::TModelList<TUser>::Update;
  using core::TModelList<TUser>::Delete;
  using core::TModelList<TUser>::DeleteList;

  static bool IsAdminUser(const base::TGUID& id);
  // True when the password is the built-in administrator's current one.
  static bool CheckAdminPassword(std::string_view password);

  // Uniqueness without regard to case among users not deleted.
  std::string UniqueCountSQL(const std::string& column) const override;
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;
  bool DoUpdate(core::TModel& currentItem, core::TModel& customItem, core::TErrorResponsePtr& errorResponse) override;
  void ExecLogicalDelete(const base::TGUID& key, core::TQuery& query) override;

  // New user: active, created now, a new id; a local user with an e-mail address gets a
  // reset token and the new-account mail.
  TUser& Insert(TUser& item) override;
  std::vector<TImportedUser> ImportList(const TUsersList& users);
  std::vector<TImportedUser> ImportListFromVMS(const TUsersList& users, const base::TGUID& vmsServerId);

  // Not deleted users only (404 otherwise), unless includingDeleted.
  std::unique_ptr<TUser> ReturnItem(const base::TGUID& key) override;
  std::unique_ptr<TUser> ReturnUser(const base::TGUID& key, bool includingDeleted);
  core::TOwnedList<TUser> ReturnList(bool includingDeleted);

  // The administrator keeps the user name "admin" and no last name.
  std::unique_ptr<TUser> Update(const base::TGUID& key, core::TModel& customItem) override;
  // The same for a request of callerId: the administrator's e-mail address is changed
  // only by the administrator.
  std::unique_ptr<TUser> UpdateByCaller(const base::TGUID& key, TUserCustomDetails& customItem,
                                        const base::TGUID& callerId);

  // Logical deletions; the administrator is refused alone and skipped in a longer list.
  void Delete(const base::TGUID& key) override;
  void DeleteList(const std::vector<std::string>& listId) override;

  // Avatar: larger than 2 MiB raises EExceptionUser 413 / 1; null clears it.
  bool UpdateAvatar(const base::TGUID& key, const core::TBytes* avatar);
  core::TBytes ReturnAvatarImage(const base::TGUID& key);

  void UpdateActiveStates(const TUsersActiveStates& users);
  void UpdateUserKindList(const TUsersKindList& list);

  // Password change with the current password (or, validateToken, with the token).
  void UpdatePassword(TUserPassword& currentDataUser, const TPassword& passwordData, bool validateToken);
  void UpdatePassword(const base::TGUID& key, const TPassword& passwordData);
  // The administrator's reset, without the current password; the built-in
  // administrator's password is reset only by the administrator.
  void UpdatePassword(const base::TGUID& key, const TNewPasswordData& passwordData, const base::TGUID& callerId);

  // Forgotten password: a reset token and the recovery mail. An unknown, inactive or
  // deleted user raises EExceptionNotFound.
  void ForgotPassword(std::string_view username);
  void ForgotPasswordSetNew(std::string_view token, const TPassword& passwordData);
  static void ClearToken(TPassword& passwordData);

  bool CheckActivedExist(const base::TGUID& key, bool raiseException, const std::string& filter = {});
  // Records the server an imported user last authenticated on.
  static void SaveLastVMSServerAuthenticated(const base::TGUID& vmsServerId, const base::TGUID& userId);

  // Writes the password view of a row: the password column only when a new password
  // was set, the token columns and the video-management password always. With
  // consumedToken the row is written only while it still holds that token and its user
  // is active and not deleted: of several writes with one token one is made, and the
  // others find no such row (EExceptionNotFound, as for an unknown token).
  static void SavePasswordRow(const TPassword& row, const std::optional<std::string>& consumedToken = std::nullopt);
  // Stores the enciphered video-management password of an imported user.
  static void SaveVMSPassword(const base::TGUID& userId, const core::TBytes& enciphered);
  // The password view of the row (deleted and inactive users included); 404 when none.
  static std::unique_ptr<TUserPassword> ReturnPasswordRow(const base::TGUID& userId);

 private:
  static bool CheckAdminUser(const base::TGUID& id, bool raiseException);
  std::vector<TImportedUser> InsertList(const TUsersList& users, const base::TGUID& vmsServerId);
};

// What the login and the authorization learn of a user.
class TUserAuth {
 public:
  explicit TUserAuth(const base::TGUID& userId) : UserId(userId) {}
  base::TGUID UserId;
  core::TSystemLanguage Language = core::TSystemLanguage::en_us;
  std::vector<std::string> Features;

  void Refresh();
  // The features of all groups of the active, not deleted user, braced upper case.
  static std::vector<std::string> GetAllowedFeatures(const base::TGUID& userId);
  // True for an existing user that is active and not deleted.
  static bool UserIsActive(const base::TGUID& userId);
};

}  // namespace dossiva::server::model

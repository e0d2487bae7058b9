#pragma once
// Login and authorization without the web engine or the user store:
//  - reading the login credentials from a request (ExtractLoginCredentials);
//  - the roles and session claims of a user who logged in (LoginRoles,
//    BuildLoginSession) and the login answer (LoginResponseBody);
//  - the decision whether a token may run a controller action (TAuthenticator), with
//    the user store, the imported-user check and the action attributes behind small
//    interfaces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/DateTimeUtils.h"
#include "base/Guid.h"
#include "server/auth/JWT.h"
#include "base/SafeString.h"

namespace dossiva::server::auth {

inline constexpr std::string_view kRoleUserImportedVMS = "user_imported_vms";
inline constexpr std::string_view kRoleAuthenticatedUser = "authenticated_user";
inline constexpr std::string_view kRoleAdminFullAccess = "admin_full_access";

inline constexpr std::string_view kMsgInvalidAuthorizationType = "Invalid authorization type";
inline constexpr std::string_view kMsgUsernamePasswordRequired = "Username and password required";
inline constexpr std::string_view kMsgLoginUnauthorized = "Unauthorized";
inline constexpr std::string_view kMsgAuthorizationRequired = "Authorization Required";
inline constexpr std::string_view kMsgAuthorizationForbidden = "Authorization Forbidden";
inline constexpr std::string_view kMsgNoServerForImportedUser = "No authentication server available for imported user";
inline constexpr std::string_view kMsgFeatureNotAuthorized = "Feature not authorized for this user";

// ---- login credentials --------------------------------------------------------------------

// What the credential reader needs of a request.
struct TLoginRequestView {
  std::string_view Method;
  std::vector<std::pair<std::string_view, std::string_view>> Headers;  // names in any case
  std::string_view ContentType;                                        // the full header value
  std::string_view Body;
  // The names of the two fields read from a form or JSON body.
  std::string_view UsernameField = "username";
  std::string_view PasswordField = "password";

  // The first header of that name, letter case ignored.
  std::optional<std::string_view> Header(std::string_view name) const;
};

struct TLoginCredentials {
  std::string Username;
  dossiva::base::TSafeString Password;
};

// Either credentials or the answer to send instead (status and message).
struct TLoginCredentialsResult {
  std::optional<TLoginCredentials> Credentials;
  std::uint16_t StatusCode = 0;  // 401 when there are no credentials
  std::string Message;

  bool Ok() const { return Credentials.has_value(); }
};

// The login credentials, from the first source that applies:
//  1. a non-empty header "Authorization": "basic" (any case) and the Base64 of
//     "user:password", which must split at ":" into exactly two texts; otherwise 401
//     "Invalid authorization type";
//  2. the headers "username" and "password", each URL decoded;
//  3. no user name yet and the content type is not "application/json": the fields
//     "username" and "password" of an "application/x-www-form-urlencoded" body;
//  4. no user name yet: the members "username" and "password" of a JSON object body.
// An empty or missing user name or password: 401 "Username and password required".
TLoginCredentialsResult ExtractLoginCredentials(const TLoginRequestView& request);

// ---- session claims -------------------------------------------------------------------------

// What the user store knows of a user whose password has just been accepted.
struct TLoginUser {
  base::TGUID Id;
  bool ImportedVMS = false;  // imported from a video-management server
  base::TGUID VMSServerId;         // imported users: their server
  std::optional<core::TDateTimeValue> VMSUserAuthExpirationDate;  // imported users: token_valid_date
};

struct TLoginSession {
  std::string Username;  // as sent at login
  std::vector<std::string> Roles;
  std::vector<std::pair<std::string, std::string>> SessionData;  // custom claims, in order
};

// "user_imported_vms" for imported users, "authenticated_user", and "admin_full_access"
// only for the user name "admin" (any case) with the built-in administrator's id.
std::vector<std::string> LoginRoles(std::string_view username, const base::TGUID& userId, bool importedVMS);

// Roles and session values: for imported users "vms_server_id" (braced GUID) and
// "vms_user_auth_expiration_date" (TJWTManager::DateTimeClaimText, empty when not
// known); then "user_id" (braced GUID).
TLoginSession BuildLoginSession(std::string_view username, const TLoginUser& user);

// The signed token of a session (TJWTManager::CreateToken).
std::string CreateLoginToken(const TLoginSession& session);
std::string CreateLoginToken(const TLoginSession& session, core::TDateTimeValue loginTime,
                             const dossiva::base::TSafeString& signingKey);

// The 200 answer of a login: {"token": "..."}.
std::string LoginResponseBody(std::string_view token);

// ---- action attributes ---------------------------------------------------------------------

enum class TAuthAttributeKind { AllowsListReadingAfterUserAuthenticated, FeatureAuthorization };

struct TAuthAttribute {
  TAuthAttributeKind Kind = TAuthAttributeKind::FeatureAuthorization;
  base::TGUID FeatureId;  // FeatureAuthorization only

  static TAuthAttribute AllowsListReadingAfterUserAuthenticated() {
    return {TAuthAttributeKind::AllowsListReadingAfterUserAuthenticated, base::TGUID()};
  }
  static TAuthAttribute FeatureAuthorization(const base::TGUID& featureId) {
    return {TAuthAttributeKind::FeatureAuthorization, featureId};
  }
  // Braced GUID text; anything else raises EConvertError.
  static TAuthAttribute FeatureAuthorization(std::string_view featureId);
};

// The attributes the feature check reads for one controller action.
struct TActionAttributes {
  std::vector<TAuthAttribute> ClassAttributes;
  // Nothing when the controller has no action of that name.
  std::optional<std::vector<TAuthAttribute>> ActionAttributes;
};

class IActionMetadata {
 public:
  virtual ~IActionMetadata() = default;
  // The controller class of that short name and its action of that name, letter case
  // ignored in both; nothing when no controller of that name is known.
  virtual std::optional<TActionAttributes> Find(std::string_view controllerClassName,
                                                std::string_view actionName) const = 0;
};

// One row of the action table. An empty ActionName holds the class's own attributes;
// a controller without any attribute is still listed (with an empty ActionName) so
// that it is known.
struct TActionMetadataEntry {
  std::string ControllerClassName;  // short class name, e.g. "TIncidentController"
  std::string ActionName;           // e.g. "GetIncidents"; empty: the class
  std::vector<TAuthAttribute> Attributes;  // in declaration order
};

// The table the controllers fill at start-up, before requests are served (no locking).
class TActionMetadataRegistry final : public IActionMetadata {
 public:
  TActionMetadataRegistry() = default;
  explicit TActionMetadataRegistry(std::vector<TActionMetadataEntry> entries) : entries_(std::move(entries)) {}

  void Add(TActionMetadataEntry entry) { entries_.push_back(std::move(entry)); }
  const std::vector<TActionMetadataEntry>& Entries() const { return entries_; }

  // Class attributes: those of every class row of the controller, in table order. The
  // action: the first row of that action name.
  std::optional<TActionAttributes> Find(std::string_view controllerClassName,
                                        std::string_view actionName) const override;

 private:
  std::vector<TActionMetadataEntry> entries_;
};

// ---- collaborators of the authorization ----------------------------------------------------

// The user store's part.
class IAuthUserSource {
 public:
  virtual ~IAuthUserSource() = default;
  // False when the user is deleted, inactive or unknown.
  virtual bool UserIsActive(const base::TGUID& userId) = 0;
  // The feature ids of all groups of the active, not deleted user, as braced upper-case
  // GUID texts.
  virtual std::vector<std::string> GetAllowedFeatures(const base::TGUID& userId) = 0;
};

// The video-management servers' part: is the imported user still authenticated on a
// server that can be reached?
class IImportedUserCheck {
 public:
  virtual ~IImportedUserCheck() = default;
  virtual bool UserIsAuthenticatedOnAnyAvailableServer(const base::TGUID& serverId, const base::TGUID& userId,
                                                       const std::string& username) = 0;
};

// ---- the decision ----------------------------------------------------------------------------

class TAuthenticator {
 public:
  // The collaborators are not owned and must outlive the authenticator. The signing key
  // is TokenSigningKey() unless given. Authorize keeps no state between calls and may
  // run on many threads at once, as far as the collaborators allow it.
  TAuthenticator(IAuthUserSource& users, const IActionMetadata& actions, IImportedUserCheck& importedUsers);
  TAuthenticator(IAuthUserSource& users, const IActionMetadata& actions, IImportedUserCheck& importedUsers,
                 dossiva::base::TSafeString signingKey);

  // True, or an exception:
  //  1. the token of the header (TJWTManager::GetCurrentJWT; its EError 401 passes);
  //  2. a deleted or inactive user: EError 401 / 1003 "Authorization Required";
  //  3. an imported user whose authentication end is later than today's midnight and
  //     whom no server confirms: EErrorUnauthorizedAccess "No authentication server
  //     available for imported user";
  //  4. without the role "authenticated_user", or not the administrator and the feature
  //     check refuses: EErrorUnauthorizedAccess "Feature not authorized for this user".
  // The controller name may be qualified; its part after the last "." is used.
  bool Authorize(std::string_view authHeader, std::string_view controllerQualifiedClassName,
                 std::string_view actionName) const;

  // The action's attributes in declaration order (AllowsListReadingAfterUserAuthenticated
  // allows, FeatureAuthorization decides), then the class's first FeatureAuthorization;
  // nothing decided: allowed. An unknown controller is refused.
  bool IsFeatureAllowed(const base::TGUID& userId, std::string_view controllerClassName,
                        std::string_view actionName) const;

 private:
  IAuthUserSource& users_;
  const IActionMetadata& actions_;
  IImportedUserCheck& importedUsers_;
  dossiva::base::TSafeString signingKey_;
};

}  // namespace dossiva::server::auth

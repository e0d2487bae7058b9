/*
 * Turns a login request into credentials, builds the roles and claims of a session and its signed
 * token, and decides whether a bearer token may run a controller action. ExtractLoginCredentials
 * tries the Authorization header, then username/password headers, then a form body, then a JSON
 * body, and passes the pair to Complete, which demands both values. TAuthenticator::Authorize
 * loads the token, checks the user is active, checks imported users against their servers, then
 * calls IsFeatureAllowed, which reads the action table and fetches the user's features only when
 * an attribute needs them. Plaintext password copies are zeroed once moved into TSafeString.
 */
#include "server/auth/Authenticator.h"

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "base/AsciiCase.h"
#include "base/Convert.h"
#include "base/Encoding.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/User.h"

namespace dossiva::server::auth {

using namespace core;

using base::EConvertError;
using base::TGUID;

namespace {

using dossiva::base::TSafeString;

// The media type of a Content-Type value, without parameters, lower case.
std::string MediaType(std::string_view contentType) {
  // With no ';' find gives npos and substr keeps the whole value; "Application/JSON;
  // charset=utf-8" becomes "application/json".
  const auto semicolon = contentType.find(';');
  return TStringUtils::ToLower(TStringUtils::Trim(contentType.substr(0, semicolon)));
}

// A result with Credentials left empty, so Ok() is false and the caller answers 401 with the
// message.
TLoginCredentialsResult Refused(std::string_view message) {
  TLoginCredentialsResult result;
  result.StatusCode = 401;
  result.Message = std::string(message);
  return result;
}

TLoginCredentialsResult Complete(std::string username, std::string password) {
  if (username.empty() || password.empty()) return Refused(kMsgUsernamePasswordRequired);
  TLoginCredentialsResult result;
  // The TSafeString is built from password before the fill below, so the only plain copy left in
  // this function is wiped.
  result.Credentials = TLoginCredentials{std::move(username), TSafeString(password)};
  std::fill(password.begin(), password.end(), '\0');
  return result;
}

TLoginCredentialsResult FromBasicHeader(std::string_view header) {
  constexpr std::string_view kBasic = "basic";
  // Only the letter case of "basic" is ignored; any other scheme is refused here with no fallback
  // to the other sources.
  if (!base::StartsWithIgnoreCase(header, kBasic)) return Refused(kMsgInvalidAuthorizationType);
  std::string decoded;
  try {
    // A Base64 decoding failure gets the same 401 as a wrong scheme.
    decoded = TStringUtils::Base64Decode(TStringUtils::Trim(header.substr(kBasic.size())));
  } catch (const EConvertError&) {
    return Refused(kMsgInvalidAuthorizationType);
  }
  const auto colon = decoded.find(':');
  // Exactly one colon is required: "ann:pw" splits, while "annpw" and "ann:p:w" are refused, so a
  // password containing ':' cannot be sent this way.
  if (colon == std::string::npos || decoded.find(':', colon + 1) != std::string::npos)
    return Refused(kMsgInvalidAuthorizationType);
  std::string username = decoded.substr(0, colon);
  std::string password = decoded.substr(colon + 1);
  // The decoded buffer still holds the password, so it is zeroed before returning.
  std::fill(decoded.begin(), decoded.end(), '\0');
  return Complete(std::move(username), std::move(password));
}

// The first field of that name in an "application/x-www-form-urlencoded" body.
std::optional<std::string> FormField(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    const auto eq = pair.find('=');
    // Names are compared after URL decoding and with exact case; pairs of other names are skipped
    // and the first match wins.
    if (dossiva::base::UrlDecode(pair.substr(0, eq), true) != name) continue;
    // A pair without '=' counts as present with an empty value: in "username&password=x" the user
    // name is "".
    return eq == std::string_view::npos ? std::string() : dossiva::base::UrlDecode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

std::string JsonMember(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  // Missing members and members that are not strings, such as numbers, both give an empty text,
  // which Complete then refuses.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

TDateTimeValue TodayMidnight() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; no time of day is passed, so
  // the result is the start of today in local time.
  return TDateTimeUtils::EncodeLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool Contains(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// ---- login credentials ------------------------------------------------------------------------

std::optional<std::string_view> TLoginRequestView::Header(std::string_view name) const {
  // Headers are scanned in order and the first name that matches without regard to case is
  // returned.
  for (const auto& [header, value] : Headers)
    if (base::EqualsIgnoreCase(header, name)) return value;
  return std::nullopt;
}

TLoginCredentialsResult ExtractLoginCredentials(const TLoginRequestView& request) {
  // A non-empty Authorization header decides on its own: a bad one is refused even when other
  // sources would hold valid credentials.
  if (const auto authorization = request.Header("Authorization"); authorization && !authorization->empty())
    return FromBasicHeader(*authorization);

  // A missing header reads as an empty text, which leaves the user name empty and lets the body
  // sources below apply.
  std::string username = dossiva::base::UrlDecode(request.Header("username").value_or(std::string_view{}), true);
  std::string password = dossiva::base::UrlDecode(request.Header("password").value_or(std::string_view{}), true);

  const std::string mediaType = MediaType(request.ContentType);
  if (username.empty() && mediaType != "application/json") {
    if (mediaType == "application/x-www-form-urlencoded") {
      username = FormField(request.Body, request.UsernameField).value_or(std::string());
      password = FormField(request.Body, request.PasswordField).value_or(std::string());
    } else {
      // Other content types drop a password taken from the headers, so a password header alone
      // never pairs with a user name read from the body.
      password.clear();
    }
  }
  // Reached whenever no user name has been found yet, whatever the content type, so a text/plain
  // body holding a JSON object is still read.
  if (username.empty()) {
    password.clear();
    // The non-throwing parse gives a discarded value on bad JSON, which is_object rejects, leaving
    // both values empty for Complete to refuse.
    const auto body = nlohmann::json::parse(request.Body.begin(), request.Body.end(), nullptr, false);
    if (body.is_object()) {
      username = JsonMember(body, std::string(request.UsernameField).c_str());
      password = JsonMember(body, std::string(request.PasswordField).c_str());
    }
  }
  return Complete(std::move(username), std::move(password));
}

// ---- session claims -----------------------------------------------------------------------------

std::vector<std::string> LoginRoles(std::string_view username, const TGUID& userId, bool importedVMS) {
  std::vector<std::string> roles;
  if (importedVMS) roles.emplace_back(kRoleUserImportedVMS);
  roles.emplace_back(kRoleAuthenticatedUser);
  // Both the name and the id must match the administrator, so another user named "Admin" or the
  // administrator's id under another name gets no full access.
  if (TStringUtils::SameTextAs(username, model::kAdminUsername) && model::TUsers::IsAdminUser(userId))
    roles.emplace_back(kRoleAdminFullAccess);
  return roles;
}

TLoginSession BuildLoginSession(std::string_view username, const TLoginUser& user) {
  TLoginSession session;
  session.Username = std::string(username);
  session.Roles = LoginRoles(username, user.Id, user.ImportedVMS);
  if (user.ImportedVMS) {
    // The expiration text is empty when the date is unknown; DateTimeClaimValue reads an empty
    // text back as no date.
    session.SessionData.emplace_back(jwt_claims::kVMSServerId, user.VMSServerId.ToString());
    session.SessionData.emplace_back(
        jwt_claims::kVMSUserAuthExpirationDate,
        user.VMSUserAuthExpirationDate ? TJWTManager::DateTimeClaimText(*user.VMSUserAuthExpirationDate)
                                       : std::string());
  }
  // The user id is always the last custom claim, after any imported-user claims.
  session.SessionData.emplace_back(jwt_claims::kUserId, user.Id.ToString());
  return session;
}

std::string CreateLoginToken(const TLoginSession& session) {
  // Uses the current time and the default signing key inside TJWTManager::CreateToken.
  return TJWTManager::CreateToken(session.Username, session.Roles, session.SessionData);
}

std::string CreateLoginToken(const TLoginSession& session, TDateTimeValue loginTime, const TSafeString& signingKey) {
  return TJWTManager::CreateToken(session.Username, session.Roles, session.SessionData, loginTime, signingKey);
}

std::string LoginResponseBody(std::string_view token) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["token"] = std::string(token);
  return body.dump();
}

// ---- action attributes -------------------------------------------------------------------------

TAuthAttribute TAuthAttribute::FeatureAuthorization(std::string_view featureId) {
  return FeatureAuthorization(TGUID::Parse(featureId));
}

std::optional<TActionAttributes> TActionMetadataRegistry::Find(std::string_view controllerClassName,
                                                               std::string_view actionName) const {
  bool known = false;
  TActionAttributes found;
  // Every row is scanned: any row of the controller makes it known, every class row adds its
  // attributes in table order, and only the first row matching the action name sets
  // ActionAttributes.
  for (const auto& entry : entries_) {
    if (!TStringUtils::SameTextAs(entry.ControllerClassName, controllerClassName)) continue;
    known = true;
    if (entry.ActionName.empty()) {
      found.ClassAttributes.insert(found.ClassAttributes.end(), entry.Attributes.begin(), entry.Attributes.end());
    } else if (!found.ActionAttributes && !actionName.empty() &&
               TStringUtils::SameTextAs(entry.ActionName, actionName)) {
      found.ActionAttributes = entry.Attributes;
    }
  }
  if (!known) return std::nullopt;
  // A known controller without that action still returns, with ActionAttributes empty, so the
  // class attributes decide.
  return found;
}

// ---- the decision -------------------------------------------------------------------------------

TAuthenticator::TAuthenticator(IAuthUserSource& users, const IActionMetadata& actions,
                               IImportedUserCheck& importedUsers)
    : TAuthenticator(users, actions, importedUsers, TokenSigningKey()) {}

TAuthenticator::TAuthenticator(IAuthUserSource& users, const IActionMetadata& actions,
                               IImportedUserCheck& importedUsers, TSafeString signingKey)
    : users_(users), actions_(actions), importedUsers_(importedUsers), signingKey_(std::move(signingKey)) {}

bool TAuthenticator::Authorize(std::string_view authHeader, std::string_view controllerQualifiedClassName,
                               std::string_view actionName) const {
  // Checked first: a missing, badly signed or expired token throws its EError 401 before any
  // collaborator is asked.
  const TCustomJWT jwt = TJWTManager::GetCurrentJWT(authHeader, signingKey_);
  const TGUID& userId = jwt.UserId();
  // A token outlives its user's deletion or deactivation; it stops working with them.
  if (!users_.UserIsActive(userId)) throw EError(401, core::TAppErrorCode::InvalidRequest, std::string(kMsgAuthorizationRequired));

  const auto& roles = jwt.UserRoles();
  const bool isAdmin = Contains(roles, kRoleAdminFullAccess);

  // "App.Controllers.TIncidentController" gives "TIncidentController"; a name without a dot is
  // used whole.
  const auto dot = controllerQualifiedClassName.rfind('.');
  const std::string_view shortClassName =
      dot == std::string_view::npos ? controllerQualifiedClassName : controllerQualifiedClassName.substr(dot + 1);

  if (Contains(roles, kRoleUserImportedVMS)) {
    const auto& authEnd = jwt.VMS_User_Auth_Expiration_Date();
    // The server check runs only when an end date is present and lies after today's midnight;
    // reading the date may itself throw EError 401 on bad text.
    if (authEnd && *authEnd > TodayMidnight() &&
        !importedUsers_.UserIsAuthenticatedOnAnyAvailableServer(jwt.VMS_Server_Id(), userId, jwt.Username()))
      throw EErrorUnauthorizedAccess(std::string(kMsgNoServerForImportedUser));
  }

  // The administrator skips the feature check but still needs the authenticated_user role.
  const bool allowed = Contains(roles, kRoleAuthenticatedUser) &&
                       (isAdmin || IsFeatureAllowed(userId, shortClassName, actionName));
  if (!allowed) throw EErrorUnauthorizedAccess(std::string(kMsgFeatureNotAuthorized));
  return true;
}

bool TAuthenticator::IsFeatureAllowed(const TGUID& userId, std::string_view controllerClassName,
                                      std::string_view actionName) const {
  const auto attributes = actions_.Find(controllerClassName, actionName);
  // A controller missing from the table is refused rather than left open.
  if (!attributes) return false;

  std::optional<std::vector<std::string>> allowedFeatures;
  const auto featureAllowed = [&](const TGUID& featureId) {
    // Loaded at most once per call, and not at all when the decision needs no feature.
    if (!allowedFeatures) allowedFeatures = users_.GetAllowedFeatures(userId);
    // Compares against the text form of the id, so it depends on ToString matching the format
    // GetAllowedFeatures returns.
    return Contains(*allowedFeatures, featureId.ToString());
  };

  if (attributes->ActionAttributes) {
    for (const auto& attribute : *attributes->ActionAttributes) {
      // The first deciding action attribute wins; a list-reading attribute placed before a feature
      // attribute allows without checking it.
      if (attribute.Kind == TAuthAttributeKind::AllowsListReadingAfterUserAuthenticated) return true;
      if (attribute.Kind == TAuthAttributeKind::FeatureAuthorization) return featureAllowed(attribute.FeatureId);
    }
  }
  // Only the class's first FeatureAuthorization counts; class-level list-reading attributes are
  // not consulted.
  for (const auto& attribute : attributes->ClassAttributes)
    if (attribute.Kind == TAuthAttributeKind::FeatureAuthorization) return featureAllowed(attribute.FeatureId);
  // No attribute decided, for example a controller listed only with an empty class row, so the
  // action is allowed.
  return true;
}

}  // namespace dossiva::server::auth

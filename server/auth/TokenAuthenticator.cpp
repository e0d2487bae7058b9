/*
 * Implements the server's token authenticator and the three collaborators it hands to
 * TAuthenticator. TControllerActionMetadata turns the markers of registered controllers and
 * actions into authorization attributes, while TUserStoreAuthSource and
 * TRegisteredImportedUserCheck answer the user and server questions from the model. A login goes
 * from Login through ExtractLoginCredentials to LoginToken, which checks the password on a thread
 * connection and signs a token with signingKey_. Authenticate and Authorize verify bearer tokens
 * with that same key, so tokens issued by one instance only verify on instances holding the same
 * key.
 */
#include "server/auth/TokenAuthenticator.h"

#include "base/AsciiCase.h"
#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "server/core/Errors.h"
#include "server/auth/JWT.h"
#include "server/host/Controller.h"
#include "server/model/User.h"

namespace dossiva::server::auth {

namespace {

// A refused login, rendered as the engine's standard error body.
class EMVCJWTException : public core::EMVCException {
 public:
  // Each login refusal raised here carries HTTP status 401.
  explicit EMVCJWTException(std::string message) : EMVCException(401, std::move(message)) {}
  const char* ClassName() const override { return "EMVCJWTException"; }
};

// Only the two marker kinds the feature check reads are kept, in marker order; the order matters
// because the decision takes the first attribute that applies.
std::vector<TAuthAttribute> ToAttributes(const std::vector<host::TFeatureMarker>& markers) {
  std::vector<TAuthAttribute> out;
  for (const auto& marker : markers) {
    switch (marker.Kind) {
      case host::TFeatureMarker::TKind::FeatureAuthorization:
        out.push_back(TAuthAttribute::FeatureAuthorization(base::TGUID::Parse(marker.FeatureId)));
        break;
      case host::TFeatureMarker::TKind::AllowsListReadingAfterUserAuthenticated:
        out.push_back(TAuthAttribute::AllowsListReadingAfterUserAuthenticated());
        break;
      default:
        break;  // markers the feature check does not read
    }
  }
  return out;
}

}  // namespace

// ---- collaborators ------------------------------------------------------------------------------

std::optional<TActionAttributes> TControllerActionMetadata::Find(std::string_view controllerClassName,
                                                                       std::string_view actionName) const {
  const host::TControllerInfo* info =
      host::TControllersRegister::Instance().FindControllerClass(controllerClassName, registerName_);
  // An unregistered controller gives nothing at all, which is distinct from a controller found
  // without markers; the decision for that case is left to TAuthenticator.
  if (!info) return std::nullopt;
  TActionAttributes attributes;
  attributes.ClassAttributes = ToAttributes(info->Markers);
  // The first action whose name matches, ignoring letter case, supplies ActionAttributes; when
  // none matches, ActionAttributes stays empty and only the class markers can decide.
  for (const auto& action : info->Actions) {
    if (base::EqualsIgnoreCase(action.Name, actionName)) {
      attributes.ActionAttributes = ToAttributes(action.Markers);
      break;
    }
  }
  return attributes;
}

bool TUserStoreAuthSource::UserIsActive(const base::TGUID& userId) {
  bool active = false;
  // The lambda writes into the local by reference, because RunWithThreadConnection hands back no
  // result of its own.
  core::RunWithThreadConnection([&] { active = model::TUserAuth::UserIsActive(userId); });
  return active;
}

std::vector<std::string> TUserStoreAuthSource::GetAllowedFeatures(const base::TGUID& userId) {
  std::vector<std::string> features;
  core::RunWithThreadConnection([&] { features = model::TUserAuth::GetAllowedFeatures(userId); });
  return features;
}

bool TRegisteredImportedUserCheck::UserIsAuthenticatedOnAnyAvailableServer(const base::TGUID& serverId,
                                                                           const base::TGUID& userId,
                                                                           const std::string& username) {
  return model::GetVMSUserAuthentication()->UserIsAuthenticatedOnAnyAvailableServer(serverId, userId, username);
}

// ---- the authenticator ----------------------------------------------------------------------------

TTokenAuthenticator::TTokenAuthenticator() : TTokenAuthenticator(TokenSigningKey()) {}

// Members are initialised in declaration order, and signingKey_ and the three collaborators are
// declared before authenticator_, so authenticator_ is built from already-constructed objects;
// reordering the declarations would hand it unbuilt members.
TTokenAuthenticator::TTokenAuthenticator(base::TSafeString signingKey)
    : signingKey_(std::move(signingKey)), authenticator_(users_, actions_, importedUsers_, signingKey_) {}

// These names replace the defaults "username" and "password" that Login copies into each request
// view.
void TTokenAuthenticator::SetCredentialFieldNames(std::string usernameField, std::string passwordField) {
  usernameField_ = std::move(usernameField);
  passwordField_ = std::move(passwordField);
}

std::optional<std::string> TTokenAuthenticator::LoginToken(const std::string& username,
                                                           const base::TSafeString& password) {
  // The login runs before the request is given its database connection.
  core::TThreadConnectionGuard connection;
  // A refused user name or password yields nothing here, which Login turns into 401
  // "Unauthorized".
  auto user = model::TUserPassword::AuthenticateUser(username, password);
  if (!user) return std::nullopt;

  TLoginUser loginUser;
  loginUser.Id = user->GetKey();
  // The built-in administrator is never treated as imported, whatever kind its row records.
  loginUser.ImportedVMS =
      !model::TUsers::IsAdminUser(loginUser.Id) && user->kind == model::TUserKind::user_vms_imported;
  if (loginUser.ImportedVMS) {
    // Kept enciphered for the exchanges with the user's server on the user's behalf.
    model::TUsers::SaveVMSPassword(loginUser.Id, core::TCrypt::Encrypt(password.AsString()));
    // The server check may have just recorded the user's server and authentication end.
    auto fresh = model::TUsers::ReturnPasswordRow(loginUser.Id);
    // With no server recorded, the empty GUID goes into the token, which VMS_Server_Id also gives
    // for an absent claim.
    loginUser.VMSServerId = fresh->vms_server_id.value_or(base::TGUID());
    loginUser.VMSUserAuthExpirationDate = fresh->token_valid_date;
  }
  const auto session = BuildLoginSession(username, loginUser);
  // The token's time claims are derived from the moment of login, so its lifetime starts here.
  return CreateLoginToken(session, core::TDateTimeUtils::Now(), signingKey_);
}

// Builds a plain view of the request (method, header pairs, content type, body, field names) so
// that credential extraction works without the web context.
void TTokenAuthenticator::Login(host::TWebContext& context) {
  const auto& request = context.Request;
  TLoginRequestView view;
  view.Method = request.Method;
  for (const auto& [name, value] : request.Headers.Fields()) view.Headers.emplace_back(name, value);
  const std::string contentType = request.Headers.Value("Content-Type");
  view.ContentType = contentType;
  view.Body = request.Body;
  view.UsernameField = usernameField_;
  view.PasswordField = passwordField_;

  auto credentials = ExtractLoginCredentials(view);
  // The extraction's own message is thrown, e.g. "Invalid authorization type" or "Username and
  // password required".
  if (!credentials.Ok()) throw EMVCJWTException(credentials.Message);
  const auto token = LoginToken(credentials.Credentials->Username, credentials.Credentials->Password);
  if (!token) throw EMVCJWTException(std::string(kMsgLoginUnauthorized));

  // Success answers 200 with the body {"token":"..."} built by LoginResponseBody.
  context.Response.Status = 200;
  context.Response.SetContentType("application/json; charset=UTF-8");
  context.Response.Body = LoginResponseBody(*token);
}

host::TLoggedUser TTokenAuthenticator::Authenticate(std::string_view authorizationHeader) {
  // GetCurrentJWT throws EError 401 / 1003 for a missing header, a token that fails verification
  // or a token without "username", so Authenticate only returns for verified tokens.
  const TCustomJWT jwt = TJWTManager::GetCurrentJWT(authorizationHeader, signingKey_);
  host::TLoggedUser user;
  user.UserName = jwt.Username();
  user.Roles = jwt.UserRoles();
  // CustomData receives every custom claim, "username" and "roles" included.
  for (const auto& [name, value] : jwt.CustomClaims()) user.CustomData[name] = value;
  // A token without "user_id" leaves UserId as the empty text instead of raising.
  user.UserId = jwt.CustomClaim(jwt_claims::kUserId).value_or(std::string());
  return user;
}

bool TTokenAuthenticator::Authorize(std::string_view authorizationHeader, std::string_view controllerQualifiedClassName,
                                    std::string_view actionName) {
  // Verification and the feature decision are both delegated to TAuthenticator, which holds the
  // collaborators built here.
  return authenticator_.Authorize(authorizationHeader, controllerQualifiedClassName, actionName);
}

std::shared_ptr<TTokenAuthenticator> CreateTokenAuthenticator() { return std::make_shared<TTokenAuthenticator>(); }

}  // namespace dossiva::server::auth

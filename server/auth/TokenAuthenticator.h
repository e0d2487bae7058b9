#pragma once
// Token login and authorization on the user store: the login at "/api/login", the
// bearer-token check and the feature check of every protected action, for the web
// module's token middleware and the listener's upload pre-check.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/auth/Authenticator.h"
#include "base/SafeString.h"
#include "server/host/AuthenticatorHook.h"
#include "server/host/Controller.h"

namespace dossiva::server::auth {

// The feature markers of the controllers registered under a register name ("DossivaServerAPI"
// unless given), read
// through the controllers register (letter case ignored in class and action names).
class TControllerActionMetadata final : public IActionMetadata {
 public:
  // Reads the controllers registered under registerName.
  explicit TControllerActionMetadata(std::string registerName = std::string(host::kControllersRegisterName))
      : registerName_(std::move(registerName)) {}
  std::optional<TActionAttributes> Find(std::string_view controllerClassName,
                                              std::string_view actionName) const override;

 private:
  std::string registerName_;
};

// The user store's part of the authorization; each call runs on the thread's default
// connection, or on one of its own when the thread has none.
class TUserStoreAuthSource final : public IAuthUserSource {
 public:
  bool UserIsActive(const base::TGUID& userId) override;
  std::vector<std::string> GetAllowedFeatures(const base::TGUID& userId) override;
};

// Asks the process-wide video-management authentication (model::GetVMSUserAuthentication).
class TRegisteredImportedUserCheck final : public IImportedUserCheck {
 public:
  bool UserIsAuthenticatedOnAnyAvailableServer(const base::TGUID& serverId, const base::TGUID& userId,
                                               const std::string& username) override;
};

class TTokenAuthenticator final : public host::ITokenAuthenticator {
 public:
  // The signing key is the setting `token_signing_key` unless given.
  TTokenAuthenticator();
  explicit TTokenAuthenticator(base::TSafeString signingKey);

  // The names of the two fields the login reads from a form or JSON body.
  void SetCredentialFieldNames(std::string usernameField, std::string passwordField);

  // Answers the login: 200 {"token": ...}, or 401 with "Invalid authorization type",
  // "Username and password required" or "Unauthorized".
  void Login(host::TWebContext& context) override;
  host::TLoggedUser Authenticate(std::string_view authorizationHeader) override;
  bool Authorize(std::string_view authorizationHeader, std::string_view controllerQualifiedClassName,
                 std::string_view actionName) override;

  // The login check itself (on a connection of its own for the calling thread): the
  // token of the user, or nothing when the credentials are refused.
  std::optional<std::string> LoginToken(const std::string& username, const base::TSafeString& password);

 private:
  base::TSafeString signingKey_;
  std::string usernameField_ = "username";
  std::string passwordField_ = "password";
  TControllerActionMetadata actions_;
  TUserStoreAuthSource users_;
  TRegisteredImportedUserCheck importedUsers_;
  TAuthenticator authenticator_;
};

// The authenticator to put into TWebModuleOptions::Authenticator and to hand to the
// listener (THTTPWebBrokerBridge) for its upload pre-check.
std::shared_ptr<TTokenAuthenticator> CreateTokenAuthenticator();

}  // namespace dossiva::server::auth

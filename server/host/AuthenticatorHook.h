#pragma once
// The hook between the web layer and token login: the token middleware and the
// upload pre-check ask an ITokenAuthenticator. Until a real one is installed, the
// deny-all authenticator refuses every protected request.
#include <memory>
#include <string_view>

#include "server/host/WebEngine.h"

namespace dossiva::server::host {

inline constexpr std::string_view kLoginPath = "/api/login";
// True for the login path, letter case ignored.
bool IsLoginPath(std::string_view path);

// Called from many connection threads at once: implementations keep no per-request state.
class ITokenAuthenticator {
 public:
  virtual ~ITokenAuthenticator() = default;
  // Answers the login path itself (any method); the request goes no further.
  virtual void Login(TWebContext& context) = 0;
  // The user named by the "Authorization" header's bearer token; raises EError 401
  // (code 1003) when the token does not load.
  virtual TLoggedUser Authenticate(std::string_view authorizationHeader) = 0;
  // Whether the token's user may call the action: true, false, or an exception of
  // the error model (401 for a bad token, 403 for a missing feature).
  virtual bool Authorize(std::string_view authorizationHeader, std::string_view controllerQualifiedClassName,
                         std::string_view actionName) = 0;
};

class TDenyAllAuthenticator : public ITokenAuthenticator {
 public:
  void Login(TWebContext& context) override;
  TLoggedUser Authenticate(std::string_view authorizationHeader) override;
  bool Authorize(std::string_view, std::string_view, std::string_view) override { return false; }
};

}  // namespace dossiva::server::host

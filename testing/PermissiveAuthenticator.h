#pragma once
// Test double of token login for web tests: every bearer token loads as the user
// "tester" (the token text after "bearer " becomes the user id) and every action is
// allowed. Login answers {"token":"test"}.
#include <string>

#include "base/AsciiCase.h"
#include "platform/web/Http.h"
#include "server/core/Errors.h"
#include "server/host/AuthenticatorHook.h"

namespace dossiva::testing {

class TPermissiveAuthenticator : public server::host::ITokenAuthenticator {
 public:
  void Login(server::host::TWebContext& context) override {
    context.Response.Status = 200;
    context.Response.SetContentType("application/json; charset=UTF-8");
    context.Response.Body = R"({"token":"test"})";
  }
  server::host::TLoggedUser Authenticate(std::string_view header) override {
    if (!base::StartsWithIgnoreCase(header, "bearer ") || header.size() <= 7)
      throw server::core::EError(401, server::core::TAppErrorCode::InvalidRequest, "Authorization Required");
    server::host::TLoggedUser user;
    user.UserId = std::string(header.substr(7));
    user.UserName = "tester";
    user.Roles = {"authenticated_user"};
    user.CustomData["user_id"] = user.UserId;
    return user;
  }
  bool Authorize(std::string_view header, std::string_view, std::string_view) override {
    Authenticate(header);
    return true;
  }
};

}  // namespace dossiva::testing

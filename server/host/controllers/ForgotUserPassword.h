#pragma once
// Password recovery by mail and token; no token of login is needed.
namespace dossiva::server::host::controllers {

void RegisterForgotUserPasswordControllers();

}  // namespace dossiva::server::host::controllers

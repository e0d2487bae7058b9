#pragma once
// The logged-in user's own account; every action works on the token's user.
namespace dossiva::server::host::controllers {

void RegisterUserLoggedControllers();

}  // namespace dossiva::server::host::controllers

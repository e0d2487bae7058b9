#pragma once
// Users: accounts, avatars, passwords, groups, active states and kinds; the logged-in
// user's own account; password recovery; user groups and modules.
namespace dossiva::server::host::controllers {

// Every controller of users, groups and rights: users, the logged-in user, password
// recovery, user groups with their grants and members, modules; and the store behind
// the import of a video-management server's users.
void RegisterUsersAndAccessControllers();

}  // namespace dossiva::server::host::controllers

#pragma once
// User groups with their members and granted features, and the raw tables of grants
// and memberships.
namespace dossiva::server::host::controllers {

void RegisterUserGroupControllers();

}  // namespace dossiva::server::host::controllers

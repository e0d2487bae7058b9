#pragma once
// Routes of the incident types' group permissions under "/incident_types".
namespace dossiva::server::host::controllers {

void RegisterIncidentTypePermissionsControllers();

}  // namespace dossiva::server::host::controllers

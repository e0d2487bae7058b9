#pragma once
// Routes of the incident types under "/incident_types", and of their group permissions.
namespace dossiva::server::host::controllers {

inline constexpr const char* kFeatureIncidentTypes = "{19CEE3CA-6B92-4361-ABD9-1F44FB8FE231}";

// Registers the incident types' controller and their permissions' controller.
void RegisterIncidentTypeControllers();

}  // namespace dossiva::server::host::controllers

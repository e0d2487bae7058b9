#pragma once
// The incident routes under "/api/incidents": read, list (search, count, charts),
// create and revise from a multipart form, close, delete, parent, number lookup,
// history tree and history. Rights on incident types are the model's and the
// database's; the routes need only a logged-in user.
namespace dossiva::server::host::controllers {

// Registers the incident and attachment controllers.
void RegisterIncidentControllers();

}  // namespace dossiva::server::host::controllers

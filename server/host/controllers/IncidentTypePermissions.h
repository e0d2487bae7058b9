#pragma once
// Routes of the incident types' group permissions under "/incident_types".
#include "server/host/Controller.h"
#include "server/host/controllers/IncidentType.h"

namespace dossiva::server::host {

class TIncidentTypePermissionsController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentTypePermissionsController>& d);
  void GetGroupsPermissionsByIncidentType();
  void GetByLoggedUser();
  void Insert();
  void Remove();
  void RemoveAll();
};

}  // namespace dossiva::server::host

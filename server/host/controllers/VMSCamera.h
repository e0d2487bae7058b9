#pragma once
// Route of the cameras the logged-in user sees on a video-management server.
#include "server/host/Controller.h"

namespace dossiva::server::host::controllers {

class TVMSCameraController : public TController {
 public:
  static void Declare(TControllerDeclaration<TVMSCameraController>& d);

  void GetList();  // GET /vms_servers/{server_id}/vms_cameras
};

}  // namespace dossiva::server::host::controllers

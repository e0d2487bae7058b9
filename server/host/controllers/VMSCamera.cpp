/*
 * Lists the cameras that ReturnList yields for one video-management server and the logged-in user.
 * The route sits under "/vms_servers" next to the server routes and is registered by
 * RegisterVMSServerControllers.
 */
#include "server/host/controllers/VMSCamera.h"

#include "server/host/Controller.h"
#include "server/model/VMSServer.h"

namespace dossiva::server::host::controllers {
namespace {

class TVMSCameraController : public TController {
 public:
  static void Declare(TControllerDeclaration<TVMSCameraController>& d) {
    // Declares SettingFeature but no Feature, unlike the server and VMS user controllers.
    d.QualifiedName("Dossiva.Server.Controller.VMS.Camera.TVMSCameraController").Path("/vms_servers").SettingFeature();
    d.Action("GetList", THttpVerb::Get, "/{server_id}/vms_cameras", &TVMSCameraController::GetList);
  }

  // GET /vms_servers/{server_id}/vms_cameras
  void GetList() {
    const auto serverId = PathId("server_id");
    RenderJson(ListToJson(model::TVMSCameras::ReturnList(serverId, LoggedUserId())));
  }
};

}  // namespace

void RegisterVMSCameraControllers() { RegisterController<TVMSCameraController>(); }

}  // namespace dossiva::server::host::controllers

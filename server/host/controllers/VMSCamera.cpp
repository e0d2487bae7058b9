#include "server/host/controllers/VMSCamera.h"

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/VMSServer.h"

namespace dossiva::server::host::controllers {

void TVMSCameraController::Declare(TControllerDeclaration<TVMSCameraController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.VMS.Camera.TVMSCameraController").Path("/vms_servers").SettingFeature();
  d.Action("GetList", THttpVerb::Get, "/{server_id}/vms_cameras", &TVMSCameraController::GetList);
}

void TVMSCameraController::GetList() {
  const auto serverId = core::TStringUtils::ToGUID(PathParam("server_id"));
  std::string userIdText;
  if (LoggedUser()) {
    auto it = LoggedUser()->CustomData.find("user_id");
    if (it != LoggedUser()->CustomData.end()) userIdText = it->second;
  }
  const auto cameras = model::TVMSCameras::ReturnList(serverId, core::TStringUtils::ToGUID(userIdText));
  std::string json = "[";
  for (const auto& camera : cameras) {
    if (json.size() > 1) json += ',';
    json += core::TJsonUtils::ObjectToJsonText(*camera);
  }
  json += ']';
  RenderJson(std::move(json));
}

}  // namespace dossiva::server::host::controllers

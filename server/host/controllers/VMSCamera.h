#pragma once
// Route of the cameras the logged-in user sees on a video-management server.
namespace dossiva::server::host::controllers {

void RegisterVMSCameraControllers();

}  // namespace dossiva::server::host::controllers

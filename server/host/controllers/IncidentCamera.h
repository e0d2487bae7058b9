#pragma once
// The incident camera routes under "/api/incidents": read, list, cameras in use,
// add (which may start a video export), edit the description, remove with the
// administrator's password, the import status, the download of an exported file and
// the restart of broken exports; and the jobs of the two camera workers.
#include <string_view>

#include "server/host/Controller.h"

namespace dossiva::server::host::controllers {

inline constexpr std::string_view kIncidentCameraControllerName =
    "Dossiva.Server.Controller.IncidentCamera.TIncidentCameraController";

class TIncidentCameraController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentCameraController>& d);
  void Get();
  void GetCamerasUsed();
  void GetFile();
  void GetImportVideoStatus();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void StartImportingVideosDownloadBroken();

  // The jobs of the camera workers. Each runs on the calling thread's default
  // connection (wrap it with WithThreadConnection).
  // Restarts the exports that never completed.
  static void StartInternalImportingVideosDownloadBroken();
  // Deletes the video files of removed cameras.
  static void DeleteFilesAsync();
};

// Registers the incident camera controller.
void RegisterIncidentCameraControllers();

}  // namespace dossiva::server::host::controllers

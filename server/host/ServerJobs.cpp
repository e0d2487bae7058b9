#include "server/host/ServerJobs.h"

#include "server/host/controllers/IncidentCamera.h"

namespace dossiva::server::host {

void CameraVideoDownloadBrokenJob() { TIncidentCameraController::StartInternalImportingVideosDownloadBroken(); }
void CameraFilesToDeleteJob() { TIncidentCameraController::DeleteFilesAsync(); }
// The attachment model is not part of the server yet; until it is, its worker finds
// nothing to do.
void AttachmentFilesToDeleteJob() {}

}  // namespace dossiva::server::host

#include "server/host/ServerJobs.h"

#include "server/host/controllers/IncidentAttachment.h"
#include "server/host/controllers/IncidentCamera.h"

namespace dossiva::server::host {

void CameraVideoDownloadBrokenJob() { TIncidentCameraController::StartInternalImportingVideosDownloadBroken(); }
void CameraFilesToDeleteJob() { TIncidentCameraController::DeleteFilesAsync(); }
void AttachmentFilesToDeleteJob() { TIncidentAttachmentController::DeleteFilesAsync(); }

}  // namespace dossiva::server::host

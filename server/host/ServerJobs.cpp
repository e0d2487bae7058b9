/*
 * Binds each periodic job to a static method of the incident camera or incident attachment
 * controller; the functions take and pass no arguments and add nothing else.
 */
#include "server/host/ServerJobs.h"

#include "server/host/controllers/IncidentAttachment.h"
#include "server/host/controllers/IncidentCamera.h"

namespace dossiva::server::host {

void CameraVideoDownloadBrokenJob() { controllers::TIncidentCameraController::StartInternalImportingVideosDownloadBroken(); }
void CameraFilesToDeleteJob() { controllers::TIncidentCameraController::DeleteFilesAsync(); }
void AttachmentFilesToDeleteJob() { controllers::TIncidentAttachmentController::DeleteFilesAsync(); }

}  // namespace dossiva::server::host

#pragma once
// The jobs of the server's three periodic workers. Each runs on its worker's thread
// with a default connection of its own for the run.
namespace dossiva::server::host {

// Restarts the video downloads of incident cameras that broke.
void CameraVideoDownloadBrokenJob();
// Deletes the incident camera files marked for deletion.
void CameraFilesToDeleteJob();
// Deletes the attachment files marked for deletion.
void AttachmentFilesToDeleteJob();

}  // namespace dossiva::server::host

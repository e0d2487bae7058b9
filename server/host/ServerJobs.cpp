#include "server/host/ServerJobs.h"

namespace dossiva::server::host {

// The incident camera and attachment models are not part of the server yet; until
// they are, the workers run and find nothing to do.
void CameraVideoDownloadBrokenJob() {}
void CameraFilesToDeleteJob() {}
void AttachmentFilesToDeleteJob() {}

}  // namespace dossiva::server::host

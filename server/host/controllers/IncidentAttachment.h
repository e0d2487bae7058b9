#pragma once
// The attachment routes under "/api/incidents": the streamed upload's confirmation,
// recording, list, read, download and removal; the listener's upload rule and the
// purge job of the attachment-file worker.
#include "server/host/Controller.h"
#include "server/host/WebBrokerBridge.h"

namespace dossiva::server::host::controllers {

inline constexpr std::string_view kIncidentAttachmentControllerName =
    "Dossiva.Server.Controller.IncidentAttachment.TIncidentAttachmentController";

class TIncidentAttachmentController : public TController {
 public:
  static void Declare(TControllerDeclaration<TIncidentAttachmentController>& d);
  void ReceiveFile();
  void Insert();
  void Get();
  void GetList();
  void GetFile();
  void Remove();

  // The listener's upload rule for attachments, with the storage root and the limits
  // of the file settings as they are now. Opens a database connection when the
  // calling thread has none.
  static TFileTransferConfig GetFileTransferConfigFromReceiveFile();
  static THTTPWebBrokerBridgeConfig GetWebBrokerBridgeConfig();
  // The listener's owner check for that rule: the upload's incident exists and is not
  // deleted, looked up on a connection of its own. Any other upload's body stays in
  // memory and ReceiveFile answers 404.
  static TUploadOwnerCheck GetUploadOwnerCheck();
  // The attachment-file worker's job: deletes the files of removed attachments. Runs
  // on the calling thread's default connection (wrap it with WithThreadConnection).
  static void DeleteFilesAsync();
};

}  // namespace dossiva::server::host::controllers

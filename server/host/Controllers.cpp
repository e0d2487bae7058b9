/*
 * Gathers the server's HTTP setup in one place. RegisterAllControllers calls each controller
 * unit's registration function, and the other three functions hand the token authenticator, the
 * listener's transfer settings and the upload owner check to the code that builds the web module.
 */
#include "server/host/Controllers.h"

#include "server/host/WebModule.h"
#include "server/host/controllers/Form.h"
#include "server/host/controllers/Incident.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "server/host/controllers/IncidentCamera.h"
#include "server/host/controllers/IncidentType.h"
#include "server/host/controllers/Location.h"
#include "server/host/controllers/Priority.h"
#include "server/host/controllers/SystemSetting.h"
#include "server/auth/TokenAuthenticator.h"
#include "server/host/controllers/User.h"
#include "server/host/controllers/VMSServer.h"

namespace dossiva::server::host {

void RegisterAllControllers() {
  // The host's own status controller at "/api" is registered first, and each controller unit
  // follows it in turn.
  RegisterHostControllers();  // the status root "/api"
  controllers::RegisterSystemSettingControllers();
  controllers::RegisterUsersAndAccessControllers();
  controllers::RegisterPriorityControllers();
  controllers::RegisterLocationControllers();
  controllers::RegisterIncidentTypeControllers();
  controllers::RegisterFormControllers();
  controllers::RegisterIncidentControllers();
  controllers::RegisterIncidentCameraControllers();
  controllers::RegisterVMSServerControllers();
}

// A new authenticator is built on each call, so two callers get separate objects unless they share
// the returned pointer.
std::shared_ptr<ITokenAuthenticator> CreateServerAuthenticator() { return auth::CreateTokenAuthenticator(); }

THTTPWebBrokerBridgeConfig ServerTransferConfig() {
  // The attachment upload is the one streamed route.
  return controllers::TIncidentAttachmentController::GetWebBrokerBridgeConfig();
}

TUploadOwnerCheck ServerUploadOwnerCheck() { return controllers::TIncidentAttachmentController::GetUploadOwnerCheck(); }

}  // namespace dossiva::server::host

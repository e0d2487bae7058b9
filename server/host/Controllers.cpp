#include "server/host/Controllers.h"

#include "server/host/WebModule.h"
#include "server/host/controllers/Form.h"
#include "server/host/controllers/IncidentType.h"
#include "server/host/controllers/Location.h"
#include "server/host/controllers/Priority.h"
#include "server/host/controllers/SystemSetting.h"
#include "server/host/controllers/VMSServer.h"

namespace dossiva::server::host {

void RegisterAllControllers() {
  RegisterHostControllers();  // the status root "/api"
  RegisterSystemSettingControllers();
  RegisterPriorityControllers();
  RegisterLocationControllers();
  RegisterIncidentTypeControllers();
  RegisterFormControllers();
  controllers::RegisterVMSServerControllers();
}

std::shared_ptr<ITokenAuthenticator> CreateServerAuthenticator() {
  // No token login yet: every protected action is refused.
  return std::make_shared<TDenyAllAuthenticator>();
}

THTTPWebBrokerBridgeConfig ServerTransferConfig() {
  // No upload routes yet.
  return {};
}

}  // namespace dossiva::server::host

#include "server/host/Controllers.h"

#include "server/host/WebModule.h"

namespace dossiva::server::host {

void RegisterAllControllers() {
  RegisterHostControllers();  // the status root "/api"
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

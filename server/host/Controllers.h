#pragma once
// The one place that assembles the server's HTTP side: every controller of the API,
// the token authenticator and the listener's upload rules. Each controller unit of
// server/host/controllers offers a Register...Controllers() function that
// RegisterAllControllers calls.
#include <memory>

#include "server/host/AuthenticatorHook.h"
#include "server/host/WebBrokerBridge.h"

namespace dossiva::server::host {

// Registers every controller of the server. Runs before the web module is built;
// calling it again adds nothing.
void RegisterAllControllers();

// The authenticator of the token middleware and of the upload pre-check.
std::shared_ptr<ITokenAuthenticator> CreateServerAuthenticator();

// The listener's upload rules, and the check of an upload's owner.
THTTPWebBrokerBridgeConfig ServerTransferConfig();
TUploadOwnerCheck ServerUploadOwnerCheck();

}  // namespace dossiva::server::host

#pragma once
// The web module: the engine with its settings, the exception handler, the four
// middlewares in order (common headers, token login, web client, database
// connection) and every controller registered under "DossivaServerAPI". One module
// serves all connection threads at once.
#include <memory>
#include <string>
#include <string_view>

#include "server/host/AuthenticatorHook.h"
#include "server/host/Controller.h"
#include "server/host/Middlewares.h"
#include "server/host/WebEngine.h"

namespace dossiva::server::host {

// The "Server" header: "Sentrova Dossiva Server API (" + the short version + ")".
std::string ServerName();

struct TWebModuleOptions {
  std::shared_ptr<ITokenAuthenticator> Authenticator;  // empty: deny-all
  TRequestConnectionHook DatabaseConnection;            // empty: no connection per request
  std::string_view WebClientArchive;                    // empty: the archive built into the program
  // The controllers served: those registered under this name (tests use one of their own,
  // as the register lives as long as the process).
  std::string RegisterName{kControllersRegisterName};
};

// Registers the controllers of this library (the status root).
void RegisterHostControllers(std::string_view registerName = kControllersRegisterName);

class TWebModuleServer {
 public:
  explicit TWebModuleServer(TWebModuleOptions options = {});
  void Handle(TRequest& request, TResponse& response) const { engine_->Handle(request, response); }
  const TWebEngine& Engine() const { return *engine_; }

 private:
  std::unique_ptr<TWebEngine> engine_;
};

}  // namespace dossiva::server::host

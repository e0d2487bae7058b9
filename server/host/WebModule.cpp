/*
 * Assembles the served web module: it registers the host controllers, builds the middleware chain
 * and hands the controllers registered under the chosen name to a new engine.
 */
#include "server/host/WebModule.h"

#include "DossivaWebClientZip.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/RootController.h"

namespace dossiva::server::host {

std::string ServerName() { return "Sentrova Dossiva Server API (" + core::TVersion::ToShortDescription() + ")"; }

void RegisterHostControllers(std::string_view registerName) { RegisterController<TRootController>(registerName); }

TWebModuleServer::TWebModuleServer(TWebModuleOptions options) {
  // Registration comes before the engine reads the register at the end, so the root controller is
  // among the routes.
  RegisterHostControllers(options.RegisterName);
  const std::string_view archive =
      options.WebClientArchive.empty() ? DossivaWebClientZip() : options.WebClientArchive;
  // The engine calls hooks in this vector's order, so authentication runs before the web client
  // files and before the per-request database connection.
  std::vector<std::shared_ptr<IWebMiddleware>> middlewares;
  middlewares.push_back(std::make_shared<TServerHttpMiddleware>());
  middlewares.push_back(std::make_shared<TAuthenticationMiddleware>(std::move(options.Authenticator)));
  middlewares.push_back(std::make_shared<TEmbeddedFilesMiddleware>(
      "index.html", archive, true, "en-us", [](TWebContext& context, bool& handled, std::string& language) {
        language = WebClientLanguageFolder(context.Request);
        handled = true;
      }));
  middlewares.push_back(std::make_shared<TDatabaseMiddleware>(std::move(options.DatabaseConnection)));
  engine_ = std::make_unique<TWebEngine>(TWebEngineConfig{}, std::move(middlewares),
                                         TControllersRegister::Instance().Controllers(options.RegisterName));
}

}  // namespace dossiva::server::host

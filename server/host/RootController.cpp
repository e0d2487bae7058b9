/*
 * Declares the root controller at the empty path under the API prefix, open without
 * authentication; its GET action answers the fixed online text.
 */
#include "server/host/RootController.h"

namespace dossiva::server::host {

void TRootController::Declare(TControllerDeclaration<TRootController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.Root.TRootController").Path("").WithoutAuthentication();
  d.Action("Index", THttpVerb::Get, "", &TRootController::Index);
}

void TRootController::Index() { RenderText(std::string(kApiOnlineText)); }

}  // namespace dossiva::server::host

/*
 * Lists a video-management server's users and imports them as accounts. The import runs through a
 * function that start-up code installs with SetVMSUserImporter. That function is kept in one
 * function-local static shared by all requests. Until one is installed, the import answers 501.
 */
#include "server/host/controllers/VMSUser.h"

#include <utility>

#include "server/core/Errors.h"
#include "server/host/Controller.h"
#include "server/host/controllers/VMSServer.h"
#include "server/model/VMSServer.h"

namespace dossiva::server::host::controllers {
namespace {

// A function-local static is built on first use, whether SetVMSUserImporter or a request reaches
// it first.
TVMSUserImporter& Importer() {
  static TVMSUserImporter importer;
  return importer;
}

class TVMSUserController : public TController {
 public:
  static void Declare(TControllerDeclaration<TVMSUserController>& d) {
    d.QualifiedName("Dossiva.Server.Controller.VMS.User.TVMSUserController")
        .Path("/vms_servers")
        .Feature(std::string(kFeatureVMSServers))
        .SettingFeature();
    d.Action("GetList", THttpVerb::Get, "/{server_id}/vms_users", &TVMSUserController::GetList);
    d.Action("ImportList", THttpVerb::Post, "/{server_id}/vms_users", &TVMSUserController::ImportList);
  }

  void GetList() { RenderJson(ListToJson(model::TVMSUsers::ReturnList(PathId("server_id")))); }

  void ImportList() {
    const auto serverId = PathId("server_id");
    // Accounts bound to a server that does not exist could never be checked.
    model::TVMSServers().ReturnItem(serverId);
    const auto& importer = Importer();
    // An empty std::function tests false. That is its state until SetVMSUserImporter installs one.
    if (!importer) throw core::EAPIException(501, 0, "The import of users is not available");
    // The importer gets the raw body and the server id. Its returned text is rendered as JSON with
    // status 201.
    RenderJson(importer(Request().Body, serverId), 201);
  }
};

}  // namespace

// Moves the function into the shared static, with no lock around the assignment.
void SetVMSUserImporter(TVMSUserImporter importer) { Importer() = std::move(importer); }

void RegisterVMSUserControllers() { RegisterController<TVMSUserController>(); }

}  // namespace dossiva::server::host::controllers

#include "server/host/controllers/VMSUser.h"

#include <mutex>
#include <utility>

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/host/controllers/VMSServer.h"
#include "server/model/VMSServer.h"

namespace dossiva::server::host::controllers {

namespace {

TVMSUserImporter& Importer() {
  static TVMSUserImporter importer;
  return importer;
}

}  // namespace

void SetVMSUserImporter(TVMSUserImporter importer) { Importer() = std::move(importer); }

void TVMSUserController::Declare(TControllerDeclaration<TVMSUserController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.VMS.User.TVMSUserController")
      .Path("/vms_servers")
      .Feature(std::string(kFeatureVMSServers))
      .SettingFeature();
  d.Action("GetList", THttpVerb::Get, "/{server_id}/vms_users", &TVMSUserController::GetList);
  d.Action("ImportList", THttpVerb::Post, "/{server_id}/vms_users", &TVMSUserController::ImportList);
}

void TVMSUserController::GetList() {
  const auto users = model::TVMSUsers::ReturnList(core::TStringUtils::ToGUID(PathParam("server_id")));
  std::string json = "[";
  for (const auto& user : users) {
    if (json.size() > 1) json += ',';
    json += core::TJsonUtils::ObjectToJsonText(*user);
  }
  json += ']';
  RenderJson(std::move(json));
}

void TVMSUserController::ImportList() {
  const auto serverId = core::TStringUtils::ToGUID(PathParam("server_id"));
  // Accounts bound to a server that does not exist could never be checked.
  model::TVMSServers().ReturnItem(serverId);
  const auto& importer = Importer();
  if (!importer) throw core::EAPIException(501, 0, "The import of users is not available");
  RenderJson(importer(Request().Body, serverId), 201);
}

}  // namespace dossiva::server::host::controllers

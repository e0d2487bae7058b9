/*
 * Serves the registry of video-management servers. It reads, creates, changes and deletes entries,
 * and tests whether a saved or unsaved server is online. Every rendered server goes through
 * ServerJson or ListToJson together with kVMSServerHiddenFields. The unsaved test takes its
 * settings from query parameters and checks them with ReadPort and ReadBoolean before calling the
 * model. RegisterVMSServerControllers also registers the user and camera controllers that share
 * "/vms_servers".
 */
#include "server/host/controllers/VMSServer.h"

#include <optional>
#include <string>

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/controllers/VMSCamera.h"
#include "server/host/controllers/VMSUser.h"
#include "server/model/VMSServer.h"

namespace dossiva::server::host::controllers {

namespace {

using core::TJsonUtils;
using core::TStringUtils;
using model::kVMSServerHiddenFields;
using model::TVMSServers;
using model::TVMSServersOnline;

// One message covers every rejected parameter of the unsaved test, whether absent or malformed.
constexpr std::string_view kMsgInvalidParameters = "Invalid parameters";

// Used by every single-server answer, so each one passes the same hidden-field list to the JSON
// writer.
std::string ServerJson(const core::TObject& server) {
  return TJsonUtils::ObjectToJsonText(server, kVMSServerHiddenFields);
}

class TVMSServerController : public TController {
 public:
  static void Declare(TControllerDeclaration<TVMSServerController>& d);

  void Get();                           // GET    /vms_servers/{id}
  void GetList();                       // GET    /vms_servers
  void GetTestServerIsOnline();         // GET    /vms_servers/{id}/test
  void GetTestServerIsOnlineUnsaved();  // GET    /vms_servers/test/unsaved?ip=&port=&password=&ssl=
  void Insert();                        // POST   /vms_servers
  void Update();                        // PUT    /vms_servers/{id}
  void Remove();                        // DELETE /vms_servers/{id}
  void Removes();                       // DELETE /vms_servers  {"id_array": [...]}
};

// "true" or "false" in any letter case, or a whole number where 0 is false.
std::optional<bool> ReadBoolean(const std::string& text) {
  // "TRUE" and "False" match here whatever their case. Otherwise "0" gives false, "-3" true, and
  // any text that ToInt64 throws on gives nullopt.
  if (TStringUtils::SameTextAs(text, "true")) return true;
  if (TStringUtils::SameTextAs(text, "false")) return false;
  try {
    return TStringUtils::ToInt64(text) != 0;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Accepts 0 through 65535: "8080" gives 8080, while "65536", "-1" or text that ToInteger throws on
// give nullopt.
std::optional<std::int32_t> ReadPort(const std::string& text) {
  try {
    const auto port = TStringUtils::ToInteger(text);
    if (port < 0 || port > 65535) return std::nullopt;
    return port;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The entry read, the list and the saved-server test also allow
// AllowsListReadingAfterUserAuthenticated. The unsaved test and the writes do not.
void TVMSServerController::Declare(TControllerDeclaration<TVMSServerController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.VMS.Server.TVMSServerController")
      .Path("/vms_servers")
      .Feature(std::string(kFeatureVMSServers))
      .SettingFeature();
  d.Action("Get", THttpVerb::Get, "/{id}", &TVMSServerController::Get).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetList", THttpVerb::Get, "", &TVMSServerController::GetList).AllowsListReadingAfterUserAuthenticated();
  d.Action("GetTestServerIsOnline", THttpVerb::Get, "/{id}/test", &TVMSServerController::GetTestServerIsOnline)
      .AllowsListReadingAfterUserAuthenticated();
  d.Action("GetTestServerIsOnlineUnsaved", THttpVerb::Get, "/test/unsaved",
           &TVMSServerController::GetTestServerIsOnlineUnsaved);
  d.Action("Insert", THttpVerb::Post, "", &TVMSServerController::Insert);
  d.Action("Update", THttpVerb::Put, "/{id}", &TVMSServerController::Update);
  d.Action("Remove", THttpVerb::Delete, "/{id}", &TVMSServerController::Remove);
  d.Action("Removes", THttpVerb::Delete, "", &TVMSServerController::Removes);
}

void TVMSServerController::Get() {
  const auto server = TVMSServers().ReturnItem(PathId());
  RenderJson(ServerJson(*server));
}

void TVMSServerController::GetList() {
  RenderJson(ListToJson(TVMSServers().ReturnList(), kVMSServerHiddenFields));
}

// Tests the saved server by path id and renders what TestItem returns, with the same hidden
// fields.
void TVMSServerController::GetTestServerIsOnline() {
  const auto server = TVMSServersOnline::TestItem(PathId());
  RenderJson(ServerJson(*server));
}

void TVMSServerController::GetTestServerIsOnlineUnsaved() {
  // An empty password is a value of its own; only absent parameters are missing.
  const auto ip = Request().QueryParam("ip");
  const auto port = Request().QueryParam("port");
  const auto password = Request().QueryParam("password");
  const auto ssl = Request().QueryParam("ssl");
  // Presence is checked for all four parameters before any is parsed. So
  // "port=554&password=&ssl=1" with an ip passes this step, because the empty password is present.
  if (!ip || !port || !password || !ssl) throw core::EError(std::string(kMsgInvalidParameters));
  const auto portValue = ReadPort(*port);
  const auto sslValue = ReadBoolean(*ssl);
  // Next come the values: "port=70000" or "ssl=maybe" raise the same error, while "ssl=TRUE" and
  // "ssl=1" both mean true.
  if (!portValue || !sslValue) throw core::EError(std::string(kMsgInvalidParameters));
  // The password goes to TestItem exactly as given, empty or not.
  const auto server = TVMSServersOnline::TestItem(*ip, *portValue, *password, *sslValue);
  RenderJson(ServerJson(*server));
}

void TVMSServerController::Insert() {
  auto server = core::JsonTextAsObject<model::TVMSServer>(Request().Body);
  TVMSServers().Insert(*server);
  RenderJson(ServerJson(*server), 201);
}

// The body parses as TVMSServerCustom. The answer is the server that Update returns.
void TVMSServerController::Update() {
  const auto id = PathId();
  auto change = core::JsonTextAsObject<model::TVMSServerCustom>(Request().Body);
  const auto server = TVMSServers().Update(id, *change);
  RenderJson(ServerJson(*server));
}

void TVMSServerController::Remove() {
  TVMSServers().Delete(PathId());
  RenderStatus(204);
}

void TVMSServerController::Removes() {
  // Reads the {"id_array": [...]} body, the same shape the user-group bulk routes take.
  const auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
  TVMSServers().DeleteList(ids->id_array);
  RenderStatus(204);
}

}  // namespace

// Registers the server controller first, then the user and camera controllers under the same
// "/vms_servers" prefix.
void RegisterVMSServerControllers() {
  RegisterController<TVMSServerController>();
  RegisterVMSUserControllers();
  RegisterVMSCameraControllers();
}

}  // namespace dossiva::server::host::controllers

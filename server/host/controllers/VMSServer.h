#pragma once
// Routes of the video-management server registry under "/api/vms_servers": the
// servers themselves and their online tests. The users and cameras of a server have
// controllers of their own (VMSUser.h, VMSCamera.h) on the same path.
#include <string_view>

#include "server/host/Controller.h"

namespace dossiva::server::host::controllers {

// The feature of the video-management server settings.
inline constexpr std::string_view kFeatureVMSServers = "{B75AA549-3AB5-425D-BCD9-1EDD8BAD8E43}";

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

// Registers the three controllers of the video-management servers.
void RegisterVMSServerControllers();

}  // namespace dossiva::server::host::controllers

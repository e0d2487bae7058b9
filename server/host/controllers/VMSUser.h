#pragma once
// Routes of a video-management server's users: the list the server holds and their
// import as accounts of this system.
#include <functional>
#include <string>
#include <string_view>

#include "base/Guid.h"

namespace dossiva::server::host::controllers {

// Imports the users of a request body ({"users": [...]}) as accounts bound to the
// server and answers the JSON array of the import results. Set once at start-up,
// before requests are served.
using TVMSUserImporter = std::function<std::string(std::string_view body, const base::TGUID& serverId)>;
void SetVMSUserImporter(TVMSUserImporter importer);

void RegisterVMSUserControllers();

}  // namespace dossiva::server::host::controllers

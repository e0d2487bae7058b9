#pragma once
// Routes of the video-management server registry under "/api/vms_servers": the
// servers themselves and their online tests, the users a server holds (VMSUser.h) and
// the cameras the logged-in user sees on it (VMSCamera.h).
#include <string_view>

namespace dossiva::server::host::controllers {

// The feature of the video-management server settings.
inline constexpr std::string_view kFeatureVMSServers = "{B75AA549-3AB5-425D-BCD9-1EDD8BAD8E43}";

// Registers the three controllers of the video-management servers.
void RegisterVMSServerControllers();

}  // namespace dossiva::server::host::controllers

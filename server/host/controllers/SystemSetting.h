#pragma once
// The system settings API: the whole settings row and each of its five kinds under
// "/system_settings". Every action needs the System settings feature, except reading
// the map key, which every logged-in user may do.
#include <functional>
#include <string_view>

#include "server/host/Controller.h"

namespace dossiva::server::host::controllers {

inline constexpr std::string_view kFeatureSystemSettings = "{50F209D1-0F5A-4F63-AFD4-90306CC8D33E}";

// Called after the file settings were stored, so that the listener reloads its upload
// rule (the host wires THTTPWebBrokerBridge::LoadConfig). Set it before requests are
// served; an empty handler does nothing.
void SetFileSettingsChangedHandler(std::function<void()> handler);

// Registers the six controllers (under another register name for a module of its own).
void RegisterSystemSettingControllers(std::string_view registerName = kControllersRegisterName);

}  // namespace dossiva::server::host::controllers

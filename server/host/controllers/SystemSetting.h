#pragma once
// The system settings API: the whole settings row and each of its five kinds under
// "/system_settings". Every action needs the System settings feature, except reading
// the map key, which every logged-in user may do.
#include <functional>
#include <string_view>

#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr std::string_view kFeatureSystemSettings = "{50F209D1-0F5A-4F63-AFD4-90306CC8D33E}";

// Called after the file settings were stored, so that the listener reloads its upload
// rule (the host wires THTTPWebBrokerBridge::LoadConfig). Set it before requests are
// served; an empty handler does nothing.
void SetFileSettingsChangedHandler(std::function<void()> handler);

class TSystemSettingController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingController>& d);
  void Get();
};

class TSystemSettingLanguageController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingLanguageController>& d);
  void Get();
  void Update();
};

class TSystemSettingMapController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingMapController>& d);
  void Get();
  void Update();
};

// Update stores the mail-server settings, then hands the stored ones to the running
// mail client: a refused update leaves the client as it was.
class TSystemSettingSMTPController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingSMTPController>& d);
  void Get();
  void Update();
};

// Update stores the file settings, then calls the file-settings-changed handler.
class TSystemSettingFileController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingFileController>& d);
  void Get();
  void Update();
};

class TSystemSettingServerController : public TController {
 public:
  static void Declare(TControllerDeclaration<TSystemSettingServerController>& d);
  void Get();
  void Update();
};

// Registers the six controllers.
void RegisterSystemSettingControllers();

}  // namespace dossiva::server::host

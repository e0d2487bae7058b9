/*
 * Serves six settings controllers: the whole settings row, read only, and five kinds (language,
 * map, mail server, files, server address), each with a Get and a Put on its own path. Every
 * answer goes through SettingsJson, which strips passwords. Every Put parses the body as the kind,
 * stores it through the kind's list and renders what the list returns. The mail-server Put then
 * pushes the stored settings to the mail client manager, and the file Put runs a handler the host
 * sets, kept in a mutex-guarded static slot.
 */
#include "server/host/controllers/SystemSetting.h"

#include <mutex>

#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/model/SystemSetting.h"
#include "server/model/mail/SMTPClient.h"

namespace dossiva::server::host::controllers {

using core::TJsonUtils;

namespace {

// Function-local statics are created on first use, so the lock and slot exist whether the host
// sets the handler or an update comes first.
std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}
std::function<void()>& HandlerSlot() {
  static std::function<void()> handler;
  return handler;
}

// The answer of a settings object; the mail-server password is never part of it.
std::string SettingsJson(const core::TObject& object) {
  auto json = TJsonUtils::ObjectToJSONObject(object, {"password"});
  // The conversion above is given "password" to leave out; a nested "smtp" object is also stripped
  // of its own "password", so {"smtp":{"host":"h","password":"p"}} dumps as {"smtp":{"host":"h"}}.
  // A missing or non-object "smtp" is left alone.
  if (auto it = json.find("smtp"); it != json.end() && it->is_object()) it->erase("password");
  return json.dump();
}

template <class TList, class TKind>
void RenderKind(TController& controller) {
  // ReturnItem takes no id, because each kind's list yields one settings object.
  TList list;
  controller.RenderJson(SettingsJson(*list.ReturnItem()));
}

template <class TList, class TKind>
std::unique_ptr<TKind> StoreKind(TController& controller) {
  auto item = core::JsonTextAsObject<TKind>(controller.Request().Body);
  TList list;
  // Callers render this returned object, not the request body, so the answer shows what Update
  // stored.
  return list.Update(*item);
}

template <class T>
void DeclareKind(TControllerDeclaration<T>& d, std::string qualifiedName, std::string path, bool openMapRead = false) {
  // All kinds share the system settings feature; only the map passes openMapRead, which opens its
  // Get to any authenticated user.
  d.QualifiedName(std::move(qualifiedName)).Path(std::move(path)).Feature(std::string(kFeatureSystemSettings)).SettingFeature();
  auto get = d.Action("Get", THttpVerb::Get, "", &T::Get);
  if (openMapRead) get.AllowsListReadingAfterUserAuthenticated();
  d.Action("Update", THttpVerb::Put, "", &T::Update);
}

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

// ---- the whole row ----

void TSystemSettingController::Declare(TControllerDeclaration<TSystemSettingController>& d) {
  d.QualifiedName("Dossiva.Server.Controller.SystemSetting.TSystemSettingController")
      .Path("/system_settings")
      .Feature(std::string(kFeatureSystemSettings))
      .SettingFeature();
  // The whole row is only readable here; it is changed through the kind routes.
  d.Action("Get", THttpVerb::Get, "", &TSystemSettingController::Get);
}

void TSystemSettingController::Get() { RenderJson(SettingsJson(*model::TSystemSettings().ReturnItem())); }

// ---- language ----

void TSystemSettingLanguageController::Declare(TControllerDeclaration<TSystemSettingLanguageController>& d) {
  DeclareKind(d, "Dossiva.Server.Controller.SystemSetting.Language.TSystemSettingLanguageController",
              "/system_settings/language");
}
void TSystemSettingLanguageController::Get() {
  RenderKind<model::TSystemSettingsLanguage, model::TSystemSettingLanguage>(*this);
}
void TSystemSettingLanguageController::Update() {
  RenderJson(SettingsJson(*StoreKind<model::TSystemSettingsLanguage, model::TSystemSettingLanguage>(*this)));
}

// ---- map ----

void TSystemSettingMapController::Declare(TControllerDeclaration<TSystemSettingMapController>& d) {
  DeclareKind(d, "Dossiva.Server.Controller.SystemSetting.Map.TSystemSettingMapController", "/system_settings/map",
              true);
}
void TSystemSettingMapController::Get() { RenderKind<model::TSystemSettingsMap, model::TSystemSettingMap>(*this); }
void TSystemSettingMapController::Update() {
  RenderJson(SettingsJson(*StoreKind<model::TSystemSettingsMap, model::TSystemSettingMap>(*this)));
}

// ---- mail server ----

void TSystemSettingSMTPController::Declare(TControllerDeclaration<TSystemSettingSMTPController>& d) {
  DeclareKind(d, "Dossiva.Server.Controller.SystemSetting.SMTP.TSystemSettingSMTPController",
              "/system_settings/smtp");
}
void TSystemSettingSMTPController::Get() { RenderKind<model::TSystemSettingsSMTP, model::TSystemSettingSMTP>(*this); }
void TSystemSettingSMTPController::Update() {
  auto stored = StoreKind<model::TSystemSettingsSMTP, model::TSystemSettingSMTP>(*this);
  // Mails sent from now on use the settings just stored.
  model::mail::TSMTPClientManager::GetInstance()->SetSMTPSettings(stored->ToColumns());
  // The answer is the stored object, with its password stripped.
  RenderJson(SettingsJson(*stored));
}

// ---- file storage ----

void TSystemSettingFileController::Declare(TControllerDeclaration<TSystemSettingFileController>& d) {
  DeclareKind(d, "Dossiva.Server.Controller.SystemSetting.Files.TSystemSettingFileController",
              "/system_settings/file");
}
void TSystemSettingFileController::Get() { RenderKind<model::TSystemSettingsFile, model::TSystemSettingFile>(*this); }
void TSystemSettingFileController::Update() {
  auto stored = StoreKind<model::TSystemSettingsFile, model::TSystemSettingFile>(*this);
  // The handler is copied under the lock and called after the lock is released, so a slow handler
  // does not hold it and a handler that calls SetFileSettingsChangedHandler does not deadlock on
  // the non-recursive mutex.
  std::function<void()> handler;
  {
    std::lock_guard guard(HandlerLock());
    handler = HandlerSlot();
  }
  // An unset slot holds an empty function, which is skipped.
  if (handler) handler();
  RenderJson(SettingsJson(*stored));
}

// ---- server address ----

void TSystemSettingServerController::Declare(TControllerDeclaration<TSystemSettingServerController>& d) {
  DeclareKind(d, "Dossiva.Server.Controller.SystemSetting.Server.TSystemSettingServerController",
              "/system_settings/server");
}
void TSystemSettingServerController::Get() {
  RenderKind<model::TSystemSettingsServer, model::TSystemSettingServer>(*this);
}
void TSystemSettingServerController::Update() {
  RenderJson(SettingsJson(*StoreKind<model::TSystemSettingsServer, model::TSystemSettingServer>(*this)));
}

}  // namespace

// Replaces any earlier handler; passing an empty function clears the slot.
void SetFileSettingsChangedHandler(std::function<void()> handler) {
  std::lock_guard guard(HandlerLock());
  HandlerSlot() = std::move(handler);
}

void RegisterSystemSettingControllers(std::string_view registerName) {
  // All six controllers go under the same register name.
  RegisterController<TSystemSettingController>(registerName);
  RegisterController<TSystemSettingLanguageController>(registerName);
  RegisterController<TSystemSettingMapController>(registerName);
  RegisterController<TSystemSettingSMTPController>(registerName);
  RegisterController<TSystemSettingFileController>(registerName);
  RegisterController<TSystemSettingServerController>(registerName);
}

}  // namespace dossiva::server::host::controllers

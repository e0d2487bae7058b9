/*
 * Runs the incident controllers behind a TLS bridge on a loopback port, on top of the incident
 * database fixture, with stored files kept under a fresh temporary folder. SetUp fills the
 * settings row, makes the certificate in that folder, registers the controllers and starts the
 * bridge, in that order; TearDown stops the bridge before the base fixture drops the database.
 * Tests reach the server through Call, which prefixes "/api", and its wrappers CallJson and
 * SendForm, which add a content type and the bearer header built by As. Json and AppCode read
 * answers without throwing.
 */
#pragma once
// The incident routes served over TLS on a loopback port, against a schema database
// and a storage folder of their own. Bearer tokens are user ids (test authenticator).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/TestTls.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/controllers/Incident.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "server/model/SystemSetting.h"
#include "testing/PermissiveAuthenticator.h"
#include "server/model/tests/IncidentFixture.h"

namespace dossiva::server::host::controllers::route_testing {

using dossiva::testing::TClientResponse;
using TJson = nlohmann::ordered_json;
using THeaderList = std::vector<std::pair<std::string, std::string>>;

class IncidentRoutes : public model::testing::IncidentDatabase {
 protected:
  void SetUp() override {
    IncidentDatabase::SetUp();
    storage = folder.Path() / "files";
    // The storage path is spliced into the SQL text as is, and the row is written before any
    // controller or the server exists, so both start with this path and language 0.
    Exec("update system_settings set file_default_path = '" + storage.string() + "', language = 0");
    model::ForgetStandardLanguage();
    dossiva::testing::MakeTestCertificate(folder.Path());
    RegisterIncidentControllers();
    // One authenticator instance serves both the module and the bridge.
    auto authenticator = std::make_shared<testing::TPermissiveAuthenticator>();
    TWebModuleOptions options;
    options.Authenticator = authenticator;
    options.DatabaseConnection = ThreadConnectionPerRequest();
    auto module = std::make_shared<TWebModuleServer>(options);
    TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    // Port 0 has the system pick a free port; Call reads it back through bridge->Port().
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder.Path();
    bridge = std::make_unique<THTTPWebBrokerBridge>(bridgeOptions, module, authenticator,
                                                    &TIncidentAttachmentController::GetWebBrokerBridgeConfig,
                                                    TIncidentAttachmentController::GetUploadOwnerCheck());
    bridge->Start();
  }
  void TearDown() override {
    // The bridge goes first so no request is served while the base fixture takes the database
    // down.
    bridge.reset();
    IncidentDatabase::TearDown();
  }

  // Appends the bearer header to the given list: As(kAdmin, {{"Content-Type",
  // "application/json"}}) gives that header, then Authorization.
  static THeaderList As(const base::TGUID& user, THeaderList more = {}) {
    more.emplace_back("Authorization", "Bearer " + user.ToShortString());
    return more;
  }
  TClientResponse Call(const std::string& method, const std::string& target, const THeaderList& headers = {},
                       const std::string& body = {}) {
    return dossiva::testing::Request(bridge->Port(), method, "/api" + target, headers, body);
  }
  TClientResponse CallJson(const std::string& method, const std::string& target, const base::TGUID& user,
                           const TJson& body) {
    return Call(method, target, As(user, {{"Content-Type", "application/json"}}), body.dump());
  }

  // A multipart form with the incident parts.
  static std::string Form(const TJson& incident, const std::string& descriptions, const std::string& notes = {},
                          const std::string& customFields = {}) {
    // Every part uses the boundary XyZ that SendForm announces; an empty notes or custom-fields
    // string leaves its part out, so a present but empty part cannot be sent this way.
    std::string body;
    auto part = [&](const std::string& name, const std::string& value) {
      body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    part("part_json_incident", incident.dump());
    part("part_text_descriptions", descriptions);
    if (!notes.empty()) part("part_text_notes", notes);
    if (!customFields.empty()) part("part_json_custom_fields", customFields);
    return body + "--XyZ--\r\n";
  }
  TClientResponse SendForm(const std::string& method, const std::string& target, const base::TGUID& user,
                           const std::string& form) {
    return Call(method, target, As(user, {{"Content-Type", "multipart/form-data; boundary=XyZ"}}), form);
  }
  // A new type whose incidents the administrator may modify through a group, which
  // cameras ask for: their trigger exempts nobody, the administrator included.
  base::TGUID NewTypeTheAdministratorModifies(const std::string& name) {
    const auto type = NewType(name);
    const auto group = NewGroup("Modifiers of " + name);
    Grant(group, type, 2);
    AddMember(group, model::testing::kAdmin);
    return type;
  }
  // Parsing with exceptions off turns a body that is not JSON into a discarded value, for which
  // AppCode answers 0.
  static TJson Json(const TClientResponse& r) { return TJson::parse(r.Body, nullptr, false); }
  static int AppCode(const TClientResponse& r) {
    const auto j = Json(r);
    return j.is_object() && j.contains("apperrorcode") ? j["apperrorcode"].get<int>() : 0;
  }

  dossiva::testing::TTempFolder folder;
  std::filesystem::path storage;
  std::unique_ptr<THTTPWebBrokerBridge> bridge;
};

}  // namespace dossiva::server::host::controllers::route_testing

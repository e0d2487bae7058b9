#pragma once
// Route tests of the reference data: the web module with the reference-data
// controllers behind the loopback TLS listener, on a schema database of its own, and a
// token double that grants each user the features the test gives it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/TestTls.h"
#include "server/auth/Authenticator.h"
#include "server/core/DB.h"
#include "server/host/Controller.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/WebModule.h"
#include "server/host/controllers/Form.h"
#include "server/host/controllers/IncidentType.h"
#include "server/host/controllers/Location.h"
#include "server/host/controllers/Priority.h"
#include "testing/PermissiveAuthenticator.h"
#include "testing/SchemaDatabase.h"

namespace dossiva::server::host::controllers::refdata_test {

// "Bearer <user id>" loads that user; an action passes when it is open to every
// logged-in user or when the user holds every feature the controller and the action ask for.
class TFeatureAuthenticator : public testing::TPermissiveAuthenticator {
 public:
  void Grant(const std::string& userId, const std::string& featureId) {
    std::lock_guard lock(mutex_);
    granted_[userId].insert(NormalizeFeatureId(featureId));
  }
  bool Authorize(std::string_view header, std::string_view controller, std::string_view action) override {
    const auto user = Authenticate(header);
    const auto* info = TControllersRegister::Instance().FindControllerClass(ShortClassName(controller));
    if (!info) return false;
    std::vector<TFeatureMarker> markers = info->Markers;
    for (const auto& a : info->Actions)
      if (a.Name == action) markers.insert(markers.end(), a.Markers.begin(), a.Markers.end());
    std::lock_guard lock(mutex_);
    for (const auto& m : markers)
      if (m.Kind == TFeatureMarker::TKind::AllowsListReadingAfterUserAuthenticated) return true;
    for (const auto& m : markers)
      if (m.Kind == TFeatureMarker::TKind::FeatureAuthorization && !granted_[user.UserId].count(m.FeatureId))
        throw core::EErrorUnauthorizedAccess(std::string(auth::kMsgFeatureNotAuthorized));
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::set<std::string>> granted_;
};

struct TAnswer {
  int Status = 0;
  std::string Body;
  nlohmann::json Json() const { return Body.empty() ? nlohmann::json() : nlohmann::json::parse(Body); }
  // "code/reference" of each item of an error body.
  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    const auto body = Json();
    for (const auto& d : body["data"]) out.push_back(std::to_string(d["apperrorcode"].get<int>()) + "/" +
                                                       d["reference"].get<std::string>());
    return out;
  }
};

class TReferenceDataRoutes : public ::testing::Test {
 protected:
  // A user who holds the feature of the routes under test, and one who holds none.
  const std::string Holder = base::TGUID::NewGuid().ToString();
  const std::string Other = base::TGUID::NewGuid().ToString();

  void SetUp() override {
    db_.emplace("routes");

    RegisterPriorityControllers();
    RegisterLocationControllers();
    RegisterIncidentTypeControllers();
    RegisterFormControllers();
    for (const char* feature : {kFeaturePriorities, kFeatureLocations, kFeatureIncidentTypes, kFeatureForms})
      authenticator_->Grant(Holder, feature);

    dossiva::testing::MakeTestCertificate(folder_.Path());
    TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator_;
    moduleOptions.DatabaseConnection = ThreadConnectionPerRequest();
    auto module = std::make_shared<TWebModuleServer>(moduleOptions);
    TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder_.Path();
    bridge_ = std::make_unique<THTTPWebBrokerBridge>(
        bridgeOptions, module, authenticator_, [] { return THTTPWebBrokerBridgeConfig{}; },
        [](const TFileTransferConfig&, std::string_view) { return false; });
    bridge_->Start();
  }
  void TearDown() override {
    if (bridge_) bridge_->Stop();
    bridge_.reset();
    db_.reset();
  }

  // A request as a user ("" sends no token).
  TAnswer Call(const std::string& method, const std::string& path, const std::string& user,
               const std::string& body = {}) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!user.empty()) headers.emplace_back("Authorization", "Bearer " + user);
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    const auto r = dossiva::testing::Request(bridge_->Port(), method, "/api" + path, headers, body);
    return {r.Status, r.Body};
  }
  TAnswer As(const std::string& method, const std::string& path, const std::string& body = {}) {
    return Call(method, path, Holder, body);
  }

  // The listener's port.
  std::uint16_t Port() const { return bridge_->Port(); }
  void Exec(const std::string& sql) { db_->Exec(sql); }
  std::vector<std::string> Rows(const std::string& sql) { return db_->Rows(sql); }

  std::shared_ptr<TFeatureAuthenticator> authenticator_ = std::make_shared<TFeatureAuthenticator>();

 private:
  std::optional<dossiva::testing::TSchemaDatabase> db_;
  dossiva::testing::TTempFolder folder_;
  std::unique_ptr<THTTPWebBrokerBridge> bridge_;
};

}  // namespace dossiva::server::host::controllers::refdata_test

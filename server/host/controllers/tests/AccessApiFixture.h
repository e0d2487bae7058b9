/*
 * Builds, for each test, a fresh PostgreSQL database from the schema and registers the
 * users-and-access controllers. It also starts the TLS broker bridge on a loopback port with a
 * test certificate and the real token authenticator. Tests reach it over the network through Call
 * and Login, and seed data directly through the model with NewUser and Grant. TearDown stops the
 * bridge before dropping the database. MailSinkAccessApiTest puts the mail settings and client in
 * place before the base SetUp runs.
 */
#pragma once
// The web module with the real token login and authorization, the controllers of users,
// groups and rights, a schema database of its own and the listener on a loopback port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/TestTls.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "base/Settings.h"
#include "server/schema/DatabaseBuilder.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/auth/TokenAuthenticator.h"
#include "server/host/controllers/User.h"
#include "server/model/User.h"
#include "server/model/UserGroup.h"
#include "server/model/mail/SMTPClient.h"
#include "testing/SmtpSink.h"

namespace dossiva::server::host::controllers::access_test {

using dossiva::testing::TClientResponse;
using THeaderList = std::vector<std::pair<std::string, std::string>>;

// The acting user passed to NewUser's password change.
inline const base::TGUID kAdmin = base::TGUID::Parse("{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}");
// The feature ids of UserRoutesCommon.h in lower case without braces. Grant hands them to
// AddFeatures as given.
inline const std::string kFeatureUsers = "28d0f7fb-8c1e-458b-82bb-151ebe34a276";
inline const std::string kFeatureGroups = "ca623e54-3f5d-4720-8791-3bf7f349fe82";
inline const std::string kFeatureModules = "f1f76662-1cfa-43d8-96eb-655bc6f97d8b";
// The users controller, to which the upload rule of SetUp sends its UpdateAvatar action.
inline constexpr const char* kUploadController = "Dossiva.Server.Controller.User.TUsersController";

// allow_exceptions is false, so a body that is not JSON gives a discarded value. Its is_object()
// is false, which makes Login return an empty token.
inline nlohmann::json Json(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

class AccessApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names must differ between tests and between processes running at once. So the process id is
    // joined with a counter, e.g. "dossiva_t_4242_access_0", then "_access_1".
    static std::atomic<int> counter{0};
    name_ = "dossiva_t_" + std::to_string(::getpid()) + "_access_" + std::to_string(counter++);
    driver_ = std::make_unique<core::TPostgresSqlDriver>(base::DatabasePassword(), name_);
    schema::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name_;
    // Stops the test when the schema cannot be built, since every later step needs it.
    ASSERT_TRUE(schema::TDatabaseBuilder::Execute(options));
    // Kept for the whole test and reset in TearDown before the database is dropped.
    guard_ = std::make_unique<core::TThreadConnectionGuard>();

    RegisterUsersAndAccessControllers();
    dossiva::testing::MakeTestCertificate(folder_.Path());
    authenticator_ = auth::CreateTokenAuthenticator();
    TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator_;
    moduleOptions.DatabaseConnection = ThreadConnectionPerRequest();
    auto module = std::make_shared<TWebModuleServer>(moduleOptions);
    TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    // Port 0 lets the system pick a free port; Call reads the port chosen from bridge_->Port().
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder_.Path();
    // The third argument supplies the file-transfer rules. The fourth answers false for every rule
    // and string.
    bridge_ = std::make_unique<THTTPWebBrokerBridge>(
        bridgeOptions, module, authenticator_,
        [this] {
          TFileTransferConfig rule;
          // Only URIs under "/api/test_upload/" match this rule.
          rule.URIRegex = "^/api/test_upload/.*$";
          rule.DefaultPath = (folder_.Path() / "files").string();
          rule.RelativePath = "test\\%s\\";
          rule.ControllerQualifiedClassName = kUploadController;
          rule.ActionName = "UpdateAvatar";
          rule.ResourceName = "test_upload";
          rule.FileResourceName = "file";
          return THTTPWebBrokerBridgeConfig{{rule}};
        },
        [](const TFileTransferConfig&, std::string_view) { return false; });
    bridge_->LoadConfig();
    bridge_->Start();
  }

  void TearDown() override {
    // bridge_ is null when SetUp stopped early, such as at the schema assert. It is stopped before
    // the database is dropped.
    if (bridge_) bridge_->Stop();
    bridge_.reset();
    guard_.reset();
    try {
      // "with (force)" drops the database even while connections stay open. Errors are swallowed
      // so that cleanup cannot fail the test or skip driver_.reset().
      core::TDBRoot::ExecQuery([&](core::TQuery& q) { q.ExecSQL("drop database if exists " + name_ + " with (force)"); });
    } catch (...) {
    }
    driver_.reset();
  }

  // Adds a Bearer header only for a non-empty token. It adds a JSON Content-Type only for a
  // non-empty body that sets none, so a login call sends just the Content-Type.
  TClientResponse Call(const std::string& method, const std::string& path, const std::string& token = {},
                       const std::string& body = {}, THeaderList headers = {}) {
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    if (!body.empty() && !HasHeader(headers, "Content-Type")) headers.emplace_back("Content-Type", "application/json");
    return dossiva::testing::Request(bridge_->Port(), method, path, headers, body);
  }

  // The token of a JSON-body login; fails the test when refused.
  std::string Login(const std::string& username, const std::string& password) {
    // Posts {"username": ..., "password": ...} to "/api/login" without a token.
    const auto answer =
        Call("POST", "/api/login", {}, nlohmann::json{{"username", username}, {"password", password}}.dump());
    EXPECT_EQ(answer.Status, 200) << answer.Body;
    const auto body = Json(answer.Body);
    // A refused or non-JSON answer gives an empty string after the EXPECT has recorded the
    // failure, so callers can test empty().
    return body.is_object() && body.contains("token") ? body["token"].get<std::string>() : std::string();
  }

  // A local user with a password, created through the model (no e-mail: no mail).
  base::TGUID NewUser(const std::string& username, const std::string& password = "secret1") {
    model::TUser user;
    user.name = "N " + username;
    user.username = username;
    model::TUsers().Insert(user);
    model::TNewPasswordData data;
    data.new_password = password;
    // The password is set after Insert, once the user has a key, with kAdmin as the acting user.
    model::TUsers().UpdatePassword(user.GetKey(), data, kAdmin);
    return user.GetKey();
  }

  // A group granting the features, with the user as its member.
  void Grant(const base::TGUID& user, const std::vector<std::string>& features) {
    model::TUserGroup group;
    // Names "G0", "G1" and so on come from a per-test counter, so each call makes a new group.
    group.name = "G" + std::to_string(groups_++);
    model::TUserGroups().Insert(group);
    model::TUserGroupsFeatures().AddFeatures(group.GetKey(), features);
    // The user joins in the string form that ToShortString gives, since AddUsers takes strings.
    model::TUserGroupsUsers().AddUsers(group.GetKey(), {user.ToShortString()});
  }

  // Header names are compared without regard to case, so "content-type" counts as "Content-Type".
  static bool HasHeader(const THeaderList& headers, const std::string& name) {
    for (const auto& [n, v] : headers)
      if (core::TStringUtils::SameTextAs(n, name)) return true;
    return false;
  }

  std::string name_;
  int groups_ = 0;
  std::unique_ptr<core::TPostgresSqlDriver> driver_;
  std::unique_ptr<core::TThreadConnectionGuard> guard_;
  dossiva::testing::TTempFolder folder_;
  std::shared_ptr<auth::TTokenAuthenticator> authenticator_;
  std::unique_ptr<THTTPWebBrokerBridge> bridge_;
};

// The same routes with the mail client, at the server's own time limits, sending to a
// loopback sink made with the options a test's SetUp gives StartWithSink.
class MailSinkAccessApiTest : public AccessApiTest {
 protected:
  // Runs before AccessApiTest::SetUp so the mail settings and the SMTP client exist when the web
  // module starts. Subclasses call it from their own SetUp.
  void StartWithSink(const dossiva::testing::TSmtpSinkOptions& options) {
    sink_ = std::make_unique<dossiva::testing::TSmtpSink>(options);
    // The sink's port is captured by value, because the settings lambda runs later.
    const int port = sink_->Port();
    model::mail::SetMailSettingsSource({[port] {
                                          model::mail::TSMTPSettingsData data;
                                          data.Host = "127.0.0.1";
                                          data.Port = port;
                                          data.Sender = "dossiva@example.test";
                                          data.Username = "mailer";
                                          data.Password = "pw";
                                          return std::optional<model::mail::TSMTPSettingsData>(data);
                                        },
                                        [] { return std::optional<std::string>("https://srv:4433"); }});
    model::mail::TSMTPClientManager::InitializeInstance(model::mail::TSMTPClientOptions());
    AccessApiTest::SetUp();
  }
  // Reverses StartWithSink: the base teardown stops the bridge and drops the database, then the
  // client is released and the settings source cleared.
  void TearDown() override {
    AccessApiTest::TearDown();
    model::mail::TSMTPClientManager::ReleaseInstance();
    model::mail::SetMailSettingsSource({});
  }

  std::unique_ptr<dossiva::testing::TSmtpSink> sink_;
};

}  // namespace dossiva::server::host::controllers::access_test

// The system settings routes over TLS against a schema database of their own, with the
// real token check and feature authorization.
#include "server/host/controllers/SystemSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "testing/TestTls.h"
#include "server/auth/Authenticator.h"
#include "server/auth/JWT.h"
#include "server/auth/TokenAuthenticator.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/WebModule.h"
#include "testing/SchemaDatabase.h"
#include "server/model/SystemSetting.h"
#include "server/model/mail/SMTPClient.h"
#include "server/core/Crypt.h"
#include "testing/SmtpSink.h"

using namespace dossiva::server::host;
using namespace dossiva::server::host::controllers;
using namespace dossiva::testing;
namespace base = dossiva::base;
namespace auth = dossiva::server::auth;
namespace core = dossiva::server::core;
namespace model = dossiva::server::model;
using nlohmann::json;

namespace {

const std::string kOwner = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
// The routes here are served from a register of their own: the upload probe answers the
// attachment route, which the real attachment controller holds in the shared register.
const std::string kRegister = "SystemSettingRoutesTest";

// Users that exist only here: every one is active and holds the features given.
class TGrantedFeatures : public auth::IAuthUserSource, public auth::IImportedUserCheck {
 public:
  // Registers a fresh id with the given features and returns a full Authorization value, "Bearer "
  // plus a login token for a session that carries only that id and the name, ready to pass to
  // Call.
  std::string NewUser(const std::string& name, std::vector<std::string> features) {
    const auto id = base::TGUID::NewGuid();
    features_[id] = std::move(features);
    auth::TLoginUser user;
    user.Id = id;
    return "Bearer " + auth::CreateLoginToken(auth::BuildLoginSession(name, user));
  }
  // Only ids made by NewUser count as active, so a token for any other id fails authorization.
  bool UserIsActive(const base::TGUID& id) override { return features_.count(id) > 0; }
  // std::map::at throws for an id that NewUser did not make.
  std::vector<std::string> GetAllowedFeatures(const base::TGUID& id) override { return features_.at(id); }
  // Every imported-user check passes here, so only feature lookups decide access.
  bool UserIsAuthenticatedOnAnyAvailableServer(const base::TGUID&, const base::TGUID&, const std::string&) override {
    return true;
  }

 private:
  // Keyed by user id and filled only by NewUser; it is the single source for both the active check
  // and the feature lookup.
  std::map<base::TGUID, std::vector<std::string>> features_;
};

// Authenticate only reads the claims of the current token. Authorize hands the header, controller
// and action to a real TAuthenticator, which resolves the action's feature from the metadata of
// kRegister and checks it against TGrantedFeatures.
class TTokenAuthenticator : public ITokenAuthenticator {
 public:
  // actions_ is declared before auth_, so it is built first and auth_ receives a constructed
  // object.
  explicit TTokenAuthenticator(TGrantedFeatures& users) : actions_(kRegister), auth_(users, actions_, users) {}
  // No login route is served by these tests, so a login attempt answers 404.
  void Login(TWebContext& context) override { context.Response.Status = 404; }
  TLoggedUser Authenticate(std::string_view header) override {
    const auto token = auth::TJWTManager::GetCurrentJWT(header);
    TLoggedUser user;
    user.UserId = token.UserId().ToString();
    user.UserName = token.Username();
    user.Roles = token.UserRoles();
    return user;
  }
  bool Authorize(std::string_view header, std::string_view controller, std::string_view action) override {
    return auth_.Authorize(header, controller, action);
  }

 private:
  auth::TControllerActionMetadata actions_;
  auth::TAuthenticator auth_;
};

// Stands in for the attachment controller. It answers with the file-transfer id header, which the
// upload test uses to find the stored file.
class TUploadProbeController : public TController {
 public:
  static void Declare(TControllerDeclaration<TUploadProbeController>& d) {
    d.QualifiedName("Dossiva.Server.Controller.SettingsTest.TUploadProbeController").Path("");
    d.Action("ReceiveFile", THttpVerb::Post, "/incidents/{id}/attachments/file/{name}",
             &TUploadProbeController::ReceiveFile);
  }
  void ReceiveFile() { RenderText(Request().Headers.Value(kFileTransferIdHeader)); }
};

class SystemSettingRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test thread gets no database connection; reads from the test go through
    // SetNewConnectionForThread, as in Column.
    db_.emplace("settings_api", dossiva::testing::TSchemaDatabase::TThreadConnection::None);

    // The settings controllers and the probe share kRegister, which is also the register the
    // authenticator reads action metadata from.
    RegisterSystemSettingControllers(kRegister);
    RegisterController<TUploadProbeController>(kRegister);
    MakeTestCertificate(folder_.Path());
    auto authenticator = std::make_shared<TTokenAuthenticator>(users_);
    TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator;
    moduleOptions.DatabaseConnection = ThreadConnectionPerRequest();
    moduleOptions.RegisterName = kRegister;
    TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    // Port 0 leaves the choice of a free port to the system; every call reads the actual port from
    // bridge_->Port().
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder_.Path();
    // The upload rule's storage root is the stored file folder.
    bridge_ = std::make_unique<THTTPWebBrokerBridge>(
        bridgeOptions, std::make_shared<TWebModuleServer>(moduleOptions), authenticator,
        [] {
          TFileTransferConfig rule;
          rule.URIRegex = R"(^/api/incidents/[a-fA-F0-9-]{36}/attachments/file/[\S\d]*$)";
          core::TModel::SetNewConnectionForThread([&] { rule.DefaultPath = model::TSystemSettingFile::GetDefaultPathInDB(); });
          rule.RelativePath = "incidents\\%s\\attachments\\";
          rule.ControllerQualifiedClassName = "Dossiva.Server.Controller.SettingsTest.TUploadProbeController";
          rule.ActionName = "ReceiveFile";
          rule.ResourceName = "incidents";
          rule.FileResourceName = "file";
          return THTTPWebBrokerBridgeConfig{{rule}};
        },
        [](const TFileTransferConfig&, std::string_view) { return true; });
    bridge_->Start();
    // Counts reloads and reruns the config load after every accepted file-settings change. The
    // file test compares reloads_ before and after each PUT.
    SetFileSettingsChangedHandler([this] {
      ++reloads_;
      bridge_->LoadConfig();
    });
    // holder_ and other_ are Authorization values. The holder has the settings feature; other has
    // a single different feature, so it is logged in and is still refused.
    holder_ = users_.NewUser("holder", {std::string(kFeatureSystemSettings)});
    other_ = users_.NewUser("other", {"{B75AA549-3AB5-425D-BCD9-1EDD8BAD8E43}"});
  }
  // The handler is cleared first because it captures this and calls bridge_. The listener stops
  // before the schema database goes, so no request thread uses a dropped database.
  void TearDown() override {
    SetFileSettingsChangedHandler({});
    if (bridge_) bridge_->Stop();
    bridge_.reset();
    // Frees the process-wide mail client that accepted SMTP updates fed, so no settings carry into
    // the next test.
    model::mail::TSMTPClientManager::ReleaseInstance();
    db_.reset();
  }

  // An empty token sends no Authorization header, which these routes answer with 401. An empty
  // body sends no Content-Type.
  TClientResponse Call(const std::string& method, const std::string& path, const std::string& token,
                       const std::string& body = {}) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!token.empty()) headers.emplace_back("Authorization", token);
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return Request(bridge_->Port(), method, "/api" + path, headers, body);
  }
  // With a null callback and exceptions off, nlohmann returns a discarded value for a body it
  // cannot parse instead of throwing. Checks still fail cleanly.
  json Json(const TClientResponse& r) {
    EXPECT_EQ(r.Status, 200) << r.Body;
    return json::parse(r.Body, nullptr, false);
  }
  // Reads the first row of system_settings on a new thread connection. Returns nullopt when there
  // is no row or the value is NULL. The column name is pasted into the SQL, so pass only column
  // names.
  std::optional<std::string> Column(const std::string& column) {
    std::optional<std::string> value;
    core::TModel::SetNewConnectionForThread([&] {
      core::TQuery q(dossiva::platform::db::RequireThreadConnection());
      q.Open("select " + column + " from system_settings");
      if (!q.Eof() && !q.Fields(0).IsNull()) value = q.Fields(0).AsString();
    });
    return value;
  }

  std::optional<dossiva::testing::TSchemaDatabase> db_;
  TTempFolder folder_;
  TGrantedFeatures users_;
  std::unique_ptr<THTTPWebBrokerBridge> bridge_;
  std::atomic<int> reloads_{0};
  std::string holder_;
  std::string other_;
};

TEST_F(SystemSettingRoutes, FeatureHoldersReachEveryRouteOthersOnlyTheMapKey) {
  // bodies[i] is the valid PUT body for kinds[i], matched by index.
  const std::string bodies[] = {R"({"language":"pt_br"})", R"({"google_map_api_key":"k"})",
                                R"({"host":"mail.example","port":25})", R"({"image_types":"png"})",
                                R"({"server_domain":"srv"})"};
  const std::string kinds[] = {"/language", "/map", "/smtp", "/file", "/server"};
  EXPECT_EQ(Call("GET", "/system_settings", holder_).Status, 200);
  EXPECT_EQ(Call("GET", "/system_settings", other_).Status, 403);
  EXPECT_EQ(Call("GET", "/system_settings", "").Status, 401);
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    const auto path = "/system_settings" + kinds[i];
    SCOPED_TRACE(path);
    EXPECT_EQ(Call("GET", path, holder_).Status, 200);
    // Of all the settings routes, only the map route answers a caller who lacks the settings
    // feature.
    EXPECT_EQ(Call("GET", path, other_).Status, kinds[i] == "/map" ? 200 : 403);
    EXPECT_EQ(Call("GET", path, "").Status, 401);
    EXPECT_EQ(Call("PUT", path, other_, bodies[i]).Status, 403);
    EXPECT_EQ(Call("PUT", path, "", bodies[i]).Status, 401);
    EXPECT_EQ(Call("PUT", path, holder_, bodies[i]).Status, 200);
  }
  EXPECT_EQ(Column("map_google_api_key"), "k");
  // The status root needs no token.
  const auto root = Call("GET", "", "");
  EXPECT_EQ(root.Status, 200);
  EXPECT_EQ(root.Body, "Dossiva Server API is online!");
}

TEST_F(SystemSettingRoutes, ServerAddressRuleAnswersWithTheExactError) {
  const auto stored = Json(Call("PUT", "/system_settings/server", holder_, R"({"server_domain":"dossiva01"})"));
  // Stored as a full address, while the GET routes return the bare name given.
  EXPECT_EQ(stored["server_domain"], "https://dossiva01:4433");
  EXPECT_EQ(stored["id"], "28d45469-404c-4117-af5a-f57c0b7bf8e8");
  EXPECT_EQ(Json(Call("GET", "/system_settings/server", holder_))["server_domain"], "dossiva01");
  EXPECT_EQ(Json(Call("GET", "/system_settings", holder_))["server"]["server_domain"], "dossiva01");

  const std::string expected =
      R"({"classname":"EError","detailedmessage":"","apperrorcode":1002,"items":[],)"
      R"("message":"Enter a ip address, domain name or computer name","data":[],"objectdictionary":null})";
  // A scheme in the value, an empty value and a missing field all get the same 400. The body is
  // compared whole, so field order and every field count.
  for (const char* body : {R"({"server_domain":"https://x"})", R"({"server_domain":""})", R"({})"}) {
    SCOPED_TRACE(body);
    const auto refused = Call("PUT", "/system_settings/server", holder_, body);
    EXPECT_EQ(refused.Status, 400);
    EXPECT_EQ(refused.Body, expected);
  }
  // The refused updates left the earlier stored address as it was.
  EXPECT_EQ(Column("server_domain"), "https://dossiva01:4433");
}

TEST_F(SystemSettingRoutes, SmtpPasswordIsNeverAnsweredAndTheMailClientGetsTheStoredSettings) {
  const auto first = Call("PUT", "/system_settings/smtp", holder_,
                          R"({"host":"mail.example","port":587,"sender":"s@example.test","username":"mailer",)"
                          R"("password":"Top-Secret-1","ssl":true})");
  const auto answer = Json(first);
  EXPECT_FALSE(answer.contains("password")) << first.Body;
  EXPECT_EQ(answer["host"], "mail.example");
  // Searches the raw body, not only the parsed keys, so the secret is not echoed anywhere in the
  // answer.
  EXPECT_EQ(first.Body.find("Top-Secret-1"), std::string::npos);
  auto data = model::mail::TSMTPClientManager::GetInstance()->Settings().Data();
  EXPECT_EQ(data.Host, "mail.example");
  EXPECT_EQ(data.Port, 587);
  EXPECT_EQ(data.Password.AsString(), "Top-Secret-1");
  EXPECT_TRUE(data.SSL);

  for (const char* path : {"/system_settings/smtp", "/system_settings"}) {
    SCOPED_TRACE(path);
    const auto read = Call("GET", path, holder_);
    EXPECT_EQ(read.Status, 200);
    EXPECT_EQ(read.Body.find("password"), std::string::npos) << read.Body;
    EXPECT_EQ(read.Body.find("Top-Secret-1"), std::string::npos);
  }
  EXPECT_EQ(Json(Call("GET", "/system_settings", holder_))["smtp"]["username"], "mailer");
  EXPECT_NE(Column("smtp_password"), "Top-Secret-1");

  // An update without the password keeps it, in the row and in the running client.
  Json(Call("PUT", "/system_settings/smtp", holder_,
            R"({"host":"mail2.example","port":25,"sender":"s@example.test","username":"mailer","ssl":false})"));
  data = model::mail::TSMTPClientManager::GetInstance()->Settings().Data();
  EXPECT_EQ(data.Host, "mail2.example");
  EXPECT_EQ(data.Password.AsString(), "Top-Secret-1");
  EXPECT_EQ(Json(Call("GET", "/system_settings/smtp", holder_))["host"], "mail2.example");

  // A refused update changes neither the row nor the running client.
  const auto refused = Call("PUT", "/system_settings/smtp", holder_, R"({"host":"mail3.example","port":0})");
  EXPECT_EQ(refused.Status, 400) << refused.Body;
  EXPECT_EQ(model::mail::TSMTPClientManager::GetInstance()->Settings().Data().Host, "mail2.example");
  EXPECT_EQ(Column("smtp_host"), "mail2.example");
}

TEST_F(SystemSettingRoutes, FileUpdateMakesTheNextUploadUseTheNewFolder) {
  // Posts to the path the upload rule matches, as the holder. Returns the transfer id that the
  // probe echoes.
  const auto upload = [&] {
    const auto r = Request(bridge_->Port(), "POST", "/api/incidents/" + kOwner + "/attachments/file/a.txt",
                           {{"Authorization", holder_}}, "content");
    EXPECT_EQ(r.Status, 200) << r.Body;
    return r.Body;
  };
  for (const char* sub : {"first", "second"}) {
    SCOPED_TRACE(sub);
    const auto root = folder_.Path() / sub;
    // Each accepted PUT must trigger exactly one reload, which moves the upload rule to the new
    // folder.
    const int before = reloads_;
    const auto stored =
        Json(Call("PUT", "/system_settings/file", holder_, json{{"default_path", root.string()}}.dump()));
    // The stored path gains a trailing "/".
    EXPECT_EQ(stored["default_path"], root.string() + "/");
    EXPECT_EQ(reloads_, before + 1);
    const auto id = upload();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(std::filesystem::exists(root / "incidents" / kOwner / "attachments" / (id + ".dvstransf")));
  }
  // A refused update does not reload the rule.
  const int before = reloads_;
  // A negative max_size is refused, and the unchanged count shows that no reload ran.
  EXPECT_EQ(Call("PUT", "/system_settings/file", holder_, R"({"max_size":-1})").Status, 400);
  EXPECT_EQ(reloads_, before);
  EXPECT_EQ(Json(Call("GET", "/system_settings/file", holder_))["default_path"], (folder_.Path() / "second").string() + "/");
}

// The items of a 400 answer as "code/reference".
std::vector<std::string> Items(const TClientResponse& r) {
  std::vector<std::string> items;
  const auto body = json::parse(r.Body, nullptr, false);
  if (!body.is_object() || !body.contains("data")) return items;
  for (const auto& item : body["data"])
    items.push_back(std::to_string(item.value("apperrorcode", 0)) + "/" + item.value("reference", ""));
  return items;
}

// Joins count copies of piece. The character count equals count only when piece is one character.
std::string Repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Every password of 1 to 100 characters, of one to four bytes each, is stored (its
// enciphered form in the row), handed to the running mail client and never answered;
// 101 characters are refused and change nothing. The longest one logs in at a mail
// server.
TEST_F(SystemSettingRoutes, SmtpPasswordsOfUpToAHundredCharactersOfAnyUtf8AreStored) {
  const std::string key = "\xF0\x9F\x94\x91";  // U+1F511, four bytes
  struct TCase {
    std::string Name;
    std::string Password;
  } accepted[] = {
      {"1 ASCII", "p"},
      {"75 ASCII", Repeated("p", 75)},
      {"76 ASCII", Repeated("p", 76)},
      {"100 ASCII", Repeated("p", 100)},
      {"1 of four bytes", key},
      {"75 of four bytes", Repeated(key, 75)},
      {"76 of four bytes", Repeated(key, 76)},
      {"100 mixed", Repeated("a\xC3\xA9\xE2\x82\xAC" + key, 25)},
      {"100 of four bytes", Repeated(key, 100)},
  };
  // Each accepted case is checked in the row (Base64 of the enciphered form), in the running
  // client and in the next GET.
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.Name);
    const auto body = json{{"host", "127.0.0.1"}, {"port", 25},          {"sender", "dossiva@example.test"},
                           {"username", "mailer"}, {"password", c.Password}, {"ssl", false}};
    const auto answer = Call("PUT", "/system_settings/smtp", holder_, body.dump());
    EXPECT_EQ(answer.Status, 200) << answer.Body;
    EXPECT_FALSE(Json(answer).contains("password"));
    const auto column = Column("smtp_password");
    ASSERT_TRUE(column);
    EXPECT_EQ(core::TCrypt::DecryptToString(core::TStringUtils::Base64DecodeBytes(*column)), c.Password);
    EXPECT_EQ(model::mail::TSMTPClientManager::GetInstance()->Settings().Data().Password.AsString(), c.Password);
    EXPECT_EQ(Call("GET", "/system_settings/smtp", holder_).Body.find("password"), std::string::npos);
  }
  // The row as left by the last accepted case, the 100 four-byte password, which every refusal
  // must keep.
  const auto column = Column("smtp_password");
  // 101 ASCII characters are 101 bytes; 101 keys are 404 bytes. Both are refused, so the limit
  // counts characters.
  for (const std::string& password : {Repeated("p", 101), Repeated(key, 101)}) {
    SCOPED_TRACE(password.size());
    const auto refused =
        Call("PUT", "/system_settings/smtp", holder_, json{{"host", "other.example"}, {"password", password}}.dump());
    EXPECT_EQ(refused.Status, 400) << refused.Body;
    EXPECT_EQ(Items(refused), std::vector<std::string>{"1002/password"}) << refused.Body;
    EXPECT_EQ(Column("smtp_password"), column);
    EXPECT_EQ(Column("smtp_host"), "127.0.0.1");
    EXPECT_EQ(model::mail::TSMTPClientManager::GetInstance()->Settings().Data().Password.AsString(),
              Repeated(key, 100));
  }

  TSmtpSinkOptions sinkOptions;
  sinkOptions.User = "mailer";
  sinkOptions.Password = Repeated(key, 100);
  TSmtpSink sink(sinkOptions);
  // This PUT has no password, so the stored 100-character one is kept, and the client uses it to
  // log in to the sink.
  EXPECT_EQ(Call("PUT", "/system_settings/smtp", holder_,
                 json{{"host", "127.0.0.1"}, {"port", sink.Port()}, {"sender", "dossiva@example.test"},
                      {"username", "mailer"}, {"ssl", false}}
                     .dump())
                .Status,
            200);
  model::mail::TSMTPClientManager::GetInstance()->Send("ana@example.test", "Hello", "<p>x</p>");
  const auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  // The sink accepted the login, so the kept password reached the server intact.
  EXPECT_EQ(messages[0]["login"], "mailer");
}

// The sender must be one mailbox address: anything else is refused with an item on
// "sender", and neither the row nor the running mail client changes.
TEST_F(SystemSettingRoutes, SmtpSenderMustBeOneAddress) {
  const char* accepted[] = {"dossiva@example.test", "no-reply+alerts@mail.example.com", "a.b_c@localhost",
                            "o'brien@x-1.example", "UPPER@EXAMPLE.TEST"};
  for (const char* sender : accepted) {
    SCOPED_TRACE(sender);
    const auto answer = Call("PUT", "/system_settings/smtp", holder_,
                             json{{"host", "mail.example"}, {"port", 25}, {"sender", sender}}.dump());
    EXPECT_EQ(Json(answer)["sender"], sender);
    EXPECT_EQ(Column("smtp_sender"), sender);
    EXPECT_EQ(model::mail::TSMTPClientManager::GetInstance()->Settings().Data().Sender, sender);
  }
  const std::string refused[] = {
      "a@example.test\r\nBcc: eve@example.test",
      "a@example.test\r\n",
      "a@example.test\n",
      "a@exam\rple.test",
      "a@example.test\t",
      std::string("a@example.test\0", 15),
      "a@example.test, b@example.test",
      "a@example.test;b@example.test",
      "Dossiva <a@example.test>",
      "<a@example.test>",
      "\"a b\"@example.test",
      "a b@example.test",
      " a@example.test",
      "a@example.test ",
      "example.test",
      "@example.test",
      "a@",
      "a@@example.test",
      "a@b@example.test",
      ".a@example.test",
      "a.@example.test",
      "a..b@example.test",
      "a@.example.test",
      "a@example.test.",
      "a@example..test",
      "a@-example.test",
      "a@example-.test",
      "a@exa_mple.test",
      "a@[127.0.0.1]",
      "jos\xC3\xA9@example.test",
      "a(comment)@example.test",
  };
  for (const auto& sender : refused) {
    // The JSON dump escapes control characters so each trace line stays readable.
    SCOPED_TRACE(json(sender).dump());
    const auto answer =
        Call("PUT", "/system_settings/smtp", holder_, json{{"host", "other.example"}, {"sender", sender}}.dump());
    EXPECT_EQ(answer.Status, 400) << answer.Body;
    EXPECT_EQ(Items(answer), std::vector<std::string>{"1002/sender"}) << answer.Body;
    EXPECT_EQ(Column("smtp_sender"), "UPPER@EXAMPLE.TEST");
    EXPECT_EQ(Column("smtp_host"), "mail.example");
    EXPECT_EQ(model::mail::TSMTPClientManager::GetInstance()->Settings().Data().Sender, "UPPER@EXAMPLE.TEST");
  }
  // Without a sender (absent or null) the rule has nothing to check.
  for (const char* body : {R"({"host":"mail2.example"})", R"({"host":"mail2.example","sender":null})"}) {
    SCOPED_TRACE(body);
    // Both bodies are accepted.
    EXPECT_EQ(Call("PUT", "/system_settings/smtp", holder_, body).Status, 200);
  }
}

}  // namespace

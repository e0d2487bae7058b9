// Routes of the video-management server registry: the web module against a schema
// database of its own, stand-in servers on loopback and the token authorization with
// the feature check.
#include "server/host/controllers/VMSServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "server/auth/Authenticator.h"
#include "server/auth/JWT.h"
#include "server/auth/TokenAuthenticator.h"
#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebModule.h"
#include "server/host/controllers/VMSUser.h"
#include "testing/SchemaDatabase.h"
#include "server/model/VMSServer.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::host::controllers {
namespace {

using base::TGUID;
using nlohmann::json;
using dossiva::testing::TStandInBehaviour;
using dossiva::testing::TStandInVms;

// Every user is active; only the users named here hold the VMS servers feature.
class TTestUsers : public auth::IAuthUserSource {
 public:
  // Any user counts as active. Only GUIDs stored in privileged, in their ToString form, get the
  // VMS servers feature, so the lookup must use that same form. The mutex guards privileged for
  // every read.
  bool UserIsActive(const TGUID&) override { return true; }
  std::vector<std::string> GetAllowedFeatures(const TGUID& userId) override {
    std::lock_guard lock(mutex);
    if (privileged.count(userId.ToString())) return {std::string(kFeatureVMSServers)};
    return {};
  }
  std::mutex mutex;
  std::set<std::string> privileged;
};

// Token login over signed tokens, with the real authorization decision.
class TTokenAuthenticator : public ITokenAuthenticator {
 public:
  // Members are built in declaration order: users, metadata_, importedUsers_, then authenticator_.
  // So the three objects handed to authenticator_ already exist when it takes them.
  TTokenAuthenticator() : authenticator_(users, metadata_, importedUsers_) {}
  // Tests never log in through a route; they build tokens with Token(), so Login only answers 404.
  void Login(TWebContext& context) override { context.Response.Status = 404; }
  // Reads the signed token from the header and copies its user name, roles and custom claims.
  // UserId is then taken from the custom claim named user_id.
  TLoggedUser Authenticate(std::string_view header) override {
    const auto token = auth::TJWTManager::GetCurrentJWT(header);
    TLoggedUser user;
    user.UserName = token.Username();
    user.Roles = token.UserRoles();
    for (const auto& [name, value] : token.CustomClaims()) user.CustomData[name] = value;
    user.UserId = user.CustomData["user_id"];
    return user;
  }
  // The decision is the real one made by auth::TAuthenticator, built over users, so the features
  // it sees are those of TTestUsers.
  bool Authorize(std::string_view header, std::string_view controller, std::string_view action) override {
    return authenticator_.Authorize(header, controller, action);
  }
  TTestUsers users;

 private:
  auth::TControllerActionMetadata metadata_;
  auth::TRegisteredImportedUserCheck importedUsers_;
  auth::TAuthenticator authenticator_;
};

// Json() parses with exceptions turned off. A body that is not JSON gives a discarded value, so
// the test fails on a comparison instead of throwing.
struct TAnswer {
  int Status = 0;
  std::string Body;
  json Json() const { return json::parse(Body, nullptr, false); }
};

class VMSServerRoutes : public ::testing::Test {
 protected:
  // Registers the controllers once for the whole suite, before any test builds a module.
  static void SetUpTestSuite() { RegisterVMSServerControllers(); }

  // Each test gets a new schema database and leaves its own thread without a connection, while the
  // module opens one per request. privileged_ and plain_ are new GUIDs each time, and only
  // privileged_ gets the feature.
  void SetUp() override {
    dossiva::testing::UseTestConnectionSettings();
    db_.emplace("vmsroutes", dossiva::testing::TSchemaDatabase::TThreadConnection::None);
    TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator_;
    moduleOptions.DatabaseConnection = ThreadConnectionPerRequest();
    module_ = std::make_unique<TWebModuleServer>(moduleOptions);
    privileged_ = TGUID::NewGuid();
    plain_ = TGUID::NewGuid();
    authenticator_->users.privileged.insert(privileged_.ToString());
  }
  // The module is dropped before the database it connects to.
  void TearDown() override {
    module_.reset();
    db_.reset();
  }

  // Builds a signed login token and prefixes "Bearer " so it fits the Authorization header as is.
  // An imported token also carries the server id and an expiry 48 hours from now.
  static std::string Token(const TGUID& userId, std::string username = "tester", bool imported = false,
                           const TGUID& serverId = TGUID()) {
    auth::TLoginUser user;
    user.Id = userId;
    user.ImportedVMS = imported;
    user.VMSServerId = serverId;
    if (imported) user.VMSUserAuthExpirationDate = core::TDateTimeUtils::Now() + std::chrono::hours(48);
    return "Bearer " + auth::CreateLoginToken(auth::BuildLoginSession(username, user));
  }

  // One request through the web module, on this thread (which holds no connection).
  TAnswer Call(const std::string& method, const std::string& target, const std::string& authorization,
               const std::string& body = {}) {
    // The target is split at its first '?': "/a?x=1" gives Path "/a" and Query "x=1". Without '?',
    // substr(0, npos) keeps the whole target as Path and Query stays empty.
    TRequest request;
    request.Method = method;
    request.Target = target;
    const auto q = target.find('?');
    request.Path = target.substr(0, q);
    if (q != std::string::npos) request.Query = target.substr(q + 1);
    // An empty authorization sends no header at all, which is how the 401 case is reached.
    // Content-Type is set only when there is a body.
    if (!authorization.empty()) request.Headers.Set("Authorization", authorization);
    if (!body.empty()) request.Headers.Set("Content-Type", "application/json");
    request.Body = body;
    TResponse response;
    module_->Handle(request, response);
    return {response.Status, response.Body};
  }

  // Runs code that needs the database on a connection of its own.
  template <class F>
  auto WithDb(F&& f) {
    // The guard holds a thread connection while f runs. This thread has none otherwise, since
    // SetUp asked for TThreadConnection::None.
    core::TThreadConnectionGuard guard;
    return f();
  }

  TGUID AddImportedUser(const std::string& username, const TGUID& serverId, const std::string& vmsPassword,
                        int kind = 1) {
    // Writes the user row directly, outside the routes. kind defaults to 1, and the VMS password
    // is stored encrypted with TCrypt.
    return WithDb([&] {
      const TGUID id = TGUID::NewGuid();
      core::TQuery q(platform::db::RequireThreadConnection());
      q.SQL().SetText(
          "insert into users (id, name, username, created, kind, vms_server_id, vms_password) "
          "values (:id, :name, :username, now(), :kind, :server, :password)");
      q.ParamByName("id").SetGuid(id);
      q.ParamByName("name").SetString(username);
      q.ParamByName("username").SetString(username);
      q.ParamByName("kind").SetInteger(kind);
      q.ParamByName("server").SetGuid(serverId);
      q.ParamByName("password").SetBytes(core::TCrypt::Encrypt(vmsPassword));
      q.ExecSQL();
      return id;
    });
  }

  std::string ServerBody(const std::string& name, std::uint16_t port, const std::string& password = "secret") {
    return json{{"name", name}, {"description", "Desk"}, {"ip", "127.0.0.1"}, {"port", port},
                {"password", password}, {"ssl", false}}
        .dump();
  }

  // Kept in an optional so that SetUp can create it and TearDown can drop it in a set order.
  std::optional<dossiva::testing::TSchemaDatabase> db_;
  std::shared_ptr<TTokenAuthenticator> authenticator_ = std::make_shared<TTokenAuthenticator>();
  std::unique_ptr<TWebModuleServer> module_;
  TGUID privileged_;
  TGUID plain_;
};

TEST_F(VMSServerRoutes, ServersAreCreatedReadChangedAndRemoved) {
  TStandInVms vms;
  const auto admin = Token(privileged_);

  auto created = Call("POST", "/api/vms_servers", admin, ServerBody("Main", vms.Port()));
  ASSERT_EQ(created.Status, 201) << created.Body;
  const json server = created.Json();
  EXPECT_FALSE(server.contains("password"));
  const std::string id = server["id"];
  EXPECT_EQ(id.size(), 36u);
  std::vector<std::string> keys;
  // ordered_json keeps the keys in the order the server wrote them, so the order of the fields and
  // the absence of password are both checked.
  const auto ordered = nlohmann::ordered_json::parse(created.Body);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "ip", "port", "ssl"}));

  // An id wrapped in braces finds the same server as the bare id.
  auto one = Call("GET", "/api/vms_servers/{" + id + "}", admin);
  EXPECT_EQ(one.Status, 200);
  EXPECT_EQ(one.Json()["name"], "Main");
  EXPECT_FALSE(one.Json().contains("password"));

  // An update without a password keeps the stored one: the stored test still passes.
  auto changed = Call("PUT", "/api/vms_servers/" + id, admin,
                      json{{"name", "Renamed"}, {"ip", "127.0.0.1"}, {"port", vms.Port()}, {"ssl", false}}.dump());
  ASSERT_EQ(changed.Status, 200) << changed.Body;
  EXPECT_EQ(changed.Json()["name"], "Renamed");
  EXPECT_FALSE(changed.Json().contains("password"));
  auto test = Call("GET", "/api/vms_servers/" + id + "/test", admin);
  ASSERT_EQ(test.Status, 200) << test.Body;
  EXPECT_EQ(test.Json()["is_online"], true);
  EXPECT_EQ(test.Json()["response_message"], "OK");
  EXPECT_FALSE(test.Json().contains("password"));

  // Duplicates and bad values are refused with their items.
  auto duplicate = Call("POST", "/api/vms_servers", admin, ServerBody("renamed", 1));
  EXPECT_EQ(duplicate.Status, 400);
  EXPECT_NE(duplicate.Body.find("\"reference\":\"name\""), std::string::npos) << duplicate.Body;
  auto badAddress = Call("POST", "/api/vms_servers", admin,
                         json{{"name", "X"}, {"ip", "https://x"}, {"port", 1}, {"ssl", false}}.dump());
  EXPECT_EQ(badAddress.Status, 400);
  EXPECT_NE(badAddress.Body.find("\"reference\":\"ip\""), std::string::npos) << badAddress.Body;

  // With Main, Second and Third stored, the list has three items, and the stored password "secret"
  // appears nowhere in its body.
  auto second = Call("POST", "/api/vms_servers", admin, ServerBody("Second", 2));
  auto third = Call("POST", "/api/vms_servers", admin, ServerBody("Third", 3));
  ASSERT_EQ(second.Status, 201);
  ASSERT_EQ(third.Status, 201);
  auto list = Call("GET", "/api/vms_servers", admin);
  ASSERT_EQ(list.Status, 200);
  EXPECT_EQ(list.Json().size(), 3u);
  for (const auto& item : list.Json()) EXPECT_FALSE(item.contains("password"));
  EXPECT_EQ(list.Body.find("secret"), std::string::npos);

  // After a delete, both the GET and a second DELETE answer 404. An id that is not a GUID also
  // answers 404.
  auto removed = Call("DELETE", "/api/vms_servers/" + id, admin);
  EXPECT_EQ(removed.Status, 204);
  EXPECT_TRUE(removed.Body.empty());
  EXPECT_EQ(Call("GET", "/api/vms_servers/" + id, admin).Status, 404);
  EXPECT_EQ(Call("DELETE", "/api/vms_servers/" + id, admin).Status, 404);
  EXPECT_EQ(Call("GET", "/api/vms_servers/not-a-guid", admin).Status, 404);

  // The bulk delete takes an id_array and leaves the list empty.
  const json ids = {{"id_array", {second.Json()["id"], third.Json()["id"]}}};
  EXPECT_EQ(Call("DELETE", "/api/vms_servers", admin, ids.dump()).Status, 204);
  EXPECT_EQ(Call("GET", "/api/vms_servers", admin).Json().size(), 0u);
}

TEST_F(VMSServerRoutes, UnsavedServerTest) {
  TStandInVms vms;
  const auto admin = Token(privileged_);
  const std::string port = std::to_string(vms.Port());
  // ssl is accepted as "FALSE" and as "0". A wrong password still answers 200, reporting offline
  // with "Unauthorized".
  auto online = Call("GET", "/api/vms_servers/test/unsaved?ip=127.0.0.1&port=" + port + "&password=secret&ssl=FALSE", admin);
  ASSERT_EQ(online.Status, 200) << online.Body;
  EXPECT_EQ(online.Json()["is_online"], true);
  EXPECT_FALSE(online.Json().contains("password"));
  auto wrong = Call("GET", "/api/vms_servers/test/unsaved?ip=127.0.0.1&port=" + port + "&password=nope&ssl=0", admin);
  ASSERT_EQ(wrong.Status, 200);
  EXPECT_EQ(wrong.Json()["is_online"], false);
  EXPECT_EQ(wrong.Json()["response_message"], "Unauthorized");

  // Each query gets 400 "Invalid parameters": ssl "yes", a port that is not a number, port 70000
  // (above 65535), and no password.
  for (const std::string& query : std::vector<std::string>{"ip=127.0.0.1&port=" + port + "&password=secret&ssl=yes",
                                  "ip=127.0.0.1&port=abc&password=secret&ssl=true",
                                  "ip=127.0.0.1&port=70000&password=secret&ssl=true",
                                  "ip=127.0.0.1&port=" + port + "&ssl=true"}) {
    auto refused = Call("GET", "/api/vms_servers/test/unsaved?" + query, admin);
    EXPECT_EQ(refused.Status, 400) << query;
    EXPECT_NE(refused.Body.find("Invalid parameters"), std::string::npos) << refused.Body;
  }
  // A test of an unsaved server stores nothing: the server list stays empty.
  EXPECT_EQ(WithDb([] { return model::TVMSServers().ReturnList().size(); }), 0u);
}

TEST_F(VMSServerRoutes, UsersCamerasAndImport) {
  TStandInVms vms;
  const auto admin = Token(privileged_);
  auto created = Call("POST", "/api/vms_servers", admin, ServerBody("Main", vms.Port()));
  ASSERT_EQ(created.Status, 201);
  const std::string id = created.Json()["id"];

  auto users = Call("GET", "/api/vms_servers/" + id + "/vms_users", admin);
  ASSERT_EQ(users.Status, 200) << users.Body;
  EXPECT_EQ(users.Json(), json::parse(R"([{"username":"operator","description":"Operator","notes":""},
                                          {"username":"guard","description":"Night guard","notes":"North gate"}])"));

  // Cameras: asked with the logged user's own credentials.
  TStandInBehaviour operatorLogin;
  operatorLogin.Username = "operator";
  operatorLogin.Password = "pw";
  vms.SetBehaviour(operatorLogin);
  const TGUID operatorId = AddImportedUser("operator", TGUID::TryParseAny(id).value(), "pw");
  auto cameras = Call("GET", "/api/vms_servers/" + id + "/vms_cameras", Token(operatorId, "operator"));
  ASSERT_EQ(cameras.Status, 200) << cameras.Body;
  EXPECT_EQ(cameras.Json(), json::parse(R"([{"name":"Gate","description":"Main gate"},
                                            {"name":"Hall","description":"Entrance hall"}])"));
  // plain_ has no row in users, so the cameras call answers 400 and does not reach vms.
  auto local = Call("GET", "/api/vms_servers/" + id + "/vms_cameras", Token(plain_));
  EXPECT_EQ(local.Status, 400);
  EXPECT_NE(local.Body.find("User not found to authenticate"), std::string::npos) << local.Body;

  // Import: the server must exist; the accounts themselves are the user store's.
  std::string seenBody;
  TGUID seenServer;
  // The importer lambda captures seenBody and seenServer by reference. It has to be cleared
  // (SetVMSUserImporter({}) at the end) before those locals go out of scope.
  SetVMSUserImporter([&](std::string_view body, const TGUID& serverId) {
    seenBody = body;
    seenServer = serverId;
    return std::string(R"([{"username":"guard","id":"x","error":null}])");
  });
  const std::string importBody = R"({"users":[{"name":"Guard","username":"guard"}]})";
  auto imported = Call("POST", "/api/vms_servers/" + id + "/vms_users", admin, importBody);
  EXPECT_EQ(imported.Status, 201) << imported.Body;
  EXPECT_EQ(imported.Json()[0]["username"], "guard");
  EXPECT_EQ(seenBody, importBody);
  EXPECT_EQ(seenServer.ToShortString(), id);
  // A new random GUID is not a stored server, so the import answers 404.
  EXPECT_EQ(Call("POST", "/api/vms_servers/" + TGUID::NewGuid().ToShortString() + "/vms_users", admin, importBody).Status,
            404);
  SetVMSUserImporter({});
}

// plain_ lacks the feature. The read routes pass the authorization (neither 401 nor 403), while
// the writes, the VMS user routes and the unsaved test answer 403 with the feature message.
TEST_F(VMSServerRoutes, AccessWithoutTheFeature) {
  TStandInVms vms;
  const auto admin = Token(privileged_);
  const auto user = Token(plain_);
  auto created = Call("POST", "/api/vms_servers", admin, ServerBody("Main", vms.Port()));
  ASSERT_EQ(created.Status, 201);
  const std::string id = created.Json()["id"];
  const std::string port = std::to_string(vms.Port());

  struct Case {
    std::string method, target, body;
    bool allowed;
  };
  const Case cases[] = {
      {"GET", "/api/vms_servers", "", true},
      {"GET", "/api/vms_servers/" + id, "", true},
      {"GET", "/api/vms_servers/" + id + "/test", "", true},
      {"GET", "/api/vms_servers/" + id + "/vms_cameras", "", true},  // reaches the model (no such user)
      {"GET", "/api/vms_servers/test/unsaved?ip=127.0.0.1&port=" + port + "&password=secret&ssl=false", "", false},
      {"POST", "/api/vms_servers", ServerBody("Other", 9), false},
      {"PUT", "/api/vms_servers/" + id, ServerBody("Other", 9), false},
      {"DELETE", "/api/vms_servers/" + id, "", false},
      {"DELETE", "/api/vms_servers", R"({"id_array":[")" + id + R"("]})", false},
      {"GET", "/api/vms_servers/" + id + "/vms_users", "", false},
      {"POST", "/api/vms_servers/" + id + "/vms_users", R"({"users":[]})", false},
  };
  for (const auto& c : cases) {
    auto answer = Call(c.method, c.target, user, c.body);
    SCOPED_TRACE(c.method + " " + c.target);
    if (c.allowed) {
      EXPECT_NE(answer.Status, 403) << answer.Body;
      EXPECT_NE(answer.Status, 401) << answer.Body;
    } else {
      EXPECT_EQ(answer.Status, 403) << answer.Body;
      EXPECT_NE(answer.Body.find("Feature not authorized for this user"), std::string::npos) << answer.Body;
    }
  }
  // A call with no Authorization header answers 401. The last GET shows that none of the refused
  // writes changed the server.
  EXPECT_EQ(Call("GET", "/api/vms_servers", "").Status, 401);
  EXPECT_EQ(Call("GET", "/api/vms_servers/" + id, admin).Json()["name"], "Main");
}

TEST_F(VMSServerRoutes, ImportedUsersAreCheckedAgainstTheServersOnEachRequest) {
  TStandInVms vms;
  TStandInBehaviour operatorLogin;
  operatorLogin.Username = "operator";
  operatorLogin.Password = "pw";
  auto created = Call("POST", "/api/vms_servers", Token(privileged_), ServerBody("Main", vms.Port()));
  ASSERT_EQ(created.Status, 201);
  const TGUID serverId = TGUID::TryParseAny(created.Json()["id"].get<std::string>()).value();
  vms.SetBehaviour(operatorLogin);
  const TGUID current = AddImportedUser("operator", serverId, "pw");
  const TGUID stale = AddImportedUser("stale", serverId, "old");

  // Both tokens carry the name "operator" and the same server. The row of current stores "pw",
  // which vms accepts, and passes. The row of stale stores "old" and is refused with 403.
  auto confirmed = Call("GET", "/api/vms_servers", Token(current, "operator", true, serverId));
  EXPECT_EQ(confirmed.Status, 200) << confirmed.Body;
  auto refused = Call("GET", "/api/vms_servers", Token(stale, "operator", true, serverId));
  EXPECT_EQ(refused.Status, 403) << refused.Body;
  EXPECT_NE(refused.Body.find("No authentication server available for imported user"), std::string::npos);
}

}  // namespace
}  // namespace dossiva::server::host::controllers

// Login at "/api/login" and the authorization of protected actions, through the listener.
#include "server/auth/TokenAuthenticator.h"

#include <map>

#include "server/core/Crypt.h"
#include "server/core/Utils.h"
#include "server/model/VMSServer.h"
#include "testing/StandInVms.h"
#include "server/host/controllers/tests/AccessApiFixture.h"

namespace dossiva::server::host::controllers::access_test {
namespace {

// The claims of a token (its middle part, Base64url).
nlohmann::json Claims(const std::string& token) {
  // Takes the text between the first and second dot. For "h.p.s" it returns "p" after swapping the
  // Base64url characters '-' and '_' for '+' and '/'.
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  std::string part = token.substr(first + 1, second - first - 1);
  for (char& c : part) c = c == '-' ? '+' : (c == '_' ? '/' : c);
  return Json(core::TStringUtils::Base64Decode(part));
}

// Empty when the body is not an object or has no "message".
std::string Message(const TClientResponse& answer) {
  const auto body = Json(answer.Body);
  return body.is_object() && body.contains("message") ? body["message"].get<std::string>() : std::string();
}

// 0 when the body is not an object or has no "apperrorcode".
int AppCode(const TClientResponse& answer) {
  const auto body = Json(answer.Body);
  return body.is_object() && body.contains("apperrorcode") ? body["apperrorcode"].get<int>() : 0;
}

TEST_F(AccessApiTest, AdministratorTokenCarriesTheClaims) {
  const auto claims = Claims(Login("admin", "qorvt"));
  EXPECT_EQ(claims["iss"], "Sentrova Dossiva Server API");
  EXPECT_EQ(claims["username"], "admin");
  EXPECT_EQ(claims["user_id"], "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}");
  EXPECT_EQ(claims["roles"], "authenticated_user,admin_full_access");
  // The lifetime is 1440 * 60 + 3600 = 90000 seconds.
  EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 1440 * 60 + 3600);
  EXPECT_EQ(claims["nbf"], claims["iat"]);
  EXPECT_FALSE(claims.contains("vms_server_id"));

  // The user name as sent, any letter case; "Admin" is still the administrator.
  const auto upper = Claims(Login("ADMIN", "qorvt"));
  // The claim keeps the case as sent, while the lookup ignores case.
  EXPECT_EQ(upper["username"], "ADMIN");
  EXPECT_EQ(upper["roles"], "authenticated_user,admin_full_access");

  // A user of another id gets no full access, whatever its name looks like.
  NewUser("admin2");
  // NewUser's users log in with "secret1". Only the administrator's id gives full access, whatever
  // the name.
  EXPECT_EQ(Claims(Login("admin2", "secret1"))["roles"], "authenticated_user");
}

TEST_F(AccessApiTest, EveryCredentialSourceAndEveryRefusal) {
  NewUser("olga", "pa:ss word");
  // This value decodes to three colon-separated parts, which is refused (see case "basic with two
  // colons"). goodBasic has one colon.
  const std::string basic = "Basic " + core::TStringUtils::Base64Encode("olga:pa:ss word");
  const std::string goodBasic = "Basic " + core::TStringUtils::Base64Encode("admin:qorvt");
  struct TCase {
    const char* Name;
    std::string Method;
    THeaderList Headers;
    std::string Body;
    int Status;
    std::string Message;
  } cases[] = {
      {"basic", "GET", {{"Authorization", goodBasic}}, "", 200, ""},
      {"headers", "GET", {{"username", "olga"}, {"password", "pa%3Ass%20word"}}, "", 200, ""},
      {"form", "POST", {{"Content-Type", "application/x-www-form-urlencoded"}}, "username=olga&password=pa%3Ass+word",
       200, ""},
      {"json", "PUT", {}, R"({"username":"olga","password":"pa:ss word"})", 200, ""},
      {"basic with two colons", "GET", {{"Authorization", basic}}, "", 401, "Invalid authorization type"},
      {"nothing", "POST", {}, "", 401, "Username and password required"},
      {"no password", "POST", {}, R"({"username":"olga"})", 401, "Username and password required"},
      {"wrong password", "POST", {}, R"({"username":"olga","password":"nope"})", 401, "Unauthorized"},
      {"unknown user", "POST", {}, R"({"username":"ghost","password":"nope"})", 401, "Unauthorized"},
  };
  for (const auto& c : cases) {
    // The path is in upper case, so the case-mismatched login path must still reach the route.
    const auto answer = Call(c.Method, "/API/Login", {}, c.Body, c.Headers);
    EXPECT_EQ(answer.Status, c.Status) << c.Name << ": " << answer.Body;
    if (c.Status == 200) {
      EXPECT_TRUE(Json(answer.Body).contains("token")) << c.Name;
    } else {
      EXPECT_EQ(Message(answer), c.Message) << c.Name << ": " << answer.Body;
    }
  }
  // Another scheme than Basic or bearer is already refused by the listener.
  EXPECT_EQ(Call("GET", "/api/login", {}, {}, {{"Authorization", "Token abc"}}).Status, 401);
}

TEST_F(AccessApiTest, ImportedUserLogsInThroughItsServer) {
  dossiva::testing::TStandInVms vms;
  dossiva::testing::TStandInBehaviour behaviour;
  behaviour.Username = "operator";
  behaviour.Password = "vms-pw";
  vms.SetBehaviour(behaviour);
  model::TVMSServer server;
  server.name = "Main";
  server.ip = "127.0.0.1";
  server.port = vms.Port();
  server.password = "secret";
  model::TVMSServers().Insert(server);

  model::TUsersList list;
  list.users.push_back(std::make_unique<model::TUser>());
  list.users.back()->name = "Operator";
  list.users.back()->username = "operator";
  const auto imported = model::TUsers().ImportListFromVMS(list, server.GetKey());
  ASSERT_EQ(imported.size(), 1u);
  ASSERT_EQ(imported[0].error, nullptr);

  // A wrong password is refused for the imported user too.
  EXPECT_EQ(Call("POST", "/api/login", {}, R"({"username":"operator","password":"wrong"})").Status, 401);
  const std::string token = Login("operator", "vms-pw");
  const auto claims = Claims(token);
  EXPECT_EQ(claims["roles"], "user_imported_vms,authenticated_user");
  EXPECT_EQ(claims["vms_server_id"], server.GetKey().ToString());
  EXPECT_EQ(claims["vms_user_auth_expiration_date"], "");
  EXPECT_EQ(claims["user_id"], imported[0].id.ToString());
  // The password is kept enciphered for the exchanges with the server.
  const auto row = model::TUsers::ReturnPasswordRow(imported[0].id);
  ASSERT_TRUE(row->vms_password.has_value());
  // Compares the stored bytes with the plain text to show they differ, then deciphers them back.
  EXPECT_NE(std::string(row->vms_password->begin(), row->vms_password->end()), "vms-pw");
  EXPECT_EQ(core::TCrypt::DecryptToString(*row->vms_password), "vms-pw");
  EXPECT_EQ(Call("GET", "/api/users", token).Status, 200);
}

TEST_F(AccessApiTest, TokensOfDeletedOrInactiveUsersStopWorking) {
  const auto paul = NewUser("paul");
  const auto quinn = NewUser("quinn");
  const std::string paulToken = Login("paul", "secret1");
  const std::string quinnToken = Login("quinn", "secret1");
  EXPECT_EQ(Call("GET", "/api/users", paulToken).Status, 200);

  // One user is deleted and the other deactivated, and both already-issued tokens must stop
  // working.
  model::TUsers().Delete(paul);
  model::TUsersActiveStates states;
  states.active_states.push_back(std::make_unique<model::TUserActiveState>());
  states.active_states.back()->SetKey(quinn);
  states.active_states.back()->actived = false;
  model::TUsers().UpdateActiveStates(states);

  for (const auto& token : {paulToken, quinnToken}) {
    const auto answer = Call("GET", "/api/users", token);
    EXPECT_EQ(answer.Status, 401) << answer.Body;
    // Both cases give the same application code.
    EXPECT_EQ(AppCode(answer), 1003);
  }
  const auto login = Call("POST", "/api/login", {}, R"({"username":"quinn","password":"secret1"})");
  // The inactive user cannot log in again either.
  EXPECT_EQ(login.Status, 401);
  EXPECT_EQ(Message(login), "Unauthorized");
}

TEST_F(AccessApiTest, FeaturesDecideAndTheAdministratorPassesEveryCheck) {
  NewUser("rita");
  const std::string rita = Login("rita", "secret1");
  // Reading users is open to every logged-in user; changing them needs the feature.
  EXPECT_EQ(Call("GET", "/api/users", rita).Status, 200);
  const auto refused = Call("POST", "/api/users", rita, R"({"name":"X","username":"x1"})");
  EXPECT_EQ(refused.Status, 403) << refused.Body;
  // The feature refusal has its own code and message, distinct from a missing token.
  EXPECT_EQ(AppCode(refused), 1019);
  EXPECT_EQ(Message(refused), "Feature not authorized for this user");

  // No header, a token without "bearer", a token of another key.
  EXPECT_EQ(Call("GET", "/api/users").Status, 401);
  // Sends the token without the "Bearer " scheme that Call would add.
  EXPECT_EQ(Call("GET", "/api/users", {}, {}, {{"Authorization", rita}}).Status, 401);
  // A token signed with another key, for a real user and password, is still refused.
  auth::TTokenAuthenticator other(base::TSafeString("another-key"));
  const auto foreign = other.LoginToken("rita", base::TSafeString("secret1"));
  ASSERT_TRUE(foreign.has_value());
  EXPECT_EQ(Call("GET", "/api/users", *foreign).Status, 401);

  const std::string admin = Login("admin", "qorvt");
  const auto created = Call("POST", "/api/users", admin, R"({"name":"X","username":"x1"})");
  // The administrator has no granted features here and still passes both checks.
  EXPECT_EQ(created.Status, 201) << created.Body;
  EXPECT_EQ(Call("GET", "/api/modules", admin).Status, 200);
  EXPECT_EQ(Call("GET", "/api/user_groups", admin).Status, 200);
}

TEST_F(AccessApiTest, UploadPreCheckUsesTheRealAuthorizer) {
  NewUser("sara");
  const std::string sara = Login("sara", "secret1");
  const std::string target = "/api/test_upload/" + kAdmin.ToShortString() + "/file/a.png";
  // The upload pre-check runs before routing, so the refusal comes before any route lookup.
  const auto refused = Call("PUT", target, sara, "x", {{"Content-Type", "image/png"}});
  EXPECT_EQ(refused.Status, 403) << refused.Body;
  EXPECT_EQ(AppCode(refused), 1019);
  EXPECT_EQ(Call("PUT", target, {}, "x", {{"Content-Type", "image/png"}}).Status, 401);
  // The administrator passes the pre-check; no route serves the path.
  EXPECT_EQ(Call("PUT", target, Login("admin", "qorvt"), "x", {{"Content-Type", "image/png"}}).Status, 404);
}

// Who may call each route: a user without features, a user holding the route's
// feature, and nobody.
TEST_F(AccessApiTest, RouteTableAccess) {
  // Public needs no token; AnyUser needs any login; the other three need the matching feature.
  enum TWho { Public, AnyUser, Users, Groups, Modules };
  const std::string kResetToken = "d41c6a1f0b7e4e4f9a2b6c3d8e5f7a90";
  const std::string id = base::TGUID::NewGuid().ToShortString();
  struct TRoute {
    const char* Method;
    std::string Path;
    TWho Who;
    int PublicStatus = 0;  // what a public route answers to a caller without a token
    std::string Body = "{}";
  } routes[] = {
      {"GET", "/api/users/" + id, AnyUser},
      {"GET", "/api/users", AnyUser},
      {"POST", "/api/users", Users},
      {"POST", "/api/users/import", Users},
      {"PUT", "/api/users/" + id, Users},
      {"DELETE", "/api/users/" + id, Users},
      {"DELETE", "/api/users", Users},
      {"PUT", "/api/users/" + id + "/password", Users},
      {"PUT", "/api/users/" + id + "/password_reset", Users},
      {"GET", "/api/users/" + id + "/avatar", AnyUser},
      {"PUT", "/api/users/" + id + "/avatar", Users},
      {"DELETE", "/api/users/" + id + "/avatar", Users},
      {"GET", "/api/users/" + id + "/settings", Users},
      {"POST", "/api/users/" + id + "/settings", Users},
      {"PUT", "/api/users/" + id + "/settings", Users},
      {"GET", "/api/users/" + id + "/groups", Users},
      {"PUT", "/api/users/options/actives", Users},
      {"PATCH", "/api/users/options/kinds", Users},
      {"GET", "/api/user_groups/" + id, Groups},
      {"GET", "/api/user_groups", Groups},
      {"POST", "/api/user_groups", Groups},
      {"PUT", "/api/user_groups/" + id, Groups},
      {"DELETE", "/api/user_groups/" + id, Groups},
      {"DELETE", "/api/user_groups", Groups},
      {"GET", "/api/user_groups/" + id + "/users", Groups},
      {"POST", "/api/user_groups/" + id + "/users", Groups},
      {"DELETE", "/api/user_groups/" + id + "/users/" + id, Groups},
      {"DELETE", "/api/user_groups/" + id + "/users", Groups},
      {"GET", "/api/user_groups/" + id + "/features", Groups},
      {"POST", "/api/user_groups/" + id + "/features", Groups},
      {"PUT", "/api/user_groups/" + id + "/features", Groups},
      {"DELETE", "/api/user_groups/" + id + "/features/" + id, Groups},
      {"DELETE", "/api/user_groups/" + id + "/features", Groups},
      {"GET", "/api/user_groups_features/" + id, Groups},
      {"GET", "/api/user_groups_features", Groups},
      {"GET", "/api/user_groups_users/" + id, Groups},
      {"GET", "/api/user_groups_users", Groups},
      {"POST", "/api/user_groups_users", Groups},
      {"DELETE", "/api/user_groups_users/" + id, Groups},
      {"GET", "/api/modules", Modules},
      {"GET", "/api/modules/" + id, Modules},
      {"GET", "/api/user_logged", AnyUser},
      {"PUT", "/api/user_logged", AnyUser},
      {"PUT", "/api/user_logged/password", AnyUser},
      {"GET", "/api/user_logged/avatar", AnyUser},
      {"PUT", "/api/user_logged/avatar", AnyUser},
      {"DELETE", "/api/user_logged/avatar", AnyUser},
      {"GET", "/api/user_logged/settings", AnyUser},
      {"POST", "/api/user_logged/settings", AnyUser},
      {"PUT", "/api/user_logged/settings", AnyUser},
      {"GET", "/api/user_logged/features", AnyUser},
      {"GET", "/api/user_password/nobody", Public, 204},
      {"PATCH", "/api/user_password/" + kResetToken, Public, 204, R"({"new_password":"renewed1"})"},
  };
  const auto plainUser = NewUser("plain");
  {
    // Gives the user "forgetful" this reset token, valid for an hour, so the public PATCH route
    // finds it and answers 204.
    core::TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText(
        "update users set token_password = :token, token_valid_date = now() + interval '1 hour' where id = :id");
    query.ParamByName("token").SetString(kResetToken);
    query.ParamByName("id").SetGuid(NewUser("forgetful"));
    query.ExecSQL();
  }
  const auto usersUser = NewUser("withusers");
  const auto groupsUser = NewUser("withgroups");
  const auto modulesUser = NewUser("withmodules");
  // Each user holds exactly one feature, so a holder is tested only against the routes of that
  // feature.
  Grant(usersUser, {kFeatureUsers});
  Grant(groupsUser, {kFeatureGroups});
  Grant(modulesUser, {kFeatureModules});
  const std::string plain = Login("plain", "secret1");
  const std::map<TWho, std::string> holders{{Users, Login("withusers", "secret1")},
                                            {Groups, Login("withgroups", "secret1")},
                                            {Modules, Login("withmodules", "secret1")}};
  for (const auto& r : routes) {
    const std::string what = std::string(r.Method) + " " + r.Path;
    // Every route is first called without a token, using the route's own body.
    const auto anonymous = Call(r.Method, r.Path, {}, r.Body);
    if (r.Who == Public) {
      EXPECT_EQ(anonymous.Status, r.PublicStatus) << what << ": " << anonymous.Body;
      continue;
    }
    EXPECT_EQ(anonymous.Status, 401) << what;
    // Logged-in calls send "{}" in every case. The route's body matters only on the public path.
    const auto byPlain = Call(r.Method, r.Path, plain, "{}");
    if (r.Who == AnyUser) {
      // For AnyUser routes, any status other than 401 or 403 passes: the checks are about access,
      // not results.
      EXPECT_NE(byPlain.Status, 401) << what;
      EXPECT_NE(byPlain.Status, 403) << what << ": " << byPlain.Body;
      continue;
    }
    EXPECT_EQ(byPlain.Status, 403) << what;
    // holders has entries only for Users, Groups and Modules, which are the only categories that
    // reach this line.
    const auto byHolder = Call(r.Method, r.Path, holders.at(r.Who), "{}");
    EXPECT_NE(byHolder.Status, 401) << what;
    EXPECT_NE(byHolder.Status, 403) << what << ": " << byHolder.Body;
  }
  (void)plainUser;
}

}  // namespace
}  // namespace dossiva::server::host::controllers::access_test

/*
 * Tests credential extraction, login-path matching, role assignment and the authorization decision
 * of TAuthenticator. The decision tests swap in fakes for the user store and the video-management
 * server check and use an in-memory action registry. Every token is built with BuildLoginSession
 * and CreateLoginToken under the test key, so each case passes through real signing and
 * verification. Refusals are observed as EMVCException status and message pairs.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/auth/Authenticator.h"
#include "server/auth/JWT.h"
#include "server/core/Errors.h"
#include "server/host/AuthenticatorHook.h"
#include "server/model/User.h"

using namespace dossiva::server::core;
using namespace dossiva::server::auth;
using dossiva::server::host::IsLoginPath;
using dossiva::server::model::kAdminUserId;
using dossiva::base::TGUID;
using dossiva::base::TSafeString;
using namespace std::chrono;

namespace {

// The same key signs tokens in Bearer and verifies them in the authenticator; with different keys
// every case would fail at verification instead of at the decision under test.
const TSafeString kKey("authorization-test-key");
// Only this id, together with a user name equal to "admin" in any letter case, earns the
// admin_full_access role.
const TGUID kAdminId = TGUID::Parse(kAdminUserId);

// A user of the local kind.
TLoginUser UserWithId(const TGUID& id) {
  TLoginUser user;
  user.Id = id;
  return user;
}

// ---- credentials ----------------------------------------------------------------------------

TEST(LoginCredentials, FirstSourceThatApplies) {
  using Headers = std::vector<std::pair<std::string_view, std::string_view>>;
  // Each row gives the request parts and either the expected user name and password or the
  // expected refusal message.
  struct Case {
    const char* name;
    Headers headers;
    std::string_view contentType;
    std::string_view body;
    const char* username;  // nullptr: refused with `message`
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {"basic", {{"Authorization", "Basic dXNlcjpwQHNz"}}, "", "", "user", "p@ss", nullptr},
      {"basic in capitals, header name in any case",
       {{"authorization", "BASIC   dXNlcjpwQHNz  "}}, "", "", "user", "p@ss", nullptr},
      {"basic wins over the other sources",
       {{"Authorization", "Basic dXNlcjpwQHNz"}, {"username", "other"}, {"password", "x"}},
       "application/json", R"({"username":"json","password":"y"})", "user", "p@ss", nullptr},
      {"bearer on the login path", {{"Authorization", "Bearer abc"}}, "", "", nullptr, nullptr,
       "Invalid authorization type"},
      {"basic without colon", {{"Authorization", "Basic dXNlcg=="}}, "", "", nullptr, nullptr,
       "Invalid authorization type"},
      {"basic with two colons", {{"Authorization", "Basic dTpwOng="}}, "", "", nullptr, nullptr,
       "Invalid authorization type"},
      {"basic not Base64", {{"Authorization", "Basic !!!"}}, "", "", nullptr, nullptr, "Invalid authorization type"},
      {"basic with an empty password", {{"Authorization", "Basic dXNlcjo="}}, "", "", nullptr, nullptr,
       "Username and password required"},
      {"headers, URL decoded", {{"UserName", "Jo%C3%A3o+Silva"}, {"PASSWORD", "a%2Bb%25"}}, "", "", "João Silva",
       "a+b%", nullptr},
      {"headers win over the body", {{"username", "h"}, {"password", "hp"}}, "application/json",
       R"({"username":"json","password":"y"})", "h", "hp", nullptr},
      {"form fields", {}, "application/x-www-form-urlencoded; charset=UTF-8", "a=1&username=f+u&password=p%26w",
       "f u", "p&w", nullptr},
      {"form fields replace a lone password header", {{"password", "hp"}}, "application/x-www-form-urlencoded",
       "username=f&password=fp", "f", "fp", nullptr},
      {"JSON body", {}, "application/json", R"({"username":"j","password":"jp"})", "j", "jp", nullptr},
      {"JSON body with a charset", {}, "Application/JSON; charset=utf-8", R"({"username":"j","password":"jp"})", "j",
       "jp", nullptr},
      {"JSON body after a form without the fields", {}, "application/x-www-form-urlencoded", "a=1", nullptr, nullptr,
       "Username and password required"},
      {"user name header without password", {{"username", "h"}}, "application/json",
       R"({"username":"j","password":"jp"})", nullptr, nullptr, "Username and password required"},
      {"JSON body without password", {}, "application/json", R"({"username":"j"})", nullptr, nullptr,
       "Username and password required"},
      {"JSON members that are not texts", {}, "application/json", R"({"username":"j","password":12})", nullptr,
       nullptr, "Username and password required"},
      {"body that is not JSON", {}, "application/json", "{not json", nullptr, nullptr,
       "Username and password required"},
      {"nothing", {}, "", "", nullptr, nullptr, "Username and password required"},
  };
  // The table shows the precedence: a Basic header beats credential headers, which beat the body;
  // the body is read as a form or as JSON according to its content type, ignoring letter case and
  // parameters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the method, headers, content type and body are given, so the field names keep their
    // defaults.
    const auto result = ExtractLoginCredentials({"POST", c.headers, c.contentType, c.body});
    if (c.username) {
      ASSERT_TRUE(result.Ok()) << result.Message;
      EXPECT_EQ(result.Credentials->Username, c.username);
      EXPECT_EQ(result.Credentials->Password.AsString(), c.password);
    } else {
      ASSERT_FALSE(result.Ok());
      // Every refusal, whatever its message, carries status 401.
      EXPECT_EQ(result.StatusCode, 401);
      EXPECT_EQ(result.Message, c.message);
    }
  }
}

// The login path matches exactly, ignoring letter case: a trailing slash or an extra letter does
// not match.
TEST(LoginCredentials, LoginPathAndAnswer) {
  EXPECT_TRUE(IsLoginPath("/api/login"));
  EXPECT_TRUE(IsLoginPath("/API/Login"));
  EXPECT_FALSE(IsLoginPath("/api/login/"));
  EXPECT_FALSE(IsLoginPath("/api/logins"));
  EXPECT_EQ(LoginResponseBody("a.b.c"), R"({"token":"a.b.c"})");
}

// ---- roles ------------------------------------------------------------------------------------

TEST(LoginRoles, OnlyTheBuiltInAdministratorGetsFullAccess) {
  // A random id named "Admin" gets only authenticated_user, and "administrator" does not count as
  // admin even with the admin id; imported users get user_imported_vms ahead of
  // authenticated_user.
  const TGUID other = TGUID::Parse("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  using R = std::vector<std::string>;
  EXPECT_EQ(LoginRoles("admin", kAdminId, false), (R{"authenticated_user", "admin_full_access"}));
  EXPECT_EQ(LoginRoles("ADMIN", kAdminId, false), (R{"authenticated_user", "admin_full_access"}));
  EXPECT_EQ(LoginRoles("Admin", other, false), (R{"authenticated_user"}));
  EXPECT_EQ(LoginRoles("administrator", kAdminId, false), (R{"authenticated_user"}));
  EXPECT_EQ(LoginRoles("operator", other, true), (R{"user_imported_vms", "authenticated_user"}));
}

// ---- the decision --------------------------------------------------------------------------

const TGUID kFeatureView = TGUID::Parse("{AAAAAAAA-0000-4000-8000-000000000001}");
const TGUID kFeatureEdit = TGUID::Parse("{AAAAAAAA-0000-4000-8000-000000000002}");

// A user counts as active unless listed in inactive; feature lookups are counted so that a test
// can prove the administrator path skips them.
class FakeUsers : public IAuthUserSource {
 public:
  bool UserIsActive(const TGUID& userId) override { return !inactive.contains(userId); }
  std::vector<std::string> GetAllowedFeatures(const TGUID& userId) override {
    ++featureLookups;
    std::vector<std::string> texts;
    // operator[] inserts an empty list for an unknown user, so such a user simply has no features.
    for (const auto& f : features[userId]) texts.push_back(f.ToString());
    return texts;
  }
  std::set<TGUID> inactive;
  std::map<TGUID, std::vector<TGUID>> features;
  int featureLookups = 0;
};

// Records every question it is asked and always gives the configured answer.
class FakeServers : public IImportedUserCheck {
 public:
  bool UserIsAuthenticatedOnAnyAvailableServer(const TGUID& serverId, const TGUID& userId,
                                               const std::string& username) override {
    calls.push_back({serverId, userId, username});
    return answer;
  }
  struct Call {
    TGUID serverId, userId;
    std::string username;
  };
  bool answer = false;
  std::vector<Call> calls;
};

// Each row holds a controller, an action (empty for the class's own attributes) and its
// attributes. GetReport lists a feature before list reading, TStatusController has none, and
// UpdateIncident has none, so its class feature applies.
TActionMetadataRegistry Actions() {
  using A = TAuthAttribute;
  return TActionMetadataRegistry({
      {"TIncidentController", "", {A::FeatureAuthorization(kFeatureView)}},
      {"TIncidentController", "GetIncidents", {A::AllowsListReadingAfterUserAuthenticated()}},
      {"TIncidentController", "CreateIncident", {A::FeatureAuthorization(kFeatureEdit)}},
      {"TIncidentController", "UpdateIncident", {}},
      {"TReportController", "GetReport",
       {A::FeatureAuthorization(kFeatureEdit), A::AllowsListReadingAfterUserAuthenticated()}},
      {"TStatusController", "", {}},
      {"TStatusController", "GetStatus", {}},
  });
}

// A status of 200 with an empty message means authorized, so an Outcome compares equal to ok only
// when Authorize did not throw.
struct Outcome {
  int status = 200;  // 200: authorized
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) { return out << o.status << " " << o.message; }

class Authorization : public ::testing::Test {
 protected:
  // A false return still yields ok, but the EXPECT_TRUE records a failure; refusals are expected
  // as exceptions.
  Outcome Run(const std::string& header, std::string_view controller, std::string_view action) {
    try {
      EXPECT_TRUE(authenticator.Authorize(header, controller, action));
      return {};
    } catch (const EMVCException& e) {
      return {e.HTTPStatusCode(), e.Message()};
    }
  }
  // "Bearer " is 7 characters, so the "no bearer word" case uses substr(7) to send the bare token,
  // which the header parsing treats as an empty token.
  std::string Bearer(const std::string& username, const TLoginUser& user) {
    return "Bearer " + CreateLoginToken(BuildLoginSession(username, user), TDateTimeUtils::Now(), kKey);
  }

  FakeUsers users;
  FakeServers servers;
  TActionMetadataRegistry actions = Actions();
  // users, servers and actions are declared above authenticator, so they are constructed before it
  // receives them.
  TAuthenticator authenticator{users, actions, servers, kKey};

  const Outcome ok{};
  const Outcome featureRefused{403, "Feature not authorized for this user"};
};

TEST_F(Authorization, FeatureDecisionTable) {
  const TGUID plainId = TGUID::NewGuid(), viewerId = TGUID::NewGuid(), editorId = TGUID::NewGuid();
  const TGUID fakeAdminId = TGUID::NewGuid();
  // The viewer holds only the view feature and the editor only the edit feature; plain holds
  // neither, so plain passes only where list reading or no attribute decides.
  users.features[viewerId] = {kFeatureView};
  users.features[editorId] = {kFeatureEdit};
  const std::string admin = Bearer("Admin", UserWithId(kAdminId));
  // The name is "Admin" but the id is random, so this token lacks admin_full_access and goes
  // through the feature check like any user.
  const std::string fakeAdmin = Bearer("Admin", UserWithId(fakeAdminId));
  const std::string plain = Bearer("plain", UserWithId(plainId));
  const std::string viewer = Bearer("viewer", UserWithId(viewerId));
  const std::string editor = Bearer("editor", UserWithId(editorId));

  struct Case {
    const char* name;
    const std::string& header;
    std::string_view controller;
    std::string_view action;
    Outcome expected;
  };
  // Qualified names such as "Dossiva.Server.Controller.Status.TStatusController" and
  // "dossiva.tincidentcontroller" still reach their registry rows, as shown by plain being refused
  // only for the truly unknown controller.
  const Case cases[] = {
      {"admin passes a method feature", admin, "TIncidentController", "CreateIncident", ok},
      {"admin passes a class feature", admin, "TIncidentController", "UpdateIncident", ok},
      {"list reading wins over the class feature", plain, "TIncidentController", "GetIncidents", ok},
      {"method feature decides before the class's (refused)", viewer, "TIncidentController", "CreateIncident",
       featureRefused},
      {"method feature decides before the class's (allowed)", editor, "TIncidentController", "CreateIncident", ok},
      {"class feature when the method has none (refused)", editor, "TIncidentController", "UpdateIncident",
       featureRefused},
      {"class feature when the method has none (allowed)", viewer, "TIncidentController", "UpdateIncident", ok},
      {"class feature for an action not listed", viewer, "TIncidentController", "DeleteIncident", ok},
      {"first method attribute decides", viewer, "TReportController", "GetReport", featureRefused},
      {"nothing decided: allowed", plain, "Dossiva.Server.Controller.Status.TStatusController", "GetStatus", ok},
      {"names without regard to case", editor, "dossiva.tincidentcontroller", "CREATEINCIDENT", ok},
      {"a user named Admin is not the administrator", fakeAdmin, "TIncidentController", "CreateIncident",
       featureRefused},
      {"unknown controller refused", plain, "TUnknownController", "Get", featureRefused},
      {"unknown controller, admin", admin, "TUnknownController", "Get", ok},
      {"no header", "", "TStatusController", "GetStatus", {401, "Authorization Required"}},
      {"no bearer word", plain.substr(7), "TStatusController", "GetStatus", {401, "Token is empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.header, c.controller, c.action), c.expected);
  }
}

// The administrator is decided by the role alone, so GetAllowedFeatures is never called.
TEST_F(Authorization, AdministratorNeedsNoFeatureLookup) {
  EXPECT_EQ(Run(Bearer("admin", UserWithId(kAdminId)), "TIncidentController", "CreateIncident"), ok);
  EXPECT_EQ(users.featureLookups, 0);
}

TEST_F(Authorization, TokenWithoutAuthenticatedUserRoleIsRefused) {
  // The roles lack authenticated_user, so even the admin id with admin_full_access gets 403.
  const std::string token =
      TJWTManager::CreateToken("admin", {"admin_full_access"}, {{"user_id", std::string(kAdminUserId)}},
                               TDateTimeUtils::Now(), kKey);
  EXPECT_EQ(Run("Bearer " + token, "TStatusController", "GetStatus"), featureRefused);
}

TEST_F(Authorization, DeletedOrInactiveUserIsRefusedWith401) {
  const TGUID userId = TGUID::NewGuid();
  const std::string user = Bearer("someone", UserWithId(userId));
  const std::string admin = Bearer("admin", UserWithId(kAdminId));
  // The administrator is listed too: the active check applies to it as well, and it turns into
  // EError 401 / 1003, not 403.
  users.inactive = {userId, kAdminId};
  for (const auto* header : {&user, &admin}) {
    try {
      authenticator.Authorize(*header, "TStatusController", "GetStatus");
      ADD_FAILURE() << "expected EError";
    } catch (const EError& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 401);
      EXPECT_EQ(e.ApplicationErrorCode(), 1003);
      EXPECT_EQ(e.Message(), "Authorization Required");
    }
  }
}

TEST_F(Authorization, ImportedUserIsRecheckedOnlyWhileTheAuthenticationEndIsAfterToday) {
  const TGUID userId = TGUID::NewGuid(), serverId = TGUID::NewGuid();
  // The designated initialisers must follow the member order of TLoginUser, as the language
  // requires.
  const auto token = [&](std::optional<TDateTimeValue> authEnd) {
    return Bearer("vms operator", {.Id = userId, .ImportedVMS = true, .VMSServerId = serverId,
                                   .VMSUserAuthExpirationDate = authEnd});
  };
  const auto now = TDateTimeUtils::Now();
  const Outcome noServer{403, "No authentication server available for imported user"};

  servers.answer = false;
  // An authentication end in the past or no end at all means no server is asked and the user
  // passes.
  EXPECT_EQ(Run(token(now - hours(24)), "TStatusController", "GetStatus"), ok);
  EXPECT_EQ(Run(token(std::nullopt), "TStatusController", "GetStatus"), ok);
  EXPECT_TRUE(servers.calls.empty());

  // With an end 24 hours ahead, the check runs once with the token's server id, user id and user
  // name; a false answer gives 403.
  EXPECT_EQ(Run(token(now + hours(24)), "TStatusController", "GetStatus"), noServer);
  ASSERT_EQ(servers.calls.size(), 1u);
  EXPECT_EQ(servers.calls[0].serverId, serverId);
  EXPECT_EQ(servers.calls[0].userId, userId);
  EXPECT_EQ(servers.calls[0].username, "vms operator");

  // A confirmed user passes the server check, so only the feature decision remains.
  servers.answer = true;
  EXPECT_EQ(Run(token(now + hours(24)), "TStatusController", "GetStatus"), ok);
  // Confirmed by a server, the user still needs the feature.
  EXPECT_EQ(Run(token(now + hours(24)), "TIncidentController", "CreateIncident"), featureRefused);
}

}  // namespace

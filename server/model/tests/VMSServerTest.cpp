// The registry of video-management servers against stand-in servers on loopback and a
// schema database of its own per test.
#include "server/model/VMSServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "base/Encoding.h"
#include "testing/SchemaDatabase.h"
#include "testing/VmsTestSupport.h"

using namespace dossiva::server::model;
using dossiva::base::TGUID;
using dossiva::server::core::EError;
using dossiva::server::core::EErrorUnableSaveData;
using dossiva::server::core::EExceptionNotFound;
using dossiva::server::core::TCrypt;
using dossiva::server::core::TQuery;
using dossiva::testing::TSchemaDatabase;
using dossiva::testing::TStandInBehaviour;
using dossiva::testing::TStandInVms;
using dossiva::testing::UseTestConnectionSettings;

namespace {

constexpr const char* kAdminBasic = "Basic YWRtaW46c2VjcmV0";  // admin:secret

TStandInBehaviour Behaviour(std::string username, std::string password, std::string message = "OK") {
  TStandInBehaviour b;
  b.Username = std::move(username);
  b.Password = std::move(password);
  b.CommandMessage = std::move(message);
  return b;
}

// A port on which nothing listens any more.
std::uint16_t ClosedPort() {
  TStandInVms server;
  return server.Port();
}

// Flattens the error's response data into (application code, reference) pairs in the order they
// appear, so a test can compare them with a plain vector literal.
std::vector<std::pair<std::uint16_t, std::string>> Items(const EError& e) {
  std::vector<std::pair<std::uint16_t, std::string>> items;
  for (const auto& d : e.Response().Data) items.emplace_back(d.AppErrorCode, d.Reference);
  return items;
}

class VMSServerRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection settings must be in place before the database is created, so this call comes
    // first.
    UseTestConnectionSettings();
    // The database lives in an optional so that it is built here, after the settings, rather than
    // when the fixture is constructed.
    db_.emplace("vms");
  }
  // Dropping the database here keeps rows from leaking into the next test, which creates its own.
  void TearDown() override { db_.reset(); }

  // Inserts through TVMSServers, so the model's field rules and password enciphering apply as they
  // would for a real insert; the address is always loopback and the key assigned by Insert is
  // returned.
  TGUID AddServer(const std::string& name, std::uint16_t port, std::optional<std::string> password = "secret",
                  bool ssl = false) {
    TVMSServer server;
    server.name = name;
    server.ip = "127.0.0.1";
    server.port = port;
    server.password = std::move(password);
    server.ssl = ssl;
    TVMSServers().Insert(server);
    return server.GetKey();
  }

  // Writes the user row with raw SQL, bypassing any model rules; tests use kind 1 for imported
  // users and kind 0 for the one user that camera listing must refuse.
  TGUID AddUser(const std::string& username, int kind, const TGUID& serverId, std::optional<std::string> vmsPassword) {
    const TGUID id = TGUID::NewGuid();
    TQuery q(db_->Connection());
    q.SQL().SetText(
        "insert into users (id, name, username, created, kind, vms_server_id, vms_password) "
        "values (:id, :name, :username, now(), :kind, :server, :password)");
    q.ParamByName("id").SetGuid(id);
    q.ParamByName("name").SetString(username);
    q.ParamByName("username").SetString(username);
    q.ParamByName("kind").SetInteger(kind);
    // An empty id is stored as SQL NULL, so a user without a default server has no server id at
    // all rather than an all-zero one.
    if (serverId.IsEmpty()) {
      q.ParamByName("server").Clear();
    } else {
      q.ParamByName("server").SetGuid(serverId);
    }
    if (vmsPassword) {
      // The column holds the enciphered bytes, the same form the registry deciphers when it
      // re-checks a user with the stored password.
      q.ParamByName("password").SetBytes(TCrypt::Encrypt(*vmsPassword));
    } else {
      q.ParamByName("password").Clear();
    }
    q.ExecSQL();
    return id;
  }

  // Reads the first column of the first row; the query must bind an :id parameter, and "<null>"
  // stands for both a missing row and a NULL value.
  std::string Text(const std::string& sql, const TGUID& id) {
    TQuery q(db_->Connection());
    q.SQL().SetText(sql);
    q.ParamByName("id").SetGuid(id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
  }
  // Opens the query as given and reads its first field, so it suits only single-value queries such
  // as count(*).
  std::int64_t Count(const std::string& sql) {
    TQuery q(db_->Connection());
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
  }
  // Maps NULL to an empty TGUID so results can be compared with TGUID(); value() throws if the
  // stored text does not parse.
  TGUID UserServer(const TGUID& userId) {
    const auto text = Text("select vms_server_id from users where id = :id", userId);
    return text == "<null>" ? TGUID() : TGUID::TryParseAny(text).value();
  }

  std::optional<TSchemaDatabase> db_;
};

// ---- online test --------------------------------------------------------------------------------

TEST_F(VMSServerRegistry, OnlineTestOfAStoredServer) {
  TStandInVms vms;
  const TGUID id = AddServer("Main", vms.Port());
  struct Case {
    const char* label;
    TStandInBehaviour behaviour;
    bool online;
    std::string message;  // empty: any non-empty message
  };
  TStandInBehaviour notJson;
  notJson.CommandRawBody = "this is not json";
  TStandInBehaviour noResponse;
  noResponse.CommandRawBody = R"({"Other":{}})";
  // One stored server is re-tested with each behaviour in turn: only accepted credentials with the
  // message "OK", in any letter case, count as online; other messages are passed through, refused
  // credentials give "Unauthorized", and malformed bodies still yield some message.
  const Case cases[] = {
      {"OK", Behaviour("admin", "secret", "OK"), true, "OK"},
      {"ok in lower case", Behaviour("admin", "secret", "ok"), true, "ok"},
      {"another message", Behaviour("admin", "secret", "License expired"), false, "License expired"},
      {"wrong stored password", Behaviour("admin", "other"), false, "Unauthorized"},
      {"body not JSON", notJson, false, ""},
      {"no Response object", noResponse, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    vms.SetBehaviour(c.behaviour);
    const auto tested = TVMSServersOnline::TestItem(id);
    // A failed test is reported in the returned object, not thrown, so every case reaches these
    // checks.
    EXPECT_EQ(tested->is_online, c.online);
    if (c.message.empty()) {
      EXPECT_FALSE(tested->response_message.empty());
    } else {
      EXPECT_EQ(tested->response_message, c.message);
    }
    EXPECT_EQ(tested->name, "Main");
  }
  // The administrator's credentials travel exactly so.
  const auto requests = vms.Requests("/interface/getapiversion");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().Header("Authorization").value_or(""), kAdminBasic);
  EXPECT_EQ(requests.front().Params.at("responseformat"), "json");

  // A refused connection is a test result too.
  const TGUID gone = AddServer("Gone", ClosedPort());
  const auto refused = TVMSServersOnline::TestItem(gone);
  EXPECT_FALSE(refused->is_online);
  EXPECT_FALSE(refused->response_message.empty());

  // An unknown id throws not-found, while an empty id is rejected earlier as a request failure
  // with status 400.
  EXPECT_THROW(TVMSServersOnline::TestItem(TGUID::NewGuid()), EExceptionNotFound);
  try {
    TVMSServersOnline::TestItem(TGUID());
    FAIL() << "an empty id was accepted";
  } catch (const EErrorServerRequestFail& e) {
    EXPECT_EQ(e.Message(), "VMS server not found");
    EXPECT_EQ(e.HTTPStatusCode(), 400);
  }
}

TEST_F(VMSServerRegistry, OnlineTestOverTlsAndOfAnUnsavedServer) {
  const auto& cert = dossiva::testing::TestCertificate();
  TStandInVms tls(cert.Cert, cert.Key);
  const TGUID id = AddServer("Secure", tls.Port(), "secret", true);
  EXPECT_TRUE(TVMSServersOnline::TestItem(id)->is_online);

  TStandInVms plain;
  // This overload tests an address, port, password and ssl flag without storing anything; the
  // header shows it still sends the administrator user name.
  const auto unsaved = TVMSServersOnline::TestItem("127.0.0.1", plain.Port(), "secret", false);
  EXPECT_TRUE(unsaved->is_online);
  EXPECT_EQ(plain.Requests().front().Header("Authorization").value_or(""), kAdminBasic);
  EXPECT_FALSE(TVMSServersOnline::TestItem("127.0.0.1", plain.Port(), "wrong", false)->is_online);
  // A malformed address is reported as the test's result.
  const auto bad = TVMSServersOnline::TestItem("http://127.0.0.1", plain.Port(), "secret", false);
  EXPECT_FALSE(bad->is_online);
  EXPECT_FALSE(bad->response_message.empty());
  // Only the server added above exists, so the unsaved tests inserted no rows.
  EXPECT_EQ(Count("select count(*) from vms_servers"), 1);
}

// ---- administrator password ------------------------------------------------------------------

TEST_F(VMSServerRegistry, StoredPasswordIsEncipheredAndReplacesOnlyTheAdministratorsOne) {
  TStandInVms vms;
  const TGUID id = AddServer("Main", vms.Port(), "secret");
  // Read back as text, the stored value differs from the plain password, and DecipherPassword
  // restores it.
  const std::string stored = Text("select password from vms_servers where id = :id", id);
  EXPECT_NE(stored, "secret");
  EXPECT_EQ(TVMSServers::DecipherPassword(stored), "secret");

  // Administrator path: "admin" in any letter case takes the stored password.
  for (const char* admin : {"admin", "Admin", "ADMIN"}) {
    auto server = TVMSServersOnline().ReturnItem(id);
    // With the last argument true the given password is replaced by the stored one, while the user
    // name is sent with its letter case unchanged, as the expected header for each spelling shows.
    TVMSServersOnline::Authenticate(*server, admin, "ignored", true);
    const auto last = vms.Requests("/interface/getapiversion").back();
    EXPECT_EQ(last.Header("Authorization").value_or(""),
              "Basic " + dossiva::base::Base64Encode(std::string(admin) + ":secret"))
        << admin;
  }
  // A user's own password is checked as given, even for an account named admin.
  EXPECT_FALSE(TVMSServersOnline::ValidPassword(id, TGUID(), "admin", "wrong"));
  EXPECT_TRUE(TVMSServersOnline::ValidPassword(id, TGUID(), "admin", "secret"));
}

TEST_F(VMSServerRegistry, PasswordColumnRulesOnInsertAndUpdate) {
  TStandInVms vms;
  const TGUID id = AddServer("Main", vms.Port(), "secret");

  // An update without a password keeps the stored one.
  TVMSServerCustom change;
  change.name = "Renamed";
  change.ip = "127.0.0.1";
  change.port = vms.Port();
  change.ssl = false;
  const auto updated = TVMSServers().Update(id, change);
  EXPECT_EQ(updated->name, "Renamed");
  EXPECT_TRUE(TVMSServersOnline::TestItem(id)->is_online);

  // A new password is stored enciphered; "" removes it.
  change.password = "other";
  TVMSServers().Update(id, change);
  EXPECT_EQ(TVMSServers::DecipherPassword(Text("select password from vms_servers where id = :id", id)), "other");
  // An empty string clears the column to NULL, which differs from leaving the password unset.
  change.password = "";
  TVMSServers().Update(id, change);
  EXPECT_EQ(Text("select password from vms_servers where id = :id", id), "<null>");

  // A password whose enciphered form does not fit the column is refused.
  TVMSServer tooLong;
  tooLong.name = "Long";
  tooLong.ip = "10.0.0.1";
  tooLong.port = 80;
  // Worked boundary: 75 characters still fit once enciphered and 76 do not, and the refusal names
  // the password field with code 1002.
  tooLong.password = std::string(76, 'x');
  try {
    TVMSServers().Insert(tooLong);
    FAIL() << "a password too long for the column was stored";
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(Items(e), (std::vector<std::pair<std::uint16_t, std::string>>{{1002, "password"}}));
  }
  TVMSServer fits;
  fits.name = "Fits";
  fits.ip = "10.0.0.1";
  fits.port = 80;
  fits.password = std::string(75, 'x');
  EXPECT_NO_THROW(TVMSServers().Insert(fits));
}

TEST_F(VMSServerRegistry, ServerFieldRules) {
  AddServer("Main", 8080);
  struct Case {
    const char* label;
    std::string name, ip;
    std::int32_t port;
    std::vector<std::pair<std::uint16_t, std::string>> items;
  };
  const Case cases[] = {
      {"scheme in the address", "A", "http://host", 80, {{1002, "ip"}}},
      {"blank in the address", "B", "my host", 80, {{1002, "ip"}}},
      {"negative port", "C", "host", -1, {{1002, "port"}}},
      {"port too large", "D", "host", 65536, {{1002, "port"}}},
      {"name taken (any case)", "MAIN", "host", 80, {{1008, "name"}}},
      {"address and port taken", "E", "127.0.0.1", 8080, {{1008, "port"}}},
      {"no name, no address", "", "", 80, {{1009, "name"}, {1009, "ip"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TVMSServer server;
    server.name = c.name;
    server.ip = c.ip;
    server.port = c.port;
    try {
      TVMSServers().Insert(server);
      ADD_FAILURE() << "accepted";
    } catch (const EErrorUnableSaveData& e) {
      auto items = Items(e);
      // Expected items are checked by containment, so the error may carry more items than a case
      // lists.
      for (const auto& expected : c.items)
        EXPECT_NE(std::find(items.begin(), items.end(), expected), items.end()) << expected.second;
    }
  }
  // A host name, an IPv4 address and a bracketed IPv6 address are all accepted; the name equals
  // the address, so no insert collides on name or on address and port.
  for (const char* ip : {"vms-01.example.com", "192.168.0.10", "[::1]"}) {
    TVMSServer server;
    server.name = ip;
    server.ip = ip;
    server.port = 443;
    EXPECT_NO_THROW(TVMSServers().Insert(server)) << ip;
  }
}

// ---- imported users -------------------------------------------------------------------------------

TEST_F(VMSServerRegistry, ImportedUserAuthenticatesOnAnyAvailableServer) {
  // Own knows only the administrator, Elsewhere knows the imported user, and Down refuses
  // connections; both users default to Own.
  TStandInVms own, elsewhere;
  own.SetBehaviour(Behaviour("admin", "secret"));  // does not know the user
  elsewhere.SetBehaviour(Behaviour("operator", "pw"));
  const TGUID ownId = AddServer("Own", own.Port());
  const TGUID downId = AddServer("Down", ClosedPort());
  const TGUID elsewhereId = AddServer("Elsewhere", elsewhere.Port());
  const TGUID user = AddUser("operator", 1, ownId, "pw");
  const TGUID other = AddUser("other", 1, ownId, "pw");

  // The own server refuses: the first other server that accepts is taken and recorded
  // for this user alone, by id.
  EXPECT_TRUE(TVMSServersOnline::ValidPassword(ownId, user, "operator", "pw"));
  EXPECT_EQ(UserServer(user), elsewhereId);
  EXPECT_EQ(UserServer(other), ownId);
  EXPECT_EQ(elsewhere.Requests().back().Header("Authorization").value_or(""),
            "Basic " + dossiva::base::Base64Encode("operator:pw"));

  // An own server that accepts: nothing else is asked, nothing recorded.
  const auto before = own.Requests().size() + 0;
  const auto elsewhereBefore = elsewhere.Requests().size();
  // The given default server is asked exactly once and accepts, so Own is never contacted and the
  // user's row keeps Own even though another server answered.
  EXPECT_TRUE(TVMSServersOnline::ValidPassword(elsewhereId, other, "operator", "pw"));
  EXPECT_EQ(elsewhere.Requests().size(), elsewhereBefore + 1);
  EXPECT_EQ(own.Requests().size(), before);
  EXPECT_EQ(UserServer(other), ownId);

  // Nobody accepts: false, and the default's tested object is what the walk answers.
  EXPECT_FALSE(TVMSServersOnline::ValidPassword(ownId, user, "operator", "wrong"));
  // When every server refuses, the result is the tested object of the given default, carrying its
  // refusal message; with an empty default nothing is returned.
  const auto result = TVMSServersOnline::AuthenticateOnAnyAvailableServer(ownId, user, "operator", "wrong");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetKey(), ownId);
  EXPECT_EQ(result->response_message, "Unauthorized");
  EXPECT_FALSE(TVMSServersOnline::AuthenticateOnAnyAvailableServer(TGUID(), user, "operator", "wrong"));
  // Failed walks leave the previously recorded server in place.
  EXPECT_EQ(UserServer(user), elsewhereId);

  // No default: every server is tried; a default that no longer exists counts as none.
  const TGUID third = AddUser("third", 1, TGUID(), "pw");
  EXPECT_TRUE(TVMSServersOnline::ValidPassword(TGUID(), third, "operator", "pw"));
  EXPECT_EQ(UserServer(third), elsewhereId);
  const TGUID orphan = AddUser("orphan", 1, TGUID::NewGuid(), "pw");
  // The orphan's stored server id names no row, so the call walks every server and records the one
  // that accepts.
  EXPECT_TRUE(TVMSServersOnline::ValidPassword(UserServer(orphan), orphan, "operator", "pw"));
  EXPECT_EQ(UserServer(orphan), elsewhereId);
  (void)downId;
}

TEST_F(VMSServerRegistry, ReCheckUsesTheStoredPasswordOfTheUser) {
  TStandInVms vms;
  vms.SetBehaviour(Behaviour("operator", "pw"));
  const TGUID server = AddServer("Main", vms.Port());
  const TGUID withPassword = AddUser("operator", 1, server, "pw");
  const TGUID stalePassword = AddUser("stale", 1, server, "old");
  const TGUID noPassword = AddUser("none", 1, server, std::nullopt);

  // This check sends the password stored on the user row, not one given by the caller, so a stale
  // stored password fails.
  EXPECT_TRUE(TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(server, withPassword, "operator"));
  EXPECT_FALSE(TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(server, stalePassword, "operator"));
  const auto asked = vms.Requests().size();
  EXPECT_FALSE(TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(server, noPassword, "none"));
  EXPECT_FALSE(TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(server, TGUID::NewGuid(), "x"));
  EXPECT_EQ(vms.Requests().size(), asked);

  // The two entry points of the login and the authorization.
  EXPECT_TRUE(UserIsAuthenticatedOnAnyAvailableServer(server, withPassword, "operator"));
  EXPECT_TRUE(AuthenticateImportedUser(withPassword, "operator", "pw", server));
  EXPECT_FALSE(AuthenticateImportedUser(withPassword, "operator", "nope", server));
}

// ---- lists ----------------------------------------------------------------------------------------

TEST_F(VMSServerRegistry, UsersAndCamerasLists) {
  TStandInVms vms;
  const TGUID server = AddServer("Main", vms.Port());
  const auto users = TVMSUsers::ReturnList(server);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]->username, "operator");
  EXPECT_EQ(users[0]->description, "Operator");
  EXPECT_EQ(users[0]->notes, "");
  EXPECT_EQ(users[1]->username, "guard");
  EXPECT_EQ(users[1]->notes, "North gate");
  EXPECT_EQ(vms.Requests("/interface/users/getusers").back().Header("Authorization").value_or(""), kAdminBasic);

  vms.SetBehaviour(Behaviour("operator", "pw"));
  const TGUID user = AddUser("operator", 1, server, "pw");
  const auto cameras = TVMSCameras::ReturnList(server, user);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0]->name, "Gate");
  EXPECT_EQ(cameras[0]->description, "Main gate");
  EXPECT_EQ(cameras[1]->name, "Hall");
  EXPECT_EQ(vms.Requests("/interface/cameras/getcameras").back().Header("Authorization").value_or(""),
            "Basic " + dossiva::base::Base64Encode("operator:pw"));
}

TEST_F(VMSServerRegistry, ListFailures) {
  TStandInVms vms;
  const TGUID server = AddServer("Main", vms.Port());
  const TGUID local = AddUser("local", 0, TGUID(), std::nullopt);
  const TGUID noPassword = AddUser("nopass", 1, server, std::nullopt);
  const TGUID imported = AddUser("operator", 1, server, "pw");
  TStandInBehaviour noArray = Behaviour("admin", "secret");
  // Data is an object rather than the array the list parser needs, while the message is still
  // "OK".
  noArray.CommandRawBody = R"({"Response":{"Message":"OK","Data":{}}})";

  struct Case {
    const char* label;
    std::function<void()> call;
    std::string message;  // empty: any
  };
  // Order matters: the lambdas capture by reference, "refused credentials" runs against the
  // default behaviour before "missing array" replaces it, and the last case adds a server when it
  // runs.
  const Case cases[] = {
      {"user of kind 0", [&] { TVMSCameras::ReturnList(server, local); }, "User kind not is supported for this operation"},
      {"unknown user", [&] { TVMSCameras::ReturnList(server, TGUID::NewGuid()); }, "User not found to authenticate"},
      {"no stored password", [&] { TVMSCameras::ReturnList(server, noPassword); }, "Authentication failed for logged user"},
      {"refused credentials", [&] { TVMSCameras::ReturnList(server, imported); }, "Unauthorized"},
      {"missing array", [&] { vms.SetBehaviour(noArray); TVMSUsers::ReturnList(server); }, ""},
      {"refused connection", [&] { TVMSUsers::ReturnList(AddServer("Gone", ClosedPort())); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.call();
      ADD_FAILURE() << "no failure";
    } catch (const EErrorServerRequestFail& e) {
      // Each of these failures surfaces as a request failure with status 400.
      EXPECT_EQ(e.HTTPStatusCode(), 400);
      if (c.message.empty()) {
        EXPECT_FALSE(e.Message().empty());
      } else {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
  }
  // An unknown server id gives not-found rather than a request failure.
  EXPECT_THROW(TVMSUsers::ReturnList(TGUID::NewGuid()), EExceptionNotFound);
  try {
    // Calling Request directly with this path and no parameters fails with this fixed message.
    TVMSServers::Request(server, "users/getusers", {});
    ADD_FAILURE() << "no failure";
  } catch (const EErrorServerRequestFail& e) {
    EXPECT_EQ(e.Message(), "Response method not implemented. Contact the support!");
  }
}

}  // namespace

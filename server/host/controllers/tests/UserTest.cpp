// The routes of users, the logged-in user, password recovery, groups and modules.
#include "server/host/controllers/User.h"

#include <regex>

#include "server/host/controllers/tests/AccessApiFixture.h"
#include "server/model/mail/SMTPClient.h"
#include "testing/SmtpSink.h"

namespace dossiva::server::host::controllers::access_test {
namespace {

// The same routes with the mail client sending to a loopback sink.
class UserRoutesTest : public MailSinkAccessApiTest {
 protected:
  // Starts the fixture through StartWithSink, with a mail sink given its own user name and
  // password. Every test here reads the mails the server sent from sink_.
  void SetUp() override {
    dossiva::testing::TSmtpSinkOptions options;
    options.User = "mailer";
    options.Password = "pw";
    StartWithSink(options);
  }

  // The token of the link in a mail.
  static std::string TokenOf(const nlohmann::json& message) {
    // Only the text of the first part is searched. The pattern wants 36 characters of lowercase
    // hex digits and hyphens after "token=", which is the length of a dashed GUID. When no link
    // matches, an empty string comes back, and the callers turn that into a failed ASSERT_FALSE.
    const std::string text = message["parts"][0]["text"].get<std::string>();
    std::smatch match;
    static const std::regex pattern("token=([0-9a-f-]{36})");
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
  }
};

// Builds two form fields, a plain "note" and a "file" named a.png typed image/png, split by the
// XyZ boundary that kMultipart announces. The content goes in as raw bytes, so its size is the
// size of the uploaded file, not of the whole body.
std::string Multipart(const std::string& content) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
         "Content-Type: image/png\r\n\r\n" +
         content + "\r\n--XyZ--\r\n";
}
// The boundary named here must match the one written by Multipart, or the body's parts cannot be
// found.
const THeaderList kMultipart{{"Content-Type", "multipart/form-data; boundary=XyZ"}};

// Creating a user with an email sends a "New user account" mail carrying a token. Asking for
// recovery then sends a second mail with a different token, and only the later one is accepted.
TEST_F(UserRoutesTest, NewAccountAndForgottenPasswordByMailAndToken) {
  const std::string admin = Login("admin", "qorvt");
  const auto created =
      Call("POST", "/api/users", admin, R"({"name":"Mia","username":"mia","email":"mia@example.test"})");
  ASSERT_EQ(created.Status, 201) << created.Body;
  const auto user = Json(created.Body);
  EXPECT_EQ(user["username"], "mia");
  EXPECT_EQ(user["actived"], true);
  EXPECT_EQ(user["kind"], "user_dossiva");
  EXPECT_EQ(user["id"].get<std::string>().size(), 36u);
  EXPECT_FALSE(user.contains("password"));

  // The creation mail is the first one the sink holds. Its token is kept so the test can show
  // below that recovery replaces it.
  auto messages = sink_->WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["subject"], "New user account");
  const std::string newAccountToken = TokenOf(messages[0]);
  ASSERT_FALSE(newAccountToken.empty());

  // The recovery answers alike for a name that does not exist, and sends no mail then.
  EXPECT_EQ(Call("GET", "/api/user_password/nobody").Status, 204);
  // The name is asked in capitals, yet "mia" is found: a second mail arrives. The answer is still
  // 204 with an empty body, the same as for "nobody".
  const auto asked = Call("GET", "/api/user_password/MIA");
  EXPECT_EQ(asked.Status, 204);
  EXPECT_TRUE(asked.Body.empty());
  // The unknown name sent nothing, so the recovery mail is the second message. It goes only to the
  // address given at creation.
  messages = sink_->WaitForMessages(2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["subject"], "Password recover");
  EXPECT_EQ(messages[1]["rcpt_tos"], nlohmann::json::array({"mia@example.test"}));
  const std::string token = TokenOf(messages[1]);
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, newAccountToken);

  // The earlier token was replaced; the new one works once.
  EXPECT_EQ(Call("PATCH", "/api/user_password/" + newAccountToken, {}, R"({"new_password":"brand-new"})").Status, 404);
  // A password of "abc" is refused with 409, but the token survives: the very next call with it
  // succeeds.
  EXPECT_EQ(Call("PATCH", "/api/user_password/" + token, {}, R"({"new_password":"abc"})").Status, 409);
  EXPECT_EQ(Call("PATCH", "/api/user_password/" + token, {}, R"({"new_password":"brand-new"})").Status, 204);
  Login("mia", "brand-new");
  // Once used, the token answers 404 like an unknown one. The final count of 2 shows that none of
  // the 404 or 409 answers sent a mail.
  EXPECT_EQ(Call("PATCH", "/api/user_password/" + token, {}, R"({"new_password":"again-new"})").Status, 404);
  EXPECT_EQ(sink_->Messages().size(), 2u);
}

// nina holds the users feature, so she may put an avatar on her own record by id and read it back
// through user_logged.
TEST_F(UserRoutesTest, AvatarsUpToTwoMebibytes) {
  const auto id = NewUser("nina");
  Grant(id, {kFeatureUsers});
  const std::string nina = Login("nina", "secret1");
  const std::string path = "/api/users/" + id.ToShortString() + "/avatar";

  // 2097153 bytes is 2 MiB (2097152) plus one. It gets 413 and nothing is stored, so the GET after
  // it still finds no avatar.
  const auto tooLarge = Call("PUT", path, nina, Multipart(std::string(2097153, 'a')), kMultipart);
  EXPECT_EQ(tooLarge.Status, 413) << tooLarge.Body;
  EXPECT_EQ(Call("GET", path, nina).Status, 404);

  // Exactly 2097152 bytes is accepted, and both the bytes and the image/png type read back
  // unchanged.
  const std::string image(2097152, 'b');
  EXPECT_EQ(Call("PUT", path, nina, Multipart(image), kMultipart).Status, 204);
  const auto read = Call("GET", "/api/user_logged/avatar", nina);
  EXPECT_EQ(read.Status, 200);
  EXPECT_EQ(read.Header("content-type"), "image/png");
  EXPECT_EQ(read.Body, image);
  // A body that is not a form gets 400, not 413. The DELETE then removes the avatar, so the last
  // GET is 404 again.
  EXPECT_EQ(Call("PUT", path, nina, "not a form", {{"Content-Type", "text/plain"}}).Status, 400);
  EXPECT_EQ(Call("DELETE", "/api/user_logged/avatar", nina).Status, 204);
  EXPECT_EQ(Call("GET", path, nina).Status, 404);
}

// A user name of a mebibyte, checked on the listener's thread: refused for its length,
// whatever it holds; the server answers the next request.
TEST_F(UserRoutesTest, UserNameOfAMebibyteIsRefusedForItsLength) {
  const std::string admin = Login("admin", "qorvt");
  // Two names of 1 << 20 = 1048576 'a' characters, the second ending in "*". Both get the same
  // single item, 1002 on "username", so what answers is the length and not the characters.
  for (const std::string tail : {"", "*"}) {
    const std::string username = std::string(1u << 20, 'a') + tail;
    const auto answer = Call("POST", "/api/users", admin, nlohmann::json{{"name", "Long"}, {"username", username}}.dump());
    EXPECT_EQ(answer.Status, 400) << answer.Body.substr(0, 200);
    const auto body = Json(answer.Body);
    ASSERT_TRUE(body.contains("data") && body["data"].size() == 1) << answer.Body.substr(0, 200);
    EXPECT_EQ(body["data"][0]["apperrorcode"], 1002);
    EXPECT_EQ(body["data"][0]["reference"], "username");
  }
  // After the long names the server still creates a user, and a user name with a space in it is
  // accepted.
  const auto created = Call("POST", "/api/users", admin, R"({"name":"Short","username":"short name"})");
  EXPECT_EQ(created.Status, 201) << created.Body;
}

// oscar holds the users feature, yet resetting the admin's password, changing the admin record and
// deleting it all answer 409. The Login with "qorvt" afterwards shows the password did not change.
TEST_F(UserRoutesTest, UsersFeatureDoesNotReachTheAdministratorAccount) {
  const auto id = NewUser("oscar");
  Grant(id, {kFeatureUsers});
  const std::string oscar = Login("oscar", "secret1");
  const std::string adminPath = "/api/users/" + kAdmin.ToShortString();

  const auto reset = Call("PUT", adminPath + "/password_reset", oscar, R"({"new_password":"owned-now"})");
  EXPECT_EQ(reset.Status, 409);
  EXPECT_EQ(Json(reset.Body)["message"], "Cannot do this operation for the admin user");
  const auto mail = Call("PUT", adminPath, oscar, R"({"name":"Administrator","username":"admin","email":"o@x.test"})");
  EXPECT_EQ(mail.Status, 409);
  EXPECT_EQ(Call("DELETE", adminPath, oscar).Status, 409);
  Login("admin", "qorvt");

  // Other users' passwords are reset; the administrator's own change keeps working.
  const auto other = NewUser("pia");
  // The same feature does reset another user's password, and pia logs in with the new one.
  EXPECT_EQ(Call("PUT", "/api/users/" + other.ToShortString() + "/password_reset", oscar,
                 R"({"new_password":"from-oscar"})")
                .Status,
            204);
  Login("pia", "from-oscar");
  const std::string admin = Login("admin", "qorvt");
  // The administrator changes its own password through user_logged by giving the old one. The
  // login with "qorvt-2" confirms the change.
  EXPECT_EQ(Call("PUT", "/api/user_logged/password", admin, R"({"password":"qorvt","new_password":"qorvt-2"})").Status,
            204);
  Login("admin", "qorvt-2");
}

// A group gets one member and one feature. The member then sees that feature as their own, and the
// group's links are removed one by one.
TEST_F(UserRoutesTest, GroupsMembersFeaturesAndModules) {
  const std::string admin = Login("admin", "qorvt");
  const auto group = Call("POST", "/api/user_groups", admin, R"({"name":"Operators","description":"d"})");
  ASSERT_EQ(group.Status, 201) << group.Body;
  const std::string groupId = Json(group.Body)["id"];
  const auto user = NewUser("quentin");
  EXPECT_EQ(Call("POST", "/api/user_groups/" + groupId + "/users", admin,
                 R"({"id_array":[")" + user.ToShortString() + R"("]})")
                .Status,
            204);
  EXPECT_EQ(Call("PUT", "/api/user_groups/" + groupId + "/features", admin,
                 R"({"id_array":[")" + kFeatureGroups + R"("]})")
                .Status,
            204);
  const auto features = Json(Call("GET", "/api/user_groups/" + groupId + "/features", admin).Body);
  EXPECT_EQ(features, nlohmann::json::parse(R"([{"id":")" + kFeatureGroups + R"("}])"));

  const std::string quentin = Login("quentin", "secret1");
  EXPECT_EQ(Json(Call("GET", "/api/user_logged/features", quentin).Body), features);
  EXPECT_EQ(Call("GET", "/api/user_groups", quentin).Status, 200);
  // quentin holds only the groups feature, which is enough to read the raw group-member table. It
  // has a single row, his own.
  const auto rows = Json(Call("GET", "/api/user_groups_users", quentin).Body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["user_id"], user.ToString());  // braced in the raw table
  const auto groups = Json(Call("GET", "/api/users/" + user.ToShortString() + "/groups", admin).Body);
  EXPECT_EQ(groups, nlohmann::json::parse(R"([{"id":")" + groupId + R"("}])"));

  // Modules list the modules; one module lists its features.
  const auto modules = Json(Call("GET", "/api/modules", admin).Body);
  // The test expects exactly 10 modules, so adding or removing a module changes this count.
  EXPECT_EQ(modules.size(), 10u);
  const auto moduleFeatures = Json(Call("GET", "/api/modules/" + kFeatureUsers, admin).Body);
  ASSERT_EQ(moduleFeatures.size(), 1u);
  EXPECT_EQ(moduleFeatures[0]["name"], "Module access");
  EXPECT_EQ(moduleFeatures[0]["module_id"], kFeatureUsers);

  const auto adminFeatures = Json(Call("GET", "/api/user_logged/features", admin).Body);
  EXPECT_GT(adminFeatures.size(), 1u);
  // The second removal of the same member answers 404 because the link is already gone. Deleting
  // the group then makes its GET 404.
  EXPECT_EQ(Call("DELETE", "/api/user_groups/" + groupId + "/users/" + user.ToShortString(), admin).Status, 204);
  EXPECT_EQ(Call("DELETE", "/api/user_groups/" + groupId + "/users/" + user.ToShortString(), admin).Status, 404);
  EXPECT_EQ(Call("DELETE", "/api/user_groups/" + groupId, admin).Status, 204);
  EXPECT_EQ(Call("GET", "/api/user_groups/" + groupId, admin).Status, 404);
}

// tom has no settings at first (404), and POST creates them with 201. The admin's PUT on tom's
// record by id is what tom then reads through user_logged.
TEST_F(UserRoutesTest, SettingsOfAUserAndOfTheLoggedInUser) {
  const auto id = NewUser("tom");
  const std::string tom = Login("tom", "secret1");
  EXPECT_EQ(Call("GET", "/api/user_logged/settings", tom).Status, 404);
  const auto created = Call("POST", "/api/user_logged/settings", tom, R"({"theme":"dark","language":"pt_br"})");
  ASSERT_EQ(created.Status, 201) << created.Body;
  EXPECT_EQ(Json(created.Body)["theme"], "dark");
  const auto changed = Call("PUT", "/api/users/" + id.ToShortString() + "/settings", Login("admin", "qorvt"),
                            R"({"theme":"light","language":"es_es"})");
  ASSERT_EQ(changed.Status, 200) << changed.Body;
  const auto read = Json(Call("GET", "/api/user_logged/settings", tom).Body);
  EXPECT_EQ(read["theme"], "light");
  EXPECT_EQ(read["language"], "es_es");
}

// "ROLF" differs from "rolf" only in case. It is refused with 1008 inside a 201 answer that lists
// each entry, and only the accepted entry has a null error.
TEST_F(UserRoutesTest, ImportAndListRemovals) {
  const std::string admin = Login("admin", "qorvt");
  const auto imported = Call("POST", "/api/users/import", admin,
                             R"({"users":[{"name":"R","username":"rolf"},{"name":"R2","username":"ROLF"}]})");
  ASSERT_EQ(imported.Status, 201) << imported.Body;
  const auto result = Json(imported.Body);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0]["username"], "rolf");
  EXPECT_TRUE(result[0]["error"].is_null());
  EXPECT_EQ(result[1]["id"], "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(result[1]["error"]["data"][0]["apperrorcode"], 1008);

  const std::string rolf = result[0]["id"];
  // Deleting a list holding only the admin answers 409. A list holding the admin and rolf answers
  // 204, rolf is gone, and the user list that follows holds a single user.
  EXPECT_EQ(Call("DELETE", "/api/users", admin, R"({"id_array":[")" + kAdmin.ToShortString() + R"("]})").Status, 409);
  EXPECT_EQ(Call("DELETE", "/api/users", admin,
                 R"({"id_array":[")" + kAdmin.ToShortString() + R"(",")" + rolf + R"("]})")
                .Status,
            204);
  EXPECT_EQ(Call("GET", "/api/users/" + rolf, admin).Status, 404);
  // With including_deleted=true the removed row is still found, marked deleted and with its
  // username empty or null.
  const auto deleted = Json(Call("GET", "/api/users/" + rolf + "?including_deleted=true", admin).Body);
  EXPECT_EQ(deleted["deleted"], true);
  EXPECT_TRUE(deleted["username"].is_null() || deleted["username"] == "");
  const auto list = Json(Call("GET", "/api/users", admin).Body);
  EXPECT_EQ(list.size(), 1u);

  // Deactivating the admin through options/actives answers 409, as the other admin operations do.
  EXPECT_EQ(Call("PUT", "/api/users/options/actives", admin,
                 R"({"active_states":[{"id":")" + kAdmin.ToShortString() + R"(","actived":false}]})")
                .Status,
            409);
}

}  // namespace
}  // namespace dossiva::server::host::controllers::access_test

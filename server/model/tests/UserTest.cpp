// The user store and the rights model against a schema database of their own.
#include "server/model/User.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "server/core/DB.h"
#include "base/Settings.h"
#include "server/schema/DatabaseBuilder.h"
#include "server/model/UserGroup.h"

namespace dossiva::server::model {
namespace {

using core::EError;
using base::TGUID;
using core::TQuery;

// Fixed ids of rows the built schema is expected to hold: the administrator, whose deletion is
// refused below, and two feature rows that the grant tests use.
const TGUID kAdmin = TGUID::Parse("{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}");
const TGUID kFeatureUsers = TGUID::Parse("{28D0F7FB-8C1E-458B-82BB-151EBE34A276}");
const TGUID kFeatureGroups = TGUID::Parse("{CA623E54-3F5D-4720-8791-3BF7F349FE82}");

// Returns the (HTTP status, application code) of an EMVCException thrown by f. Returns (0, 0) when
// nothing is thrown, so an expected error shows up as a mismatch. Other exception types pass
// through.
template <class F>
std::pair<int, int> ApiError(F&& f) {
  try {
    f();
  } catch (const core::EMVCException& e) {
    return {e.HTTPStatusCode(), e.ApplicationErrorCode()};
  }
  return {0, 0};
}

// Returns the validation items of an EError thrown by f. It returns an empty list when nothing is
// thrown, so accepted cases compare equal to an empty list.
std::vector<std::pair<int, std::string>> Items(const std::function<void()>& f) {
  try {
    f();
  } catch (const EError& e) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& item : e.Response().Data) out.emplace_back(item.AppErrorCode, item.Reference);
    return out;
  }
  return {};
}

// Every test builds and drops its own database, so tests never see one another's users.
class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter give each test's database a distinct name.
    // Example: the third test of process 4711 uses dossiva_t_4711_users_2.
    name_ = "dossiva_t_" + std::to_string(::getpid()) + "_users_" + std::to_string(counter++);
    // The driver is set up for the new name first, then the builder creates the schema, and only
    // then does the guard open this thread's connection.
    driver_ = std::make_unique<core::TPostgresSqlDriver>(base::DatabasePassword(), name_);
    schema::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name_;
    ASSERT_TRUE(schema::TDatabaseBuilder::Execute(options));
    guard_ = std::make_unique<core::TThreadConnectionGuard>();
  }
  void TearDown() override {
    // This thread's connection is released before the drop, so the database is not dropped while
    // its own guard still holds it. Failures of the drop are swallowed so that teardown never
    // throws.
    guard_.reset();
    try {
      core::TDBRoot::ExecQuery([&](TQuery& q) { q.ExecSQL("drop database if exists " + name_ + " with (force)"); });
    } catch (...) {
    }
    driver_.reset();
  }

  std::string Text(const std::string& sql, const TGUID& id) {
    TQuery q(guard_->Connection());
    q.SQL().SetText(sql);
    q.ParamByName("id").SetGuid(id);
    q.Open();
    // Both a missing row and a NULL read as "<null>", so tests can compare absent values as text.
    return q.Eof() || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
  }

  // A local user without e-mail (so no mail goes out) with a password.
  TGUID NewUser(const std::string& username, const std::string& password = "secret1") {
    // Insert assigns the key that GetKey returns afterwards. The password is then set with the
    // administrator as caller, who may set any user's password. An empty password skips this step,
    // leaving the user without one.
    TUser user;
    user.name = "N " + username;
    user.username = username;
    TUsers().Insert(user);
    if (!password.empty()) {
      TNewPasswordData data;
      data.new_password = password;
      TUsers().UpdatePassword(user.GetKey(), data, kAdmin);
    }
    return user.GetKey();
  }

  TGUID NewGroup(const std::string& name) {
    TUserGroup group;
    group.name = name;
    TUserGroups().Insert(group);
    return group.GetKey();
  }

  std::string name_;
  std::unique_ptr<core::TPostgresSqlDriver> driver_;
  std::unique_ptr<core::TThreadConnectionGuard> guard_;
};

TEST_F(UserStoreTest, PasswordChangeRules) {
  const TGUID id = NewUser("alice", "first-pw");
  // Each case runs against the password left by the previous accepted case, so the order of the
  // cases matters.
  struct TCase {
    std::string Current;
    std::string New;
    int Code;  // 0: accepted
  } cases[] = {
      {"first-pw", "abcd", 4},
      {"first-pw", std::string(65, 'x'), 4},
      {"first-pw", "      ", 4},
      {"wrong", "abcde", -1},  // item 1007
      {"first-pw", "abcde", 0},
      {"abcde", std::string(64, 'y'), 0},
  };
  for (const auto& c : cases) {
    TUserPassword body;
    body.password = c.Current;
    body.new_password = c.New;
    // A positive code expects HTTP 409 with that code, a negative one expects a validation item
    // 1007 on "password", and zero expects success. As tested, 4 or 65 characters and six spaces
    // are refused, while 5 and 64 characters are accepted.
    if (c.Code > 0) {
      EXPECT_EQ(ApiError([&] { TUsers().UpdatePassword(id, body); }), std::make_pair(409, c.Code)) << c.New;
    } else if (c.Code < 0) {
      EXPECT_EQ(Items([&] { TUsers().UpdatePassword(id, body); }),
                (std::vector<std::pair<int, std::string>>{{1007, "password"}}));
    } else {
      EXPECT_NO_THROW(TUsers().UpdatePassword(id, body)) << c.New;
    }
  }
  // The username matches regardless of case, and the password replaced by the last case no longer
  // works.
  EXPECT_TRUE(TUserPassword::Authenticate("ALICE", std::string(64, 'y')));
  EXPECT_FALSE(TUserPassword::Authenticate("alice", "abcde"));
  // Equal passwords of two users are stored differently.
  const TGUID bob = NewUser("bob", std::string(64, 'y'));
  // Two users with the same password have different stored values, so the stored value depends on
  // more than the password.
  EXPECT_NE(Text("select password from users where id = :id", id), Text("select password from users where id = :id", bob));
}

TEST_F(UserStoreTest, ResetTokenIsValidOnceAndExpires) {
  // The user has no password, so only the token can set one.
  const TGUID id = NewUser("carol", "");
  TTokenUserPassword token;
  token.SetKey(id);
  // The new token is written to the user's row before it is used.
  token.GenerateNewToken();
  token.UpdateRecord();

  TUserPassword body;
  body.new_password = "by-token-1";
  TUsers().ForgotPasswordSetNew(*token.token_password, body);
  EXPECT_TRUE(TUserPassword::Authenticate("carol", "by-token-1"));
  // A second use of the same token is not found: a successful reset makes the token unusable.
  EXPECT_EQ(ApiError([&] { TUsers().ForgotPasswordSetNew(*token.token_password, body); }), std::make_pair(404, 0));

  // An expired token is refused and kept.
  token.GenerateNewToken();
  // The validity is moved one second into the past and stored, which makes the token expired.
  token.token_valid_date = core::TDateTimeUtils::Now() - std::chrono::seconds(1);
  token.UpdateRecord();
  EXPECT_EQ(ApiError([&] { TUsers().ForgotPasswordSetNew(*token.token_password, body); }), std::make_pair(409, 3));
  // A refused expired token stays in the row; it is not cleared.
  EXPECT_EQ(Text("select token_password from users where id = :id", id), *token.token_password);
}

TEST_F(UserStoreTest, ForgottenPasswordRefusals) {
  NewUser("dave");
  // An unknown user gives 404. A user without an e-mail address gives 409 with code 2, and an
  // imported user gives code 1, whatever the case of the name.
  EXPECT_EQ(ApiError([] { TUsers().ForgotPassword("nobody"); }), std::make_pair(404, 0));
  EXPECT_EQ(ApiError([] { TUsers().ForgotPassword("dave"); }), std::make_pair(409, 2));  // no e-mail
  TUser imported;
  imported.name = "Imported";
  imported.username = "vmsuser";
  imported.email = "vms@example.test";
  imported.kind = TUserKind::user_vms_imported;
  TUsers().Insert(imported);
  EXPECT_EQ(ApiError([] { TUsers().ForgotPassword("VMSUSER"); }), std::make_pair(409, 1));
}

TEST_F(UserStoreTest, AdministratorProtections) {
  const TGUID other = NewUser("erin");
  // Deleting the administrator, alone or as the only entry of a list, is refused with 409 and code
  // 2.
  EXPECT_EQ(ApiError([] { TUsers().Delete(kAdmin); }), std::make_pair(409, 2));
  EXPECT_EQ(ApiError([] { TUsers().DeleteList({kAdmin.ToShortString()}); }), std::make_pair(409, 2));
  // In a list that contains other users as well, the administrator is skipped and the others are
  // flagged as deleted.
  TUsers().DeleteList({kAdmin.ToShortString(), other.ToShortString()});
  EXPECT_EQ(Text("select deleted from users where id = :id", kAdmin), "f");
  EXPECT_EQ(Text("select deleted from users where id = :id", other), "t");

  // The administrator keeps its name and gets no last name.
  TUserCustomDetails change;
  change.name = "Boss";
  change.username = "root";
  change.last_name = "Smith";
  // The update keeps the administrator's username "admin", stores no last name and applies only
  // the new name.
  TUsers().Update(kAdmin, change);
  EXPECT_EQ(Text("select username from users where id = :id", kAdmin), "admin");
  EXPECT_EQ(Text("select last_name from users where id = :id", kAdmin), "<null>");
  EXPECT_EQ(Text("select name from users where id = :id", kAdmin), "Boss");

  // Only the administrator changes its e-mail address or resets its password.
  const TGUID caller = NewUser("frank");
  TUserCustomDetails mail;
  mail.name = "Boss";
  mail.username = "admin";
  mail.email = "attacker@example.test";
  // Another caller may neither change the administrator's e-mail address nor reset its password.
  // Both are refused with 409 and code 2, and the reset leaves the old password working.
  EXPECT_EQ(ApiError([&] { TUsers().UpdateByCaller(kAdmin, mail, caller); }), std::make_pair(409, 2));
  TNewPasswordData reset;
  reset.new_password = "taken-over";
  EXPECT_EQ(ApiError([&] { TUsers().UpdatePassword(kAdmin, reset, caller); }), std::make_pair(409, 2));
  EXPECT_FALSE(TUserPassword::Authenticate("admin", "taken-over"));
  EXPECT_NO_THROW(TUsers().UpdateByCaller(kAdmin, mail, kAdmin));

  // Active states: alone refused, in a list skipped.
  TUsersActiveStates states;
  states.active_states.push_back(std::make_unique<TUserActiveState>());
  states.active_states.back()->SetKey(kAdmin);
  states.active_states.back()->actived = false;
  // A list holding only the administrator is refused.
  EXPECT_EQ(ApiError([&] { TUsers().UpdateActiveStates(states); }), std::make_pair(409, 2));
  states.active_states.push_back(std::make_unique<TUserActiveState>());
  states.active_states.back()->SetKey(caller);
  states.active_states.back()->actived = false;
  // With a second entry the administrator is skipped and frank is deactivated; an inactive user
  // cannot authenticate.
  TUsers().UpdateActiveStates(states);
  EXPECT_EQ(Text("select actived from users where id = :id", kAdmin), "t");
  EXPECT_FALSE(TUserPassword::Authenticate("frank", "secret1"));
}

// User names: letters, digits, ".", "_", "-" and white space (vertical tab included),
// byte by byte. A name far longer than the column is refused for its length alone.
TEST_F(UserStoreTest, UserNamePattern) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},          {"Ana.Maria_01-x", true},  {"two words", true},
      {"tab\tvt\vff\f", true},  {"cr\r\nlf", true},        {"trailing\n", true},
      {"bad*name", false},      {"jos\xc3\xa9", false},    {"nbsp\xa0", false},
      {"next\xc2\x85line", false}, {"dollar$", false},     {"a/b", false},
      {"\xff", false},
  };
  using TItems = std::vector<std::pair<int, std::string>>;
  for (const auto& [username, accepted] : cases) {
    SCOPED_TRACE(username);
    TUser user;
    user.name = "N";
    user.username = username;
    // Accepted names give no items. Refused names give exactly one item, 1002 on "username".
    EXPECT_EQ(Items([&] { TUsers().Insert(user); }), (accepted ? TItems{} : TItems{{1002, "username"}}));
  }
  // Both names are 1,048,576 bytes long. The second also holds a refused byte, yet it yields the
  // same single item.
  for (const std::string& username : {std::string(1u << 20, 'a'), std::string(1u << 20, 'a') + "*"}) {
    TUser user;
    user.name = "N";
    user.username = username;
    EXPECT_EQ(Items([&] { TUsers().Insert(user); }), (TItems{{1002, "username"}}));
  }
}

TEST_F(UserStoreTest, NamesImportsAndDeletedUsers) {
  TUser bad;
  bad.name = "Bad";
  bad.username = "bad*name";
  // A refused name gives one item, 1002 on "username", and stores no user.
  EXPECT_EQ(Items([&] { TUsers().Insert(bad); }), (std::vector<std::pair<int, std::string>>{{1002, "username"}}));

  const TGUID gina = NewUser("gina");
  // Delete flags the user as deleted. A deleted user can no longer log in, and its name may be
  // taken again in any case.
  TUsers().Delete(gina);
  EXPECT_FALSE(TUserPassword::Authenticate("gina", "secret1"));
  // The deleted user's name is free again.
  EXPECT_NO_THROW(NewUser("GINA"));

  TUsersList list;
  for (const char* name : {"henry", "Henry"}) {
    list.users.push_back(std::make_unique<TUser>());
    list.users.back()->name = name;
    list.users.back()->username = name;
  }
  // Import works entry by entry. "Henry" collides with "henry" regardless of case, so it gets an
  // empty id and one error item 1008, while the first entry is still stored.
  const auto result = TUsers().ImportList(list);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_FALSE(result[0].id.IsEmpty());
  EXPECT_EQ(result[0].error, nullptr);
  EXPECT_TRUE(result[1].id.IsEmpty());
  ASSERT_NE(result[1].error, nullptr);
  ASSERT_EQ(result[1].error->Data.size(), 1u);
  EXPECT_EQ(result[1].error->Data[0].AppErrorCode, 1008);
}

TEST_F(UserStoreTest, AvatarLimitAndPasswordKeptWithoutNewOne) {
  const TGUID id = NewUser("ivan");
  core::TBytes exact(kMaxAvatarSize, 0x5A);
  // An avatar of exactly kMaxAvatarSize bytes is accepted and read back whole. One byte more is
  // refused with 413 and code 1.
  EXPECT_TRUE(TUsers().UpdateAvatar(id, &exact));
  EXPECT_EQ(TUsers().ReturnAvatarImage(id).size(), kMaxAvatarSize);
  core::TBytes tooLarge(kMaxAvatarSize + 1, 0x5A);
  EXPECT_EQ(ApiError([&] { TUsers().UpdateAvatar(id, &tooLarge); }), std::make_pair(413, 1));
  // Passing nullptr clears the avatar, after which reading it gives 404.
  TUsers().UpdateAvatar(id, nullptr);
  EXPECT_EQ(ApiError([&] { TUsers().ReturnAvatarImage(id); }), std::make_pair(404, 0));

  // Writing the password view without a new password keeps the stored hash.
  auto row = TUsers::ReturnPasswordRow(id);
  // The row is written back with only vms_password changed. The login still works, so the empty
  // new-password field left the stored password alone.
  row->vms_password = core::TBytes{1, 2, 3};
  TUsers::SavePasswordRow(*row);
  EXPECT_TRUE(TUserPassword::Authenticate("ivan", "secret1"));
}

TEST_F(UserStoreTest, KindsAndLastServer) {
  const TGUID id = NewUser("judy");
  TUsersKindList kinds;
  kinds.users.push_back(std::make_unique<TUserKindObject>());
  kinds.users.back()->SetKey(kAdmin);
  kinds.users.back()->kind = TUserKind::user_vms_imported;
  // A kind change that names only the administrator is refused with 409 and code 2.
  EXPECT_EQ(ApiError([&] { TUsers().UpdateUserKindList(kinds); }), std::make_pair(409, 2));
  kinds.users.push_back(std::make_unique<TUserKindObject>());
  kinds.users.back()->SetKey(id);
  kinds.users.back()->kind = TUserKind::user_vms_imported;
  // With a second entry the administrator is skipped: its kind stays 0, and judy's becomes 1.
  TUsers().UpdateUserKindList(kinds);
  EXPECT_EQ(Text("select kind from users where id = :id", kAdmin), "0");
  EXPECT_EQ(Text("select kind from users where id = :id", id), "1");
  // Imported users log in only through a video-management server; none is available.
  EXPECT_FALSE(TUserPassword::Authenticate("judy", "secret1"));
  // The administrator always logs in as a local user.
  EXPECT_TRUE(TUserPassword::Authenticate("Admin", "qorvt"));

  const TGUID server = TGUID::NewGuid();
  // The server id is stored in vms_server_id in short text form.
  TUsers::SaveLastVMSServerAuthenticated(server, id);
  EXPECT_EQ(Text("select vms_server_id from users where id = :id", id), server.ToShortString());
}

TEST_F(UserStoreTest, GrantsAndMemberships) {
  const TGUID group = NewGroup("Operators");
  const TGUID group2 = NewGroup("Others");
  const TGUID user = NewUser("kate");

  // A duplicate grant fails on "feature_id"; the grants before it stay.
  EXPECT_EQ(Items([&] {
              // The same feature is named in short and in full text form. The second name fails as
              // a duplicate on "feature_id", but the grant made before it stays.
              TUserGroupsFeatures().AddFeatures(group, {kFeatureUsers.ToShortString(), kFeatureUsers.ToString()});
            }),
            (std::vector<std::pair<int, std::string>>{{1008, "feature_id"}}));
  EXPECT_EQ(TUserGroupsFeatures().GetFeaturesByGroup(group).size(), 1u);

  // A replacement naming one feature twice changes nothing.
  EXPECT_ANY_THROW(TUserGroupsFeatures().UpdateFeatures(
      group, {kFeatureGroups.ToShortString(), kFeatureGroups.ToShortString()}));
  const auto kept = TUserGroupsFeatures().GetFeaturesByGroup(group);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]->id, kFeatureUsers.ToShortString());
  EXPECT_EQ(ApiError([&] { TUserGroupsFeatures().UpdateFeatures(TGUID::NewGuid(), {}); }), std::make_pair(404, 0));

  // A user in two groups granting the same feature holds it once.
  TUserGroupsFeatures().AddFeatures(group2, {kFeatureUsers.ToShortString()});
  // Adding the user by its short and by its full id form both resolve to the same user.
  TUserGroupsUsers().AddUsers(group, {user.ToShortString()});
  TUserGroupsUsers().AddUsers(group2, {user.ToString()});
  // GetFeaturesByUser lists each feature once. GetAllowedFeatures lists it once per granting
  // group, in full text form.
  EXPECT_EQ(TUserGroupsFeatures().GetFeaturesByUser(user).size(), 1u);
  EXPECT_EQ(TUserAuth::GetAllowedFeatures(user),
            (std::vector<std::string>{kFeatureUsers.ToString(), kFeatureUsers.ToString()}));
  // The administrator holds every feature without any group.
  TQuery count(guard_->Connection());
  count.Open("select count(1) from features");
  // The administrator's feature list is as long as the features table.
  EXPECT_EQ(static_cast<std::int64_t>(TUserGroupsFeatures().GetFeaturesByUser(kAdmin).size()),
            count.Fields(0).AsLargeInt());

  const auto members = TUserGroupsUsers().GetUsersByGroup(group);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]->id, user.ToShortString());
  // Removing a user who is not a member gives 404.
  EXPECT_EQ(ApiError([&] { TUserGroupsUsers().DeleteUserByGroup(group, TGUID::NewGuid()); }), std::make_pair(404, 0));
  // An unknown id in the list does not stop the member from being removed. An empty list is
  // refused with 400 and code 1003.
  TUserGroupsUsers().DeleteUsersByGroup(group, {TGUID::NewGuid().ToShortString(), user.ToShortString()});
  EXPECT_TRUE(TUserGroupsUsers().GetUsersByGroup(group).empty());
  EXPECT_EQ(ApiError([&] { TUserGroupsUsers().DeleteUsersByGroup(group, {}); }), std::make_pair(400, 1003));

  // An inactive user's groups give no feature to the authorization.
  TUsersActiveStates states;
  states.active_states.push_back(std::make_unique<TUserActiveState>());
  states.active_states.back()->SetKey(user);
  states.active_states.back()->actived = false;
  TUsers().UpdateActiveStates(states);
  // Once the user is inactive, its group grants yield no features and UserIsActive is false.
  EXPECT_TRUE(TUserAuth::GetAllowedFeatures(user).empty());
  EXPECT_FALSE(TUserAuth::UserIsActive(user));
}

}  // namespace
}  // namespace dossiva::server::model

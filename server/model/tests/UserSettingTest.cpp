// Personal settings rows against a schema database of their own.
#include "server/model/UserSetting.h"

#include <gtest/gtest.h>

#include "SettingsTestDatabase.h"
#include "server/core/Utils.h"

namespace dossiva::server::model {
namespace {

using base::TGUID;

// Each test gets its own schema database from TSettingsDatabaseTest. Owners are inserted with
// plain SQL because a settings row needs an existing user row: an unknown owner is refused with
// item 1012 on "userid".
class UserSettings : public settings_test::TSettingsDatabaseTest {
 protected:
  // Inserts a user with a fresh id in short text form, the name 'N' and the database's local time
  // as creation time. It returns the id so that settings rows can be keyed by it.
  TGUID NewUser(const std::string& username) {
    const auto id = TGUID::NewGuid();
    Exec("insert into users (id, name, username, created) values ('" + id.ToShortString() + "', 'N', '" + username +
         "', localtimestamp)");
    return id;
  }
};

// Expects f to throw EErrorUnableSaveData and returns that error's (code, reference) items in
// their order. Any other exception passes through and fails the test. If f returns normally, a
// failure is recorded and the empty list returned makes the caller's comparison fail as well.
std::vector<std::pair<std::uint16_t, std::string>> ItemsOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const core::EErrorUnableSaveData& e) {
    std::vector<std::pair<std::uint16_t, std::string>> items;
    for (const auto& d : e.Response().Data) items.emplace_back(d.AppErrorCode, d.Reference);
    return items;
  }
  ADD_FAILURE() << "no validation error";
  return {};
}

TEST_F(UserSettings, InsertReadAndUpdateByTheUsersId) {
  const auto user = NewUser("ana");
  // Before any insert, reading a user's settings throws not-found rather than returning an empty
  // row.
  EXPECT_THROW(TUserSettings().ReturnItem(user), core::EExceptionNotFound);
  auto body = core::JsonTextAsObject<TUserSetting>(R"({"theme":"dark","language":"pt_br"})");
  TUserSettings().Insert(user, *body);

  const auto row = TUserSettings().ReturnItem(user);
  // The row is checked in its JSON form, so the serialized field names are tested as well. The id
  // is 36 characters long: 32 hex digits and 4 hyphens, without braces.
  const auto json = core::TJsonUtils::ObjectToJSONObject(*row);
  EXPECT_EQ(json["theme"], "dark");
  EXPECT_EQ(json["language"], "pt_br");
  EXPECT_EQ(json["userid"], user.ToShortString());
  EXPECT_EQ(json["id"].get<std::string>().size(), 36u);

  // An update changes theme and language only, whatever owner or id the body names.
  const auto other = NewUser("bob");
  // The body names another existing user and a random id. Update is keyed only by its first
  // argument.
  auto change = core::JsonTextAsObject<TUserSetting>(R"({"theme":"light","language":"es_es","userid":")" +
                                                     other.ToShortString() + R"(","id":")" +
                                                     TGUID::NewGuid().ToShortString() + R"("})");
  const auto updated = TUserSettings().Update(user, *change);
  EXPECT_EQ(updated->theme, TTheme::light);
  EXPECT_EQ(updated->language, core::TSystemLanguage::es_es);
  EXPECT_EQ(updated->GetKey(), row->GetKey());
  const auto again = TUserSettings().ReturnItem(user);
  EXPECT_EQ(again->GetKey(), row->GetKey());
  EXPECT_EQ(again->UserId, user);
  EXPECT_EQ(again->language, core::TSystemLanguage::es_es);
  // Bob still has no row, so the update did not move Ana's row to the owner named in the body.
  EXPECT_THROW(TUserSettings().ReturnItem(other), core::EExceptionNotFound);
  EXPECT_EQ(Value("select count(*) from user_settings"), "1");

  // Update also accepts the TUserSettingCustom body, which carries no owner or id fields.
  auto plain = core::JsonTextAsObject<TUserSettingCustom>(R"({"theme":"dark","language":"en_us"})");
  EXPECT_EQ(TUserSettings().Update(user, *plain)->theme, TTheme::dark);
  // Updating a user who has no row throws not-found; it does not insert one.
  EXPECT_THROW(TUserSettings().Update(other, *plain), core::EExceptionNotFound);
}

TEST_F(UserSettings, InsertRefusesASecondRowAnUnknownUserAndValuesOutOfRange) {
  const auto user = NewUser("ana");
  auto first = core::JsonTextAsObject<TUserSetting>(R"({"theme":"dark","language":"pt_br"})");
  TUserSettings().Insert(user, *first);
  auto second = core::JsonTextAsObject<TUserSetting>(R"({"theme":"light","language":"en_us"})");
  // A second row for the same user is refused as a duplicate (1008) on "userid".
  EXPECT_EQ(ItemsOf([&] { TUserSettings().Insert(user, *second); }),
            (std::vector<std::pair<std::uint16_t, std::string>>{{1008, "userid"}}));
  auto stranger = core::JsonTextAsObject<TUserSetting>(R"({"theme":"light","language":"en_us"})");
  EXPECT_EQ(ItemsOf([&] { TUserSettings().Insert(TGUID::NewGuid(), *stranger); }),
            (std::vector<std::pair<std::uint16_t, std::string>>{{1012, "userid"}}));
  // Both values are out of range. One call reports both items, in field order, so validation
  // collects every error before it refuses.
  auto range = core::JsonTextAsObject<TUserSetting>(R"({"theme":2,"language":-1})");
  EXPECT_EQ(ItemsOf([&] { TUserSettings().Insert(NewUser("carla"), *range); }),
            (std::vector<std::pair<std::uint16_t, std::string>>{{1002, "theme"}, {1002, "language"}}));
  // Still one row: none of the three refused inserts left a row behind.
  EXPECT_EQ(Value("select count(*) from user_settings"), "1");

  // Deleting the user deletes the row.
  Exec("delete from users where id = '" + user.ToShortString() + "'");
  // The settings row goes with its user: deleting the user row cascades to it.
  EXPECT_EQ(Value("select count(*) from user_settings"), "0");
}

}  // namespace
}  // namespace dossiva::server::model

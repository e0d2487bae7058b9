// The settings row against a schema database of its own.
#include "server/model/SystemSetting.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/LogCapture.h"
#include "SettingsTestDatabase.h"
#include "testing/SmtpSink.h"
#include "server/core/Crypt.h"
#include "server/core/Utils.h"
#include "base/Settings.h"
#include "server/model/mail/Email.h"
#include "server/model/mail/SMTPClient.h"

namespace dossiva::server::model {
namespace {

using core::EError;
using settings_test::TSettingsDatabaseTest;

// This is a local copy of the fixture's code/field pair, with defaulted equality so whole vectors
// compare in EXPECT_EQ.
struct TItem {
  std::uint16_t Code;
  std::string Reference;
  friend bool operator==(const TItem&, const TItem&) = default;
};
// Printing lets gtest show the code and reference of each item on a mismatch.
std::ostream& operator<<(std::ostream& os, const TItem& i) { return os << i.Code << "/" << i.Reference; }

// Unlike the fixture's ItemsOf, this one records a test failure when the call raises nothing, and
// it does not check the HTTP status or application code. Any other exception passes through to the
// test.
template <class F>
std::vector<TItem> ItemsOf(F&& f) {
  try {
    f();
  } catch (const core::EErrorUnableSaveData& e) {
    std::vector<TItem> items;
    for (const auto& d : e.Response().Data) items.push_back({d.AppErrorCode, d.Reference});
    return items;
  }
  ADD_FAILURE() << "no validation error";
  return {};
}

// The expected default folder is "files" under the program folder, with a trailing "/".
std::string ProgramFiles() { return (dossiva::base::ProgramFolder() / "files").string() + "/"; }

using SystemSettings = TSettingsDatabaseTest;

TEST_F(SystemSettings, ServerAddressIsCheckedStoredInFullAndShownAsTheHost) {
  const char* accepted[] = {"srv01", "192.168.10.20", "dossiva.example.com", "my-host.local", "a.b.c.d.example"};
  for (const char* host : accepted) {
    SCOPED_TRACE(host);
    TSystemSettingServer item;
    item.server_domain = host;
    const auto stored = TSystemSettingsServer().Update(item);
    EXPECT_EQ(stored->server_domain, std::string("https://") + host + ":4433");
    EXPECT_EQ(Value("select server_domain from system_settings"), std::string("https://") + host + ":4433");
    EXPECT_EQ(TSystemSettingsServer().ReturnItem()->server_domain, host);
  }
  // Each of these is refused before reaching the schema: a scheme, empty or null text, a trailing
  // newline, a space, a port, a slash, and non-ASCII bytes.
  const std::optional<std::string> refused[] = {"https://x", "", std::nullopt, "host\n", "two words", "host:80",
                                                "host/", "h\xc3\xa9st"};
  for (const auto& host : refused) {
    SCOPED_TRACE(host.value_or("<null>"));
    TSystemSettingServer item;
    item.server_domain = host;
    try {
      TSystemSettingsServer().Update(item);
      ADD_FAILURE() << "accepted";
    } catch (const core::EErrorUnableSaveData&) {
      ADD_FAILURE() << "refused by the schema instead";
    } catch (const EError& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 400);
      EXPECT_EQ(e.ApplicationErrorCode(), 1002);
      EXPECT_EQ(e.Message(), "Enter a ip address, domain name or computer name");
    }
    // The last accepted host is still stored, which shows that a refused update writes nothing.
    EXPECT_EQ(Value("select server_domain from system_settings"), "https://a.b.c.d.example:4433");
  }
  // A host whose full form does not fit the column fails its schema, not the database.
  TSystemSettingServer tooLong;
  tooLong.server_domain = std::string(90, 'a');
  EXPECT_EQ(ItemsOf([&] { TSystemSettingsServer().Update(tooLong); }), (std::vector<TItem>{{1002, "server_domain"}}));
}

// On read, a host is recovered only from an http or https address that ends in a port; anything
// else gives an empty host. Only the final ":port" is removed, so "a:b" keeps its inner colon.
TEST_F(SystemSettings, StoredServerAddressWithoutPortReadsAsEmptyHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://host.example", ""}, {"http://srv:8080", "srv"}, {"ftp://srv:21", ""}, {"https://a:b:4433", "a:b"}};
  for (const auto& [stored, host] : cases) {
    SCOPED_TRACE(stored);
    Exec(std::string("update system_settings set server_domain = '") + stored + "'");
    EXPECT_EQ(TSystemSettingsServer().ReturnItem()->server_domain, std::string(host));
  }
  Exec("update system_settings set server_domain = null");
  EXPECT_EQ(TSystemSettingsServer().ReturnItem()->server_domain, std::string());
  // A NULL column reads as an empty host through ReturnItem but as nullopt through
  // ReadStoredServerAddress.
  EXPECT_EQ(ReadStoredServerAddress(), std::nullopt);
}

// The two server address patterns, byte by byte; "$" is the very end of the text.
TEST(ServerAddressPatterns, HostsAndStoredAddresses) {
  // About 1 MiB of "a1-." labels exercises the host pattern on very long input.
  std::string manyLabels;
  while (manyLabels.size() < (1u << 20)) manyLabels += "a1-.";
  const std::pair<std::string, bool> hosts[] = {
      {"srv01", true},         {"192.168.10.20", true}, {"999.1.1.1", true},    {"dossiva.example.com", true},
      {"-", true},             {manyLabels + "com", true},
      {"host\n", false},       {"\nhost", false},       {"host.", false},       {".host", false},
      {"h\xc3\xa9st", false},  {"host\xff", false},     {"two words", false},   {"host:80", false},
      {"", false},             {manyLabels + ".com", false}, {manyLabels + "com!", false},
  };
  // Only the first 64 characters are printed, which keeps failures on the megabyte inputs
  // readable.
  for (const auto& [host, valid] : hosts) EXPECT_EQ(TSystemSettingsServer::IsValidHost(host), valid) << host.substr(0, 64);

  const std::string longHost(1u << 20, 'x');
  // Between the scheme and the final port, any non-empty text without a newline is taken as the
  // host, including non-ASCII bytes and colons. The scheme must be exactly http or https at the
  // very start, and the port must end the text.
  const std::pair<std::string, std::string> stored[] = {
      {"https://host.example:4433", "host.example"},
      {"http://srv:8080", "srv"},
      {"https://a:b:4433", "a:b"},
      {"https://\xc3\xa9\xff:1", "\xc3\xa9\xff"},
      {"https://" + longHost + ":4433", longHost},
      {"https://" + longHost + ":4433x", ""},
      {"https://host:4433\n", ""},
      {"https://a\nb:4433", ""},
      {"https://:4433", ""},
      {"ftp://srv:21", ""},
      {"xhttps://srv:21", ""},
  };
  for (const auto& [text, host] : stored)
    EXPECT_EQ(TSystemSettingsServer::HostOfStoredAddress(text), host) << text.substr(0, 64);
}

// A stored folder is trimmed and gets a trailing "/". A blank value falls back to the default, and
// a relative path is placed under the program folder. The column keeps the text exactly as sent;
// only the answer and GetDefaultPathInDB show the resolved folder.
TEST_F(SystemSettings, FileFolderDefaultsBesideTheProgramAndEndsWithADelimiter) {
  EXPECT_EQ(TSystemSettingsFile().ReturnItem()->default_path, ProgramFiles());
  EXPECT_EQ(TSystemSettingFile::GetDefaultPathInDB(), ProgramFiles());
  const std::pair<std::string, std::string> cases[] = {
      {"  /srv/dossiva/store  ", "/srv/dossiva/store/"},
      {"/srv/dossiva/store/", "/srv/dossiva/store/"},
      {"   ", ProgramFiles()},
      {"store", (dossiva::base::ProgramFolder() / "store").string() + "/"},
  };
  for (const auto& [stored, folder] : cases) {
    SCOPED_TRACE(stored);
    TSystemSettingFile item;
    item.default_path = stored;
    item.image_types = "png";
    const auto answer = TSystemSettingsFile().Update(item);
    EXPECT_EQ(answer->default_path, folder);
    EXPECT_EQ(Value("select file_default_path from system_settings"), stored);
    EXPECT_EQ(TSystemSettingFile::GetDefaultPathInDB(), folder);
  }
  Exec("delete from system_settings");
  // Without the settings row there is nothing to resolve, and GetDefaultPathInDB reports not
  // found.
  EXPECT_THROW(TSystemSettingFile::GetDefaultPathInDB(), core::EExceptionNotFound);
}

// 2147483648 is one past the largest 32-bit signed integer and -1 is below zero, so both are
// refused together, in field order. 2147483647 and 0 are accepted, and the refused update leaves
// the audio size NULL.
TEST_F(SystemSettings, SizesOutsideTheColumnRangeAreRefusedAsFields) {
  TSystemSettingFile item;
  item.max_size = 2147483648LL;
  item.image_max_size = -1;
  item.audio_max_size = 2147483647LL;
  item.video_max_size = 0;
  EXPECT_EQ(ItemsOf([&] { TSystemSettingsFile().Update(item); }),
            (std::vector<TItem>{{1002, "max_size"}, {1002, "image_max_size"}}));
  EXPECT_EQ(Value("select file_audio_max_size from system_settings"), std::nullopt);
  item.max_size = 1048576;
  item.image_max_size = 5120;
  // With both sizes corrected, the same item is saved, and the largest 32-bit value is stored
  // intact.
  const auto stored = TSystemSettingsFile().Update(item);
  EXPECT_EQ(stored->audio_max_size, 2147483647LL);
  EXPECT_EQ(Value("select file_max_size || '/' || file_audio_max_size from system_settings"), "1048576/2147483647");
}

// A language update must leave the map, SMTP, server and file columns alone. The snapshot taken
// before the update is compared with the row after it.
TEST_F(SystemSettings, EachKindWritesOnlyItsOwnColumns) {
  Exec("update system_settings set map_google_api_key = 'key', smtp_host = 'mail', server_domain = 'https://s:4433'");
  const auto before = Value(
      "select concat_ws('|', map_google_api_key, smtp_host, server_domain, file_image_types, file_doc_types) "
      "from system_settings");
  EXPECT_EQ(StandardLanguage(), 1);  // the seeded row's, kept from here on
  auto language = core::JsonTextAsObject<TSystemSettingLanguage>(R"({"language":"es_es"})");
  // "es_es" is stored as 2, and the update also refreshes the cached StandardLanguage.
  const auto stored = TSystemSettingsLanguage().Update(*language);
  EXPECT_EQ(stored->language, core::TSystemLanguage::es_es);
  EXPECT_EQ(Value("select language from system_settings"), "2");
  EXPECT_EQ(TSystemSettings().ReturnStandardLanguage(), 2);
  EXPECT_EQ(StandardLanguage(), 2);
  EXPECT_EQ(Value("select concat_ws('|', map_google_api_key, smtp_host, server_domain, file_image_types, "
                  "file_doc_types) from system_settings"),
            before);

  // Out of range, and values past their schema.
  auto badLanguage = core::JsonTextAsObject<TSystemSettingLanguage>(R"({"language":3})");
  // Language 3 is refused as item 1002, as is a 41-character map key. Neither failed update
  // changes what is stored.
  EXPECT_EQ(ItemsOf([&] { TSystemSettingsLanguage().Update(*badLanguage); }),
            (std::vector<TItem>{{1002, "language"}}));
  auto badMap = core::JsonTextAsObject<TSystemSettingMap>(R"({"google_map_api_key":")" + std::string(41, 'k') + "\"}");
  EXPECT_EQ(ItemsOf([&] { TSystemSettingsMap().Update(*badMap); }), (std::vector<TItem>{{1002, "google_map_api_key"}}));
  EXPECT_EQ(Value("select language from system_settings"), "2");
  EXPECT_EQ(Value("select map_google_api_key from system_settings"), "key");
}

TEST_F(SystemSettings, AMissingRowIsRecreatedWithTheFixedIdByAnyKind) {
  EXPECT_EQ(StandardLanguage(), 1);
  // ForgetStandardLanguage clears the cached value, so the reads below see the missing row and
  // report not found.
  Exec("delete from system_settings");
  ForgetStandardLanguage();
  EXPECT_THROW(StandardLanguage(), core::EExceptionNotFound);
  EXPECT_THROW(TSystemSettings().ReturnItem(), core::EExceptionNotFound);
  EXPECT_THROW(TSystemSettingsMap().ReturnItem(), core::EExceptionNotFound);
  EXPECT_THROW(TSystemSettings().ReturnStandardLanguage(), core::EExceptionNotFound);
  // A body naming another id still addresses the one row.
  auto map = core::JsonTextAsObject<TSystemSettingMap>(
      R"({"id":"0b7c9a52-3d84-4b6e-9a07-c25e1d8f4b39","google_map_api_key":"abc"})");
  // Any kind's Update recreates the missing row under the fixed id, whatever id the body names.
  const auto stored = TSystemSettingsMap().Update(*map);
  EXPECT_EQ(stored->google_map_api_key, "abc");
  EXPECT_EQ(Value("select count(*) from system_settings"), "1");
  EXPECT_EQ(Value("select id::text from system_settings"), "28d45469-404c-4117-af5a-f57c0b7bf8e8");
  // The recreated row takes the language column's default, 0, and the cache picks it up.
  EXPECT_EQ(TSystemSettings().ReturnStandardLanguage(), 0);  // the column's default
  EXPECT_EQ(StandardLanguage(), 0);
  // An update of another kind now updates that row.
  TSystemSettingServer server;
  server.server_domain = "srv";
  // The server update now finds the recreated row and changes it in place, keeping the map key.
  TSystemSettingsServer().Update(server);
  EXPECT_EQ(Value("select count(*) from system_settings"), "1");
  EXPECT_EQ(Value("select map_google_api_key from system_settings"), "abc");
}

TEST_F(SystemSettings, TheWholeRowShowsItsKindsAsNestedObjects) {
  Exec("update system_settings set map_google_api_key = 'mk', smtp_host = 'mail.example', smtp_port = 25, "
       "server_domain = 'https://srv.example:4433'");
  const auto row = TSystemSettings().ReturnItem();
  // The whole row serialises each kind as a nested object. The seeded language serialises as its
  // name, the folder is resolved, an unset size is null, and the server address shows only its
  // host.
  const auto json = core::TJsonUtils::ObjectToJSONObject(*row);
  EXPECT_EQ(json["id"], "28d45469-404c-4117-af5a-f57c0b7bf8e8");
  EXPECT_EQ(json["language"], "pt_br");
  EXPECT_EQ(json["map"]["google_map_api_key"], "mk");
  EXPECT_EQ(json["smtp"]["host"], "mail.example");
  EXPECT_EQ(json["smtp"]["port"], 25);
  EXPECT_EQ(json["files"]["default_path"], ProgramFiles());
  EXPECT_EQ(json["files"]["image_types"], "png,jpg");
  EXPECT_TRUE(json["files"]["max_size"].is_null());
  EXPECT_EQ(json["server"]["server_domain"], "srv.example");
}

TEST_F(SystemSettings, SmtpPasswordIsStoredEncipheredAndKeptWhenNotSent) {
  auto smtp = core::JsonTextAsObject<TSystemSettingSMTP>(
      R"({"host":"mail.example","port":587,"sender":"a@example.test","username":"mailer","password":"pa55-wörd","ssl":true})");
  // The password is enciphered with TCrypt and Base64-encoded before it is stored; reads decipher
  // it again.
  TSystemSettingsSMTP().Update(*smtp);
  const auto column = Value("select smtp_password from system_settings");
  ASSERT_TRUE(column);
  EXPECT_EQ(column->find("pa55"), std::string::npos);
  EXPECT_EQ(core::TCrypt::DecryptToString(core::TStringUtils::Base64DecodeBytes(*column)), "pa55-wörd");
  EXPECT_EQ(TSystemSettingsSMTP().ReturnItem()->password, "pa55-wörd");

  // Without a password (absent or null) the stored one stays; the other fields change.
  for (const char* body : {R"({"host":"mail2.example","port":25,"sender":"b@example.test","username":"u2","ssl":false})",
                           R"({"host":"mail3.example","port":26,"sender":"c@example.test","username":"u3","password":null})"}) {
    SCOPED_TRACE(body);
    auto update = core::JsonTextAsObject<TSystemSettingSMTP>(body);
    // Whether the password is absent or null, the stored ciphertext stays byte for byte the same
    // while the other fields change.
    const auto stored = TSystemSettingsSMTP().Update(*update);
    EXPECT_EQ(stored->password, "pa55-wörd");
    EXPECT_EQ(Value("select smtp_password from system_settings"), column);
  }
  // ReadStoredSMTPSettings returns the columns with the password already deciphered.
  const auto columns = ReadStoredSMTPSettings();
  ASSERT_TRUE(columns);
  EXPECT_EQ(columns->Host, "mail3.example");
  EXPECT_EQ(columns->Port, 26);
  EXPECT_EQ(columns->Password, "pa55-wörd");

  // The longest password, of characters of four bytes, fills the column; one character
  // more is refused; port 0 too.
  std::string longest;
  for (int i = 0; i < 100; ++i) longest += "\xF0\x9F\x94\x91";  // U+1F511
  auto longestBody = core::JsonTextAsObject<TSystemSettingSMTP>(R"({"password":")" + longest + "\"}");
  TSystemSettingsSMTP().Update(*longestBody);
  // 100 characters of 4 bytes each (400 bytes) are accepted, and their Base64 ciphertext is 536
  // characters long.
  EXPECT_EQ(Value("select length(smtp_password) from system_settings"), "536");
  auto tooLong = core::JsonTextAsObject<TSystemSettingSMTP>(R"({"port":0,"password":")" + longest + "p\"}");
  // Both faults are reported together, password before port.
  EXPECT_EQ(ItemsOf([&] { TSystemSettingsSMTP().Update(*tooLong); }),
            (std::vector<TItem>{{1002, "password"}, {1002, "port"}}));
  // The refused update left the longest password in place.
  EXPECT_EQ(TSystemSettingsSMTP().ReturnItem()->password, longest);

  // A stored text that does not decipher reads as no password, with a warning only.
  Exec("update system_settings set smtp_password = 'not base64 !'");
  // TLogCapture collects log output while it is alive, so the warning can be checked.
  dossiva::testing::TLogCapture log;
  EXPECT_EQ(TSystemSettingsSMTP().ReturnItem()->password, std::nullopt);
  EXPECT_TRUE(log.AnyContains("SMTP password cannot be read"));
}

TEST_F(SystemSettings, MailClientReadsTheStoredSettingsOnAConnectionOfItsOwn) {
  dossiva::testing::TSmtpSinkOptions options;
  options.User = "mailer";
  options.Password = "s3cret-Pa55";
  dossiva::testing::TSmtpSink sink(options);
  auto smtp = core::JsonTextAsObject<TSystemSettingSMTP>(
      R"({"host":"127.0.0.1","port":)" + std::to_string(sink.Port()) +
      R"(,"sender":"dossiva@example.test","username":"mailer","password":"s3cret-Pa55","ssl":false})");
  TSystemSettingsSMTP().Update(*smtp);
  TSystemSettingServer server;
  server.server_domain = "dossiva.example.test";
  TSystemSettingsServer().Update(server);

  // The source is installed before the thread starts, so the manager created on that thread can
  // load the settings.
  InstallMailSettingsSource();
  // Start-up and request threads that have no default connection of their own.
  std::thread([] {
    mail::TSMTPClientManager::InitializeInstance(mail::TSMTPClientOptions());
    EXPECT_TRUE(mail::TSMTPClientManager::GetInstance()->Settings().IsValid());
    mail::TEmailForgotPassword::Send("ana@example.test", "tok123", core::TDateTimeUtils::Now());
  }).join();
  const auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["login"], "mailer");
  EXPECT_EQ(messages[0]["mail_from"], "dossiva@example.test");
  const std::string text = messages[0]["parts"][0]["text"];
  EXPECT_NE(text.find("https://dossiva.example.test:4433/reset-password?token=tok123"), std::string::npos) << text;
  // Releasing the manager and clearing the source keep this test's mail setup from reaching later
  // tests.
  mail::TSMTPClientManager::ReleaseInstance();
  mail::SetMailSettingsSource({});
}

}  // namespace
}  // namespace dossiva::server::model

/*
 * Exercises the user, group and user-options records: the audit text AnalyseDiff writes, keeping
 * passwords and keys out of audit and column text while Serialize still carries them, Validate
 * trimming and clamping, expiry day counts, registration columns, system-object round trips,
 * case-insensitive lists, the options' golden byte form and directory-password encryption. Diff
 * cases go through Change, which builds an old record, copies and edits it, then compares old
 * against new. Expected byte streams are assembled with Cat, Header and Entry, and several
 * expectations rest on record defaults, such as an LDAP interval of 6.
 */
#include "lib/events/UUserData.h"

#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "lib/base/ULibrarySettings.h"
#include "lib/base/ULocalization.h"
#include "lib/events/UUsersOptions.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;
using namespace test;
using enum TRegistrationExtendedColumnType;

// The secrecy test searches every audit and column text for each of these strings, so each must be
// text that no field name or label could contain.
constexpr const char* kSecrets[] = {"Pa55-word-XYZ", "OTP-KEY-QRST", "Ldap-Secret-77"};

// Baseline user for the TDadosUsuario diff cases, so name and description already hold values; the
// description case expects Operadora as the old value.
TDadosUsuario NamedUser() {
  TDadosUsuario user;
  user.Usuario = "ana";
  user.Descricao = "Operadora";
  return user;
}

// One audit case: Name labels a failing expectation, Differs is the expected return of AnalyseDiff
// and Text the exact diff string expected.
struct TDiffCase {
  std::string Name;
  std::function<bool(std::string&)> Run;  // the comparison's result and text
  bool Differs;
  std::string Text;
};

// The old record is default-constructed, or NamedUser for TDadosUsuario, and the new one is a copy
// with the edit applied. Seeding diff with "stale" means an expected empty text proves AnalyseDiff
// overwrites its output instead of appending to it.
template <class T>
std::function<bool(std::string&)> Change(std::function<void(T&)> change) {
  return [change](std::string& diff) {
    T oldData;
    if constexpr (std::is_same_v<T, TDadosUsuario>) oldData = NamedUser();
    T newData = oldData;
    change(newData);
    diff = "stale";
    return oldData.AnalyseDiff(newData, diff);
  };
}

TEST(LibEventsUserData, AuditTexts) {
  using U = TDadosUsuario;
  using G = TUserGroupData;
  using O = TUsersOptions;
  // The cases show three outcomes: a plain field writes "Name: old -> new" with booleans as
  // False/True; a sensitive field writes its name only; some changes return true but add no text,
  // such as a password with SalvarSenha off, NaoTrocarSenha or LastLogin. Every line ends in CR
  // LF.
  const TDiffCase cases[] = {
      {"nothing", Change<U>([](U&) {}), false, ""},
      {"password kept", Change<U>([](U& u) { u.Senha = kSecrets[0]; }), true, ""},
      {"password stored", Change<U>([](U& u) { u.Senha = kSecrets[0]; u.SalvarSenha = true; }), true,
       "Password\r\n"},
      {"may not change password", Change<U>([](U& u) { u.ContaOpcoes.NaoTrocarSenha = true; }), true, ""},
      {"last login", Change<U>([](U& u) { u.System.LastLogin = 45000; }), true, ""},
      {"addresses", Change<U>([](U& u) { u.LoginRestrictions.IPs = "10.0.0.1"; }), true,
       "LoginRestrictions.IPs\r\n"},
      {"fingerprints", Change<U>([](U& u) { u.Fingerprints = {1, 2}; }), true, "Fingerprints\r\n"},
      {"one-time key", Change<U>([](U& u) { u.LoginOTP.Key = kSecrets[1]; }), true, "LoginOTP.Key\r\n"},
      {"description and right",
       Change<U>([](U& u) {
         // Two edits give two lines, with Descricao reported before Direitos.ServidorConfig.
         u.Descricao = "Gerente";
         u.Direitos.ServidorConfig = true;
       }),
       true, "Descricao: Operadora -> Gerente\r\nDireitos.ServidorConfig: False -> True\r\n"},
      {"group members", Change<G>([](G& g) { g.Users = "a"; }), true, "Users:  -> a\r\n"},
      {"group addresses", Change<G>([](G& g) { g.LoginRestrictions.IPs = "10.0.0.0/8"; }), true,
       "LoginRestrictions.IPs\r\n"},
      {"strong passwords", Change<O>([](O& o) { o.Security.EnforceStrongPasswords = true; }), true,
       "Security.EnforceStrongPasswords\r\n"},
      {"interval", Change<O>([](O& o) { o.LDAP.Interval = 12; }), true, "LDAP.Interval: 6 -> 12\r\n"},
      {"directory password", Change<O>([](O& o) { o.LDAP.Password = kSecrets[2]; }), true, "LDAP.Password\r\n"},
  };
  // Each Run builds its own pair of records and writes a fresh diff string, so no case sees
  // another's result.
  for (const auto& c : cases) {
    std::string diff;
    EXPECT_EQ(c.Run(diff), c.Differs) << c.Name;
    EXPECT_EQ(diff, c.Text) << c.Name;
  }

  // Members are compared as one text: going from "a" to "a,b" reports both whole lists rather than
  // the added name.
  TUserGroupData oldGroup;
  oldGroup.Users = "a";
  TUserGroupData newGroup = oldGroup;
  newGroup.Users = "a,b";
  std::string diff;
  EXPECT_TRUE(oldGroup.AnalyseDiff(newGroup, diff));
  EXPECT_EQ(diff, "Users: a -> a,b\r\n");
}

// Collects every text a secret could reach, namely user diffs in both directions, the options diff
// and all column values, into one string checked at the end.
TEST(LibEventsUserData, SecretsStayOutOfAuditAndColumns) {
  TDadosUsuario user = NamedUser();
  user.Senha = kSecrets[0];
  user.SalvarSenha = true;
  user.LoginOTP = {true, kSecrets[1]};
  TUsersOptions options;
  options.LDAP.Password = kSecrets[2];

  std::string texts;
  std::string diff;
  // Comparing both ways also catches a secret that would only show up as the old value.
  NamedUser().AnalyseDiff(user, diff);
  texts += diff;
  user.AnalyseDiff(NamedUser(), diff);
  texts += diff;
  // Default options against options holding the directory password.
  TUsersOptions().AnalyseDiff(options, diff);
  texts += diff;
  TRegistrationExtendedColumns columns;
  user.GetExtendedColumnItems(columns);
  for (const auto& column : columns) texts += column.Value.Str;
  for (const char* secret : kSecrets) EXPECT_EQ(texts.find(secret), std::string::npos) << secret;
  // The OTP key's field name must appear, so an empty collected text cannot pass the secret checks
  // by itself.
  EXPECT_NE(texts.find("LoginOTP.Key"), std::string::npos);

  // They do travel: a peer needs them.
  TDadosUsuario back;
  // Deserializing the serialized user restores the password, the OTP key and the OTP active flag.
  ASSERT_TRUE(back.Deserialize(user.Serialize()));
  EXPECT_EQ(back.Senha.AsString(), kSecrets[0]);
  EXPECT_EQ(back.LoginOTP.Key.AsString(), kSecrets[1]);
  EXPECT_TRUE(back.LoginOTP.IsActive());
}

TEST(LibEventsUserData, ValidationClampsAndExpiry) {
  TDadosUsuario user;
  // A default user has no name, so validation fails.
  EXPECT_FALSE(user.Validate());
  user.Usuario = "  ana ";
  user.Descricao = " x ";
  // The negative attempt count is raised to 0, while each zero-valued policy below is raised to 1.
  user.LoginOptions.BlockAccountOnInvalidPass.Attempts = -5;
  user.Policies.PTZ.LockPriority = 0;
  user.Policies.LiveView.SimultaneousCameras = 0;
  user.Policies.MediaPlayback.RestrictMinutes = 0;
  user.Policies.AccessLimit.SimultaneousLogin = 0;
  user.Recursos.Inactivity.InactivityTime = 0;
  // A far-future expiry is clamped to the upper bound built with EncodeDateTime; the far-past
  // value further down is raised to the lower bound built with EncodeDate.
  user.ContaExpiracao.DataExpiracao = 1e9;
  ASSERT_TRUE(user.Validate());
  EXPECT_EQ(user.Usuario, "ana");
  EXPECT_EQ(user.Descricao, "x");
  EXPECT_EQ(user.LoginOptions.BlockAccountOnInvalidPass.Attempts, 0);
  EXPECT_EQ(user.Policies.PTZ.LockPriority, 1);
  EXPECT_EQ(user.Policies.LiveView.SimultaneousCameras, 1);
  EXPECT_EQ(user.Policies.MediaPlayback.RestrictMinutes, 1);
  EXPECT_EQ(user.Policies.AccessLimit.SimultaneousLogin, 1);
  EXPECT_EQ(user.Recursos.Inactivity.InactivityTime, 1);
  EXPECT_EQ(user.ContaExpiracao.DataExpiracao, EncodeDateTime(9999, 12, 31, 23, 59, 59, 999));

  // TDadosUsuarioExpiracao clamps on its own Validate too, without a user around it.
  TDadosUsuarioExpiracao expiry{true, -1e9};
  expiry.Validate();
  EXPECT_EQ(expiry.DataExpiracao, EncodeDate(100, 1, 1));

  TUserGroupData group;
  EXPECT_TRUE(group.Active);
  // A default group is active but has no name, so validation fails.
  EXPECT_FALSE(group.Validate());
  group.Group = " G ";
  group.Policies.PTZ.LockPriority = 0;  // not validated for groups
  EXPECT_TRUE(group.Validate());
  EXPECT_EQ(group.Group, "G");
  // Group validation leaves a zero lock priority as is, unlike the user clamp above.
  EXPECT_EQ(group.Policies.PTZ.LockPriority, 0);

  // With expiry off the count is -1 and the account never expires; a past date or exactly now
  // counts 0 and is expired; one day ahead counts 1; a huge date saturates at the int maximum
  // instead of overflowing.
  const TDateTime now = NowDateTime();
  const struct {
    bool Expira;
    TDateTime Date;
    int Days;
    bool Expired;
  } expiries[] = {{false, now - 5, -1, false}, {true, now - 1, 0, true}, {true, now, 0, true},
                  {true, now + 1, 1, false},   {true, 1e300, 2147483647, false}};
  for (const auto& e : expiries) {
    const TDadosUsuarioExpiracao x{e.Expira, e.Date};
    EXPECT_EQ(x.ExpirationDays(), e.Days) << e.Date;
    EXPECT_EQ(x.IsExpired(), e.Expired) << e.Date;
  }
}

// Twenty user columns in a fixed order: description 300 wide and the rest 150, only name and
// description shown by default, and every later column hideable.
TEST(LibEventsUserData, UserColumns) {
  TDadosUsuario user = NamedUser();
  user.LoginOptions.BlockAccountOnInvalidPass = {true, 4};
  user.ContaOpcoes.NaoTrocarSenha = true;
  user.Recursos.Language.ForceLanguage = true;
  user.Recursos.Language.LanguageID = "PT-BR";
  user.Policies.AccessLimit = {true, 3};
  user.System.LastLogin = NowDateTime() - 3;
  // The column replaces CR and LF with one space each and cuts at 1024 bytes: 1000 a's, two spaces
  // and 22 b's make 1024.
  user.Memo = std::string(1000, 'a') + "\r\n" + std::string(998, 'b');
  TRegistrationExtendedColumns columns;
  // ExtendedColumns returns the columns as bytes, which Deserialize must accept.
  ASSERT_TRUE(columns.Deserialize(user.ExtendedColumns()));

  const TRegistrationExtendedColumnType order[] = {
      rcName, rcDescription, rcUserBlockOnInvalidAuthentication, rcType, rcUserBlocked, rcUserCanChangePassword,
      rcUserForceChangePassword, rcExpiration, rcUserAuthenticationMethod, rcUserOTPAuthentication, rcMemo,
      rcUserInactivityLogout, rcUserForceLanguage, rcUserPolicyPTZPriority, rcUserPolicyLimitSimultaneosCameraView,
      rcUserPolicyRestrictMediaPlayback, rcUserPolicyForceEncryptedExporting, rcUserPolicyUserAccessLimit,
      rcUserPolicyIgnoreGroupPolicy, rcUserDaysSinceLastLogin};
  ASSERT_EQ(columns.Count(), 20);
  for (int i = 0; i < columns.Count(); ++i) {
    EXPECT_EQ(columns[i].ColumnType, order[i]) << i;
    EXPECT_EQ(columns[i].Width, i == 1 ? 300 : 150) << i;
    EXPECT_EQ(columns[i].AutoShow, i < 2) << i;
    EXPECT_EQ(columns[i].CanBeHidden, i >= 2) << i;
  }
  // Finds a column by type, so value checks do not depend on position; it captures columns by
  // reference and so sees the refill further down.
  const auto text = [&](TRegistrationExtendedColumnType type) { return columns[columns.IndexOf(type)].Value; };
  EXPECT_EQ(text(rcName).Str, "ana");
  // Numeric columns fill both the text and the Int64 value.
  EXPECT_EQ(text(rcUserBlockOnInvalidAuthentication).Str, "4");
  EXPECT_EQ(text(rcUserBlockOnInvalidAuthentication).Int64, 4);
  EXPECT_EQ(text(rcType).Str, "Nativo");
  EXPECT_EQ(text(rcUserBlocked).Str, "N\xc3\xa3o");
  EXPECT_EQ(text(rcUserCanChangePassword).Str, "N\xc3\xa3o");
  EXPECT_EQ(text(rcExpiration).Str, "N\xc3\xa3o");
  // The expiration column is a float: 0 when expiry is off, the encoded date once one is set.
  EXPECT_EQ(text(rcExpiration).ValueType, TRegistrationExtendedColumnValueType::evFloat);
  EXPECT_EQ(text(rcExpiration).Float, 0);
  EXPECT_EQ(text(rcUserAuthenticationMethod).Str, "Usu\xc3\xa1rio e senha");
  EXPECT_EQ(text(rcUserInactivityLogout).Str, "N\xc3\xa3o");
  EXPECT_EQ(text(rcUserInactivityLogout).Int64, 0);
  EXPECT_EQ(text(rcUserForceLanguage).Str, GetLanguageNameByID("PT-BR"));
  EXPECT_EQ(text(rcUserPolicyPTZPriority).Int64, 1);
  EXPECT_EQ(text(rcUserPolicyUserAccessLimit).Str, "3");
  EXPECT_EQ(text(rcUserPolicyIgnoreGroupPolicy).Str, "N\xc3\xa3o");
  // A last login three days back counts 3 days.
  EXPECT_EQ(text(rcUserDaysSinceLastLogin).Int64, 3);
  EXPECT_EQ(text(rcMemo).Str, std::string(1000, 'a') + "  " + std::string(22, 'b'));

  user.ContaExpiracao = {true, EncodeDate(2030, 5, 17)};
  user.System.LastLogin = NowDateTime() + 10;
  user.Memo = std::string(1023, 'a') + "\xf0\x9f\x98\x80";  // a pair across the cut is left out whole
  // Emptied first, since GetExtendedColumnItems fills the list it is given in place.
  columns.Clear();
  user.GetExtendedColumnItems(columns);
  EXPECT_EQ(text(rcExpiration).Str, "2030-05-17");
  EXPECT_EQ(text(rcExpiration).Float, EncodeDate(2030, 5, 17));
  // A last login in the future counts 0 days, never a negative number.
  EXPECT_EQ(text(rcUserDaysSinceLastLogin).Int64, 0);
  EXPECT_EQ(text(rcMemo).Str, std::string(1023, 'a'));
}

// Fourteen group columns in their own order, with the same widths and default visibility as the
// user columns.
TEST(LibEventsUserData, GroupColumnsAndObjects) {
  TUserGroupData group;
  group.Group = "Vigias";
  group.Description = "Turno";
  group.Memo = "a\nb";
  group.ClientFeatures.Inactivity = {true, 15};
  TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(group.ExtendedColumns()));
  const TRegistrationExtendedColumnType order[] = {
      rcName, rcDescription, rcActivated, rcType, rcMemo, rcExpiration, rcUserInactivityLogout, rcUserForceLanguage,
      rcUserPolicyPTZPriority, rcUserPolicyLimitSimultaneosCameraView, rcUserPolicyRestrictMediaPlayback,
      rcUserPolicyForceEncryptedExporting, rcUserPolicyUserAccessLimit, rcUserPolicyIgnoreGroupPolicy};
  ASSERT_EQ(columns.Count(), 14);
  for (int i = 0; i < columns.Count(); ++i) {
    EXPECT_EQ(columns[i].ColumnType, order[i]) << i;
    EXPECT_EQ(columns[i].Width, i == 1 ? 300 : 150) << i;
    EXPECT_EQ(columns[i].AutoShow, i < 2) << i;
  }
  EXPECT_EQ(columns[2].Value.Str, "Sim");
  // A lone LF in the memo becomes one space.
  EXPECT_EQ(columns[4].Value.Str, "a b");
  EXPECT_EQ(columns[5].Value.Str, "N\xc3\xa3o");
  EXPECT_EQ(columns[5].Value.Float, 0);
  // The inactivity column carries InactivityTime as its Int64 value.
  EXPECT_EQ(columns[6].Value.Int64, 15);
  EXPECT_EQ(columns[7].Value.Str, "N\xc3\xa3o");

  // An object built with true reads back with no audit difference, while FromSystemObject rejects
  // the one built with false.
  const TSystemObjectData object = group.ToSystemObject(true);
  EXPECT_EQ(object.ObjectType, TSystemObjectType::soUserGroup);
  EXPECT_EQ(object.ObjectName, "Vigias");
  EXPECT_EQ(object.ObjectDescription, "Turno");
  EXPECT_TRUE(object.ObjectQUID.IsEmpty());
  TUserGroupData back;
  EXPECT_FALSE(back.FromSystemObject(group.ToSystemObject(false)));
  ASSERT_TRUE(back.FromSystemObject(object));
  std::string diff;
  EXPECT_FALSE(group.AnalyseDiff(back, diff));

  // Boundary fingerprint bytes and a non-default watermark position must also survive the
  // system-object round trip unchanged.
  TDadosUsuario user = NamedUser();
  user.Fingerprints = {0, 255};
  user.OwnershipIdentification.Watermark.Text.Position = TUserOwnershipIdentificationWatermarkTextPosition::wpCenter;
  const TSystemObjectData userObject = user.ToSystemObject(true);
  EXPECT_EQ(userObject.ObjectType, TSystemObjectType::soUser);
  TDadosUsuario userBack;
  ASSERT_TRUE(userBack.FromSystemObject(userObject));
  EXPECT_FALSE(user.AnalyseDiff(userBack, diff));
  // Three arbitrary bytes are not a valid user record.
  EXPECT_FALSE(userBack.Deserialize({1, 2, 3}));
}

// Locate and Remove match names regardless of letter case, and removing an unknown name leaves the
// list unchanged.
TEST(LibEventsUserData, ListsLocateWithoutLetterCase) {
  TUserDataList users;
  users.Add(NamedUser());
  TDadosUsuario bruno = NamedUser();
  bruno.Usuario = "Bruno";
  users.Add(bruno);
  EXPECT_EQ(users.Locate("BRUNO"), 1);
  users.Remove("nobody");
  EXPECT_EQ(users.Count(), 2);
  users.Remove("ANA");
  ASSERT_EQ(users.Count(), 1);
  EXPECT_EQ(users[0].Usuario, "Bruno");

  TUserGroupDataList groups;
  TUserGroupData group;
  group.Group = "Vigias";
  groups.Add(group);
  EXPECT_EQ(groups.Locate("vigias"), 0);
  groups.Remove("x");
  EXPECT_EQ(groups.Count(), 1);
}

// Default options serialize to a two-entry set whose Security and LDAP entries are nested sets;
// booleans are stored as the texts False and True, the method as its identifier text and counts as
// integers.
TEST(LibEventsUsersOptions, DefaultsAndGoldenForm) {
  const TUsersOptions options;
  const TBytes security = Cat({Header(6), Entry("EnforceStrongPasswords", kString, TextData("False")),
                               Entry("ForceChangeWeakPassword", kString, TextData("True")),
                               Entry("OTPCache", kString, TextData("False")), Entry("OTPCacheHours", kInteger, IntData(24)),
                               Entry("BlockByLoginInactivity", kString, TextData("False")),
                               Entry("BlockByLoginInactivityDays", kInteger, IntData(30))});
  // Empty strings are still written, as string entries with no data.
  const TBytes ldap = Cat({Header(8), Entry("Domain", kString, {}), Entry("Username", kString, {}),
                           Entry("Password", kString, {}), Entry("SecureConnection", kString, TextData("False")),
                           Entry("AuthenticationMethod", kString, TextData("laDirectQuery")),
                           Entry("AutoRegisterGroupUsers", kString, TextData("False")),
                           Entry("Synchronization", kString, TextData("False")), Entry("Interval", kInteger, IntData(6))});
  EXPECT_EQ(options.Serialize(), Cat({Header(2), Entry("Security", kBytes, security), Entry("LDAP", kBytes, ldap)}));

  // Deserialize overwrites fields: the interval set to 1 beforehand comes back as the serialized
  // 6.
  TUsersOptions back;
  back.LDAP.Interval = 1;
  ASSERT_TRUE(back.Deserialize(options.Serialize()));
  EXPECT_EQ(back.LDAP.Interval, 6);
  // A single stray byte is rejected.
  EXPECT_FALSE(back.Deserialize({0xff}));

  // ValidateInfo passes here only with domain, user name and password all set; dropping the
  // password or the domain fails it.
  TUsersOptionsLDAP ldapOptions;
  EXPECT_FALSE(ldapOptions.ValidateInfo());
  ldapOptions.Domain = "corp";
  ldapOptions.Username = "svc";
  EXPECT_FALSE(ldapOptions.ValidateInfo());
  ldapOptions.Password = "x";
  EXPECT_TRUE(ldapOptions.ValidateInfo());
  ldapOptions.Domain.clear();
  EXPECT_FALSE(ldapOptions.ValidateInfo());
}

// ReadPassword gives empty text for empty storage and returns unencrypted stored text as it is.
TEST(LibEventsUsersOptions, DirectoryPassword) {
  TUsersOptionsLDAP ldap;
  EXPECT_EQ(ldap.ReadPassword().AsString(), "");
  ldap.Password = "secret";  // stored in clear by older data
  EXPECT_EQ(ldap.ReadPassword().AsString(), "secret");

  // The built-in key reads as 32 uppercase hexadecimal digits.
  const std::string builtIn = DirectoryKey().AsString();
  EXPECT_TRUE(std::regex_match(builtIn, std::regex("[0-9A-F]{32}")));
  ldap.WritePassword(TSafeString("s3cret \xc3\xa7"));
  const std::string storedUnderBuiltIn = ldap.Password.AsString();
  EXPECT_EQ(ldap.ReadPassword().AsString(), "s3cret \xc3\xa7");
  {
    // The override replaces the key for this scope, so the value written under the built-in key no
    // longer decrypts to the plaintext.
    TLibrarySettingsOverride settings("directory_key = 00112233445566778899AABBCCDDEEFF\n");
    EXPECT_EQ(DirectoryKey().AsString(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_NE(ldap.ReadPassword().AsString(), "s3cret \xc3\xa7");  // written under another key
    ldap.WritePassword(TSafeString("s3cret \xc3\xa7"));
    const std::string stored = ldap.Password.AsString();
    // The stored form is a decimal length, a hyphen, "EV1:" and Base64, and the length counts
    // every character after the hyphen.
    EXPECT_TRUE(std::regex_match(stored, std::regex("([0-9]+)-EV1:[A-Za-z0-9+/]+=*"))) << stored;
    EXPECT_EQ(std::stoul(stored), stored.size() - stored.find('-') - 1);
    // The same plaintext under another key gives a different stored text.
    EXPECT_NE(stored, storedUnderBuiltIn);
    EXPECT_EQ(ldap.ReadPassword().AsString(), "s3cret \xc3\xa7");
  }
  // Once the override leaves scope the built-in key returns, and the value written under the
  // override no longer decrypts.
  EXPECT_NE(ldap.ReadPassword().AsString(), "s3cret \xc3\xa7");
  {
    // An empty setting does not clear the key: DirectoryKey falls back to the built-in one.
    TLibrarySettingsOverride empty("directory_key =\n");
    EXPECT_EQ(DirectoryKey().AsString(), builtIn);
  }
}

}  // namespace
}  // namespace sentrova::events

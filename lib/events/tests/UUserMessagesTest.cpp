/*
 * Checks how user command messages are written into and read back from TCommParams: user and group
 * lists, single records with a registration result, extended information, directory lists, options
 * and small requests. User and group lists travel as one compressed byte parameter, extended
 * information and directory lists uncompressed, and enum results as identifier text or integers
 * depending on the message. FullUser and ExpectSameUser fill the user's fields with distinct
 * values and compare them all, so a field dropped in transit fails.
 */
#include "lib/events/UUserMessages.h"

#include <gtest/gtest.h>

#include "lib/events/URecordDiff.h"

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;
using namespace test;

// Fills the user's fields, secrets included, with set values; the password depends on the name, so
// two users' records differ.
TDadosUsuario FullUser(const std::string& name) {
  TDadosUsuario user;
  user.Usuario = name;
  user.Senha = "pw-" + name;
  user.SalvarSenha = true;
  user.Descricao = "d";
  user.Memo = "m";
  user.UserType = TUserType::utActiveDirectory;
  user.LoginRestrictions = {{1, 2, 3}, "10.0.0.1"};
  user.LoginOptions.BlockAccountOnInvalidPass = {true, 7};
  user.LoginOTP = {true, "otp"};
  user.ContaOpcoes = {true, true, true};
  user.ContaExpiracao = {true, 47000.25};
  user.Direitos.SelectAll();
  user.Recursos.Clear();
  user.Recursos.Settings.SettingsData = {9, 8};
  user.Policies.PTZ.LockPriority = 5;
  user.Policies.MediaExporting.ForceEncryption = true;
  user.OwnershipIdentification.Watermark = {true, {"wm", 255, 12, TUserOwnershipIdentificationWatermarkTextPosition::wpTopLeft}};
  user.OwnershipIdentification.WebCustomization = {true, "logo.png", "ACME"};
  user.AuthenticationMethod = TUserAuthenticationMethod::amUsernameAndBiopass;
  user.Fingerprints = {0, 1, 255};
  user.System.LastLogin = 46000.5;
  return user;
}

// Every field: the comparison walks them all, secrets included.
void ExpectSameUser(const TDadosUsuario& actual, const TDadosUsuario& expected) {
  // A field difference fails with the audit text as message, and the byte comparison of both
  // serializations is a second check.
  TRecordDiffDataList diff;
  EXPECT_FALSE(TRecordDiffAnalyser<TDadosUsuario>::AnalyseDiff(expected, actual, diff))
      << diff.MakeAuditComplement(nullptr);
  EXPECT_EQ(actual.Serialize(), expected.Serialize());
}

TEST(LibEventsUserMessages, PackedUserList) {
  TCommCommandUserDataList sent;
  sent.Users->Add(FullUser("ana"));
  sent.Users->Add(FullUser("bruno"));
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  // The whole list goes into one parameter holding the compressed serialized list.
  ASSERT_EQ(params.GetCount(), 1);
  EXPECT_EQ(params.ReadBytesParam("Users"), CompressBytes(sent.Users->Serialize()));

  TCommCommandUserDataList received;
  // A stale entry shows that LoadParams replaces the list instead of appending to it.
  received.Users->Add(FullUser("stale"));
  ASSERT_TRUE(received.LoadParams(params));
  ASSERT_EQ(received.Users->Count(), 2);
  ExpectSameUser((*received.Users)[0], FullUser("ana"));
  ExpectSameUser((*received.Users)[1], FullUser("bruno"));

  // No "Users", or a block that does not unpack: an empty list.
  TCommCommandSetUsers set;
  set.Users->Add(FullUser("stale"));
  TCommParams none;
  EXPECT_TRUE(set.LoadParams(none));
  EXPECT_EQ(set.Users->Count(), 0);
  TCommParams garbage;
  garbage.CreateBytesParam("Users", {1, 2, 3});
  EXPECT_TRUE(set.LoadParams(garbage));
  EXPECT_EQ(set.Users->Count(), 0);

  TCommCommandUserGroupDataList groups;
  TUserGroupData group;
  group.Group = "Vigias";
  // Rights are cleared so VideoExportacao, on by default, is off; reading it back off shows group
  // rights travel.
  group.Rights.ClearAll();
  groups.Groups->Add(group);
  TCommParams groupParams;
  ASSERT_TRUE(groups.SaveParams(groupParams));
  TCommCommandSetUserGroups setGroups;
  ASSERT_TRUE(setGroups.LoadParams(groupParams));
  ASSERT_EQ(setGroups.Groups->Count(), 1);
  EXPECT_EQ((*setGroups.Groups)[0].Group, "Vigias");
  EXPECT_FALSE((*setGroups.Groups)[0].Rights.VideoExportacao);
}

TEST(LibEventsUserMessages, UserRecordBesideRegistrationResult) {
  // A single user travels beside its registration result as two parameters: Data bytes and the
  // result as an integer.
  TCommCommandUser sent(FullUser("ana"));
  sent.RegistrationError = TRegistrationError::reNoRights;
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  EXPECT_EQ(params.Serialize(), Cat({Header(2), Entry("Data", kBytes, FullUser("ana").Serialize()),
                                     Entry("RegistrationError", kInteger, IntData(10))}));
  TCommCommandUser received;
  ASSERT_TRUE(received.LoadParams(params));
  EXPECT_EQ(received.RegistrationError, TRegistrationError::reNoRights);
  ExpectSameUser(received.Data, FullUser("ana"));

  TCommParams withoutResult;
  withoutResult.CreateBytesParam("Data", FullUser("bruno").Serialize());
  TCommCommandUser untouched;
  // Without RegistrationError loading fails and Data stays at its default, even though Data is
  // present.
  EXPECT_FALSE(untouched.LoadParams(withoutResult));
  EXPECT_EQ(untouched.Data.Usuario, "");

  TUserGroupData group;
  group.Group = "Vigias";
  TCommCommandUserGroup groupSent(group);
  TCommCommandUserGroup groupReceived;
  // A GetParams round trip for a single group.
  ASSERT_TRUE(groupReceived.LoadParams(groupSent.GetParams()));
  EXPECT_EQ(groupReceived.Data.Group, "Vigias");
}

TEST(LibEventsUserMessages, ClassSerializedMessages) {
  // Extended information travels unpacked.
  TCommCommandUserExtendedInfo info;
  info.ExtendedInfo->Add(TExtendedUserInfo::Create("ana", "G", {}));
  TCommParams infoParams;
  ASSERT_TRUE(info.SaveParams(infoParams));
  EXPECT_EQ(infoParams.ReadBytesParam("ExtendedInfo"), info.ExtendedInfo->Serialize());
  TCommCommandUserExtendedInfo infoBack;
  ASSERT_TRUE(infoBack.LoadParams(infoParams));
  EXPECT_EQ((*infoBack.ExtendedInfo)[0].Groups, "G");

  // The directory list is an object field of the class serializer, copied in.
  std::unique_ptr<TCommCommandDomainUserDataList> domain;
  {
    TDomainUserDataList given;
    for (const char* name : {"ana", "bruno", "carla"}) given.Add(TDomainUserData::Create(name, "Full", "Desc"));
    // given goes out of scope at the end of this block, so the message must hold its own copy; the
    // later count of 3 shows it does.
    domain = std::make_unique<TCommCommandDomainUserDataList>(TActiveDirectoryError::adErrorSearching, given);
  }
  ASSERT_EQ(domain->List->Count(), 3);
  TCommParams domainParams;
  ASSERT_TRUE(domain->SaveParams(domainParams));
  // Error is written as identifier text and List as the list's serialization.
  EXPECT_EQ(domainParams.ReadStringParam("Error"), "adErrorSearching");
  EXPECT_EQ(domainParams.ReadBytesParam("List"), domain->List->Serialize());
  TCommCommandDomainUserDataList domainBack;
  ASSERT_TRUE(domainBack.LoadParams(domainParams));
  EXPECT_EQ(domainBack.Error, TActiveDirectoryError::adErrorSearching);
  ASSERT_EQ(domainBack.List->Count(), 3);
  EXPECT_EQ((*domainBack.List)[2].UserName, "carla");

  // Records by their fields; secrets travel, dates as Doubles, the options reply as identifier text.
  TUsersOptions options;
  // The password is stored encrypted; the received copy still reads back through ReadPassword, so
  // the stored text crosses unchanged.
  options.LDAP.WritePassword(TSafeString("dir-secret"));
  options.LDAP.Interval = 3;
  TCommCommandSetUsersOptions setOptions(options);
  TCommCommandUsersOptions optionsBack;
  ASSERT_TRUE(optionsBack.LoadParams(setOptions.GetParams()));
  EXPECT_EQ(optionsBack.Data.LDAP.Interval, 3);
  EXPECT_EQ(optionsBack.Data.LDAP.ReadPassword().AsString(), "dir-secret");

  TCommCommandSetUsersOptionsOK ok;
  ok.RegistrationError = TRegistrationError::reErrorSavingObject;
  // This reply writes the result as identifier text, unlike the integer form in TCommCommandUser.
  EXPECT_EQ(ok.GetParams().ReadStringParam("RegistrationError"), "reErrorSavingObject");

  TCommCommandUpdateUserLastLogin lastLogin("ana", 46000.75);
  // Last login travels as a Double.
  EXPECT_EQ(lastLogin.GetParams().ReadDoubleParam("LastLogin"), 46000.75);
  // The members travel together with the OK flag and the group path.
  TCommCommandDomainGroupUserList members(true, "CN=G", {"ana", "bruno"});
  TCommCommandDomainGroupUserList membersBack;
  ASSERT_TRUE(membersBack.LoadParams(members.GetParams()));
  EXPECT_TRUE(membersBack.OK);
  EXPECT_EQ(membersBack.Users, (TStringArray{"ana", "bruno"}));
  TCommCommandUserRequestChangePassword change("master", TUserChangePasswordReason::crForceChange);
  // The reason is written as identifier text.
  EXPECT_EQ(change.GetParams().ReadStringParam("Reason"), "crForceChange");
}

}  // namespace
}  // namespace sentrova::events

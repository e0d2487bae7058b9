/*
 * Declares the request and reply messages for users, groups, the directory and the users options,
 * each deriving from TCommCommand or from TCommCommandRegistrationResult and describing itself
 * through SENTROVA_CLASS. Scalar and text fields are plain public members. Each list field is a
 * unique_ptr created at construction, so those messages start with an empty list and cannot be
 * copied. Six classes override SaveParams and LoadParams with their own binary form, and the two
 * Set... list requests inherit that form from the list reply they derive from. Both enumerations
 * are described to Boost.Describe so that their identifiers can be found by reflection.
 */
#pragma once
// The messages that carry users, groups, their extended information, the
// directory's users and groups, the users options and a few notifications
// between a client and a server. A message named TCommCommandGet... asks; the
// one named the same without "Get" answers.
//
// Most messages travel by the class serializer (public fields by name; owned
// lists as object fields, in their own binary form). The user and group lists
// travel packed with zlib, the extended information unpacked, and the single
// user or group record in its own serialized form beside the registration
// result.
//
// Requests that change users, groups or options (TCommCommandSetUsers,
// TCommCommandBlockUser, TCommCommandUpdateUserLastLogin,
// TCommCommandRunLDAPSynchronization, TCommCommandSetUsersOptions,
// TCommCommandSetUserGroups) carry no identity of their sender: a receiver
// checks the rights of the user of its own session before it acts on one.
#include <memory>
#include <string>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/events/UUserData.h"
#include "lib/events/UUserInfo.h"
#include "lib/events/UUsersOptions.h"

namespace sentrova::events {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TCommParams;

// Why TCommCommandUserRequestChangePassword asks for a new password. A new reason belongs at the
// end, here and in the description below, so that the ordinals of the existing reasons do not
// move.
enum class TUserChangePasswordReason : std::uint8_t { crWeakPassword, crForceChange };
// Boost.Describe sees only the enumerators named here, so this list must name every value of the
// enumeration.
BOOST_DESCRIBE_ENUM(TUserChangePasswordReason, crWeakPassword, crForceChange)

enum class TActiveDirectoryError : std::uint8_t { adOk, adErrorNotConfigured, adErrorSearching };
// adOk is the first value, so a defaulted Error reads as success; a reply that reports a failed
// search must set Error itself.
BOOST_DESCRIBE_ENUM(TActiveDirectoryError, adOk, adErrorNotConfigured, adErrorSearching)

// ---------------------------------------------------------------------------
// Users

class TCommCommandGetUserDataList : public TCommCommand {
 public:
  // The field list is empty, so the message carries nothing but its type, as do the other requests
  // and notifications declared with ().
  SENTROVA_CLASS(TCommCommandGetUserDataList, (TCommCommand), ())
};

// Bytes "Users": the list's binary form packed with zlib.
class TCommCommandUserDataList : public TCommCommand {
 public:
  // Made at construction, so a new message holds an empty list and never a null pointer; the
  // unique_ptr member also deletes the implicit copy constructor.
  std::unique_ptr<TUserDataList> Users = std::make_unique<TUserDataList>();

  // TCommCommandSetUsers inherits this and LoadParams, so a change to the wire form here changes
  // that request too; the two methods must stay in step.
  bool SaveParams(TCommParams& params) override;
  // A missing or unpackable "Users" reads as an empty list.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandUserDataList, (TCommCommand), (Users))
};

class TCommCommandGetUserExtendedInfo : public TCommCommand {
 public:
  TCommCommandGetUserExtendedInfo() = default;
  // Takes the text by value and moves it in, so a caller passing a temporary pays no copy.
  explicit TCommCommandGetUserExtendedInfo(std::string users) : Users(std::move(users)) {}
  // The users asked for, as one string; nothing in this message splits or checks it.
  std::string Users;
  SENTROVA_CLASS(TCommCommandGetUserExtendedInfo, (TCommCommand), (Users))
};

// Bytes "ExtendedInfo": the list's binary form, not packed.
class TCommCommandUserExtendedInfo : public TCommCommand {
 public:
  // Made at construction, so a reply that is never filled carries an empty list.
  std::unique_ptr<TExtendedUserInfoList> ExtendedInfo = std::make_unique<TExtendedUserInfoList>();

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandUserExtendedInfo, (TCommCommand), (ExtendedInfo))
};

class TCommCommandGetUserGroupExtendedInfo : public TCommCommand {
 public:
  TCommCommandGetUserGroupExtendedInfo() = default;
  explicit TCommCommandGetUserGroupExtendedInfo(std::string userGroups) : UserGroups(std::move(userGroups)) {}
  // The groups asked for, as one string, unchecked here.
  std::string UserGroups;
  SENTROVA_CLASS(TCommCommandGetUserGroupExtendedInfo, (TCommCommand), (UserGroups))
};

class TCommCommandUserGroupExtendedInfo : public TCommCommand {
 public:
  // A TExtendedUserGroupInfoList, not the user list type, although it shares the name ExtendedInfo
  // with TCommCommandUserExtendedInfo.
  std::unique_ptr<TExtendedUserGroupInfoList> ExtendedInfo = std::make_unique<TExtendedUserGroupInfoList>();

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandUserGroupExtendedInfo, (TCommCommand), (ExtendedInfo))
};

class TCommCommandGetUserNames : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetUserNames, (TCommCommand), ())
};

class TCommCommandUserNames : public TCommCommand {
 public:
  TCommCommandUserNames() = default;
  explicit TCommCommandUserNames(std::string users) : Users(std::move(users)) {}
  // The names travel as one string, not as a list field.
  std::string Users;
  SENTROVA_CLASS(TCommCommandUserNames, (TCommCommand), (Users))
};

class TCommCommandGetUser : public TCommCommand {
 public:
  TCommCommandGetUser() = default;
  explicit TCommCommandGetUser(std::string name) : Name(std::move(name)) {}
  // The user whose record is asked for; the reply carries that record in its Data.
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetUser, (TCommCommand), (Name))
};

// Bytes "Data" (the record's Serialize), then Integer "RegistrationError".
class TCommCommandUser : public TCommCommandRegistrationResult {
 public:
  TCommCommandUser() = default;
  // Copies the record into the message.
  explicit TCommCommandUser(const TDadosUsuario& data) : Data(data) {}
  TDadosUsuario Data;

  bool SaveParams(TCommParams& params) override;
  // Without a readable registration result: false, Data not read.
  bool LoadParams(TCommParams& params) override;
  // The registration result that LoadParams needs comes from TCommCommandRegistrationResult, not
  // from this class.
  SENTROVA_CLASS(TCommCommandUser, (TCommCommandRegistrationResult), (Data))
};

class TCommCommandUserErrorWeakPassword : public TCommCommand {
 public:
  TCommCommandUserErrorWeakPassword() = default;
  explicit TCommCommandUserErrorWeakPassword(std::string user) : User(std::move(user)) {}
  std::string User;
  SENTROVA_CLASS(TCommCommandUserErrorWeakPassword, (TCommCommand), (User))
};

class TCommCommandUserRequestChangePassword : public TCommCommand {
 public:
  TCommCommandUserRequestChangePassword() = default;
  TCommCommandUserRequestChangePassword(std::string masterID, TUserChangePasswordReason reason)
      : MasterID(std::move(masterID)), Reason(reason) {}
  std::string MasterID;
  // crWeakPassword by default, so a message made by the default constructor and never given a
  // reason asks for a change because of a weak password.
  TUserChangePasswordReason Reason = TUserChangePasswordReason::crWeakPassword;
  SENTROVA_CLASS(TCommCommandUserRequestChangePassword, (TCommCommand), (MasterID, Reason))
};

class TCommCommandUserWeakPasswordNotification : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandUserWeakPasswordNotification, (TCommCommand), ())
};

// As TCommCommandUserDataList.
class TCommCommandSetUsers : public TCommCommandUserDataList {
 public:
  // Being derived, it also passes a dynamic_cast to TCommCommandUserDataList, so a receiver that
  // tests for the reply type before this one takes a set request for a list reply.
  SENTROVA_CLASS(TCommCommandSetUsers, (TCommCommandUserDataList), ())
};

class TCommCommandBlockUser : public TCommCommand {
 public:
  TCommCommandBlockUser() = default;
  explicit TCommCommandBlockUser(std::string user) : User(std::move(user)) {}
  // The user to block, named as text; the message carries nothing else to identify it.
  std::string User;
  SENTROVA_CLASS(TCommCommandBlockUser, (TCommCommand), (User))
};

class TCommCommandUserPolicies : public TCommCommand {
 public:
  TCommCommandUserPolicies() = default;
  explicit TCommCommandUserPolicies(const TUserPolicies& data) : Data(data) {}
  // Copied in by the constructor, like every Data member here that is built from a const
  // reference.
  TUserPolicies Data;
  SENTROVA_CLASS(TCommCommandUserPolicies, (TCommCommand), (Data))
};

class TCommCommandUserWatermark : public TCommCommand {
 public:
  TCommCommandUserWatermark() = default;
  explicit TCommCommandUserWatermark(const TUserOwnershipIdentificationWatermark& data) : Data(data) {}
  TUserOwnershipIdentificationWatermark Data;
  SENTROVA_CLASS(TCommCommandUserWatermark, (TCommCommand), (Data))
};

// ---------------------------------------------------------------------------
// Groups

class TCommCommandGetUserGroupDataList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetUserGroupDataList, (TCommCommand), ())
};

// Bytes "Groups": the list's binary form packed with zlib.
class TCommCommandUserGroupDataList : public TCommCommand {
 public:
  // Made at construction, so a new message holds an empty group list and never a null pointer.
  std::unique_ptr<TUserGroupDataList> Groups = std::make_unique<TUserGroupDataList>();

  // Inherited by TCommCommandSetUserGroups, so a change to this form changes that request too.
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandUserGroupDataList, (TCommCommand), (Groups))
};

class TCommCommandGetUserGroupNames : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetUserGroupNames, (TCommCommand), ())
};

class TCommCommandUserGroupNames : public TCommCommand {
 public:
  TCommCommandUserGroupNames() = default;
  explicit TCommCommandUserGroupNames(std::string userGroups) : UserGroups(std::move(userGroups)) {}
  std::string UserGroups;
  SENTROVA_CLASS(TCommCommandUserGroupNames, (TCommCommand), (UserGroups))
};

class TCommCommandGetUserGroup : public TCommCommand {
 public:
  TCommCommandGetUserGroup() = default;
  explicit TCommCommandGetUserGroup(std::string name) : Name(std::move(name)) {}
  // The group whose record is asked for; the reply is TCommCommandUserGroup.
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetUserGroup, (TCommCommand), (Name))
};

// As TCommCommandUser.
class TCommCommandUserGroup : public TCommCommandRegistrationResult {
 public:
  TCommCommandUserGroup() = default;
  explicit TCommCommandUserGroup(const TUserGroupData& data) : Data(data) {}
  TUserGroupData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandUserGroup, (TCommCommandRegistrationResult), (Data))
};

// As TCommCommandUserGroupDataList.
class TCommCommandSetUserGroups : public TCommCommandUserGroupDataList {
 public:
  // As with TCommCommandSetUsers, a dynamic_cast to its base succeeds, so a receiver must test for
  // this type before TCommCommandUserGroupDataList.
  SENTROVA_CLASS(TCommCommandSetUserGroups, (TCommCommandUserGroupDataList), ())
};

class TCommCommandUserGroupsOK : public TCommCommand {
 public:
  // Success is the type alone, with no registration result, unlike TCommCommandSetUsersOptionsOK.
  SENTROVA_CLASS(TCommCommandUserGroupsOK, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Directory

class TCommCommandGetDomainUserDataList : public TCommCommand {
 public:
  TCommCommandGetDomainUserDataList() = default;
  explicit TCommCommandGetDomainUserDataList(std::string filter) : Filter(std::move(filter)) {}
  // Passed on as text; nothing here checks its syntax.
  std::string Filter;
  SENTROVA_CLASS(TCommCommandGetDomainUserDataList, (TCommCommand), (Filter))
};

class TCommCommandDomainUserDataList : public TCommCommand {
 public:
  TCommCommandDomainUserDataList() = default;
  // Holds a copy of list's items.
  TCommCommandDomainUserDataList(TActiveDirectoryError error, const TDomainUserDataList& list);
  // adOk with an empty List is what a reply built by the default constructor reports.
  TActiveDirectoryError Error = TActiveDirectoryError::adOk;
  std::unique_ptr<TDomainUserDataList> List = std::make_unique<TDomainUserDataList>();
  SENTROVA_CLASS(TCommCommandDomainUserDataList, (TCommCommand), (Error, List))
};

class TCommCommandGetDomainUserGroupDataList : public TCommCommand {
 public:
  TCommCommandGetDomainUserGroupDataList() = default;
  explicit TCommCommandGetDomainUserGroupDataList(std::string filter) : Filter(std::move(filter)) {}
  std::string Filter;
  SENTROVA_CLASS(TCommCommandGetDomainUserGroupDataList, (TCommCommand), (Filter))
};

class TCommCommandDomainUserGroupDataList : public TCommCommand {
 public:
  TCommCommandDomainUserGroupDataList() = default;
  TCommCommandDomainUserGroupDataList(TActiveDirectoryError error, const TDomainUserGroupDataList& list);
  TActiveDirectoryError Error = TActiveDirectoryError::adOk;
  std::unique_ptr<TDomainUserGroupDataList> List = std::make_unique<TDomainUserGroupDataList>();
  SENTROVA_CLASS(TCommCommandDomainUserGroupDataList, (TCommCommand), (Error, List))
};

class TCommCommandGetDomainGroupUserList : public TCommCommand {
 public:
  TCommCommandGetDomainGroupUserList() = default;
  explicit TCommCommandGetDomainGroupUserList(std::string groupFullPath) : GroupFullPath(std::move(groupFullPath)) {}
  // The reply names a GroupFullPath of its own, which lets a receiver tell the replies for several
  // groups apart.
  std::string GroupFullPath;
  SENTROVA_CLASS(TCommCommandGetDomainGroupUserList, (TCommCommand), (GroupFullPath))
};

class TCommCommandDomainGroupUserList : public TCommCommand {
 public:
  TCommCommandDomainGroupUserList() = default;
  // The path and the users are taken by value and moved in.
  TCommCommandDomainGroupUserList(bool ok, std::string groupFullPath, TStringArray users)
      : OK(ok), GroupFullPath(std::move(groupFullPath)), Users(std::move(users)) {}
  // false by default, the opposite of the adOk default of the other two directory replies, so a
  // default-built reply reads as a failure.
  bool OK = false;
  std::string GroupFullPath;
  // A list of names, unlike the single string of TCommCommandUserNames.
  TStringArray Users;
  SENTROVA_CLASS(TCommCommandDomainGroupUserList, (TCommCommand), (OK, GroupFullPath, Users))
};

class TCommCommandRunLDAPSynchronization : public TCommCommand {
 public:
  // Carries no parameters; which directory is read is not part of the message.
  SENTROVA_CLASS(TCommCommandRunLDAPSynchronization, (TCommCommand), ())
};

class TCommCommandLDAPSynchronizationComplete : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLDAPSynchronizationComplete, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Users options

class TCommCommandGetUsersOptions : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetUsersOptions, (TCommCommand), ())
};

class TCommCommandSetUsersOptions : public TCommCommand {
 public:
  TCommCommandSetUsersOptions() = default;
  explicit TCommCommandSetUsersOptions(const TUsersOptions& data) : Data(data) {}
  TUsersOptions Data;
  SENTROVA_CLASS(TCommCommandSetUsersOptions, (TCommCommand), (Data))
};

// The registration result by the class serializer (its identifier as text).
class TCommCommandSetUsersOptionsOK : public TCommCommandRegistrationResult {
 public:
  // Adds no fields; all it carries comes from TCommCommandRegistrationResult.
  SENTROVA_CLASS(TCommCommandSetUsersOptionsOK, (TCommCommandRegistrationResult), ())
};

class TCommCommandUsersOptions : public TCommCommand {
 public:
  TCommCommandUsersOptions() = default;
  explicit TCommCommandUsersOptions(const TUsersOptions& data) : Data(data) {}
  TUsersOptions Data;
  SENTROVA_CLASS(TCommCommandUsersOptions, (TCommCommand), (Data))
};

class TCommCommandUpdateUserLastLogin : public TCommCommand {
 public:
  TCommCommandUpdateUserLastLogin() = default;
  // The user name is moved in; lastLogin is a TDateTime taken by value.
  TCommCommandUpdateUserLastLogin(std::string user, TDateTime lastLogin)
      : User(std::move(user)), LastLogin(lastLogin) {}
  std::string User;
  // Zero unless given, which is what a message made by the default constructor carries.
  TDateTime LastLogin = 0;
  SENTROVA_CLASS(TCommCommandUpdateUserLastLogin, (TCommCommand), (User, LastLogin))
};
// Names LastLogin from outside the class, so a rename of that field must be made here too.
SENTROVA_DATETIME_FIELDS(TCommCommandUpdateUserLastLogin, LastLogin)

// Registers the 38 messages (handed to AddCommandRegistrationProc when this
// unit loads).
void RegisterUserCommands();

}  // namespace sentrova::events

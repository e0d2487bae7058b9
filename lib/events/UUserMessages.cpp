/*
 * Writes and reads the parameters of the user and user-group commands and registers their command
 * classes. User and group lists travel packed under "Users" and "Groups". Extended info travels as
 * plain bytes under "ExtendedInfo". A single record travels as "Data" together with the
 * registration result. The helpers turn every exception into false, so a failed command reports
 * failure instead of throwing. The domain list commands copy their list in the constructor.
 * RegisterUserCommands is queued during static initialization and registers every command class
 * this file names.
 */
#include "lib/events/UUserMessages.h"

#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// The comma expression queues RegisterUserCommands during static initialization; the true value
// exists only to give the call a constant to initialize.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterUserCommands), true);

// Bytes parameter name = the list's binary form, zlib-compressed when packed.
template <class TList>
bool SaveList(TCommParams& params, std::string_view name, TList& list, bool packed) {
  try {
    if (packed) WritePackedList(params, name, list);
    else params.CreateBytesParam(name, list.Serialize());
    return true;
  } catch (...) {
    return false;
  }
}

// The list from that parameter; a missing one (or a packed one that does not
// unpack) reads as an empty list.
template <class TList>
bool LoadList(TCommParams& params, std::string_view name, TList& list, bool packed) {
  try {
    // Clearing first means a failed load leaves an empty list, not a mix of old and new items.
    list.Clear();
    // A packed read is capped at kMaxUserListSize; a plain one is read with the bytes parameter
    // optional.
    return packed ? ReadPackedList(params, name, list, sentrova::base::kMaxUserListSize)
                  : list.Deserialize(params.ReadBytesParam(name, true));
  } catch (...) {
    return false;
  }
}

// Bytes "Data" = the record's Serialize, then the registration result.
template <class TRecord>
bool SaveRecordAndResult(TCommCommandRegistrationResult& command, TCommParams& params, const TRecord& data) {
  try {
    params.CreateBytesParam("Data", data.Serialize());
    // The registration result is written after "Data", so both sit in the same parameter set.
    return command.SaveRegistrationResult(params);
  } catch (...) {
    return false;
  }
}

// The registration result first; without it "Data" is not read.
template <class TRecord>
bool LoadRecordAndResult(TCommCommandRegistrationResult& command, TCommParams& params, TRecord& data) {
  try {
    if (!command.LoadRegistrationResult(params)) return false;
    return data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (...) {
    return false;
  }
}

}  // namespace

// Full user lists are sent packed, unlike the extended info lists below.
bool TCommCommandUserDataList::SaveParams(TCommParams& params) { return SaveList(params, "Users", *Users, true); }

bool TCommCommandUserDataList::LoadParams(TCommParams& params) { return LoadList(params, "Users", *Users, true); }

bool TCommCommandUserExtendedInfo::SaveParams(TCommParams& params) {
  // Extended info is written as the list's plain bytes, without packing.
  return SaveList(params, "ExtendedInfo", *ExtendedInfo, false);
}

bool TCommCommandUserExtendedInfo::LoadParams(TCommParams& params) {
  return LoadList(params, "ExtendedInfo", *ExtendedInfo, false);
}

bool TCommCommandUserGroupExtendedInfo::SaveParams(TCommParams& params) {
  return SaveList(params, "ExtendedInfo", *ExtendedInfo, false);
}

bool TCommCommandUserGroupExtendedInfo::LoadParams(TCommParams& params) {
  return LoadList(params, "ExtendedInfo", *ExtendedInfo, false);
}

// The user record travels under "Data" together with the command's registration result.
bool TCommCommandUser::SaveParams(TCommParams& params) { return SaveRecordAndResult(*this, params, Data); }

bool TCommCommandUser::LoadParams(TCommParams& params) { return LoadRecordAndResult(*this, params, Data); }

// Group lists are packed like user lists.
bool TCommCommandUserGroupDataList::SaveParams(TCommParams& params) { return SaveList(params, "Groups", *Groups, true); }

bool TCommCommandUserGroupDataList::LoadParams(TCommParams& params) { return LoadList(params, "Groups", *Groups, true); }

bool TCommCommandUserGroup::SaveParams(TCommParams& params) { return SaveRecordAndResult(*this, params, Data); }

bool TCommCommandUserGroup::LoadParams(TCommParams& params) { return LoadRecordAndResult(*this, params, Data); }

TCommCommandDomainUserDataList::TCommCommandDomainUserDataList(TActiveDirectoryError error,
                                                               const TDomainUserDataList& list)
    : Error(error) {
  // The command's own List is filled from the caller's list through Assign.
  List->Assign(list);
}

TCommCommandDomainUserGroupDataList::TCommCommandDomainUserGroupDataList(TActiveDirectoryError error,
                                                                         const TDomainUserGroupDataList& list)
    : Error(error) {
  // Same as the user-list constructor: the error is stored and the group list is assigned.
  List->Assign(list);
}

// Every user and group command class is registered here, both requests and replies. It runs
// through the queue set up by kCommandsQueued.
void RegisterUserCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserExtendedInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserExtendedInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserGroupExtendedInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserGroupExtendedInfo>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUser>());
  RegisterCommandClass(CommandClassOf<TCommCommandUser>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserErrorWeakPassword>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserRequestChangePassword>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserWeakPasswordNotification>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetUsers>());
  RegisterCommandClass(CommandClassOf<TCommCommandBlockUser>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserPolicies>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserWatermark>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserGroupDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserGroupDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserGroupNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserGroupNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUserGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetUserGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandUserGroupsOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetDomainUserDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandDomainUserDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetDomainUserGroupDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandDomainUserGroupDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetDomainGroupUserList>());
  RegisterCommandClass(CommandClassOf<TCommCommandDomainGroupUserList>());
  RegisterCommandClass(CommandClassOf<TCommCommandRunLDAPSynchronization>());
  RegisterCommandClass(CommandClassOf<TCommCommandLDAPSynchronizationComplete>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetUsersOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetUsersOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetUsersOptionsOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandUsersOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandUpdateUserLastLogin>());
}

}  // namespace sentrova::events

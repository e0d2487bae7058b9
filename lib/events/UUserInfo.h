#pragma once
// What a client needs beside the user and group records: the extended
// information of a user (its groups and per-object rights) and of a group (its
// per-object rights), and the users and groups found in the directory service.
#include <string>
#include <string_view>

#include "lib/base/USimpleDataList.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/UUserRights.h"

namespace sentrova::events {

using sentrova::base::TStringArray;

// A parameter set of "User", "Groups" and "SystemObjectsRights" (the rights'
// compressed text form).
struct TExtendedUserInfo {
  std::string User;
  std::string Groups;  // the user's group names joined by ","
  TSystemObjectsRightsList SystemObjectsRights;

  static TExtendedUserInfo Create(std::string user, std::string groups,
                                  const TSystemObjectsRightsList& systemObjectsRights) {
    return {std::move(user), std::move(groups), systemObjectsRights};
  }
  TBytes Serialize() const;
  // Missing parameters read empty (bytes that are no parameter set too); the
  // result is that of reading the rights text.
  bool Deserialize(const TBytes& data);
};

// "Group" and "SystemObjectsRights".
struct TExtendedUserGroupInfo {
  std::string Group;
  TSystemObjectsRightsList SystemObjectsRights;

  static TExtendedUserGroupInfo Create(std::string group, const TSystemObjectsRightsList& systemObjectsRights) {
    return {std::move(group), systemObjectsRights};
  }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};

struct TDomainUserData {
  std::string UserName;
  std::string FullName;
  std::string Description;

  static TDomainUserData Create(std::string userName, std::string fullName, std::string description) {
    return {std::move(userName), std::move(fullName), std::move(description)};
  }
};
BOOST_DESCRIBE_STRUCT(TDomainUserData, (), (UserName, FullName, Description))

struct TDomainUserGroupData {
  std::string GroupName;
  std::string Description;
  std::string FullPath;  // the group's path in the directory
  TStringArray Users;    // the members' user names

  static TDomainUserGroupData Create(std::string groupName, std::string description, std::string fullPath,
                                     TStringArray users) {
    return {std::move(groupName), std::move(description), std::move(fullPath), std::move(users)};
  }
};
BOOST_DESCRIBE_STRUCT(TDomainUserGroupData, (), (GroupName, Description, FullPath, Users))

// Always sorted by user name (letter case ignored).
class TExtendedUserInfoList : public TNamedDataList<TExtendedUserInfo, &TExtendedUserInfo::User> {
 public:
  TExtendedUserInfoList();
  // The first item of that user; -1 when none.
  int IndexOf(std::string_view name) const { return Locate(name); }
  // False (groups and rights emptied) when the user is not in the list.
  bool GetInfo(std::string_view user, std::string& userGroups, TSystemObjectsRightsList& systemObjectsRights) const;
  bool GetInfo(std::string_view user, std::string& userGroups) const;
  bool GetInfo(std::string_view user, TSystemObjectsRightsList& systemObjectsRights) const;

  TBytes SerializeItem(const TExtendedUserInfo& item) override { return item.Serialize(); }
  bool DeserializeItem(TExtendedUserInfo& item, const TBytes& data) override { return item.Deserialize(data); }
};

// Always sorted by group name (letter case ignored).
class TExtendedUserGroupInfoList : public TNamedDataList<TExtendedUserGroupInfo, &TExtendedUserGroupInfo::Group> {
 public:
  TExtendedUserGroupInfoList();
  int IndexOf(std::string_view name) const { return Locate(name); }
  // False (rights emptied) when the group is not in the list.
  bool GetInfo(std::string_view group, TSystemObjectsRightsList& systemObjectsRights) const;

  TBytes SerializeItem(const TExtendedUserGroupInfo& item) override { return item.Serialize(); }
  bool DeserializeItem(TExtendedUserGroupInfo& item, const TBytes& data) override { return item.Deserialize(data); }
};

// Sorted by user name only when switched to sorted mode; Locate and Remove by name.
class TDomainUserDataList : public TNamedDataList<TDomainUserData, &TDomainUserData::UserName> {
 public:
  using TNamedDataList::TNamedDataList;
};

// Sorted by group name only when switched to sorted mode; Locate and Remove by name.
class TDomainUserGroupDataList : public TNamedDataList<TDomainUserGroupData, &TDomainUserGroupData::GroupName> {
 public:
  using TNamedDataList::TNamedDataList;
};

}  // namespace sentrova::events

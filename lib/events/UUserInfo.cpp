/*
 * Stores the extended information of users and groups as parameter sets and looks it up in
 * name-sorted lists. A user's set holds its name, its group names and its rights as text; a
 * group's set holds the name and rights only. SerializeInfo and DeserializeInfo serve both kinds,
 * with a null groups pointer for groups. The GetInfo overloads find an entry by name and copy out
 * its fields, clearing them when the name is absent.
 */
#include "lib/events/UUserInfo.h"

#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// Shared by both list constructors, so their lists are always sorted and IndexOf can look up by
// name.
const TSimpleDataListOptions kSorted{TSimpleDataListOption::loSorted};

// A parameter set of the string nameKey and the rights' compressed text.
TBytes SerializeInfo(std::string_view nameKey, const std::string& name, const std::string* groups,
                     const TSystemObjectsRightsList& rights) {
  TCommParams params;
  params.CreateStringParam(nameKey, name);
  // A null pointer, as group info passes, leaves out the "Groups" parameter.
  if (groups) params.CreateStringParam("Groups", *groups);
  params.CreateStringParam("SystemObjectsRights", SystemObjectsRightsToText(rights, true));
  return params.Serialize();
}

bool DeserializeInfo(const TBytes& data, std::string_view nameKey, std::string& name, std::string* groups,
                     TSystemObjectsRightsList& rights) {
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that are no set read as an empty one
    // Each parameter is read with an empty default, so a missing one reads as an empty string.
    name = params.ReadStringParam(nameKey, true, "");
    if (groups) *groups = params.ReadStringParam("Groups", true, "");
    // The name and groups are already assigned when the rights text fails to parse.
    return SystemObjectsRightsFromText(params.ReadStringParam("SystemObjectsRights", true, ""), rights, true);
  } catch (...) {
    // Any exception while reading gives false; fields assigned before the throw keep their new
    // values.
    return false;
  }
}

}  // namespace

TBytes TExtendedUserInfo::Serialize() const { return SerializeInfo("User", User, &Groups, SystemObjectsRights); }

bool TExtendedUserInfo::Deserialize(const TBytes& data) {
  return DeserializeInfo(data, "User", User, &Groups, SystemObjectsRights);
}

TBytes TExtendedUserGroupInfo::Serialize() const {
  return SerializeInfo("Group", Group, nullptr, SystemObjectsRights);
}

bool TExtendedUserGroupInfo::Deserialize(const TBytes& data) {
  return DeserializeInfo(data, "Group", Group, nullptr, SystemObjectsRights);
}

// ---------------------------------------------------------------------------
// Extended information lists

TExtendedUserInfoList::TExtendedUserInfoList() : TNamedDataList(kSorted) {}

bool TExtendedUserInfoList::GetInfo(std::string_view user, std::string& userGroups,
                                    TSystemObjectsRightsList& systemObjectsRights) const {
  const int i = IndexOf(user);
  // The outputs are cleared on a miss so callers never keep values from an earlier lookup.
  if (i < 0) {
    userGroups.clear();
    systemObjectsRights.Rights.clear();
    return false;
  }
  userGroups = (*this)[i].Groups;
  systemObjectsRights = (*this)[i].SystemObjectsRights;
  return true;
}

bool TExtendedUserInfoList::GetInfo(std::string_view user, std::string& userGroups) const {
  TSystemObjectsRightsList rights;
  // The rights are read into a local that is thrown away, so only the groups reach the caller.
  return GetInfo(user, userGroups, rights);
}

bool TExtendedUserInfoList::GetInfo(std::string_view user, TSystemObjectsRightsList& systemObjectsRights) const {
  std::string groups;
  // The groups are read into a local that is thrown away, so only the rights reach the caller.
  return GetInfo(user, groups, systemObjectsRights);
}

TExtendedUserGroupInfoList::TExtendedUserGroupInfoList() : TNamedDataList(kSorted) {}

bool TExtendedUserGroupInfoList::GetInfo(std::string_view group, TSystemObjectsRightsList& systemObjectsRights) const {
  const int i = IndexOf(group);
  if (i < 0) {
    systemObjectsRights.Rights.clear();
    return false;
  }
  systemObjectsRights = (*this)[i].SystemObjectsRights;
  return true;
}

}  // namespace sentrova::events

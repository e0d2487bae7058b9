#include "lib/events/UUserInfo.h"

#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

const TSimpleDataListOptions kSorted{TSimpleDataListOption::loSorted};

// A parameter set of the string nameKey and the rights' compressed text.
TBytes SerializeInfo(std::string_view nameKey, const std::string& name, const std::string* groups,
                     const TSystemObjectsRightsList& rights) {
  TCommParams params;
  params.CreateStringParam(nameKey, name);
  if (groups) params.CreateStringParam("Groups", *groups);
  params.CreateStringParam("SystemObjectsRights", SystemObjectsRightsToText(rights, true));
  return params.Serialize();
}

bool DeserializeInfo(const TBytes& data, std::string_view nameKey, std::string& name, std::string* groups,
                     TSystemObjectsRightsList& rights) {
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that are no set read as an empty one
    name = params.ReadStringParam(nameKey, true, "");
    if (groups) *groups = params.ReadStringParam("Groups", true, "");
    return SystemObjectsRightsFromText(params.ReadStringParam("SystemObjectsRights", true, ""), rights, true);
  } catch (...) {
    return false;
  }
}

const std::string& UserOf(const TExtendedUserInfo& item) { return item.User; }
const std::string& GroupOf(const TExtendedUserGroupInfo& item) { return item.Group; }
const std::string& DomainUserOf(const TDomainUserData& item) { return item.UserName; }
const std::string& DomainGroupOf(const TDomainUserGroupData& item) { return item.GroupName; }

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

TExtendedUserInfoList::TExtendedUserInfoList() : TSerializableSimpleDataList(kSorted) {}

int TExtendedUserInfoList::Compare(const TExtendedUserInfo& left, const TExtendedUserInfo& right) const {
  return TextCompare(left.User, right.User);
}

int TExtendedUserInfoList::IndexOf(std::string_view name) const { return LocateByName(*this, name, &UserOf); }

bool TExtendedUserInfoList::GetInfo(std::string_view user, std::string& userGroups,
                                    TSystemObjectsRightsList& systemObjectsRights) const {
  const int i = IndexOf(user);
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
  return GetInfo(user, userGroups, rights);
}

bool TExtendedUserInfoList::GetInfo(std::string_view user, TSystemObjectsRightsList& systemObjectsRights) const {
  std::string groups;
  return GetInfo(user, groups, systemObjectsRights);
}

TExtendedUserGroupInfoList::TExtendedUserGroupInfoList() : TSerializableSimpleDataList(kSorted) {}

int TExtendedUserGroupInfoList::Compare(const TExtendedUserGroupInfo& left,
                                        const TExtendedUserGroupInfo& right) const {
  return TextCompare(left.Group, right.Group);
}

int TExtendedUserGroupInfoList::IndexOf(std::string_view name) const { return LocateByName(*this, name, &GroupOf); }

bool TExtendedUserGroupInfoList::GetInfo(std::string_view group, TSystemObjectsRightsList& systemObjectsRights) const {
  const int i = IndexOf(group);
  if (i < 0) {
    systemObjectsRights.Rights.clear();
    return false;
  }
  systemObjectsRights = (*this)[i].SystemObjectsRights;
  return true;
}

// ---------------------------------------------------------------------------
// Directory lists

int TDomainUserDataList::Compare(const TDomainUserData& left, const TDomainUserData& right) const {
  return TextCompare(left.UserName, right.UserName);
}

int TDomainUserDataList::Locate(std::string_view name) const { return LocateByName(*this, name, &DomainUserOf); }

void TDomainUserDataList::Remove(std::string_view name) {
  if (const int i = Locate(name); i >= 0) Delete(i);
}

int TDomainUserGroupDataList::Compare(const TDomainUserGroupData& left, const TDomainUserGroupData& right) const {
  return TextCompare(left.GroupName, right.GroupName);
}

int TDomainUserGroupDataList::Locate(std::string_view name) const {
  return LocateByName(*this, name, &DomainGroupOf);
}

void TDomainUserGroupDataList::Remove(std::string_view name) {
  if (const int i = Locate(name); i >= 0) Delete(i);
}

}  // namespace sentrova::events

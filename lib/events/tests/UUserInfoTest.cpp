/*
 * Tests extended user and group information and domain group records: their golden byte form,
 * round trips, and the sorted, case-insensitive lists that find them by name. Rights travel inside
 * these records as the compressed text from SystemObjectsRightsToText, and the expected bytes are
 * assembled with Cat, Header and Entry.
 */
#include "lib/events/UUserInfo.h"

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;
using namespace test;

// Two rights entries, one with an object id and name, one with names only, used as the fixture in
// every comparison.
TSystemObjectsRightsList TwoRights() {
  return {{{TUserRightType::urCameraPlayback, "0b13c700-0000-0000-0000-f17735000001", "Entrada"},
           {TUserRightType::urWebPages, "", "Portal,Intranet"}}};
}

TEST(LibEventsUserInfo, GoldenFormAndRoundTrip) {
  const auto info = TExtendedUserInfo::Create("ana", "Vigias,Gerentes", TwoRights());
  // The expected rights entry is the compressed text, since true asks SystemObjectsRightsToText to
  // pack it.
  const std::string rights = SystemObjectsRightsToText(TwoRights(), true);
  EXPECT_EQ(info.Serialize(), Cat({Header(3), Entry("User", kString, TextData("ana")),
                                   Entry("Groups", kString, TextData("Vigias,Gerentes")),
                                   Entry("SystemObjectsRights", kString, TextData(rights))}));
  TExtendedUserInfo back;
  ASSERT_TRUE(back.Deserialize(info.Serialize()));
  EXPECT_EQ(back.User, "ana");
  EXPECT_EQ(back.Groups, "Vigias,Gerentes");
  EXPECT_EQ(back.SystemObjectsRights, TwoRights());

  const auto group = TExtendedUserGroupInfo::Create("Vigias", TwoRights());
  EXPECT_EQ(group.Serialize(), Cat({Header(2), Entry("Group", kString, TextData("Vigias")),
                                    Entry("SystemObjectsRights", kString, TextData(rights))}));
  TExtendedUserGroupInfo groupBack;
  ASSERT_TRUE(groupBack.Deserialize(group.Serialize()));
  EXPECT_EQ(groupBack.SystemObjectsRights, TwoRights());

  // Bytes that are no parameter set read as nothing at all.
  EXPECT_TRUE(back.Deserialize({7, 7, 7}));
  // The fields are cleared rather than kept from the earlier successful read.
  EXPECT_EQ(back.User, "");
  EXPECT_EQ(back.Groups, "");
  EXPECT_TRUE(back.SystemObjectsRights.Rights.empty());

  // Members serialize as a nested string-array byte block.
  const auto domainGroup = TDomainUserGroupData::Create("G", "D", "CN=G,DC=corp", {"ana", "bruno"});
  TDomainUserGroupDataList groups;
  groups.Add(domainGroup);
  EXPECT_EQ(groups.SerializeItem(domainGroup),
            Cat({Header(4), Entry("GroupName", kString, TextData("G")), Entry("Description", kString, TextData("D")),
                 Entry("FullPath", kString, TextData("CN=G,DC=corp")),
                 Entry("Users", kBytes, TStringArrayHelper::Serialize({"ana", "bruno"}))}));
  TDomainUserGroupDataList groupsBack;
  ASSERT_TRUE(groupsBack.Deserialize(groups.Serialize()));
  EXPECT_EQ(groupsBack[0].Users, (TStringArray{"ana", "bruno"}));
}

// Extended info lists keep entries sorted by name regardless of letter case, so "Ana" comes before
// "bruno".
TEST(LibEventsUserInfo, SortedListsAndLookups) {
  TExtendedUserInfoList list;
  list.Add(TExtendedUserInfo::Create("bruno", "B", {}));
  list.Add(TExtendedUserInfo::Create("Ana", "A", TwoRights()));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].User, "Ana");
  EXPECT_EQ(list[1].User, "bruno");
  EXPECT_EQ(list.IndexOf("ANA"), 0);
  EXPECT_EQ(list.IndexOf("carla"), -1);

  std::string groups = "stale";
  TSystemObjectsRightsList rights = TwoRights();
  // A miss returns false and clears both outputs, groups from "stale" and rights from the fixture.
  EXPECT_FALSE(list.GetInfo("carla", groups, rights));
  EXPECT_EQ(groups, "");
  EXPECT_TRUE(rights.Rights.empty());
  EXPECT_TRUE(list.GetInfo("ana", groups, rights));
  EXPECT_EQ(groups, "A");
  EXPECT_EQ(rights, TwoRights());
  // The overload without rights fills groups only.
  EXPECT_TRUE(list.GetInfo("BRUNO", groups));
  EXPECT_EQ(groups, "B");

  TExtendedUserInfoList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].SystemObjectsRights, TwoRights());

  TExtendedUserGroupInfoList groupList;
  groupList.Add(TExtendedUserGroupInfo::Create("Zeta", {}));
  groupList.Add(TExtendedUserGroupInfo::Create("alfa", TwoRights()));
  // "alfa" sorts before "Zeta", which plain byte order would put first.
  EXPECT_EQ(groupList[0].Group, "alfa");
  EXPECT_TRUE(groupList.GetInfo("ALFA", rights));
  EXPECT_EQ(rights, TwoRights());
  EXPECT_FALSE(groupList.GetInfo("beta", rights));
  EXPECT_TRUE(rights.Rights.empty());

  // The directory lists find alike in sorted and unsorted mode.
  TDomainUserDataList users;
  // Unsorted, the list keeps insertion order with Bruno at index 1; sorted, the order becomes ana,
  // Bruno, carla, Bruno is again at index 1, and Locate is checked in both modes.
  for (const char* name : {"carla", "Bruno", "ana"}) users.Add(TDomainUserData::Create(name, "", ""));
  EXPECT_EQ(users.Locate("BRUNO"), 1);
  users.SetSorted(true);
  EXPECT_EQ(users[0].UserName, "ana");
  EXPECT_EQ(users.Locate("BRUNO"), 1);
  EXPECT_EQ(users.Locate("dora"), -1);
  users.Remove("ANA");
  EXPECT_EQ(users.Count(), 2);
  EXPECT_EQ(users.Locate("ana"), -1);
}

}  // namespace
}  // namespace sentrova::events

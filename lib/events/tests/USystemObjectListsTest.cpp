/*
 * Tests system object lists: their text and binary forms, and lookups by type, name or QUID in
 * sorted and unsorted lists. It also tests the index of group QUIDs that the list keeps beside its
 * items. Add, Delete, Clear, Assign and Deserialize keep that index in step, while SetItem leaves
 * it alone, which the tests use to build lists holding two groups with one QUID. Group data lists,
 * their dictionary keyed by QUID, and conversions between group records and system objects come
 * last.
 */
#include "lib/events/USystemObjectLists.h"

#include <gtest/gtest.h>

#include "lib/base/UObjectDictionary.h"

namespace sentrova::events {
namespace {

using enum TSystemObjectType;
using sentrova::base::EDuplicateKey;
using sentrova::base::TSimpleDataListOption;
using sentrova::base::TSimpleDataListOptions;

const TQUID kLobby = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
const TQUID kHall = TQUID::CreateNew("1a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");

// Makes an object with only its type, name and optional QUID set.
TSystemObjectData Named(TSystemObjectType type, std::string name, const TQUID& quid = {}) {
  return TSystemObjectData::Create(type, quid, std::move(name), "", TQUID{}, {});
}

std::vector<std::string> Names(const TSystemObjectDataList& list) {
  std::vector<std::string> out;
  for (const auto& o : list) out.push_back(o.ObjectName);
  return out;
}

TEST(LibEventsSystemObjectLists, TextFormRoundTripKeepsTheGroupIndex) {
  TSystemObjectDataList list;
  list.Add(TSystemObjectData::Create(soCamera, TQUID{}, "Cam 1", "desc", TQUID{}, {1}));
  list.Add(TSystemObjectData::Create(soObjectGroup, kLobby, "Lobby", "", kHall, {2}));
  const std::string text = list.SaveToString();
  // Items are separated by commas. An object without a QUID is written as its type number and name
  // joined by ";", dropping description and data. A group is written with OT, ID and NM keys,
  // without its parent or data.
  EXPECT_EQ(text, "1;Cam 1,OT:22;ID:" + kLobby.ToString() + ";NM:Lobby");

  TSystemObjectDataList back;
  // soUser is the type for items that carry none; both items here carry their own.
  ASSERT_TRUE(back.LoadFromString(text, soUser));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0].ObjectType, soCamera);
  EXPECT_EQ(back[0].ObjectName, "Cam 1");
  EXPECT_TRUE(back[0].ObjectDescription.empty() && back[0].ObjectData.empty());
  EXPECT_EQ(back[1].ObjectQUID, kLobby);
  std::string name;
  // Loading rebuilds the group index from the group item.
  ASSERT_TRUE(back.GetGroupName(kLobby, name));
  EXPECT_EQ(name, "Lobby");

  TSystemObjectDataList empty;
  EXPECT_EQ(empty.SaveToString(), "");
}

TEST(LibEventsSystemObjectLists, LoadFromStringCases) {
  struct TCase {
    std::string Text;
    bool Result;
    std::vector<std::string> Names;
  };
  // Every case loads into a list already holding "old", and every load clears it, even an empty or
  // failing one. In "a, 6;b ," spaces are trimmed and the empty trailing item is skipped.
  const TCase cases[] = {
      {"", true, {}},
      {"a, 6;b ,", true, {"a", "b"}},
      {"a,x;Cam", false, {}},                     // a type that is no number clears the list
      {"a,1;a;b;c,d", false, {"a"}},              // a malformed item stops; what came before stays
      {"a,x;y;z,b", true, {"a", "b"}},            // three parts without the keys: skipped
      {"OT:22;ID:" + kLobby.ToString() + ";NM:g,OT:22;ID:" + kLobby.ToString() + ";NM:h", false, {}},  // duplicate group
  };
  for (const auto& c : cases) {
    TSystemObjectDataList list;
    list.Add(Named(soMap, "old"));
    // soCamera is the type for items that carry none.
    EXPECT_EQ(list.LoadFromString(c.Text, soCamera), c.Result) << c.Text;
    EXPECT_EQ(Names(list), c.Names) << c.Text;
  }

  TSystemObjectDataList list;
  // LoadFromObjectString reads names only. It splits at the given separator, trims each name,
  // skips empty items and gives each the soIODevice type.
  list.LoadFromObjectString(" a | b |", soIODevice, '|');
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list[1].ObjectType, soIODevice);
}

TEST(LibEventsSystemObjectLists, SortedAndUnsortedLookups) {
  for (bool sorted : {false, true}) {
    // The sorted list orders by name ignoring case.
    TSystemObjectDataList list(sorted ? TSimpleDataListOptions{TSimpleDataListOption::loSorted}
                                      : TSimpleDataListOptions{});
    list.Add(Named(soUser, "zed"));
    list.Add(Named(soCamera, "Gate", kHall));
    list.Add(Named(soCamera, "Bay"));
    list.Add(Named(soCamera, "alpha"));
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    if (sorted) {
      EXPECT_EQ(Names(list), (std::vector<std::string>{"alpha", "Bay", "Gate", "zed"}));
    }

    // Name lookups ignore case but require the type to match.
    EXPECT_GE(list.IndexOf(soCamera, "BAY"), 0);
    EXPECT_EQ(list.IndexOf(soUser, "bay"), -1);
    // A camera with a QUID is found by name only in an unsorted list.
    EXPECT_EQ(list.IndexOf(soCamera, "Gate") >= 0, !sorted);
    // A QUID lookup finds "Gate" in both kinds of list.
    EXPECT_EQ(list[list.IndexOf(soCamera, kHall)].ObjectName, "Gate");
    EXPECT_EQ(list.IndexOf(soCamera, kLobby), -1);
    // With a QUID given the name is ignored; with an empty QUID the name decides.
    EXPECT_EQ(list.IndexOf(soCamera, kHall, "whatever"), list.IndexOf(soCamera, kHall));
    EXPECT_EQ(list.IndexOf(soCamera, TQUID{}, "bay"), list.IndexOf(soCamera, "Bay"));
    // A QUID text looks up by QUID, whatever the type.
    EXPECT_EQ(list.IndexOfNameOrQUID(soCamera, kHall.ToString()), list.IndexOf(soCamera, kHall));
    // "Zed" is not QUID text, so the lookup goes by name, ignoring case.
    EXPECT_TRUE(list.ExistsNameOrQUID(soUser, "Zed"));
    EXPECT_FALSE(list.Exists(soUser, kHall));
  }
}

TEST(LibEventsSystemObjectLists, GroupIndexFollowsAddDeleteAndClear) {
  TSystemObjectDataList list;
  list.Add(Named(soObjectGroup, "Lobby", kLobby));
  list.Add(Named(soCamera, "Cam"));
  list.Add(TSystemObjectData::Create(soObjectGroup, kHall, "Hall", "", kLobby, {}));
  TSystemObjectGroupData group;
  // GetGroupData reads the group, parent included, through the QUID index.
  ASSERT_TRUE(list.GetGroupData(kHall, group));
  EXPECT_EQ(group.Name, "Hall");
  EXPECT_EQ(group.Parent, kLobby);

  // A second group with an indexed QUID: appended, then refused by the index.
  EXPECT_THROW(list.Add(Named(soObjectGroup, "Other", kHall)), EDuplicateKey);
  EXPECT_EQ(list.Count(), 4);
  ASSERT_TRUE(list.GetGroupData(kHall, group));
  EXPECT_EQ(group.Name, "Hall");

  // Out-of-range indexes are ignored.
  list.Delete(-1);
  list.Delete(list.Count());
  EXPECT_EQ(list.Count(), 4);

  list.Delete(0);  // Lobby leaves the index
  EXPECT_FALSE(list.GetGroupData(kLobby, group));
  // A failed GetGroupData clears group, while a failed GetGroupName below leaves name as it was.
  EXPECT_TRUE(group.QUID.IsEmpty() && group.Name.empty());
  std::string name = "kept";
  EXPECT_FALSE(list.GetGroupName(kLobby, name));
  EXPECT_EQ(name, "kept");

  // Clear with a type removes only items of that type, along with their index entries.
  list.Clear(soObjectGroup);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Cam"});
  EXPECT_FALSE(list.GetGroupName(kHall, name));

  list.Add(Named(soObjectGroup, "Lobby", kLobby));
  list.Add(Named(soUser, "bob"));
  // Delete with a set removes items of every listed type.
  list.Delete(TSystemObjectTypes{soObjectGroup, soUser});
  EXPECT_EQ(Names(list), std::vector<std::string>{"Cam"});
  list.Add(Named(soObjectGroup, "Lobby", kLobby));  // the index is free again
  list.Clear();
  EXPECT_FALSE(list.GetGroupName(kLobby, name));
  EXPECT_EQ(list.Count(), 0);

  // Loading the binary form rebuilds the index; a duplicate group fails the load.
  list.Add(Named(soObjectGroup, "Lobby", kLobby));
  TSystemObjectDataList loaded;
  ASSERT_TRUE(loaded.Deserialize(list.Serialize()));
  EXPECT_TRUE(loaded.GetGroupName(kLobby, name));
  TSystemObjectDataList twice;
  twice.Add(Named(soObjectGroup, "a", kLobby));
  twice.Add(Named(soObjectGroup, "b", kHall));
  twice.SetItem(1, Named(soObjectGroup, "b", kLobby));  // the setter leaves the index alone
  EXPECT_TRUE(twice.GetGroupName(kHall, name));
  // The serialized list holds two groups with kLobby, so rebuilding the index on load hits the
  // duplicate and fails.
  EXPECT_FALSE(loaded.Deserialize(twice.Serialize()));
}

TEST(LibEventsSystemObjectLists, AssignValidateAndTexts) {
  TSystemObjectDataList source;
  source.Add(Named(soCamera, "b"));
  source.Add(Named(soScheduledEvent, "night", kLobby));
  source.Add(Named(soCamera, "a"));
  source.Add(Named(soObjectGroup, "g", kHall));

  TSystemObjectDataList sorted(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  // Assign puts the items in the target's own order and carries the group index over.
  sorted.Assign(source);
  EXPECT_TRUE(sorted.Sorted());
  EXPECT_EQ(Names(sorted), (std::vector<std::string>{"a", "b", "g", "night"}));
  std::string name;
  EXPECT_TRUE(sorted.GetGroupName(kHall, name));
  // A null source clears the list.
  sorted.Assign(nullptr);
  EXPECT_EQ(sorted.Count(), 0);

  TSystemObjectDataList twoGroups;
  twoGroups.Add(Named(soObjectGroup, "g", kHall));
  // SetItem changes the QUID without touching the index, so the next Add of kLobby succeeds.
  twoGroups.SetItem(0, Named(soObjectGroup, "g", kLobby));
  twoGroups.Add(Named(soObjectGroup, "h", kLobby));
  sorted.Add(Named(soUser, "gone"));
  // Assign throws on the second kLobby group.
  EXPECT_THROW(sorted.Assign(twoGroups), EDuplicateKey);
  EXPECT_TRUE(sorted.Sorted());  // restored after the failed add

  // Names are joined by commas in list order, with no trailing comma.
  EXPECT_EQ(source.GetNames(soCamera), "b,a");
  sentrova::base::TStringArray names{"stale"};
  // The array form replaces the contents, so "stale" is gone.
  source.GetNames(soCamera, names);
  EXPECT_EQ(names, (sentrova::base::TStringArray{"b", "a"}));
  EXPECT_EQ(source.GetQUIDs(soScheduledEvent), kLobby.ToString());
  // GetQUIDsOrNames gives the QUID where an item has one and the name otherwise.
  EXPECT_EQ(source.GetQUIDsOrNames(soCamera), "b,a");
  EXPECT_EQ(source.GetQUIDsOrNames(soScheduledEvent), kLobby.ToString());
  EXPECT_EQ(source.GetNames(soUser), "");
  // ObjectTypes gives the set of types present.
  EXPECT_TRUE(source.ObjectTypes() == (TSystemObjectTypes{soCamera, soScheduledEvent, soObjectGroup}));

  // Only what the other list also holds stays, refreshed from it.
  TSystemObjectDataList current;
  current.Add(Named(soCamera, "A"));
  current.Add(Named(soCamera, "gone"));
  current.Add(TSystemObjectData::Create(soScheduledEvent, kLobby, "renamed?", "", TQUID{}, {}));
  // Items are matched by QUID when they have one and otherwise by name ignoring case, and each
  // match is replaced by the source item. "A" becomes "a", the scheduled event takes the name
  // "night", and "gone" is dropped.
  current.ValidateFrom(source);
  EXPECT_EQ(Names(current), (std::vector<std::string>{"a", "night"}));

  current.Remove(soCamera, TQUID{}, "A");
  // Removing an absent item changes nothing.
  current.Remove(soCamera, TQUID{}, "absent");
  EXPECT_EQ(Names(current), std::vector<std::string>{"night"});
}

TEST(LibEventsSystemObjectLists, GroupsDictionaryAndConversions) {
  TSystemObjectGroupDataList groups;
  groups.Add(TSystemObjectGroupData::Create(kLobby, "first", TQUID{}));
  groups.Add(TSystemObjectGroupData::Create(kHall, "hall", kLobby));
  groups.Add(TSystemObjectGroupData::Create(kLobby, "second", TQUID{}));
  // The dictionary keeps the first group for each QUID, so "second" is dropped and two entries
  // remain.
  TSystemObjectGroupDataDictionary dictionary(groups);
  EXPECT_EQ(dictionary.Count(), 2);
  TSystemObjectGroupData found;
  ASSERT_TRUE(dictionary.TryGetValue(kLobby, found));
  EXPECT_EQ(found.Name, "first");
  int seen = 0;
  // Iteration yields pairs whose key is the group's own QUID.
  for (const auto& [quid, group] : dictionary) seen += quid == group.QUID;
  EXPECT_EQ(seen, 2);
  // Adding an existing key throws rather than replacing the entry.
  EXPECT_THROW(dictionary.Add(kHall, found), EDuplicateKey);

  const TSystemObjectGroupData hall = TSystemObjectGroupData::Create(kHall, "Hall", kLobby);
  // Passing false builds the object without group data, so FromSystemObject cannot read it back
  // and leaves the target untouched.
  const TSystemObjectData withoutData = hall.ToSystemObject(soObjectGroup, false);
  EXPECT_EQ(withoutData.ObjectType, soObjectGroup);
  EXPECT_EQ(withoutData.ObjectGroup, kLobby);
  TSystemObjectGroupData back = TSystemObjectGroupData::Create(kLobby, "untouched", TQUID{});
  EXPECT_FALSE(back.FromSystemObject(withoutData));
  EXPECT_EQ(back.Name, "untouched");
  // With data included, the group reads back from an object of another group type.
  ASSERT_TRUE(back.FromSystemObject(hall.ToSystemObject(soLPRZoneGroup, true)));
  EXPECT_EQ(back.QUID, kHall);
  EXPECT_EQ(back.Name, "Hall");
  EXPECT_EQ(back.Parent, kLobby);

  std::string diff;
  EXPECT_FALSE(hall.AnalyseDiff(hall, diff));
  EXPECT_EQ(diff, "");
  // An unchanged group returns false with an empty text; a changed one gives Name and Parent lines
  // in the record diff format.
  EXPECT_TRUE(hall.AnalyseDiff(TSystemObjectGroupData::Create(kHall, "Hall 2", TQUID{}), diff));
  EXPECT_EQ(diff, "Name: Hall -> Hall 2\r\nParent: " + kLobby.ToString() + " -> 00000000-0000-0000-0000-000000000000\r\n");

  TSystemObjectIDList ids;
  ids.Add(TSystemObjectID::Create(kHall, "Hall"));
  TSystemObjectIDList idsBack;
  // The ID list survives a round trip through its binary form.
  ASSERT_TRUE(idsBack.Deserialize(ids.Serialize()));
  EXPECT_EQ(idsBack[0].ObjectQUID, kHall);
}

}  // namespace
}  // namespace sentrova::events

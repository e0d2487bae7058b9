/*
 * Tests TSimpleDataList in sorted and unsorted modes, where strings compare ignoring case. It
 * covers the Locate search modes, the ItemRemoved hook, and the serializable lists. In the
 * serialized form, the count is stored as "CO" and each item as a byte parameter "REC<n>" holding
 * its own parameter set. Records are described with Boost.Describe, so the record serializer can
 * reach their fields and enumerators by name.
 */
#include "lib/base/USimpleDataList.h"

#include <gtest/gtest.h>

namespace sentrova::base {
namespace test_lists {

enum class TShade { shNone, shDark };
BOOST_DESCRIBE_ENUM(TShade, shNone, shDark)

struct TPoint3 {
  std::int32_t X = 0;
  std::string Label;
  TStringArray Tags;
  TShade Shade = TShade::shNone;
};
// The serializer reads and writes these four fields under the names X, Label, Tags and Shade.
BOOST_DESCRIBE_STRUCT(TPoint3, (), (X, Label, Tags, Shade))

}  // namespace test_lists

namespace {
using test_lists::TPoint3;

// Copies the items in list order, so they can be compared to a vector.
std::vector<std::string> Values(const TSimpleDataList<std::string>& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(LibBaseSimpleDataList, SortedInsertionAndIgnoredIndex) {
  TSimpleStringList list(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  // Sorting ignores case, so "b", "A", "c" come out as A, b, c.
  for (const char* s : {"b", "A", "c"}) list.Add(s);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"A", "b", "c"}));
  // A sorted list ignores the index given to Insert, so "z" lands at the end, not at 0.
  list.Insert(0, "z");
  EXPECT_EQ(Values(list), (std::vector<std::string>{"A", "b", "c", "z"}));
  EXPECT_EQ(list.Add("B"), 1);  // an equal item: goes before or at it
  // After "B" is added, the list is A, B, b, c, z, so "C" matches "c" at index 3.
  EXPECT_EQ(list.IndexOf("C"), 3);
  EXPECT_TRUE(list.Exists("z"));
}

TEST(LibBaseSimpleDataList, UnsortedKeepsOrderUntilSorted) {
  TSimpleStringList list;
  for (const char* s : {"d", "b", "a", "c", "b"}) list.Add(s);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"d", "b", "a", "c", "b"}));
  // An unsorted list also matches ignoring case and returns the first match.
  EXPECT_EQ(list.IndexOf("B"), 1);
  list.Insert(1, "x");
  // After Insert the list is d, x, b, a, c, b, and Exchange swaps the first two entries.
  list.Exchange(0, 1);
  EXPECT_EQ(list[0], "x");
  // Turning sorting on reorders the items already held.
  list.SetSorted(true);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"a", "b", "b", "c", "d", "x"}));
  // Remove drops one "b" (leaving a, b, c, d, x), and Delete(0) then drops "a".
  list.Remove("B");
  list.Delete(0);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"b", "c", "d", "x"}));
  // Index 4 is one past the last item, and -1 is below the first; both raise EListError.
  EXPECT_THROW(list.Delete(4), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  TSimpleStringList other;
  other.Add("c");
  other.Add("X");
  // Items found in the other list are removed ignoring case, so "X" takes out "x" and "c" goes as
  // well.
  list.RemoveItems(other);
  EXPECT_EQ(Values(list), (std::vector<std::string>{"b", "d"}));
  list.SetItem(0, "zz");  // in place, no re-sort
  EXPECT_EQ(Values(list), (std::vector<std::string>{"zz", "d"}));

  std::vector<std::string> walked;
  // MoveNext must be called before the first Current.
  auto e = list.GetEnumerator();
  while (e.MoveNext()) walked.push_back(e.Current());
  EXPECT_EQ(walked, Values(list));
}

TEST(LibBaseSimpleDataList, LocateModes) {
  TSimpleStringList list(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  for (const char* s : {"a", "b", "c"}) list.Add(s);
  // Returns the sign of item against value, ignoring case.
  auto cmp = [](const std::string& item, const std::string& v) { return TextCompare(item, v); };
  // Mode 0 finds only an equal item. Mode 1 gives the nearest item below the value, and mode 2 the
  // nearest above. Mode 3 gives the nearest above, or the last item when none is above, as the
  // "bb" and "d" cases show.
  EXPECT_EQ(list.Locate(std::string("bb"), cmp, 1), 1);
  EXPECT_EQ(list.Locate(std::string("bb"), cmp, 2), 2);
  EXPECT_EQ(list.Locate(std::string("bb"), cmp, 0), -1);
  EXPECT_EQ(list.Locate(std::string("bb"), cmp, 3), 2);
  EXPECT_EQ(list.Locate(std::string("B"), cmp, 0), 1);
  EXPECT_EQ(list.Locate(std::string("0"), cmp, 1), -1);
  EXPECT_EQ(list.Locate(std::string("0"), cmp, 2), 0);
  EXPECT_EQ(list.Locate(std::string("d"), cmp, 1), 2);
  EXPECT_EQ(list.Locate(std::string("d"), cmp, 2), -1);
  EXPECT_EQ(list.Locate(std::string("d"), cmp, 3), 2);
  TSimpleStringList empty;
  // An empty list yields -1.
  EXPECT_EQ(empty.Locate(std::string("a"), cmp, 3), -1);
}

TEST(LibBaseSimpleDataList, ItemRemovedSeesEveryLeavingValue) {
  struct TTracked : TSimpleDataList<int> {
    std::vector<int> removed;
    // Records each value as it leaves. The exception thrown for 2 must be swallowed by Delete.
    void ItemRemoved(int& v) override {
      removed.push_back(v);
      if (v == 2) throw std::runtime_error("ignored");
    }
  } list;
  for (int i : {1, 2, 3}) list.Add(i);
  list.Delete(1);
  list.Clear();
  // Delete(1) reports 2 first; Clear then reports 1 and 3 in list order.
  EXPECT_EQ(list.removed, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(list.Count(), 0);

  TSimpleStringList sorted(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  TSimpleStringList source;
  source.Add("b");
  source.Add("a");
  // Assigning into a sorted list sorts the copied items.
  sorted.Assign(source);
  EXPECT_EQ(Values(sorted), (std::vector<std::string>{"a", "b"}));
  // Assigning from null empties the list.
  sorted.Assign(nullptr);
  EXPECT_EQ(sorted.Count(), 0);
}

TEST(LibBaseSerializableLists, StringListForms) {
  TSerializableStringList list;
  list.Add("x");
  list.Add("y");
  TCommParams p;
  // SaveParams writes the count as "CO" and each item as "REC<index>". Each item holds a parameter
  // set with the string under "Data".
  ASSERT_TRUE(list.SaveParams(p));
  EXPECT_EQ(p.ReadIntegerParam("CO"), 2);
  TCommParams item;
  ASSERT_TRUE(item.Deserialize(p.ReadBytesParam("REC1")));
  EXPECT_EQ(item.ReadStringParam("Data"), "y");

  TSerializableStringList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  EXPECT_EQ(Values(back), (std::vector<std::string>{"x", "y"}));

  TCommParams noCo;
  // A parameter set without "CO" loads as an empty list and counts as success.
  EXPECT_TRUE(back.LoadParams(noCo));
  EXPECT_EQ(back.Count(), 0);

  TCommParams missing;
  missing.CreateIntegerParam("CO", 2);
  missing.CreateBytesParam("REC0", p.ReadBytesParam("REC0"));
  // "CO" promises 2 items, but only REC0 exists, so loading fails and keeps the item read before
  // the gap.
  EXPECT_FALSE(back.LoadParams(missing));
  EXPECT_EQ(Values(back), std::vector<std::string>{"x"});

  // A huge count from outside stops at the first missing item.
  TCommParams huge;
  huge.CreateIntegerParam("CO", 2000000000);
  EXPECT_FALSE(back.LoadParams(huge));
  // The missing REC0 ends the load at once, leaving no items.
  EXPECT_EQ(back.Count(), 0);

  EXPECT_EQ(list.Join(','), "x,y");
  TSerializableStringList none;
  EXPECT_EQ(none.Join(','), "");
  // Load splits on commas and trims each item. The trailing comma adds no item.
  none.Load(" a , b,");
  EXPECT_EQ(Values(none), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(none.IndexOf("B"), 1);
}

TEST(LibBaseSerializableLists, ItemThatFailsKeepsOnlyTheItemsBefore) {
  TSerializableStringList list;
  TCommParams good;
  good.CreateStringParam("Data", "ok");
  TCommParams bad;
  bad.CreateIntegerParam("Data", 1);  // another kind: the item fails
  TCommParams p;
  p.CreateIntegerParam("CO", 3);
  p.CreateBytesParam("REC0", good.Serialize());
  p.CreateBytesParam("REC1", bad.Serialize());
  p.CreateBytesParam("REC2", good.Serialize());
  // Loading stops at REC1, so the valid REC2 is never read.
  EXPECT_FALSE(list.LoadParams(p));
  EXPECT_EQ(Values(list), std::vector<std::string>{"ok"});
}

TEST(LibBaseSerializableLists, DateTimesAndRecords) {
  TSerializableDateTimeList dates(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  dates.Add(3.5);
  dates.Add(1.25);
  TSerializableDateTimeList back;
  ASSERT_TRUE(back.Deserialize(dates.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  // The reloaded list is unsorted but keeps the stored order, which the sorted source had made
  // 1.25, 3.5.
  EXPECT_EQ(back[0], 1.25);
  EXPECT_EQ(back.IndexOf(3.5), 1);
  // The integer 2 is compared as the time 2.0, which is not in the list.
  EXPECT_EQ(back.IndexOf(2), -1);

  // Record items through the record serializer, each read into a fresh record:
  // parts missing from an item (an array, an enumeration) keep their defaults,
  // not the values of the item before.
  TSerializableSimpleDataList<TPoint3> points;
  points.Add({1, "one", {"t"}, test_lists::TShade::shDark});
  TCommParams second;
  second.CreateIntegerParam("X", 2);
  second.CreateStringParam("Label", "two");
  TCommParams p;
  p.CreateIntegerParam("CO", 2);
  p.CreateBytesParam("REC0", points.SerializeItem(points[0]));
  p.CreateBytesParam("REC1", second.Serialize());
  TSerializableSimpleDataList<TPoint3> loaded;
  ASSERT_TRUE(loaded.LoadParams(p));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded[0].Shade, test_lists::TShade::shDark);
  EXPECT_EQ(loaded[1].X, 2);
  // REC1 has no Tags or Shade, so the fresh record keeps an empty array and shNone.
  EXPECT_TRUE(loaded[1].Tags.empty());
  EXPECT_EQ(loaded[1].Shade, test_lists::TShade::shNone);

  TSerializableSimpleDataList<int> notRecords;  // no item form: loading any item fails
  notRecords.Add(1);
  TSerializableSimpleDataList<int> intBack;
  EXPECT_FALSE(intBack.Deserialize(notRecords.Serialize()));
}

TEST(LibBaseSerializableLists, CountsAndBytesFromOutside) {
  TSerializableStringList list;
  TCommParams negative;
  negative.CreateIntegerParam("CO", -3);
  TCommParams otherKind;
  otherKind.CreateStringParam("CO", "2");
  // A negative count, or a "CO" stored as a string, loads as an empty list and succeeds. The stale
  // item is dropped either way.
  for (TCommParams* p : {&negative, &otherKind}) {
    list.Add("stale");
    EXPECT_TRUE(list.LoadParams(*p));
    EXPECT_EQ(list.Count(), 0);
  }

  // Bytes that are not a parameter set fail; no bytes are an empty list.
  list.Add("stale");
  // The same check for bytes that do not parse as a parameter set, which also leaves the list
  // empty.
  EXPECT_FALSE(list.Deserialize(TBytes{0x05, 0xFF}));
  EXPECT_EQ(list.Count(), 0);
  list.Add("stale");
  EXPECT_TRUE(list.Deserialize(TBytes{}));
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace sentrova::base

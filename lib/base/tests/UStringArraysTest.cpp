/*
 * Tests text helpers for three forms. Delimited lists have trimmed items that compare ignoring
 * case. Parameter strings concatenate items of the form "<length>-<item>", where each item is
 * "key:value". Integer arrays are written as comma-separated text. It also tests the string array
 * helpers and the serializable string array, which stores "Count" and "Item<n>" in a parameter
 * set.
 */
#include "lib/base/UStringArrays.h"

#include <gtest/gtest.h>

#include "lib/base/UCommParams.h"

namespace sentrova::base {
namespace {

TEST(LibBaseDelimitedLists, SplitDelimited) {
  struct Case {
    const char* text;
    TStringArray items;
  } cases[] = {
      {" a , b,", {"a", "b"}}, {",", {""}}, {",a", {"", "a"}}, {"", {}},
      {"a,,b", {"a", "", "b"}}, {"  ", {}}, {"x", {"x"}},
  };
  for (const auto& c : cases) {
    // Starting with "stale" shows that the output array is replaced, not appended to.
    TStringArray items{"stale"};
    EXPECT_EQ(SplitDelimited(c.text, items, ','), static_cast<int>(c.items.size())) << c.text;
    EXPECT_EQ(items, c.items) << c.text;
    EXPECT_EQ(CountDelimitedItems(c.text, ','), static_cast<int>(c.items.size())) << c.text;
  }
}

TEST(LibBaseDelimitedLists, AddRemoveAndDiff) {
  std::string list = "a";
  // " A " matches "a" and is skipped. The added items end with a delimiter, so "a" becomes
  // "a,b,c,".
  AddDelimitedItems(list, "b, A ,c", ',');
  EXPECT_EQ(list, "a,b,c,");
  list = "a;b";
  AddDelimitedItems(list, "b;c", ';');
  EXPECT_EQ(list, "a;b;c;");
  list = "";
  // Adding nothing to an empty list adds no delimiter.
  AddDelimitedItems(list, "", ',');
  EXPECT_EQ(list, "");

  list = "a,b,c";
  EXPECT_TRUE(RemoveDelimitedItems(list, "B", ','));
  // A removal rewrites the list with a trailing delimiter; a failed removal leaves the text as it
  // was.
  EXPECT_EQ(list, "a,c,");
  list = "a,b,c";
  EXPECT_FALSE(RemoveDelimitedItems(list, "x", ','));
  EXPECT_EQ(list, "a,b,c");

  std::string added, removed;
  // The old list has two "b" and the new one has one, so one "b" counts as removed along with "a".
  EXPECT_TRUE(DiffDelimitedLists("a,b,b", "b,c", added, removed, ','));
  EXPECT_EQ(added, "c");
  EXPECT_EQ(removed, "a,b");
  // The lists are equal after trimming and ignoring case, so the result is false and both outputs
  // are emptied.
  EXPECT_FALSE(DiffDelimitedLists("A, b", "b,a", added, removed, ','));
  EXPECT_EQ(added, "");
  EXPECT_EQ(removed, "");

  EXPECT_TRUE(DelimitedListHasItem("x, Y ,z", " y", ','));
  EXPECT_FALSE(DelimitedListHasItem("x,y", "w", ','));
}

TEST(LibBaseParamStrings, JoinAndWalk) {
  const std::string s = JoinParamString({"ID:1", "", "NO:a-b"});
  // "ID:1" has 4 characters and "NO:a-b" has 6. The empty item is left out, and the "-" inside the
  // value does not upset the walk.
  EXPECT_EQ(s, "4-ID:16-NO:a-b");
  EXPECT_EQ(CountParamString(s), 2);
  EXPECT_EQ(SplitParamString(s), (TStringArray{"ID:1", "NO:a-b"}));
  TStringArray one(1);
  EXPECT_EQ(SplitParamString(s, one), 2);  // counted, not stored beyond the size
  EXPECT_EQ(one, TStringArray{"ID:1"});

  // Lengths count UTF-16 code units: "é" is one unit, "😀" two.
  const std::string u = JoinParamString({"K:\xC3\xA9", "E:\xF0\x9F\x98\x80"});
  // "K:é" is 3 UTF-16 units and "E:😀" is 4.
  EXPECT_EQ(u, "3-K:\xC3\xA9" "4-E:\xF0\x9F\x98\x80");
  EXPECT_EQ(SplitParamString(u), (TStringArray{"K:\xC3\xA9", "E:\xF0\x9F\x98\x80"}));

  // After "4-ID:1", the next length "x" is not a number, so the walk stops.
  EXPECT_EQ(SplitParamString("4-ID:1x-abc"), TStringArray{"ID:1"});  // bad length ends the walk
  // A length of 9 runs past the 2 remaining characters, so the item takes what is left.
  EXPECT_EQ(SplitParamString("9-ab"), TStringArray{"ab"});           // short last item
  EXPECT_EQ(CountParamString("-abc"), 0);
  EXPECT_EQ(CountParamString(""), 0);
  // The value lookup ignores case, so "no" finds "NO", while ParamStringHasKey matches case
  // exactly.
  EXPECT_EQ(GetParamStringValue(s, "no"), "a-b");
  EXPECT_TRUE(ParamStringHasKey(s, "ID"));
  EXPECT_FALSE(ParamStringHasKey(s, "id"));
}

TEST(LibBaseParamStrings, Items) {
  TStringArray items{"id:1"};
  // GetParamItemValue ignores case, but ParamItemExists matches exactly.
  EXPECT_EQ(GetParamItemValue(items, "ID"), "1");
  EXPECT_FALSE(ParamItemExists(items, "ID"));
  EXPECT_TRUE(ParamItemExists(items, "id"));
  AddParamItem(items, "NO", "x:y");
  std::string key, value;
  // The item is split at the first colon, so "x:y" stays whole as the value.
  SplitParamItem(items[1], key, value);
  EXPECT_EQ(key, "NO");
  EXPECT_EQ(value, "x:y");
  // Without a colon, the key is empty and the whole text is the value.
  SplitParamItem("plain", key, value);
  EXPECT_EQ(key, "");
  EXPECT_EQ(value, "plain");
  // Returns the items joined as a parameter string after the change.
  EXPECT_EQ(SetParamItemValue(items, "NO", "z"), "4-id:14-NO:z");
  EXPECT_EQ(SetParamItemValue(items, "XX", "z"), "4-id:14-NO:z");  // absent key adds nothing
}

TEST(LibBaseIntegerArrays, ToAndFromText) {
  EXPECT_EQ(IntegerArrayToString({}), "");
  EXPECT_EQ(IntegerArrayToString({1, -2, 3}), "1,-2,3");
  TIntegerArray values;
  // Parsing fails at "x", but 1 and 2 are stored and the failed entry still takes a third slot.
  EXPECT_FALSE(StringToIntegerArray(values, "1, 2,x"));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  EXPECT_TRUE(StringToIntegerArray(values, ""));
  EXPECT_TRUE(values.empty());
  // The number does not fit a 32-bit integer, so parsing fails.
  EXPECT_FALSE(StringToIntegerArray(values, "99999999999"));
  EXPECT_TRUE(StringToIntegerArray(values, "-5,+6"));
  EXPECT_EQ(values, (TIntegerArray{-5, 6}));
}

TEST(LibBaseStringArrays, HelperOperations) {
  TStringArray a;
  TStringArrayHelper::Add(a, "One");
  TStringArrayHelper::Add(a, " one ", true);  // trimmed, case-insensitive membership
  // "Two" matches "two" ignoring case and is skipped.
  TStringArrayHelper::AddArray(a, {"two", "Two", "three"}, true);
  EXPECT_EQ(a, (TStringArray{"One", "two", "three"}));
  EXPECT_EQ(TStringArrayHelper::IndexOf(a, "THREE "), 2);
  TStringArrayHelper::Remove(a, "TWO");
  // Index 7 is out of range, and Delete ignores it without raising.
  TStringArrayHelper::Delete(a, 7);
  EXPECT_EQ(a, (TStringArray{"One", "three"}));
  // Quoting doubles any single quote inside an item.
  EXPECT_EQ(TStringArrayHelper::Join({"a", "it's"}, ',', true), "'a','it''s'");
  EXPECT_EQ(TStringArrayHelper::Join({}, ','), "");

  TStringArray sorted{"c", "A", "b"};
  TStringArrayHelper::Sort(sorted);
  EXPECT_EQ(sorted, (TStringArray{"A", "b", "c"}));
  int index = -1;
  // When nothing matches, index gives the insertion point, 1. A match ignoring case also reports
  // its index.
  EXPECT_FALSE(TStringArrayHelper::BinarySearch({"a", "c"}, "b", index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(TStringArrayHelper::BinarySearch({"a", "c"}, "C", index));
  EXPECT_EQ(index, 1);
}

TEST(LibBaseStringArrays, SerializedFormAndReading) {
  TSerializableStringArray a;
  a.Add("x");
  a.Add("y");
  TCommParams p;
  ASSERT_TRUE(p.Deserialize(a.Serialize()));
  EXPECT_EQ(p.ReadIntegerParam("Count"), 2);
  EXPECT_EQ(p.ReadStringParam("Item1"), "y");

  TSerializableStringArray b;
  ASSERT_TRUE(b.Deserialize(a.Serialize()));
  EXPECT_TRUE(b.IsEqual(a));

  // Bytes that are not a parameter set leave the array unchanged.
  EXPECT_FALSE(b.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(b.Count(), 2);

  // A stored count is held to the items actually present; a missing item
  // between present ones reads as empty.
  struct TCase {
    std::int32_t Count;
    std::vector<std::pair<std::string, std::string>> Items;
    TStringArray Expected;
  };
  const TCase cases[] = {
      {5, {{"Item0", "cam"}}, {"cam"}},
      {1000000000, {{"Item0", "a"}}, {"a"}},
      {3, {{"Item0", "a"}, {"Item2", "c"}}, {"a", "", "c"}},
      {2, {{"Item0", "a"}, {"Item1", "b"}, {"Item2", "c"}}, {"a", "b"}},
      {4, {}, {}},
      {-4, {{"Item0", "a"}}, {}},
  };
  for (const auto& c : cases) {
    TCommParams q;
    q.CreateIntegerParam("Count", c.Count);
    for (const auto& [name, value] : c.Items) q.CreateStringParam(name, value);
    ASSERT_TRUE(b.Deserialize(q.Serialize()));
    EXPECT_EQ(b.Items(), c.Expected) << "Count " << c.Count;
  }
}

}  // namespace
}  // namespace sentrova::base

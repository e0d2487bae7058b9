#pragma once
// String arrays, separator-delimited lists held in one string ("a,b,c") and
// parameter strings: "Key:Value" items packed as runs of "<length>-<item>",
// where the length counts UTF-16 code units ("4-ID:14-NO:x").
//
// Items of delimited lists and string arrays are compared trimmed and without
// regard to letter case (TextEquals); sorting uses TextCompare.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/describe/class.hpp>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

using TIntegerArray = std::vector<std::int32_t>;

// Operations on a TStringArray, in place.
class TStringArrayHelper {
 public:
  static void Clear(TStringArray& items) { items.clear(); }
  // With unique, only when IndexOf(value) is -1.
  static void Add(TStringArray& items, std::string value, bool unique = false);
  // Every item of values; with unique each one only when not yet present
  // (duplicates inside values are skipped too).
  static void AddArray(TStringArray& items, const TStringArray& values, bool unique = false);
  static void AddStrings(TStringArray& items, const std::vector<std::string>& source,
                         bool unique = false) {
    AddArray(items, source, unique);
  }
  // An index outside 0..Count-1 does nothing.
  static void Delete(TStringArray& items, int index);
  // Removes the first item equal to value under TextEquals (not trimmed).
  static void Remove(TStringArray& items, std::string_view value);
  static void RemoveArray(TStringArray& items, const TStringArray& values);
  static int Count(const TStringArray& items) { return static_cast<int>(items.size()); }
  // With quotedStrings each item is put in single quotes, inner quotes doubled.
  static std::string Join(const TStringArray& items, char separator, bool quotedStrings = false);
  static void Split(TStringArray& items, std::string_view data, char separator);
  // First index whose trimmed item equals the trimmed value (TextEquals); -1 when none.
  static int IndexOf(const TStringArray& items, std::string_view value);
  static bool Exists(const TStringArray& items, std::string_view value) {
    return IndexOf(items, value) >= 0;
  }
  static void CopyFrom(TStringArray& items, const TStringArray& values) { items = values; }
  static void Sort(TStringArray& items);
  // Over a sorted array; index is the first position whose item is not less than
  // value (the insertion point when not found).
  static bool BinarySearch(const TStringArray& items, std::string_view value, int& index);
  static bool IsEmpty(const TStringArray& items) { return items.empty(); }
  // A parameter set with Integer "Count" and the strings "Item0", "Item1", ...
  static TBytes Serialize(const TStringArray& items);
  // "Count" items, held to the last "Item<i>" present (a missing one between
  // reads as empty). False (array unchanged) when data is not a parameter set.
  static bool Deserialize(TStringArray& items, const TBytes& data);
};

// A record holding one string array. The generic record serializer sees no field
// in it (its description is empty); it writes itself through Serialize.
class TSerializableStringArray {
 public:
  TSerializableStringArray() = default;
  TSerializableStringArray(TStringArray items) : items_(std::move(items)) {}  // NOLINT

  const TStringArray& Items() const { return items_; }
  TStringArray& Items() { return items_; }
  const std::string& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }

  void Add(std::string value, bool unique = false) { TStringArrayHelper::Add(items_, std::move(value), unique); }
  void Add(const char* value, bool unique = false) { Add(std::string(value), unique); }
  void Add(const TSerializableStringArray& value, bool unique = false) {
    TStringArrayHelper::AddArray(items_, value.items_, unique);
  }
  void Add(const TStringArray& source, bool unique = false) {
    TStringArrayHelper::AddArray(items_, source, unique);
  }
  void Delete(int index) { TStringArrayHelper::Delete(items_, index); }
  void Remove(std::string_view value) { TStringArrayHelper::Remove(items_, value); }
  void Remove(const TSerializableStringArray& values) { TStringArrayHelper::RemoveArray(items_, values.items_); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  std::string Join(char separator, bool quotedStrings = false) const {
    return TStringArrayHelper::Join(items_, separator, quotedStrings);
  }
  // Same count and each pair of items equal exactly.
  bool IsEqual(const TSerializableStringArray& equalTo) const { return items_ == equalTo.items_; }
  void Split(std::string_view data, char separator) { TStringArrayHelper::Split(items_, data, separator); }
  int IndexOf(std::string_view data) const { return TStringArrayHelper::IndexOf(items_, data); }
  bool Exists(std::string_view data) const { return TStringArrayHelper::Exists(items_, data); }
  void CopyFrom(const TStringArray& data) { items_ = data; }
  void Sort() { TStringArrayHelper::Sort(items_); }
  bool BinarySearch(std::string_view value, int& index) const {
    return TStringArrayHelper::BinarySearch(items_, value, index);
  }
  bool IsEmpty() const { return items_.empty(); }
  TBytes Serialize() const { return TStringArrayHelper::Serialize(items_); }
  bool Deserialize(const TBytes& data) { return TStringArrayHelper::Deserialize(items_, data); }

 private:
  TStringArray items_;
};
BOOST_DESCRIBE_STRUCT(TSerializableStringArray, (), ())

// A decimal 32-bit integer with an optional sign and nothing else.
bool TryStrToInt32(std::string_view text, std::int32_t& value);

// The items in decimal joined with "," (empty text for no item).
std::string IntegerArrayToString(const TIntegerArray& values);
// Splits text at ","; false at the first item that is not an integer (the items
// after it are not converted). An empty text gives an empty array and true.
bool StringToIntegerArray(TIntegerArray& values, std::string_view text);

// Delimited lists.
int CountDelimitedItems(std::string_view text, char separator);
// Pieces between separators, each trimmed; a trailing separator adds no empty
// item, a leading or doubled one does. Returns the number of items.
int SplitDelimited(std::string_view text, TStringArray& items, char separator = ',');
TStringArray SplitDelimited(std::string_view text, char separator = ',');
bool StringArrayHasText(const TStringArray& items, std::string_view text);
bool DelimitedListHasItem(std::string_view list, std::string_view item, char separator);
// Appends the pieces of items not yet in list, each followed by separator.
void AddDelimitedItems(std::string& list, std::string_view items, char separator);
// Rebuilds list without the pieces found in items; true (and list replaced) only
// when at least one piece was removed.
bool RemoveDelimitedItems(std::string& list, std::string_view items, char separator);
// Items only in the new list (added) and only in the old one (removed), each
// joined with separator; true when either is not empty.
bool DiffDelimitedLists(std::string_view oldList, std::string_view newList, std::string& added,
                        std::string& removed, char separator);

// "Key:Value" items and parameter strings.
void AddParamItem(TStringArray& items, std::string_view key, std::string_view value);
void SplitParamItem(std::string_view item, std::string& key, std::string& value);
std::string GetParamItemValue(const TStringArray& items, std::string_view key);
bool ParamItemExists(const TStringArray& items, std::string_view key);
std::string SetParamItemValue(TStringArray& items, std::string_view key, std::string_view value);
std::string JoinParamString(const TStringArray& items);
int CountParamString(std::string_view s);
// Stores the items of s in items, which the caller sizes (CountParamString);
// items beyond its size are counted but not stored. Returns the number of runs.
int SplitParamString(std::string_view s, TStringArray& items);
// The items of s in an array of the right size.
TStringArray SplitParamString(std::string_view s);
std::string GetParamStringValue(std::string_view s, std::string_view key);
bool ParamStringHasKey(std::string_view s, std::string_view key);

// Counted lists, as configurations keep them in one parameter string: the item
// "CO:" n, then itemKey + i ":" the text of item i, for i = 1 .. n.
std::string JoinCountedParamList(std::string_view itemKey, const TStringArray& itemTexts);

// Such a text, split once. Keys are found without regard to ASCII case; of
// repeated keys the first counts.
class TCountedParamList {
 public:
  TCountedParamList(std::string_view text, std::string_view itemKey);
  // "CO" as a 32-bit number; 0 when it is missing or not a number.
  std::int32_t Count() const;
  // Count held to 0 .. the number of items in the text, so that a count from
  // outside sizes nothing beyond what the text can fill.
  std::size_t BoundedCount() const;
  // The text of item index (from 1); nullptr when the text has none.
  const std::string* Item(std::int32_t index) const;

 private:
  std::size_t itemCount_ = 0;
  std::optional<std::string> count_;
  std::unordered_map<std::int32_t, std::string> items_;
};

}  // namespace sentrova::base

/*
 * Implements the string-array helpers, delimited lists and parameter strings declared alongside.
 * Every delimited-list function goes through SplitDelimited, which trims the text and each piece,
 * so membership tests, adds, removes and diffs all see trimmed pieces. JoinParamString writes
 * parameter strings, prefixing each item with its UTF-16 length. WalkParamString reads them back
 * after converting the text to UTF-16, so those lengths cut it at the same places. Every reader
 * (count, split, value lookup, TCountedParamList) drives that one walker with a different
 * callback, and string arrays travel through TCommParams for Serialize and Deserialize.
 */
#include "lib/base/UStringArrays.h"

#include <algorithm>
#include <charconv>

#include "lib/base/UCommParams.h"
#include "base/Utf.h"

namespace sentrova::base {

namespace {

// Both sides are trimmed before the case-insensitive comparison, so " a " matches "A".
bool SameTrimmed(std::string_view a, std::string_view b) { return TextEquals(Trim(a), Trim(b)); }

// Walks the runs of a parameter string; fn(item) for every run.
template <class Fn>
int WalkParamString(std::string_view s, Fn&& fn) {
  // The length prefixes count UTF-16 code units, so the walk runs over the converted text; a
  // character such as é is one unit here but two bytes in the UTF-8 input.
  const std::u16string u = dossiva::base::Utf8ToUtf16(s);
  const std::size_t len = u.size();
  std::size_t start = 0;
  int count = 0;
  // Characters other than '-' are only judged when the next '-' arrives, so trailing text with no
  // '-' is ignored. Tracing "4-ID:14-NO:x": at p=1 the length 4 gives "ID:1" and p jumps to 5; at
  // p=7 the length 4 gives "NO:x" and p becomes 11, so two runs.
  for (std::size_t p = 0; p < len; ++p) {
    if (u[p] != u'-') continue;
    // The text from start up to p must be a decimal length.
    if (p == start) break;
    std::size_t itemLen = 0;
    bool ok = true;
    for (std::size_t i = start; i < p; ++i) {
      // A non-digit ends the whole walk, not just this run; the 2^40 cap keeps itemLen * 10 from
      // overflowing.
      if (u[i] < u'0' || u[i] > u'9' || itemLen > (std::size_t{1} << 40)) {
        ok = false;
        break;
      }
      itemLen = itemLen * 10 + (u[i] - u'0');
    }
    if (!ok) break;
    // An item longer than the remaining text is cut to what is left, and the walk then ends
    // because p moves past the end.
    const std::size_t take = std::min(itemLen, len - p - 1);
    fn(dossiva::base::Utf16ToUtf8(std::u16string_view(u).substr(p + 1, take)));
    ++count;
    p += itemLen;  // the loop's ++p steps past the item
    // The next length text begins right after the item, so a '-' inside an item is never taken as
    // a separator.
    start = p + 1;
    if (p >= len) break;
  }
  return count;
}

}  // namespace

bool TryStrToInt32(std::string_view text, std::int32_t& value) {
  // std::from_chars rejects a leading '+', so it is dropped here; spaces and trailing characters
  // fail the full-length check, so " 12" and "12x" fail, and out-of-range numbers fail through the
  // error code.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// ---------------------------------------------------------------------------
// TStringArrayHelper

void TStringArrayHelper::Add(TStringArray& items, std::string value, bool unique) {
  // The duplicate check is trimmed and case-insensitive, so adding " Abc" to ["abc"] with unique
  // does nothing.
  if (unique && IndexOf(items, value) >= 0) return;
  items.push_back(std::move(value));
}

void TStringArrayHelper::AddArray(TStringArray& items, const TStringArray& values, bool unique) {
  // Appending to the vector being iterated could reallocate it under the loop, so a self-append
  // works on a copy.
  if (&items == &values) {
    const TStringArray copy = values;
    AddArray(items, copy, unique);
    return;
  }
  // Each Add checks against items as they grow, so with unique a value repeated inside values is
  // added once.
  for (const auto& v : values) Add(items, v, unique);
}

void TStringArrayHelper::Delete(TStringArray& items, int index) {
  if (index < 0 || index >= Count(items)) return;
  items.erase(items.begin() + index);
}

void TStringArrayHelper::Remove(TStringArray& items, std::string_view value) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (TextEquals(*it, value)) {
      // Returning right after erase matters: the iterator is invalid once erased, and only the
      // first match is removed.
      items.erase(it);
      return;
    }
  }
}

void TStringArrayHelper::RemoveArray(TStringArray& items, const TStringArray& values) {
  const TStringArray copy = values;  // values may be items itself
  for (const auto& v : copy) Remove(items, v);
}

std::string TStringArrayHelper::Join(const TStringArray& items, char separator, bool quotedStrings) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    // ["it's","b"] with ',' and quoting gives 'it''s','b'.
    if (quotedStrings) {
      out += '\'';
      for (char c : items[i]) {
        if (c == '\'') out += '\'';
        out += c;
      }
      out += '\'';
    } else {
      out += items[i];
    }
  }
  return out;
}

void TStringArrayHelper::Split(TStringArray& items, std::string_view data, char separator) {
  // The items are replaced, not appended to.
  SplitDelimited(data, items, separator);
}

int TStringArrayHelper::IndexOf(const TStringArray& items, std::string_view value) {
  // The value is trimmed once; every item is trimmed again on each comparison, a linear scan.
  const std::string v = Trim(value);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (TextEquals(Trim(items[i]), v)) return static_cast<int>(i);
  return -1;
}

void TStringArrayHelper::Sort(TStringArray& items) {
  // std::sort is not stable, so items equal under TextCompare may change their relative order.
  std::sort(items.begin(), items.end(),
            [](const std::string& a, const std::string& b) { return TextCompare(a, b) < 0; });
}

bool TStringArrayHelper::BinarySearch(const TStringArray& items, std::string_view value, int& index) {
  // Requires items sorted by TextCompare, as Sort leaves them. For ["a","c"], searching "b" gives
  // index 1 and false.
  auto it = std::lower_bound(items.begin(), items.end(), value,
                             [](const std::string& a, std::string_view b) { return TextCompare(a, b) < 0; });
  index = static_cast<int>(it - items.begin());
  return it != items.end() && TextCompare(*it, value) == 0;
}

TBytes TStringArrayHelper::Serialize(const TStringArray& items) {
  TCommParams params;
  // Count comes first and each item is stored under its zero-based index, the layout Deserialize
  // reads back.
  params.CreateIntegerParam("Count", static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    params.CreateStringParam("Item" + std::to_string(i), items[i]);
  return params.Serialize();
}

bool TStringArrayHelper::Deserialize(TStringArray& items, const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // With Count 1000 but only Count, Item0 and Item1 present, the clamp gives 3 (the parameter
    // count) and the loop below drops to 2 because Item2 is missing.
    std::int32_t count = params.ReadIntegerParam("Count", true, 0);
    // A count from outside never sizes the array beyond the parameters present,
    // and ends at the last item actually there: "Count" is no item.
    count = std::clamp(count, 0, params.GetCount());
    while (count > 0 && !params.ParamExists("Item" + std::to_string(count - 1))) --count;
    // The items are built in a fresh array and moved in only at the end, so a failure or exception
    // leaves items as they were.
    TStringArray result(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
      result[static_cast<std::size_t>(i)] = params.ReadStringParam("Item" + std::to_string(i), true, "");
    items = std::move(result);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Integer arrays

std::string IntegerArrayToString(const TIntegerArray& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  return out;
}

bool StringToIntegerArray(TIntegerArray& values, std::string_view text) {
  TStringArray items;
  SplitDelimited(text, items, ',');
  // The array is sized before converting, so after a failure it keeps its full size with
  // unconverted entries at 0. Pieces are trimmed, so "1, 2" converts, while ",1" fails on its
  // empty first piece.
  values.assign(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!TryStrToInt32(items[i], values[i])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Delimited lists

int CountDelimitedItems(std::string_view text, char separator) {
  const std::string t = Trim(text);
  if (t.empty()) return 0;
  // A final separator ends the last item instead of starting an empty one: "a,b," gives 2, "a,,b"
  // gives 3 and "," gives 1.
  const int separators = static_cast<int>(std::count(t.begin(), t.end(), separator));
  return t.back() == separator ? separators : separators + 1;
}

int SplitDelimited(std::string_view text, TStringArray& items, char separator) {
  const std::string t = Trim(text);
  const int count = CountDelimitedItems(t, separator);
  items.assign(static_cast<std::size_t>(count), std::string());
  std::size_t start = 0;
  for (int i = 0; i < count; ++i) {
    // Every iteration but possibly the last finds a separator, and the last item runs to the end:
    // "a, b ,,c" gives "a", "b", "" and "c".
    std::size_t end = t.find(separator, start);
    if (end == std::string::npos) end = t.size();
    items[static_cast<std::size_t>(i)] = Trim(std::string_view(t).substr(start, end - start));
    start = end + 1;
  }
  return count;
}

TStringArray SplitDelimited(std::string_view text, char separator) {
  TStringArray items;
  SplitDelimited(text, items, separator);
  return items;
}

bool StringArrayHasText(const TStringArray& items, std::string_view text) {
  for (const auto& item : items)
    if (SameTrimmed(item, text)) return true;
  return false;
}

bool DelimitedListHasItem(std::string_view list, std::string_view item, char separator) {
  // The list is split anew on each call, so testing many items against one list repeats the split.
  return StringArrayHasText(SplitDelimited(list, separator), item);
}

void AddDelimitedItems(std::string& list, std::string_view items, char separator) {
  // The list is trimmed and given a trailing separator so that pieces can be appended directly,
  // each followed by its own separator.
  list = Trim(list);
  if (!list.empty() && list.back() != separator) list += separator;
  for (const auto& piece : SplitDelimited(Trim(items), separator)) {
    // Membership is checked against the list as it grows, so a repeated piece is added once: list
    // "a" with items "b,a,b" becomes "a,b,".
    if (piece.empty() || DelimitedListHasItem(list, piece, separator)) continue;
    list += piece;
    list += separator;
  }
}

bool RemoveDelimitedItems(std::string& list, std::string_view items, char separator) {
  try {
    std::string rebuilt;
    bool removed = false;
    // Only surviving trimmed pieces are kept, each followed by separator: removing "b" from "a, b
    // ,c" gives "a,c,".
    for (const auto& piece : SplitDelimited(list, separator)) {
      if (DelimitedListHasItem(items, piece, separator)) {
        removed = true;
        continue;
      }
      rebuilt += piece;
      rebuilt += separator;
    }
    // When nothing matched, list keeps its original untrimmed text. An exception also returns
    // false with list unchanged, because list is replaced only after the loop.
    if (!removed) return false;
    list = std::move(rebuilt);
    return true;
  } catch (...) {
    return false;
  }
}

bool DiffDelimitedLists(std::string_view oldList, std::string_view newList, std::string& added,
                        std::string& removed, char separator) {
  const TStringArray oldItems = SplitDelimited(oldList, separator);
  const TStringArray newItems = SplitDelimited(newList, separator);
  // Each old item consumes at most one unmatched equal new item, so duplicates count: old "a,a,b"
  // against new "a,c" removes "a,b" and adds "c".
  std::vector<bool> matched(newItems.size(), false);
  TStringArray removedItems;
  for (const auto& o : oldItems) {
    bool found = false;
    for (std::size_t j = 0; j < newItems.size(); ++j) {
      if (!matched[j] && TextEquals(o, newItems[j])) {
        matched[j] = true;
        found = true;
        break;
      }
    }
    if (!found) removedItems.push_back(o);
  }
  TStringArray addedItems;
  for (std::size_t j = 0; j < newItems.size(); ++j)
    if (!matched[j]) addedItems.push_back(newItems[j]);
  added = TStringArrayHelper::Join(addedItems, separator);
  removed = TStringArrayHelper::Join(removedItems, separator);
  return !added.empty() || !removed.empty();
}

// ---------------------------------------------------------------------------
// Parameter strings

void AddParamItem(TStringArray& items, std::string_view key, std::string_view value) {
  std::string item(key);
  item += ':';
  item += value;
  items.push_back(std::move(item));
}

void SplitParamItem(std::string_view item, std::string& key, std::string& value) {
  // Only the first colon splits, so "URL:a:b" gives key "URL" and value "a:b"; an item without a
  // colon has an empty key.
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) {
    key.clear();
    value = std::string(item);
    return;
  }
  key = std::string(item.substr(0, colon));
  value = std::string(item.substr(colon + 1));
}

std::string GetParamItemValue(const TStringArray& items, std::string_view key) {
  const std::string prefix = std::string(key) + ":";
  for (const auto& item : items) {
    // The prefix includes the colon, so key "ID" does not match "IDX:1"; the match ignores case
    // and the first matching item wins.
    if (item.size() >= prefix.size() && TextEquals(std::string_view(item).substr(0, prefix.size()), prefix))
      return item.substr(prefix.size());
  }
  return {};
}

bool ParamItemExists(const TStringArray& items, std::string_view key) {
  const std::string prefix = std::string(key) + ":";
  for (const auto& item : items)
    if (item.starts_with(prefix)) return true;
  return false;
}

std::string SetParamItemValue(TStringArray& items, std::string_view key, std::string_view value) {
  const std::string prefix = std::string(key) + ":";
  // Every item with the exact prefix is rewritten, and a missing key adds nothing; the whole array
  // is returned joined.
  for (auto& item : items)
    if (item.starts_with(prefix)) item = prefix + std::string(value);
  return JoinParamString(items);
}

std::string JoinParamString(const TStringArray& items) {
  std::string out;
  for (const auto& item : items) {
    // Empty items are dropped. Lengths count UTF-16 units to match WalkParamString: "ID:1" becomes
    // "4-ID:1".
    if (item.empty()) continue;
    out += std::to_string(dossiva::base::Utf16Length(item));
    out += '-';
    out += item;
  }
  return out;
}

int CountParamString(std::string_view s) {
  return WalkParamString(s, [](std::string&&) {});
}

int SplitParamString(std::string_view s, TStringArray& items) {
  std::size_t i = 0;
  return WalkParamString(s, [&](std::string&& item) {
    // Runs beyond the size of items are walked and counted but discarded.
    if (i < items.size()) items[i] = std::move(item);
    ++i;
  });
}

TStringArray SplitParamString(std::string_view s) {
  TStringArray items;
  WalkParamString(s, [&](std::string&& item) { items.push_back(std::move(item)); });
  return items;
}

std::string GetParamStringValue(std::string_view s, std::string_view key) {
  return GetParamItemValue(SplitParamString(s), key);
}

bool ParamStringHasKey(std::string_view s, std::string_view key) {
  return ParamItemExists(SplitParamString(s), key);
}

std::string JoinCountedParamList(std::string_view itemKey, const TStringArray& itemTexts) {
  TStringArray items;
  items.reserve(itemTexts.size() + 1);
  // Indexes start at 1: key "EV" with ["x","y"] gives "4-CO:25-EV1:x5-EV2:y".
  AddParamItem(items, "CO", std::to_string(itemTexts.size()));
  for (std::size_t i = 0; i < itemTexts.size(); ++i)
    AddParamItem(items, std::string(itemKey) + std::to_string(i + 1), itemTexts[i]);
  return JoinParamString(items);
}

TCountedParamList::TCountedParamList(std::string_view text, std::string_view itemKey) {
  WalkParamString(text, [&](std::string&& item) {
    // Every run counts, including the "CO" run and runs of other keys, so BoundedCount's bound is
    // the number of runs.
    ++itemCount_;
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return;
    const std::string_view key = std::string_view(item).substr(0, colon);
    if (TextEqualsAscii(key, "CO")) {
      // Only the first "CO" is kept.
      if (!count_) count_ = item.substr(colon + 1);
      return;
    }
    // The key and the index in decimal as written: "EV01" or "EV+1" names no item.
    if (key.size() <= itemKey.size() || !TextEqualsAscii(key.substr(0, itemKey.size()), itemKey)) return;
    const std::string_view digits = key.substr(itemKey.size());
    std::int32_t index = 0;
    // The key is longer than itemKey, so digits is never empty. The first-digit test rejects a
    // leading 0 or sign that TryStrToInt32 would take, and emplace keeps the first text for a
    // repeated index.
    if (digits.front() >= '1' && digits.front() <= '9' && TryStrToInt32(digits, index))
      items_.emplace(index, item.substr(colon + 1));
  });
}

std::int32_t TCountedParamList::Count() const {
  std::int32_t n = 0;
  // A signed "CO" such as "-3" parses and is returned as it is; BoundedCount turns it into 0.
  return count_ && TryStrToInt32(*count_, n) ? n : 0;
}

std::size_t TCountedParamList::BoundedCount() const {
  const std::int32_t n = Count();
  // "CO:1000" in a text of three runs gives 3.
  return n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), itemCount_);
}

const std::string* TCountedParamList::Item(std::int32_t index) const {
  const auto found = items_.find(index);
  // Nothing changes items_ after construction, so the pointer stays valid as long as this object
  // lives.
  return found == items_.end() ? nullptr : &found->second;
}

}  // namespace sentrova::base

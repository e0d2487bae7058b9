/*
 * Implements the string and date-time lists: lookup, removal, comma-separated loading and joining,
 * and each item's parameter-set form. A list that is sorted is searched by binary search, because
 * sorted insertion keeps it ordered under the same TextCompare. A list that is not sorted is
 * scanned for the first item equal under TextEquals. Each item is serialized as a parameter set
 * holding one "Data" entry, which LoadParams and SaveParams of the base class read and write per
 * record.
 */
#include "lib/base/USimpleDataList.h"

namespace sentrova::base {

namespace {
int CompareText(const std::string& item, const std::string& value) { return TextCompare(item, value); }
bool SameText(const std::string& item, const std::string& value) { return TextEquals(item, value); }
}  // namespace

int TSimpleStringList::IndexOf(const std::string& item) const {
  if (Sorted()) return Locate(item, CompareText, 0);
  return FindIndex(item, SameText);
}

void TSimpleStringList::Remove(const std::string& item) {
  const int i = IndexOf(item);
  if (i >= 0) Delete(i);
}

void TSimpleStringList::RemoveItems(const TSimpleStringList& list) {
  // Removing a list from itself would delete entries under the loop that walks them; Clear gives
  // the same end result.
  if (&list == this) {
    Clear();
    return;
  }
  // Each Remove deletes only the first match, so a target holding two equal items loses just one
  // per occurrence in list.
  for (const auto& item : list) Remove(item);
}

void TSerializableStringList::Load(std::string_view list) {
  Clear();
  for (auto& item : SplitDelimited(list, ',')) Add(std::move(item));
}

int TSerializableStringList::IndexOf(const std::string& item) const {
  if (Sorted()) return Locate(item, CompareText, 0);
  return FindIndex(item, SameText);
}

std::string TSerializableStringList::Join(char separator) const {
  std::string out;
  bool first = true;
  for (const auto& item : *this) {
    // The separator goes only between items: ["a","b"] with ',' gives "a,b", and an empty list
    // gives "".
    if (!first) out += separator;
    out += item;
    first = false;
  }
  return out;
}

TBytes TSerializableStringList::SerializeItem(const std::string& item) {
  TCommParams params;
  params.CreateStringParam("Data", item);
  return params.Serialize();
}

bool TSerializableStringList::DeserializeItem(std::string& item, const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    item = params.ReadStringParam("Data");
    return true;
  } catch (...) {
    return false;
  }
}

int TSerializableDateTimeList::IndexOf(TDateTime item) const {
  // The date-time list scans for exact equality even when it is sorted.
  return FindIndex(item, [](TDateTime a, TDateTime b) { return a == b; });
}

TBytes TSerializableDateTimeList::SerializeItem(const TDateTime& item) {
  TCommParams params;
  params.CreateDateTimeParam("Data", item);
  return params.Serialize();
}

bool TSerializableDateTimeList::DeserializeItem(TDateTime& item, const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    item = params.ReadDateTimeParam("Data");
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace sentrova::base

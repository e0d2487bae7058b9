/*
 * Implements the group record's serialization, diff and conversion to and from a generic system
 * object, and a list of system objects that keeps a side dictionary, groups_, of the groups it
 * holds. The list's Add, Delete and Clear update groups_ alongside the items, so GetGroupData and
 * GetGroupName look groups up without scanning. Lookups use a search on the sorting identifier
 * when the list is sorted and a linear scan otherwise. The list also reads and writes a
 * comma-separated text form.
 */
#include "lib/events/USystemObjectLists.h"

#include "lib/base/UStringArrays.h"
#include "lib/events/URecordDiff.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using namespace sentrova::base;

// ---------------------------------------------------------------------------
// TSystemObjectGroupData

TBytes TSystemObjectGroupData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TSystemObjectGroupData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

// The description is always empty and Parent becomes the object's group. The group's own binary
// form goes into ObjectData only when includeData is set.
TSystemObjectData TSystemObjectGroupData::ToSystemObject(TSystemObjectType groupType, bool includeData) const {
  return TSystemObjectData::Create(groupType, QUID, Name, "", Parent, includeData ? Serialize() : TBytes{});
}

// An object with no data returns false and leaves this record unchanged.
bool TSystemObjectGroupData::FromSystemObject(const TSystemObjectData& data) {
  if (data.ObjectData.empty()) return false;
  return Deserialize(data.ObjectData);
}

// With no callback, each differing field lists both its old and its new value.
bool TSystemObjectGroupData::AnalyseDiff(const TSystemObjectGroupData& newData, std::string& diff) const {
  return TRecordDiffAnalyser<TSystemObjectGroupData>::AnalyseDiff(*this, newData, diff, nullptr);
}

// When the list holds the same QUID more than once, the first group is kept and later ones are
// skipped.
void TSystemObjectGroupDataDictionary::Load(const TSystemObjectGroupDataList& list) {
  Clear();
  for (const auto& group : list)
    if (!ContainsKey(group.QUID)) Add(group.QUID, group);
}

// ---------------------------------------------------------------------------
// TSystemObjectDataList

namespace {

TSystemObjectGroupData GroupOf(const TSystemObjectData& data) {
  return TSystemObjectGroupData::Create(data.ObjectQUID, data.ObjectName, data.ObjectGroup);
}

bool IsGroup(const TSystemObjectData& data) { return data.ObjectType == TSystemObjectType::soObjectGroup; }

// One object of the text form: "name", "<type>;name" or "OT:<type>;ID:<quid>;NM:name".
enum class TItemRead { irObject, irSkip, irBadType, irMalformed };

// Splits the item on ';' and decides by the number of pieces. One piece is a name of the default
// type. Two pieces are a type ordinal and a name. Three pieces must be OT, ID and NM items, or the
// item is skipped. A type that is not a number, or not a valid ordinal, gives irBadType, and four
// or more pieces give irMalformed. For example, "3;Door" reads ordinal 3 and the name "Door".
TItemRead ReadTextItem(std::string_view item, TSystemObjectType defaultType, TSystemObjectData& object) {
  const TStringArray parts = SplitDelimited(item, ';');
  std::int64_t number = 0;
  // The same object is reused for every item, so it is cleared first; otherwise an earlier item's
  // QUID or group would carry over.
  object.Clear();
  switch (parts.size()) {
    case 1:
      object.ObjectType = defaultType;
      object.ObjectName = parts[0];
      return TItemRead::irObject;
    case 2:
      if (!ParseDecimal(parts[0], number) || !SystemObjectTypeFromOrdinal(number, object.ObjectType))
        return TItemRead::irBadType;
      object.ObjectName = parts[1];
      return TItemRead::irObject;
    case 3: {
      if (!ParamItemExists(parts, "OT") || !ParamItemExists(parts, "ID") || !ParamItemExists(parts, "NM"))
        return TItemRead::irSkip;
      if (!ParseDecimal(GetParamItemValue(parts, "OT"), number) ||
          !SystemObjectTypeFromOrdinal(number, object.ObjectType))
        return TItemRead::irBadType;
      TQUID quid;
      // An ID that does not parse leaves the QUID empty rather than failing the item.
      if (quid.FromString(GetParamItemValue(parts, "ID"))) object.ObjectQUID = quid;
      object.ObjectName = GetParamItemValue(parts, "NM");
      return TItemRead::irObject;
    }
    default:
      return TItemRead::irMalformed;
  }
}

// Joins one text per object of the given type, separated by commas; the result is empty when no
// object matches.
std::string JoinMatching(const TSystemObjectDataList& list, TSystemObjectType objectType,
                         std::string (*text)(const TSystemObjectData&)) {
  std::string out;
  for (const auto& object : list) {
    if (object.ObjectType != objectType) continue;
    if (!out.empty()) out += ',';
    out += text(object);
  }
  return out;
}

}  // namespace

// Sorting and LocateIdent both compare GetSortingIdent through TextCompare, so the search agrees
// with the sort order.
int TSystemObjectDataList::Compare(const TSystemObjectData& left, const TSystemObjectData& right) const {
  return TextCompare(left.GetSortingIdent(), right.GetSortingIdent());
}

int TSystemObjectDataList::Add(TSystemObjectData data) {
  const bool group = IsGroup(data);
  // The group record is built before data is moved into the base list on the next line, because
  // data must not be read after the move.
  const TSystemObjectGroupData groupData = group ? GroupOf(data) : TSystemObjectGroupData{};
  const int index = TSerializableSimpleDataList::Add(std::move(data));
  if (group) groups_.Add(groupData.QUID, groupData);
  return index;
}

int TSystemObjectDataList::Add(TSystemObjectType objectType, const TQUID& objectQUID, std::string objectName,
                               std::string objectDescription, const TQUID& objectGroup, TBytes objectData) {
  return Add(TSystemObjectData::Create(objectType, objectQUID, std::move(objectName), std::move(objectDescription),
                                       objectGroup, std::move(objectData)));
}

int TSystemObjectDataList::LocateIdent(const std::string& ident) const {
  return Locate(ident, [](const TSystemObjectData& item, const std::string& key) {
    return TextCompare(item.GetSortingIdent(), key);
  }, 0);
}

int TSystemObjectDataList::IndexOf(TSystemObjectType objectType, std::string_view objectName) const {
  // In a sorted list, the key is built from the type and name with an empty QUID. In an unsorted
  // list, the scan compares names with TextEquals.
  if (Sorted()) return LocateIdent(TSystemObjectData::GetSortingIdent(objectType, TQUID{}, objectName));
  for (int i = 0; i < Count(); ++i) {
    const auto& object = (*this)[i];
    if (object.ObjectType == objectType && TextEquals(object.ObjectName, objectName)) return i;
  }
  return -1;
}

int TSystemObjectDataList::IndexOf(TSystemObjectType objectType, const TQUID& objectQUID) const {
  if (Sorted()) return LocateIdent(TSystemObjectData::GetSortingIdent(objectType, objectQUID, ""));
  for (int i = 0; i < Count(); ++i) {
    const auto& object = (*this)[i];
    if (object.ObjectType == objectType && object.ObjectQUID == objectQUID) return i;
  }
  return -1;
}

int TSystemObjectDataList::IndexOf(TSystemObjectType objectType, const TQUID& objectQUID,
                                   std::string_view objectName) const {
  // An empty QUID means only the name is known, so the search goes by name.
  return objectQUID.IsEmpty() ? IndexOf(objectType, objectName) : IndexOf(objectType, objectQUID);
}

int TSystemObjectDataList::IndexOfNameOrQUID(TSystemObjectType objectType, std::string_view objectNameOrQUID) const {
  TQUID quid;
  // Text that parses as a QUID is searched only as a QUID and is never tried as a name.
  if (quid.FromString(objectNameOrQUID)) return IndexOf(objectType, quid);
  return IndexOf(objectType, objectNameOrQUID);
}

void TSystemObjectDataList::Clear() {
  TSerializableSimpleDataList::Clear();
  groups_.Clear();
}

void TSystemObjectDataList::Clear(TSystemObjectType objectType) {
  // Walks from the end so that a deletion does not shift items still to be visited; Delete also
  // removes group entries from groups_.
  for (int i = Count() - 1; i >= 0; --i)
    if ((*this)[i].ObjectType == objectType) Delete(i);
}

void TSystemObjectDataList::Delete(int index) {
  // Out-of-range indices, including -1 from an IndexOf that found nothing, are ignored, which lets
  // Remove pass IndexOf's result straight through.
  if (index < 0 || index >= Count()) return;
  // The group entry is removed while the item, and so its QUID, still exists.
  if (IsGroup((*this)[index])) groups_.Remove((*this)[index].ObjectQUID);
  TSerializableSimpleDataList::Delete(index);
}

void TSystemObjectDataList::Delete(const TSystemObjectTypes& objectTypes) {
  for (int i = Count() - 1; i >= 0; --i)
    if (objectTypes.Contains((*this)[i].ObjectType)) Delete(i);
}

void TSystemObjectDataList::Remove(TSystemObjectType objectType, const TQUID& objectQUID,
                                   std::string_view objectName) {
  Delete(IndexOf(objectType, objectQUID, objectName));
}

void TSystemObjectDataList::Assign(const TSimpleDataList* list) {
  // Copying a list into itself would clear the source first, so it returns without changes.
  if (list == this) return;
  Clear();
  if (!list) return;
  const bool sorted = Sorted();
  // The earlier sorted setting is restored after the copy, both on success and when an Add throws.
  SetSorted(false);
  try {
    for (const auto& object : *list)
      Add(object.ObjectType, object.ObjectQUID, object.ObjectName, object.ObjectDescription, object.ObjectGroup,
          object.ObjectData);
  } catch (...) {
    SetSorted(sorted);
    throw;
  }
  SetSorted(sorted);
}

void TSystemObjectDataList::ValidateFrom(const TSystemObjectDataList& from) {
  // Keeps only the items that from also holds, matched by QUID or by name when the QUID is empty,
  // and replaces each kept item with from's copy.
  for (int i = Count() - 1; i >= 0; --i) {
    const auto& object = (*this)[i];
    const int found = from.IndexOf(object.ObjectType, object.ObjectQUID, object.ObjectName);
    if (found < 0) Delete(i);
    else SetItem(i, from[found]);
  }
}

std::string TSystemObjectDataList::SaveToString() const {
  std::string out;
  for (const auto& object : *this) {
    if (!out.empty()) out += ',';
    out += object.SaveObjectID();
  }
  return out;
}

bool TSystemObjectDataList::LoadFromString(std::string_view data, TSystemObjectType defaultObjectStringType) {
  Clear();
  try {
    TSystemObjectData object;
    for (const std::string& item : SplitDelimited(data, ',')) {
      switch (ReadTextItem(item, defaultObjectStringType, object)) {
        case TItemRead::irObject:
          // Text items carry no description or data. The group stays empty because ReadTextItem
          // cleared object.
          Add(object.ObjectType, object.ObjectQUID, object.ObjectName, "", object.ObjectGroup, {});
          break;
        case TItemRead::irSkip:
          break;
        case TItemRead::irBadType:
          // A bad type empties the whole list, unlike a malformed item, which keeps the objects
          // read before it.
          Clear();
          return false;
        case TItemRead::irMalformed:
          return false;  // the objects read so far stay
      }
    }
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

void TSystemObjectDataList::LoadFromObjectString(std::string_view data, TSystemObjectType objectType,
                                                 char delimiter) {
  const TStringArray items = SplitDelimited(data, delimiter);
  Clear();
  // Each item becomes a name-only object of objectType, with empty QUID, group and data.
  for (const std::string& item : items) Add(objectType, TQUID{}, item, "", TQUID{}, {});
}

std::string TSystemObjectDataList::GetNames(TSystemObjectType objectType) const {
  return JoinMatching(*this, objectType, [](const TSystemObjectData& o) { return o.ObjectName; });
}

void TSystemObjectDataList::GetNames(TSystemObjectType objectType, TStringArray& names) const {
  names.clear();
  for (const auto& object : *this)
    if (object.ObjectType == objectType) names.push_back(object.ObjectName);
}

std::string TSystemObjectDataList::GetQUIDs(TSystemObjectType objectType) const {
  return JoinMatching(*this, objectType, [](const TSystemObjectData& o) { return o.ObjectQUID.ToString(); });
}

std::string TSystemObjectDataList::GetQUIDsOrNames(TSystemObjectType objectType) const {
  // Types approved by SystemObjectTypeUsesQUID are listed by QUID; all others are listed by name.
  return SystemObjectTypeUsesQUID(objectType) ? GetQUIDs(objectType) : GetNames(objectType);
}

TSystemObjectTypes TSystemObjectDataList::ObjectTypes() const {
  TSystemObjectTypes types;
  for (const auto& object : *this) types.Include(object.ObjectType);
  return types;
}

bool TSystemObjectDataList::GetGroupData(const TQUID& groupQUID, TSystemObjectGroupData& groupData) const {
  // When the group is not found, groupData is cleared so the caller never reads a stale value,
  // whereas GetGroupName leaves groupName untouched in that case.
  if (groups_.TryGetValue(groupQUID, groupData)) return true;
  groupData.Clear();
  return false;
}

bool TSystemObjectDataList::GetGroupName(const TQUID& groupQUID, std::string& groupName) const {
  TSystemObjectGroupData group;
  if (!groups_.TryGetValue(groupQUID, group)) return false;
  groupName = group.Name;
  return true;
}

}  // namespace sentrova::events

#pragma once
// Lists and groups of system objects: the QUID-keyed dictionary, the object
// group record with its list and dictionary, the list of identities and the list
// of objects with its index of object groups.
//
// Binary forms are those of the serializable list ("CO" and one "REC<i>" per
// item); an object list's items are TSystemObjectData::Serialize, the other
// lists' items their record serialization.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lib/base/UObjectDictionary.h"
#include "lib/base/UQUID.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {

using sentrova::base::TStringArray;

// Values by QUID. Iterating yields (QUID, value) pairs, in no particular order.
template <class T>
class TQUIDIndexedDictionary {
 public:
  using TMap = std::unordered_map<TQUID, T>;

  // Raises EDuplicateKey when the key is there already.
  void Add(const TQUID& key, T value) {
    if (!map_.try_emplace(key, std::move(value)).second) throw sentrova::base::EDuplicateKey();
  }
  void AddOrSetValue(const TQUID& key, T value) { map_.insert_or_assign(key, std::move(value)); }
  // Whether the key was there.
  bool Remove(const TQUID& key) { return map_.erase(key) > 0; }
  void Clear() { map_.clear(); }
  bool ContainsKey(const TQUID& key) const { return map_.contains(key); }
  bool TryGetValue(const TQUID& key, T& value) const {
    const auto it = map_.find(key);
    if (it == map_.end()) return false;
    value = it->second;
    return true;
  }
  int Count() const { return static_cast<int>(map_.size()); }

  typename TMap::const_iterator begin() const { return map_.begin(); }
  typename TMap::const_iterator end() const { return map_.end(); }

 private:
  TMap map_;
};

// A named group of objects; groups form a tree through Parent.
struct TSystemObjectGroupData {
  TQUID QUID;
  std::string Name;
  TQUID Parent;  // zero for a top-level group

  static TSystemObjectGroupData Create(const TQUID& quid, std::string name, const TQUID& parent) {
    return {quid, std::move(name), parent};
  }
  void Clear() { *this = TSystemObjectGroupData{}; }
  // "QUID", "Name", "Parent" (QUIDs as their 36-character text).
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  // The group as an object of groupType, carrying its Serialize when includeData.
  TSystemObjectData ToSystemObject(TSystemObjectType groupType, bool includeData) const;
  // False (record untouched) when the object carries no data.
  bool FromSystemObject(const TSystemObjectData& data);
  // The audit change text from this record to newData; true when anything differs.
  bool AnalyseDiff(const TSystemObjectGroupData& newData, std::string& diff) const;
};
BOOST_DESCRIBE_STRUCT(TSystemObjectGroupData, (), (QUID, Name, Parent))

class TSystemObjectGroupDataList : public sentrova::base::TSerializableSimpleDataList<TSystemObjectGroupData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// Groups by QUID.
class TSystemObjectGroupDataDictionary : public TQUIDIndexedDictionary<TSystemObjectGroupData> {
 public:
  TSystemObjectGroupDataDictionary() = default;
  explicit TSystemObjectGroupDataDictionary(const TSystemObjectGroupDataList& list) { Load(list); }
  // Empties the dictionary and adds every group of the list in list order; of
  // two groups with one QUID the first stays.
  void Load(const TSystemObjectGroupDataList& list);
};

class TSystemObjectIDList : public sentrova::base::TSerializableSimpleDataList<TSystemObjectID> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// Objects, with an index of the object groups among them: every soObjectGroup
// object added through Add is in the index under its QUID until Delete or Clear
// takes it out (SetItem and Insert leave the index alone). Sorted mode orders
// by GetSortingIdent without regard to case.
class TSystemObjectDataList : public sentrova::base::TSerializableSimpleDataList<TSystemObjectData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  ~TSystemObjectDataList() override = default;

  // Adds through the base list, then indexes a group; a group whose QUID is
  // indexed already stays in the list and raises EDuplicateKey.
  int Add(TSystemObjectData data) override;
  int Add(TSystemObjectType objectType, const TQUID& objectQUID, std::string objectName,
          std::string objectDescription, const TQUID& objectGroup, TBytes objectData);

  // -1 when absent. By name: sorted lists find only objects without QUID.
  int IndexOf(TSystemObjectType objectType, std::string_view objectName) const;
  int IndexOf(TSystemObjectType objectType, const TQUID& objectQUID) const;
  // By name when the QUID is zero, else by QUID.
  int IndexOf(TSystemObjectType objectType, const TQUID& objectQUID, std::string_view objectName) const;
  // By QUID when the text is a QUID, else by name.
  int IndexOfNameOrQUID(TSystemObjectType objectType, std::string_view objectNameOrQUID) const;
  bool Exists(TSystemObjectType objectType, std::string_view objectName) const {
    return IndexOf(objectType, objectName) >= 0;
  }
  bool Exists(TSystemObjectType objectType, const TQUID& objectQUID) const {
    return IndexOf(objectType, objectQUID) >= 0;
  }
  bool Exists(TSystemObjectType objectType, const TQUID& objectQUID, std::string_view objectName) const {
    return IndexOf(objectType, objectQUID, objectName) >= 0;
  }
  bool ExistsNameOrQUID(TSystemObjectType objectType, std::string_view objectNameOrQUID) const {
    return IndexOfNameOrQUID(objectType, objectNameOrQUID) >= 0;
  }

  void Clear() override;
  // Deletes every object of that type.
  void Clear(TSystemObjectType objectType);
  // An index outside the list does nothing.
  void Delete(int index) override;
  // Deletes every object whose type is in the set.
  void Delete(const TSystemObjectTypes& objectTypes);
  void Remove(TSystemObjectType objectType, const TQUID& objectQUID, std::string_view objectName);
  // Clears, then adds every object of list in its order with sorting switched
  // off; the sorted mode comes back (and sorts) also when an add fails.
  void Assign(const TSimpleDataList* list) override;
  using TSerializableSimpleDataList::Assign;
  // Keeps only the objects that from also holds, each replaced by from's.
  void ValidateFrom(const TSystemObjectDataList& from);

  // The short text forms of the objects joined by ",".
  std::string SaveToString() const;
  bool LoadFromString(std::string_view data, TSystemObjectType defaultObjectStringType);
  // Every item of data split at delimiter becomes an object of objectType by name.
  void LoadFromObjectString(std::string_view data, TSystemObjectType objectType, char delimiter);

  std::string GetNames(TSystemObjectType objectType) const;
  void GetNames(TSystemObjectType objectType, TStringArray& names) const;
  std::string GetQUIDs(TSystemObjectType objectType) const;
  std::string GetQUIDsOrNames(TSystemObjectType objectType) const;
  TSystemObjectTypes ObjectTypes() const;

  // False (groupData cleared) when the group is not in the list.
  bool GetGroupData(const TQUID& groupQUID, TSystemObjectGroupData& groupData) const;
  // False (groupName untouched) when the group is not in the list.
  bool GetGroupName(const TQUID& groupQUID, std::string& groupName) const;

  TBytes SerializeItem(const TSystemObjectData& item) override { return item.Serialize(); }
  bool DeserializeItem(TSystemObjectData& item, const TBytes& data) override { return item.Deserialize(data); }

 protected:
  int Compare(const TSystemObjectData& left, const TSystemObjectData& right) const override;

 private:
  int LocateIdent(const std::string& ident) const;

  TSystemObjectGroupDataDictionary groups_;
};

}  // namespace sentrova::events

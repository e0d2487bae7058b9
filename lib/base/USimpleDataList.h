#pragma once
// TSimpleDataList<T>: the library's generic list of values held one per node,
// with an optional sorted mode in which every insertion goes to its place by
// binary search under Compare (supplied by subclasses). The serializable lists
// add a parameter-set form: the count under "CO" and each item's bytes under
// "REC" followed by its index.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::base {

// An index outside 0..Count-1.
class EListError : public std::out_of_range {
 public:
  explicit EListError(int index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

enum class TSimpleDataListOption { loSorted };
using TSimpleDataListOptions = TSet<TSimpleDataListOption>;

template <class T>
class TSimpleDataListNode {
 public:
  explicit TSimpleDataListNode(T value) : Value(std::move(value)) {}
  T Value;
};

template <class T>
class TSimpleDataList;

template <class T>
class TListEnumerator {
 public:
  explicit TListEnumerator(const TSimpleDataList<T>& list) : list_(list) {}
  bool MoveNext() {
    if (index_ >= list_.Count() - 1) return false;
    ++index_;
    return true;
  }
  const T& Current() const { return list_[index_]; }

 private:
  const TSimpleDataList<T>& list_;
  int index_ = -1;
};

template <class T>
class TSimpleDataList {
 public:
  using TNode = TSimpleDataListNode<T>;

  TSimpleDataList() = default;
  // Sorted when loSorted is in options (the list is empty, so nothing to sort).
  explicit TSimpleDataList(const TSimpleDataListOptions& options)
      : sorted_(options.Contains(TSimpleDataListOption::loSorted)) {}
  TSimpleDataList(const TSimpleDataList&) = delete;
  TSimpleDataList& operator=(const TSimpleDataList&) = delete;
  // Subclasses whose ItemRemoved must run on destruction call Clear in their own
  // destructor (the base's Clear no longer reaches an override here).
  virtual ~TSimpleDataList() = default;

  bool Sorted() const { return sorted_; }
  // Switching sorting on sorts the list at once.
  virtual void SetSorted(bool value) {
    sorted_ = value;
    if (value) Sort();
  }

  int Count() const { return static_cast<int>(nodes_.size()); }
  const T& operator[](int index) const { return nodes_[Check(index)]->Value; }
  const T& Items(int index) const { return (*this)[index]; }
  // Replaces the value in place; does not re-sort.
  void SetItem(int index, T value) { nodes_[Check(index)]->Value = std::move(value); }
  // Direct access to the stored value (changes do not re-sort).
  T& Item(int index) { return nodes_[Check(index)]->Value; }

  // Appends (not sorted) or inserts at FindInsertIndex (sorted); returns the index.
  virtual int Add(T data) {
    if (sorted_) {
      const int i = FindInsertIndex(data);
      nodes_.insert(nodes_.begin() + i, CreateNode(std::move(data)));
      return i;
    }
    nodes_.push_back(CreateNode(std::move(data)));
    return Count() - 1;
  }
  // Sorted lists ignore index and insert at FindInsertIndex.
  virtual void Insert(int index, T data) {
    if (sorted_) {
      Add(std::move(data));
      return;
    }
    if (index < 0 || index > Count()) throw EListError(index);
    nodes_.insert(nodes_.begin() + index, CreateNode(std::move(data)));
  }
  virtual void Clear() {
    for (auto& node : nodes_) NotifyRemoved(node->Value);
    nodes_.clear();
  }
  virtual void Delete(int index) {
    const std::size_t i = Check(index);
    NotifyRemoved(nodes_[i]->Value);
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  virtual void Exchange(int index1, int index2) {
    std::swap(nodes_[Check(index1)], nodes_[Check(index2)]);
  }
  virtual void Sort() {
    if (Count() > 1) QuickSort(0, Count() - 1);
  }
  // Clear, then Add of every value of list (so a sorted target sorts them).
  // Lists of values that cannot be copied (owned objects) raise std::logic_error
  // and stay as they are.
  virtual void Assign(const TSimpleDataList* list) {
    if constexpr (std::is_copy_constructible_v<T>) {
      Clear();
      if (!list) return;
      for (const auto& node : list->nodes_) Add(node->Value);
    } else {
      throw std::logic_error("The items of this list cannot be copied");
    }
  }
  void Assign(const TSimpleDataList& list) {
    if (&list == this) return;
    Assign(&list);
  }

  // Binary search over a sorted list with comparer(item, value). Mode 0: an
  // equal item; 1: the last item not greater; 2: the first item not less; 3: the
  // first item not less, or the last item when all are less. -1 when none.
  template <class V, class Comparer>
  int Locate(const V& value, Comparer&& comparer, int mode) const {
    int lo = -1, hi = Count() - 1;
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      if (comparer((*this)[mid], value) < 0) lo = mid;
      else hi = mid;
    }
    if (hi < 0 || hi >= Count()) return -1;
    const int c = comparer((*this)[hi], value);
    switch (mode) {
      case 0: return c == 0 ? hi : -1;
      case 3: return hi;
      case 1:
        if (c <= 0) return hi;
        if (hi > 0 && comparer((*this)[hi - 1], value) <= 0) return hi - 1;
        return -1;
      case 2:
        if (c >= 0) return hi;
        if (hi > 0 && hi < Count() - 1 && comparer((*this)[hi + 1], value) >= 0) return hi + 1;
        return -1;
      default: return -1;
    }
  }

  // The first index whose item satisfies predicate(item, value); -1 when none.
  template <class V, class Predicate>
  int FindIndex(const V& value, Predicate&& predicate) const {
    for (int i = 0; i < Count(); ++i)
      if (predicate((*this)[i], value)) return i;
    return -1;
  }

  TListEnumerator<T> GetEnumerator() const { return TListEnumerator<T>(*this); }

  // Range-for support.
  class const_iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    explicit const_iterator(typename std::vector<std::unique_ptr<TNode>>::const_iterator it) : it_(it) {}
    const T& operator*() const { return (*it_)->Value; }
    const T* operator->() const { return &(*it_)->Value; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      auto copy = *this;
      ++it_;
      return copy;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    typename std::vector<std::unique_ptr<TNode>>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(nodes_.begin()); }
  const_iterator end() const { return const_iterator(nodes_.end()); }

 protected:
  virtual std::unique_ptr<TNode> CreateNode(T value) { return std::make_unique<TNode>(std::move(value)); }
  // Called for each value that leaves the list through Delete or Clear.
  virtual void ItemRemoved(T& value) {}
  // Negative, zero or positive; 0 in the base, which so has no meaningful order.
  virtual int Compare(const T& left, const T& right) const { return 0; }

  // The first position whose item is not less than value, or the position of
  // some equal item.
  int FindInsertIndex(const T& value) const {
    int lo = -1, hi = Count();
    while (lo < hi - 1) {
      const int mid = (lo + hi) / 2;
      const int c = Compare((*this)[mid], value);
      if (c < 0) {
        lo = mid;
      } else {
        hi = mid;
        if (c == 0) break;
      }
    }
    return hi;
  }

  // Nodes are swapped, not values: the pivot node keeps its value while it
  // moves, and values that cannot be copied sort as well.
  void QuickSort(int l, int r) {
    int i;
    do {
      i = l;
      int j = r;
      const TNode* pivot = nodes_[static_cast<std::size_t>((l + r) / 2)].get();
      do {
        while (Compare(nodes_[static_cast<std::size_t>(i)]->Value, pivot->Value) < 0) ++i;
        while (Compare(nodes_[static_cast<std::size_t>(j)]->Value, pivot->Value) > 0) --j;
        if (i <= j) {
          if (i != j) std::swap(nodes_[static_cast<std::size_t>(i)], nodes_[static_cast<std::size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (l < j) QuickSort(l, j);
      l = i;
    } while (i < r);
  }

 private:
  std::size_t Check(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return static_cast<std::size_t>(index);
  }
  void NotifyRemoved(T& value) {
    try {
      ItemRemoved(value);
    } catch (...) {
      // a removal always completes
    }
  }

  std::vector<std::unique_ptr<TNode>> nodes_;
  bool sorted_ = false;
};

// A list with a parameter-set form: Integer "CO" = Count, then bytes "REC0",
// "REC1", ... = SerializeItem of each item.
template <class T>
class TSerializableSimpleDataList : public TSimpleDataList<T> {
 public:
  using TSimpleDataList<T>::TSimpleDataList;

  // Record types: the record's parameter set in binary form; otherwise empty.
  virtual TBytes SerializeItem(const T& item) {
    if constexpr (detail::DescribedRecord<T>) return TRecordSerialization::Serialize(item);
    else return {};
  }
  virtual bool DeserializeItem(T& item, const TBytes& data) {
    if constexpr (detail::DescribedRecord<T>) return TRecordSerialization::Deserialize(item, data);
    else return false;
  }

  virtual bool SaveParams(TCommParams& params) {
    try {
      params.CreateIntegerParam("CO", this->Count());
      for (int i = 0; i < this->Count(); ++i)
        params.CreateBytesParam("REC" + std::to_string(i), SerializeItem((*this)[i]));
      return true;
    } catch (...) {
      return false;
    }
  }

  // Reads "CO" items. The item variable is reused from item to item, so a part
  // that an item's set does not hold keeps the previous item's value. The first
  // item that is missing or fails to load ends the reading with false; the list
  // then holds the items before it.
  virtual bool LoadParams(TCommParams& params) {
    this->Clear();
    try {
      const std::int32_t count = params.ReadIntegerParam("CO", true, 0);
      T item{};
      for (std::int32_t i = 0; i < count; ++i) {
        const TBytes data = params.ReadBytesParam("REC" + std::to_string(i));
        if (!DeserializeItem(item, data)) return false;
        this->Add(item);
      }
      return true;
    } catch (...) {
      return false;
    }
  }

  TBytes Serialize() {
    TCommParams params;
    SaveParams(params);
    return params.Serialize();
  }
  bool Deserialize(const TBytes& data) {
    TCommParams params;
    params.Deserialize(data);
    return LoadParams(params);
  }
};

// Strings compared with TextCompare (locale-aware, case-insensitive).
class TSimpleStringList : public TSimpleDataList<std::string> {
 public:
  using TSimpleDataList::TSimpleDataList;
  // Sorted: Locate with TextCompare; otherwise the first item equal under TextEquals.
  virtual int IndexOf(const std::string& item) const;
  bool Exists(const std::string& item) const { return IndexOf(item) >= 0; }
  void Remove(const std::string& item);
  void RemoveItems(const TSimpleStringList& list);

 protected:
  int Compare(const std::string& left, const std::string& right) const override {
    return TextCompare(left, right);
  }
};

// Items travel as a parameter set holding the string "Data".
class TSerializableStringList : public TSerializableSimpleDataList<std::string> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  // Clear, then Add of every trimmed item of list split at ",".
  void Load(std::string_view list);
  int IndexOf(const std::string& item) const;
  std::string Join(char separator) const;

  TBytes SerializeItem(const std::string& item) override;
  bool DeserializeItem(std::string& item, const TBytes& data) override;

 protected:
  int Compare(const std::string& left, const std::string& right) const override {
    return TextCompare(left, right);
  }
};

// Items travel as a parameter set holding the date-time "Data".
class TSerializableDateTimeList : public TSerializableSimpleDataList<TDateTime> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  // The first index whose value equals item exactly; -1 when none.
  int IndexOf(TDateTime item) const;

  TBytes SerializeItem(const TDateTime& item) override;
  bool DeserializeItem(TDateTime& item, const TBytes& data) override;

 protected:
  int Compare(const TDateTime& left, const TDateTime& right) const override {
    return CompareDateTime(left, right);
  }
};

}  // namespace sentrova::base

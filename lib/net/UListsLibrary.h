#pragma once
// TSortedObjectList<T>: an object list kept in the order of the objects'
// addresses, so that finding, testing and removing an object is a binary
// search. Socket owners keep their sockets and socket workers in it.
#include <functional>

#include "lib/base/USimpleObjectList.h"

namespace sentrova::net {

template <class T>
class TSortedObjectList : public sentrova::base::TSimpleObjectList<T> {
  using TBase = sentrova::base::TSimpleObjectList<T>;

 public:
  using typename TBase::TItem;

  explicit TSortedObjectList(bool ownsObjects)
      : TBase(ownsObjects, sentrova::base::TSimpleDataListOptions{sentrova::base::TSimpleDataListOption::loSorted}) {}

  // The list stays sorted whatever is asked.
  void SetSorted(bool) override { TBase::SetSorted(true); }

  // The index of that very object, -1 when it is not in the list.
  int IndexOf(const T* object) const override {
    return this->Locate(object, [](const TItem& item, const T* value) { return CompareAddresses(item.get(), value); },
                        0);
  }

 protected:
  int Compare(const TItem& left, const TItem& right) const override {
    return CompareAddresses(left.get(), right.get());
  }

 private:
  static int CompareAddresses(const T* left, const T* right) {
    if (std::less<const T*>{}(left, right)) return -1;
    if (std::less<const T*>{}(right, left)) return 1;
    return 0;
  }
};

}  // namespace sentrova::net

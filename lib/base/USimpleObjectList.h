#pragma once
// Object lists on TSimpleDataList. TSimpleObjectList<T> keeps references to
// objects and finds, tests and removes them by identity (the object's address).
//
// A list that owns its objects takes them as std::unique_ptr and frees each one
// when it leaves the list (Delete, Remove, Clear) or the list goes; one that does
// not own them takes plain pointers and never frees anything. Handing a list the
// other kind raises std::logic_error. Either way an item reads as a pointer:
//
//   TSimpleObjectOwnerList<TMark> marks;
//   marks.Add(std::make_unique<TMark>(...));
//   for (const auto& mark : marks) Use(mark->Position);
//   TMark* first = marks[0].get();
//
// TSimpleLockableObjectList<T> adds a re-entrant lock (Lock / Unlock, or any
// std lock guard) for callers that share the list between threads; the list's
// own operations take no lock.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "lib/base/USimpleDataList.h"

namespace sentrova::base {

// Frees the object only when the list owns it.
template <class T>
struct TObjectListDeleter {
  bool Owns = false;
  void operator()(T* object) const {
    if (Owns) delete object;
  }
};

template <class T>
using TObjectListItem = std::unique_ptr<T, TObjectListDeleter<T>>;

template <class T>
class TSimpleObjectList : public TSimpleDataList<TObjectListItem<T>> {
  using TBase = TSimpleDataList<TObjectListItem<T>>;

 public:
  using TItem = TObjectListItem<T>;

  explicit TSimpleObjectList(bool ownsObjects) : owns_(ownsObjects) {}
  TSimpleObjectList(bool ownsObjects, const TSimpleDataListOptions& options) : TBase(options), owns_(ownsObjects) {}

  bool OwnsObjects() const { return owns_; }

  // A list that does not own its objects: raises std::logic_error.
  int Add(std::unique_ptr<T> object) { return Add(Wrap(std::move(object))); }
  // An owning list: raises std::logic_error (hand the object over instead).
  int Add(T* object) { return Add(Wrap(object)); }
  void Insert(int index, std::unique_ptr<T> object) { Insert(index, Wrap(std::move(object))); }
  void Insert(int index, T* object) { Insert(index, Wrap(object)); }

  int Add(TItem item) override {
    RequireOwnership(item.get_deleter().Owns);
    return TBase::Add(std::move(item));
  }
  void Insert(int index, TItem item) override {
    RequireOwnership(item.get_deleter().Owns);
    TBase::Insert(index, std::move(item));
  }

  // The index of that very object (first match), -1 when absent. Lists kept in
  // another order (by address, say) search faster in their override.
  virtual int IndexOf(const T* object) const {
    return this->FindIndex(object, [](const TItem& item, const T* value) { return item.get() == value; });
  }
  bool Contains(const T* object) const { return IndexOf(object) >= 0; }
  // Deletes the entry of that object (freeing it when the list owns it); false
  // when absent.
  bool Remove(const T* object) {
    const int index = IndexOf(object);
    if (index < 0) return false;
    this->Delete(index);
    return true;
  }

 protected:
  // The object leaves the list: an owned one is freed here.
  void ItemRemoved(TItem& item) override { item.reset(); }

 private:
  TItem Wrap(std::unique_ptr<T> object) const {
    RequireOwnership(true);
    return TItem(object.release(), TObjectListDeleter<T>{true});
  }
  TItem Wrap(T* object) const {
    RequireOwnership(false);
    return TItem(object, TObjectListDeleter<T>{false});
  }
  void RequireOwnership(bool owned) const {
    if (owned != owns_)
      throw std::logic_error(owns_ ? "The list owns its objects: hand them over"
                                   : "The list does not own its objects");
  }

  bool owns_;
};

// An object list that always owns its objects.
template <class T>
class TSimpleObjectOwnerList : public TSimpleObjectList<T> {
 public:
  TSimpleObjectOwnerList() : TSimpleObjectList<T>(true) {}
  explicit TSimpleObjectOwnerList(const TSimpleDataListOptions& options) : TSimpleObjectList<T>(true, options) {}
};

// An object list with a re-entrant lock. The list's operations do not take it:
// callers that share the list bracket their work with Lock and Unlock (which
// nest on one thread), or hold a std::lock_guard on the list.
template <class T>
class TSimpleLockableObjectList : public TSimpleObjectList<T> {
 public:
  using TSimpleObjectList<T>::TSimpleObjectList;

  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }
  void lock() const { Lock(); }
  void unlock() const { Unlock(); }

 private:
  mutable std::recursive_mutex lock_;
};

}  // namespace sentrova::base

#pragma once
// TDelegate<T>: the library's multicast event. Any number of handlers of type T
// (a plain function pointer, or a TMethod bound to an object) subscribe and
// unsubscribe; the owner walks the delegate to call them all:
//
//   TDelegate<void (*)(int)> changed;
//   changed.Subscribe(&OnChanged);
//   for (auto handler : changed) handler(42);
//
// The handler list is shared by copies of the delegate (reference counted) and
// made on the first subscription. Duplicates and nil handlers are ignored. A walk
// stays correct while handlers change: a handler added during the walk is
// visited in it, the handler being called may unsubscribe itself and the walk
// goes on with the next one, and a handler removed ahead of the walk is skipped.
// No locks: a delegate and its walks belong to one thread at a time.
#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// A method bound to an object: the code pointer and the object pointer. Two
// TMethods are the same handler when both pointers are equal.
template <class Sig>
struct TMethod;

template <class R, class... A>
struct TMethod<R(A...)> {
  using TCode = R (*)(void*, A...);
  TCode Code = nullptr;
  void* Data = nullptr;

  // TMethod<void(int)>::Of<&TView::Changed>(&view)
  template <auto Member, class C>
  static TMethod Of(C* object) {
    return TMethod{&Thunk<Member, C>, const_cast<void*>(static_cast<const void*>(object))};
  }

  R operator()(A... args) const { return Code(Data, std::forward<A>(args)...); }
  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const TMethod& a, const TMethod& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }

 private:
  template <auto Member, class C>
  static R Thunk(void* data, A... args) {
    return (static_cast<C*>(data)->*Member)(std::forward<A>(args)...);
  }
};

namespace detail {
template <class T>
bool IsNilHandler(const T& handler) {
  if constexpr (std::is_pointer_v<T>)
    return handler == nullptr;
  else
    return !static_cast<bool>(handler);
}
}  // namespace detail

// The handler view of a delegate's container.
template <class T>
class IDelegate {
 public:
  virtual ~IDelegate() = default;
  virtual int Add(const T& handler) = 0;
  virtual int Count() const = 0;
  virtual int Insert(int index, const T& handler) = 0;
  virtual int Remove(const T& handler) = 0;
};

// Array of distinct handlers; capacity grows by 4.
template <class T>
class TDelegateMethodList {
 public:
  TDelegateMethodList() = default;
  TDelegateMethodList(const TDelegateMethodList&) = delete;
  TDelegateMethodList& operator=(const TDelegateMethodList&) = delete;
  virtual ~TDelegateMethodList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }

  int IndexOf(const T& value) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == value) return static_cast<int>(i);
    return -1;
  }

  // -1 when an equal handler is present; otherwise the new index.
  int Add(const T& value) {
    if (IndexOf(value) >= 0) return -1;
    Grow();
    FItems.push_back(value);
    return Count() - 1;
  }

  // An index outside 0..Count-1 appends.
  int Insert(int index, const T& value) {
    if (index < 0 || index >= Count()) return Add(value);
    if (IndexOf(value) >= 0) return -1;
    Grow();
    FItems.insert(FItems.begin() + index, value);
    return index;
  }

  // The former index, or -1 when absent.
  int Remove(const T& value) {
    const int index = IndexOf(value);
    if (index < 0) return -1;
    FItems.erase(FItems.begin() + index);
    return index;
  }

  // Raises EArgumentOutOfRangeException outside 0..Count-1.
  const T& Item(int index) const {
    if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException();
    return FItems[static_cast<std::size_t>(index)];
  }

 private:
  void Grow() {
    if (FItems.size() == FItems.capacity()) FItems.reserve(FItems.capacity() + 4);
  }
  std::vector<T> FItems;
};

template <class T>
class TDelegate {
 public:
  class TDelegateEnumerator;

  // The handler list and its live enumerators.
  class TDelegateList : public TDelegateMethodList<T> {
   public:
    void Register(TDelegateEnumerator* e) { FEnumerators.push_back(e); }
    void Unregister(TDelegateEnumerator* e) {
      FEnumerators.erase(std::remove(FEnumerators.begin(), FEnumerators.end(), e),
                         FEnumerators.end());
    }
    // Moves the enumerators at or after `index` by `delta`.
    void Shift(int index, int delta) {
      for (TDelegateEnumerator* e : FEnumerators)
        if (e->FIndex >= index) e->FIndex += delta;
    }

   private:
    std::vector<TDelegateEnumerator*> FEnumerators;
  };

  class TDelegateContainer : public IDelegate<T> {
   public:
    int Add(const T& handler) override {
      const int index = List().Add(handler);
      if (index >= 0) FList->Shift(index, +1);
      return index;
    }
    int Count() const override { return FList ? FList->Count() : 0; }
    int Insert(int index, const T& handler) override {
      const int at = List().Insert(index, handler);
      if (at >= 0) FList->Shift(at, +1);
      return at;
    }
    int Remove(const T& handler) override {
      if (!FList) return -1;
      const int at = FList->Remove(handler);
      if (at >= 0) FList->Shift(at, -1);
      return at;
    }
    TDelegateList* ExistingList() { return FList.get(); }

   private:
    TDelegateList& List() {
      if (!FList) FList = std::make_unique<TDelegateList>();
      return *FList;
    }
    std::unique_ptr<TDelegateList> FList;
  };

  // Walks the handlers: MoveNext, then Current. Registered with its list for its
  // whole life; neither copied nor moved.
  class TDelegateEnumerator {
   public:
    explicit TDelegateEnumerator(std::shared_ptr<TDelegateContainer> container,
                                 T single = T{})
        : FContainer(std::move(container)), FSingle(std::move(single)) {
      FList = FContainer ? FContainer->ExistingList() : nullptr;
      if (FList) FList->Register(this);
    }
    ~TDelegateEnumerator() {
      if (FList) FList->Unregister(this);
    }
    TDelegateEnumerator(const TDelegateEnumerator&) = delete;
    TDelegateEnumerator& operator=(const TDelegateEnumerator&) = delete;

    bool MoveNext() {
      if (!FList || FIndex >= FList->Count()) return false;
      ++FIndex;
      return FIndex < FList->Count();
    }
    T Current() const { return FList ? FList->Item(FIndex) : FSingle; }

   private:
    friend class TDelegateList;
    std::shared_ptr<TDelegateContainer> FContainer;  // keeps the list alive
    TDelegateList* FList = nullptr;
    int FIndex = -1;
    T FSingle;
  };

  // Range-for support; the iterator owns its enumerator.
  struct TSentinel {};
  class TIterator {
   public:
    explicit TIterator(std::unique_ptr<TDelegateEnumerator> e) : FEnum(std::move(e)) {
      FValid = FEnum->MoveNext();
    }
    T operator*() const { return FEnum->Current(); }
    TIterator& operator++() {
      FValid = FEnum->MoveNext();
      return *this;
    }
    friend bool operator==(const TIterator& it, TSentinel) { return !it.FValid; }

   private:
    std::unique_ptr<TDelegateEnumerator> FEnum;
    bool FValid = false;
  };

  // A field the delegate operations neither read nor write.
  T SingleEvent{};

  void Add(const T& handler) {
    if (detail::IsNilHandler(handler)) return;
    Container().Add(handler);
  }
  void Subscribe(const T& handler) { Add(handler); }
  void Remove(const T& handler) {
    if (FContainer) FContainer->Remove(handler);
  }
  void Unsubscribe(const T& handler) { Remove(handler); }
  int Count() const { return FContainer ? FContainer->Count() : 0; }

  // The caller walks with MoveNext/Current; the walk ends when the enumerator
  // goes out of scope.
  TDelegateEnumerator GetEnumerator() const { return TDelegateEnumerator(FContainer); }
  TIterator begin() const {
    return TIterator(std::make_unique<TDelegateEnumerator>(FContainer));
  }
  TSentinel end() const { return {}; }

  // The container's handler view (made when missing); copies share it.
  operator std::shared_ptr<IDelegate<T>>() {
    Container();
    return FContainer;
  }

 private:
  TDelegateContainer& Container() {
    if (!FContainer) FContainer = std::make_shared<TDelegateContainer>();
    return *FContainer;
  }
  std::shared_ptr<TDelegateContainer> FContainer;
};

}  // namespace sentrova::base

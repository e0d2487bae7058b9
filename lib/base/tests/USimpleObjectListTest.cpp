/*
 * Tests object lists that either own their objects, holding them as unique_ptr, or only point to
 * them. Owning lists free an object when it is deleted, removed or cleared, or when the list is
 * destroyed. Misuse of ownership raises std::logic_error. Lookups compare object identity, not
 * value. Subclasses can supply their own Compare for sorting and their own IndexOf, which Contains
 * and Remove then use. TCounted appends its Value to a shared vector in its destructor, so that
 * vector shows when, and how often, each object was freed.
 */
#include "lib/base/USimpleObjectList.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace sentrova::base;

namespace {

// Counts its destructions in a shared tally.
struct TCounted {
  TCounted(int value, std::vector<int>& freed) : Value(value), Freed(freed) {}
  ~TCounted() { Freed.push_back(Value); }
  int Value;
  // Refers to a vector declared before the list, so it outlives every object that writes to it.
  std::vector<int>& Freed;
};

class TByValueOwnerList : public TSimpleObjectOwnerList<TCounted> {
 protected:
  // The difference of the values gives the order by its sign. The values used here are small, so
  // it cannot overflow.
  int Compare(const TItem& a, const TItem& b) const override { return a->Value - b->Value; }
};

// Kept in address order; finds by binary search through its own IndexOf.
class TAddressList : public TSimpleObjectList<TCounted> {
 public:
  // Sorting is turned on, so Add keeps the addresses in order, which the binary search in IndexOf
  // relies on.
  explicit TAddressList(bool owns) : TSimpleObjectList(owns) { SetSorted(true); }
  // Counts each call in Searches and searches in mode 0 by address. std::less gives a total order
  // on pointers, which the built-in < does not promise for unrelated objects.
  int IndexOf(const TCounted* object) const override {
    ++Searches;
    return Locate(object, [](const TItem& item, const TCounted* value) {
      const std::less<const TCounted*> less;
      return less(item.get(), value) ? -1 : (less(value, item.get()) ? 1 : 0);
    }, 0);
  }
  mutable int Searches = 0;

 protected:
  int Compare(const TItem& a, const TItem& b) const override {
    const std::less<const TCounted*> less;
    return less(a.get(), b.get()) ? -1 : (less(b.get(), a.get()) ? 1 : 0);
  }
};

TEST(LibBaseObjectList, OwnerListFreesEachObjectExactlyOnce) {
  std::vector<int> freed;
  {
    TSimpleObjectOwnerList<TCounted> list;
    for (int i = 1; i <= 5; ++i) list.Add(std::make_unique<TCounted>(i, freed));
    // Deleting object 1 frees it at once.
    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    // After 1 is gone, the list holds 2, 3, 4, 5, so index 1 is object 3.
    TCounted* third = list[1].get();
    EXPECT_TRUE(list.Remove(third));
    // The second Remove finds nothing and frees nothing, so object 3 is destroyed only once.
    EXPECT_FALSE(list.Remove(third)) << "gone already";
    EXPECT_EQ(freed, (std::vector<int>{1, 3}));
    list.Clear();
    // Clear frees the remaining objects in list order.
    EXPECT_EQ(freed, (std::vector<int>{1, 3, 2, 4, 5}));
    list.Add(std::make_unique<TCounted>(6, freed));
  }
  EXPECT_EQ(freed, (std::vector<int>{1, 3, 2, 4, 5, 6})) << "the last one with the list";
}

TEST(LibBaseObjectList, NonOwningListNeverFrees) {
  std::vector<int> freed;
  TCounted a(1, freed), b(2, freed);
  {
    TSimpleObjectList<TCounted> list(false);
    list.Add(&a);
    list.Add(&b);
    // The same object may be added twice.
    list.Add(&a);
    EXPECT_EQ(list.IndexOf(&a), 0);
    EXPECT_TRUE(list.Remove(&a));
    // Remove drops only the first entry, so the second one moves to index 1.
    EXPECT_EQ(list.IndexOf(&a), 1) << "the second entry of the same object";
    list.Clear();
    list.Add(&b);
  }
  EXPECT_TRUE(freed.empty());
}

TEST(LibBaseObjectList, OwnershipIsCheckedAndIdentityNotValue) {
  std::vector<int> freed;
  TSimpleObjectOwnerList<TCounted> owning;
  TCounted local(7, freed);
  // An owning list refuses a raw pointer, and a plain list refuses a unique_ptr. The refused
  // unique_ptr is still destroyed, as the 8 in freed shows.
  EXPECT_THROW(owning.Add(&local), std::logic_error);
  TSimpleObjectList<TCounted> plain(false);
  EXPECT_THROW(plain.Add(std::make_unique<TCounted>(8, freed)), std::logic_error);
  EXPECT_EQ(freed, (std::vector<int>{8})) << "the refused object is not leaked";
  EXPECT_EQ(plain.Count(), 0);

  owning.Add(std::make_unique<TCounted>(1, freed));
  owning.Add(std::make_unique<TCounted>(1, freed));
  // Both objects hold 1, but IndexOf matches the exact object.
  EXPECT_EQ(owning.IndexOf(owning[1].get()), 1) << "equal values, other object";
  EXPECT_FALSE(owning.Contains(&local));
  TSimpleObjectOwnerList<TCounted> other;
  // Assigning one owning list from another raises and leaves the target empty.
  EXPECT_THROW(other.Assign(owning), std::logic_error) << "owned objects cannot be shared";
  EXPECT_EQ(other.Count(), 0);
}

TEST(LibBaseObjectList, OwnerListSortsAndKeepsEveryObject) {
  std::vector<int> freed;
  TByValueOwnerList list;
  for (int v : {5, 3, 9, 1, 7, 3}) list.Add(std::make_unique<TCounted>(v, freed));
  // Sort orders by the overridden Compare and destroys nothing while moving the items.
  list.Sort();
  std::vector<int> values;
  for (const auto& item : list) values.push_back(item->Value);
  EXPECT_EQ(values, (std::vector<int>{1, 3, 3, 5, 7, 9}));
  EXPECT_TRUE(freed.empty());
}

TEST(LibBaseObjectList, OverriddenIndexOfServesContainsAndRemove) {
  std::vector<int> freed;
  TAddressList list(true);
  std::vector<TCounted*> added;
  for (int i = 0; i < 20; ++i) {
    auto object = std::make_unique<TCounted>(i, freed);
    added.push_back(object.get());
    list.Add(std::move(object));
  }
  // The list keeps its items in address order.
  for (int i = 1; i < list.Count(); ++i) EXPECT_TRUE(std::less<const TCounted*>()(list[i - 1].get(), list[i].get()));
  EXPECT_TRUE(list.Contains(added[7]));
  EXPECT_TRUE(list.Remove(added[7]));
  EXPECT_FALSE(list.Contains(added[7]));
  // Contains, Remove and the second Contains each called the overridden IndexOf once, giving 3.
  EXPECT_EQ(list.Searches, 3);
  EXPECT_EQ(freed, (std::vector<int>{7}));
}

TEST(LibBaseObjectList, LockableListSharedByThreads) {
  std::vector<int> freed;
  TSimpleLockableObjectList<TCounted> list(true);
  auto fill = [&](int base) {
    for (int i = 0; i < 2000; ++i) {
      // The list is lockable, so lock_guard can hold it. The inner Lock succeeds on the same
      // thread, so the lock can be taken again by the thread that holds it.
      const std::lock_guard guard(list);
      list.Lock();  // nests
      list.Add(std::make_unique<TCounted>(base + i, freed));
      list.Unlock();
    }
  };
  std::thread a(fill, 0), b(fill, 10000);
  a.join();
  b.join();
  // Both threads' 2000 additions are all present.
  EXPECT_EQ(list.Count(), 4000);
}

}  // namespace

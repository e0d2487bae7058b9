/*
 * Tests the sorted object list: pointers added in any order end up in ascending address order,
 * each can be found again with IndexOf, and unknown pointers are reported as absent. TTracked adds
 * one to a shared counter when it is destroyed, so each test can count how many objects the list
 * freed. The first test keeps ownership in a vector of unique_ptrs and gives the list a non-owning
 * flag. The second test hands ownership to the list and checks a free on every Delete, Remove and
 * Clear.
 */
#include "lib/net/UListsLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace sentrova::net;

namespace {

// Counts its frees.
struct TTracked {
  explicit TTracked(int& frees) : Frees(frees) {}
  ~TTracked() { ++Frees; }
  int& Frees;
};

// std::less gives a total order over pointers even to unrelated objects, where a plain < would
// not. Because the check is strict, a duplicate entry would also fail it.
bool InAddressOrder(const TSortedObjectList<TTracked>& list) {
  for (int i = 1; i < list.Count(); ++i)
    if (!std::less<const TTracked*>{}(list[i - 1].get(), list[i].get())) return false;
  return true;
}

TEST(LibNetSortedList, KeepsAddressOrderAndFindsByBinarySearch) {
  int frees = 0;
  std::vector<std::unique_ptr<TTracked>> objects;
  for (int i = 0; i < 9; ++i) objects.push_back(std::make_unique<TTracked>(frees));
  std::vector<TTracked*> order;
  for (auto& object : objects) order.push_back(object.get());
  std::reverse(order.begin(), order.begin() + 5);  // neither ascending nor descending

  // The vector's unique_ptrs still own the objects, so a list that freed them would cause a double
  // free when the vector goes away.
  TSortedObjectList<TTracked> list(false);
  EXPECT_EQ(list.IndexOf(order[0]), -1) << "empty list";
  // All but the last pointer go in through Add, and the last through Insert at 0. The order check
  // passing means Insert also places by address.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) list.Add(order[i]);
  list.Insert(0, order.back());  // the index is ignored
  ASSERT_EQ(list.Count(), 9);
  EXPECT_TRUE(InAddressOrder(list));
  for (TTracked* object : order) {
    const int index = list.IndexOf(object);
    ASSERT_GE(index, 0);
    EXPECT_EQ(list[index].get(), object);
  }
  int otherFrees = 0;
  TTracked stranger(otherFrees);
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_FALSE(list.Contains(&stranger));
  EXPECT_FALSE(list.Remove(&stranger));

  list.SetSorted(false);
  EXPECT_TRUE(list.Sorted()) << "the list stays sorted";
  EXPECT_TRUE(list.Remove(order[3]));
  EXPECT_EQ(list.IndexOf(order[3]), -1);
  list.Clear();
  EXPECT_EQ(frees, 0) << "a list that does not own its objects frees none";
}

TEST(LibNetSortedList, OwningListFreesOnDeleteRemoveAndClear) {
  int frees = 0;
  TSortedObjectList<TTracked> list(true);
  std::vector<TTracked*> raw;
  for (int i = 0; i < 6; ++i) {
    auto object = std::make_unique<TTracked>(frees);
    raw.push_back(object.get());
    list.Add(std::move(object));
  }
  EXPECT_TRUE(InAddressOrder(list));
  // Delete removes by index and Remove by pointer. Clear then frees the remaining four, for six
  // frees in all.
  list.Delete(list.IndexOf(raw[0]));
  EXPECT_EQ(frees, 1);
  EXPECT_TRUE(list.Remove(raw[1]));
  EXPECT_EQ(frees, 2);
  list.Clear();
  EXPECT_EQ(frees, 6);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace

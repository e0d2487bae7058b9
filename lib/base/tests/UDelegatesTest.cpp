/*
 * Checks TDelegate, a handler list that ignores nil and duplicates and treats removing an absent
 * handler as a no-op. A walk by range-for or GetEnumerator must stay correct while handlers
 * subscribe, unsubscribe or insert during it, and two enumerators over one delegate must both
 * follow such changes. Copies of a delegate and the shared_ptr<IDelegate> view taken from it share
 * one handler container once that container exists. TDelegateMethodList is also tested directly
 * for its index results and range errors.
 */
#include "lib/base/UDelegates.h"

#include <gtest/gtest.h>

#include <string>

using namespace sentrova::base;

namespace {

using TProc = void (*)();

// Handlers append their letter here, so the order of a walk can be compared as a string.
std::string gCalls;
void ProcA() { gCalls += "A"; }
void ProcB() { gCalls += "B"; }
void ProcC() { gCalls += "C"; }

TEST(DelegateTest, DuplicatesAndNilAreIgnored) {
  TDelegate<TProc> d;
  d.Subscribe(&ProcA);
  d.Subscribe(&ProcA);
  d.Add(nullptr);
  EXPECT_EQ(d.Count(), 1);
  d.Unsubscribe(&ProcA);
  EXPECT_EQ(d.Count(), 0);
  d.Remove(&ProcB);  // absent: nothing
  EXPECT_EQ(d.Count(), 0);
}

TEST(DelegateTest, EmptyDelegateWalksNothingAndMakesNoContainer) {
  TDelegate<TProc> d;
  EXPECT_EQ(d.Count(), 0);
  auto e = d.GetEnumerator();
  EXPECT_FALSE(e.MoveNext());
  int n = 0;
  for (auto h : d) (void)h, ++n;
  EXPECT_EQ(n, 0);
  // No container was made: a copy taken now does not share later handlers.
  TDelegate<TProc> copy = d;
  d.Subscribe(&ProcA);
  EXPECT_EQ(copy.Count(), 0);
}

struct TCounter {
  int Hits = 0;
  void Hit() { ++Hits; }
};

TEST(DelegateTest, MethodsOnDifferentObjectsAreDifferentHandlers) {
  TCounter x, y;
  using TEvent = TMethod<void()>;
  TDelegate<TEvent> d;
  // TEvent::Of binds a member function to an object, and equality uses both; the second binding to
  // x is a duplicate, while the one to y is not.
  d.Subscribe(TEvent::Of<&TCounter::Hit>(&x));
  d.Subscribe(TEvent::Of<&TCounter::Hit>(&y));
  d.Subscribe(TEvent::Of<&TCounter::Hit>(&x));
  EXPECT_EQ(d.Count(), 2);
  for (auto h : d) h();
  EXPECT_EQ(x.Hits, 1);
  EXPECT_EQ(y.Hits, 1);
  d.Unsubscribe(TEvent::Of<&TCounter::Hit>(&x));
  EXPECT_EQ(d.Count(), 1);
  d.Add(TEvent{});  // nil method
  EXPECT_EQ(d.Count(), 1);
}

// Handlers that change the delegate they are called from.
TDelegate<TProc>* gWalked = nullptr;
// Unsubscribes itself mid-walk; the walk must still reach C, and later walks skip this handler.
void ProcBLeaves() {
  gCalls += "B";
  gWalked->Unsubscribe(&ProcBLeaves);
}
void ProcD() { gCalls += "D"; }
// D is appended after C during the walk and is visited in the same pass.
void ProcAAddsD() {
  gCalls += "A";
  gWalked->Subscribe(&ProcD);
}
// C is removed ahead of the walk position, so it is never visited.
void ProcARemovesC() {
  gCalls += "A";
  gWalked->Unsubscribe(&ProcC);
}
void ProcBInsertsAtFront() {
  gCalls += "B";
  // Converting the delegate gives a view on the same container, which offers Insert.
  std::shared_ptr<IDelegate<TProc>> view = *gWalked;
  view->Insert(0, &ProcD);
}

// Points the handlers at d through gWalked, then returns the letters written during one full walk.
std::string Walk(TDelegate<TProc>& d) {
  gWalked = &d;
  gCalls.clear();
  for (auto h : d) h();
  return gCalls;
}

TEST(DelegateTest, WalksStayRightWhileHandlersChange) {
  {
    TDelegate<TProc> d;
    d.Subscribe(&ProcA);
    d.Subscribe(&ProcBLeaves);
    d.Subscribe(&ProcC);
    EXPECT_EQ(Walk(d), "ABC");
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(Walk(d), "AC");
  }
  {
    TDelegate<TProc> d;
    d.Subscribe(&ProcAAddsD);
    d.Subscribe(&ProcB);
    d.Subscribe(&ProcC);
    EXPECT_EQ(Walk(d), "ABCD");
  }
  {
    TDelegate<TProc> d;
    d.Subscribe(&ProcARemovesC);
    d.Subscribe(&ProcB);
    d.Subscribe(&ProcC);
    EXPECT_EQ(Walk(d), "AB");
  }
  {
    // Inserted before the walk position: not visited now, and the walk neither
    // repeats B nor skips C.
    TDelegate<TProc> d;
    d.Subscribe(&ProcA);
    d.Subscribe(&ProcBInsertsAtFront);
    d.Subscribe(&ProcC);
    EXPECT_EQ(Walk(d), "ABC");
    EXPECT_EQ(d.Count(), 4);
  }
}

TEST(DelegateTest, TwoWalksAtOnceBothFollowChanges) {
  TDelegate<TProc> d;
  d.Subscribe(&ProcA);
  d.Subscribe(&ProcB);
  d.Subscribe(&ProcC);
  auto outer = d.GetEnumerator();
  ASSERT_TRUE(outer.MoveNext());  // at A
  {
    auto inner = d.GetEnumerator();
    ASSERT_TRUE(inner.MoveNext());
    ASSERT_TRUE(inner.MoveNext());  // at B
    // A sits before both positions, so removing it shifts both enumerators down by one and neither
    // skips nor repeats.
    d.Unsubscribe(&ProcA);          // both move down
    EXPECT_EQ(inner.Current(), &ProcB);
    ASSERT_TRUE(inner.MoveNext());
    EXPECT_EQ(inner.Current(), &ProcC);
  }
  ASSERT_TRUE(outer.MoveNext());
  EXPECT_EQ(outer.Current(), &ProcB);
}

TEST(DelegateTest, ListInsertAndRangeChecks) {
  TDelegateMethodList<TProc> list;
  EXPECT_EQ(list.Add(&ProcA), 0);
  // Insert returns the index it used, or -1 when the handler is already present. A negative index
  // appends: -3 with three entries gives 3.
  EXPECT_EQ(list.Insert(1, &ProcB), 1);  // index == count appends
  EXPECT_EQ(list.Insert(0, &ProcC), 0);
  EXPECT_EQ(list.Insert(0, &ProcC), -1);
  EXPECT_EQ(list.Insert(-3, &ProcD), 3);
  EXPECT_EQ(list.Item(0), &ProcC);
  EXPECT_EQ(list.Item(1), &ProcA);
  // Remove returns the index the handler had, or -1 when it is absent.
  EXPECT_EQ(list.Remove(&ProcA), 1);
  EXPECT_EQ(list.Remove(&ProcA), -1);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_THROW(list.Item(3), EArgumentOutOfRangeException);
  try {
    list.Item(-1);
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_STREQ(e.what(), "Argument out of range");
  }
}

TEST(DelegateTest, CopiesShareTheHandlersAfterTheFirstSubscription) {
  TDelegate<TProc> first;
  first.Subscribe(&ProcA);
  TDelegate<TProc> copy = first;
  copy.Subscribe(&ProcB);
  EXPECT_EQ(first.Count(), 2);
  std::shared_ptr<IDelegate<TProc>> view = first;
  EXPECT_EQ(view->Add(&ProcC), 2);
  EXPECT_EQ(copy.Count(), 3);
  // The view keeps the handlers alive after the records are gone.
  {
    TDelegate<TProc> temp;
    // Converting a delegate with no handlers still yields a usable view, and the view keeps that
    // container alive after temp is destroyed.
    view = temp;
    view->Add(&ProcA);
  }
  EXPECT_EQ(view->Count(), 1);
}

}  // namespace

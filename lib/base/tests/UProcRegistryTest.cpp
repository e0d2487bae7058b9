/*
 * Tests a process-wide registry of startup and shutdown procedures. Registration appends to the
 * startup list and places shutdown procedures in reverse order. Running a list calls each entry,
 * returns one failure record per thrown exception, and leaves the list filled. Process exit runs
 * neither list. The lists and gTrace are shared by all tests, so each test after the first empties
 * them with ClearLists before registering.
 */
#include "lib/base/UProcRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace sentrova::base;

namespace {

// Each procedure appends its own letter, so a test reads the call order from one string.
std::string gTrace;
void A() { gTrace += "A"; }
void B() { gTrace += "B"; }
void C() { gTrace += "C"; }
void Fails() {
  gTrace += "F";
  throw std::runtime_error("start failed");
}
void RegistersMore() {
  gTrace += "R";
  RegisterInitializationProc(&A);
}

// Both registry lists are process-global, so leftovers from earlier tests would otherwise be run
// again.
void ClearLists() {
  GetInitializationProcs().clear();
  GetFinalizationProcs().clear();
  gTrace.clear();
}

// Runs first (declaration order): nothing in this program registered yet.
TEST(ProcRegistryTest, GettersMakeEmptyListsOnFirstCall) {
  TInitProcList& first = GetInitializationProcs();
  EXPECT_TRUE(first.empty());
  // The getter returns the same list object on every call, so a reference taken once stays valid.
  EXPECT_EQ(&GetInitializationProcs(), &first);
  EXPECT_TRUE(GetFinalizationProcs().empty());
}

TEST(ProcRegistryTest, StartUpInOrderShutDownReversed) {
  ClearLists();
  for (TInitProc p : {&A, &B, &C}) {
    RegisterInitializationProc(p);
    RegisterFinalizationProc(p);
  }
  EXPECT_EQ(GetInitializationProcs(), (TInitProcList{&A, &B, &C}));
  // Finalization procedures come out in reverse registration order, so shutdown undoes startup
  // from last to first.
  EXPECT_EQ(GetFinalizationProcs(), (TInitProcList{&C, &B, &A}));
  EXPECT_TRUE(RunInitializationProcs().empty());
  EXPECT_TRUE(RunFinalizationProcs().empty());
  EXPECT_EQ(gTrace, "ABCCBA");
  EXPECT_EQ(GetInitializationProcs().size(), 3u);  // lists are kept
}

TEST(ProcRegistryTest, DuplicatesAreKept) {
  ClearLists();
  RegisterInitializationProc(&A);
  RegisterInitializationProc(&A);
  RegisterFinalizationProc(&A);
  RegisterFinalizationProc(&A);
  EXPECT_EQ(GetInitializationProcs().size(), 2u);
  EXPECT_EQ(GetFinalizationProcs().size(), 2u);
  RunInitializationProcs();
  EXPECT_EQ(gTrace, "AA");
}

TEST(ProcRegistryTest, RunnerReportsFailuresAndGoesOn) {
  ClearLists();
  RegisterInitializationProc(&A);
  RegisterInitializationProc(&Fails);
  // The null entry produces neither a call nor a failure record, as the single failure below
  // shows.
  RegisterInitializationProc(nullptr);
  RegisterInitializationProc(&RegistersMore);
  RegisterInitializationProc(&C);
  const auto failures = RunInitializationProcs();
  ASSERT_EQ(failures.size(), 1u);
  // Index is the zero-based position of the failing procedure in the list.
  EXPECT_EQ(failures[0].Index, 1u);
  EXPECT_EQ(failures[0].Message, "start failed");
  // The procedure registered during the run is not run by it.
  EXPECT_EQ(gTrace, "AFRC");
  // Six entries: the five registered here plus the A that RegistersMore appended.
  EXPECT_EQ(GetInitializationProcs().size(), 6u);
}

void Aborts() { std::abort(); }

TEST(ProcRegistryDeathTest, UnloadCallsNoProcedure) {
  // The block runs in a child process that registers Aborts in both lists and then exits; exit
  // code 0 shows that neither list is run when the process ends.
  EXPECT_EXIT(
      {
        RegisterInitializationProc(&Aborts);
        RegisterFinalizationProc(&Aborts);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

/*
 * Checks how shared message windows are handed out to handles and how their messages are
 * delivered. The per-window budget is read from the registry and held to a range. Handles are
 * packed into as few windows as that budget allows, and each handler runs on the thread that
 * created its handle. Misuse raises fixed error texts. The fixture reads the process-wide budget
 * when it is built and writes it back when it is torn down, so a test that changes the budget does
 * not affect later tests.
 */
#include "lib/base/USharedHandles.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UHWndLocked.h"
#include "lib/base/tests/TestFolders.h"
#include "platform/messages/tests/Pump.h"

using namespace sentrova::base;
using namespace sentrova::base::testing;
namespace msgs = dossiva::platform::messages;

namespace {

// Restores the shared windows' budget after a test changes it.
class LibBaseSharedHandles : public ::testing::Test {
 protected:
  ~LibBaseSharedHandles() override { msgs::SetMaxMessagesPerWindow(budget_); }
  // Initialized when the fixture is constructed, which is before the test body can change the
  // budget.
  const int budget_ = msgs::MaxMessagesPerWindow();
};

struct TBudgetCase {
  std::optional<std::int32_t> Stored;
  int Applied;
};

TEST_F(LibBaseSharedHandles, TheBudgetComesFromTheRegistryWithinItsRange) {
  // The cases imply a range of 50 to 1000 and a default of 400. 20 is raised to 50, 5000 is cut to
  // 1000, no stored value gives 400, and 77 is kept as it is.
  for (const TBudgetCase& c :
       {TBudgetCase{20, 50}, TBudgetCase{5000, 1000}, TBudgetCase{std::nullopt, 400}, TBudgetCase{77, 77}}) {
    // Each case gets a fresh registry, so the value written by one case cannot be seen by the case
    // that stores nothing.
    TTestRegistry registry;
    if (c.Stored) {
      TConfig config(ctRegistry);
      ASSERT_TRUE(config.Open(kGlobalHandlesKey, true));
      config.WriteInteger("MaxMsgPerHandle", *c.Stored);
    }
    // The budget is set to a value outside every expected result first, so each check proves that
    // SetMaxMessagesPerHandle wrote it.
    msgs::SetMaxMessagesPerWindow(123);
    SetMaxMessagesPerHandle();
    // Streams the stored value, or -1 when there is none, so a failing case can be identified.
    EXPECT_EQ(msgs::MaxMessagesPerWindow(), c.Applied) << (c.Stored ? *c.Stored : -1);
  }
}

TEST_F(LibBaseSharedHandles, FiftyOneHandlesWithABudgetOfFiftyShareTwoWindows) {
  msgs::SetMaxMessagesPerWindow(50);
  // Runs on a new thread, so the count of windows covers only the handles made here.
  msgs::testing::OnFreshThread([] {
    std::vector<std::uint32_t> ids(51);
    std::vector<int> received(51, 0);
    std::vector<std::unique_ptr<TSharedHandle>> handles;
    for (int i = 0; i < 51; ++i)
      handles.push_back(std::make_unique<TSharedHandle>(std::initializer_list<std::uint32_t*>{&ids[i]},
                                                        [&received, i, &ids](TSharedHandle&, TMessage& m) {
                                                          EXPECT_EQ(m.Msg, ids[i]);
                                                          ++received[i];
                                                          return true;
                                                        }));
    std::set<HWND> windows;
    for (int i = 0; i < 51; ++i) {
      windows.insert(handles[i]->Handle());
      EXPECT_TRUE(handles[i]->PostMessage(ids[i], 0, 0));
    }
    // With 50 handles per window, the first 50 fill one window and the 51st opens a second.
    EXPECT_EQ(windows.size(), 2u);
    msgs::ProcessMessages();
    // ProcessMessages drains the posted messages, and each handler ran exactly once.
    EXPECT_EQ(received, std::vector<int>(51, 1));
  });
}

TEST_F(LibBaseSharedHandles, MessagesReachTheHandlerOnTheCreatingThread) {
  std::uint32_t first = 0, second = 0;
  std::vector<std::pair<std::uint32_t, std::int64_t>> seen;
  std::set<std::thread::id> threads;
  std::unique_ptr<TSharedHandle> handle;
  // The handle is created inside the loop thread, which makes that thread its owner.
  msgs::testing::TLoopThread owner([&] {
    handle = std::make_unique<TSharedHandle>(std::initializer_list<std::uint32_t*>{&first, &second},
                                             [&](TSharedHandle& sender, TMessage& m) {
                                               EXPECT_EQ(&sender, handle.get());
                                               seen.emplace_back(m.Msg, m.LParam);
                                               threads.insert(std::this_thread::get_id());
                                               // The exception from the second message must not
                                               // stop delivery, because the third message still
                                               // appears in seen.
                                               if (m.LParam == 2) throw std::runtime_error("swallowed");
                                               return true;
                                             });
  });
  // Two ids registered by the same handle must differ.
  EXPECT_NE(first, second);
  EXPECT_TRUE(handle->PostMessage(first, 0, 1));
  EXPECT_TRUE(handle->PostMessage(second, 0, 2));
  handle->SendMessage(first, 0, 3);
  // The reset runs on the owner thread, because destroying a handle from another thread raises, as
  // ErrorTexts shows.
  owner.Run([&] { handle.reset(); });
  using TSeen = std::vector<std::pair<std::uint32_t, std::int64_t>>;
  // The two posted messages come before the sent one, and the throwing handler did not drop any
  // message.
  EXPECT_EQ(seen, (TSeen{{first, 1}, {second, 2}, {first, 3}}));
  EXPECT_EQ(threads, (std::set<std::thread::id>{owner.Id()}));
}

TEST_F(LibBaseSharedHandles, ErrorTexts) {
  std::uint32_t id = 0;
  int calls = 0;
  // The handler counts its calls and always returns true.
  TSharedHandle handle({&id}, [&](TSharedHandle&, TMessage&) { return ++calls > 0; });
  // id + 1 is not registered by this handle, so both PostMessage and SendMessage raise.
  for (const auto& call : std::vector<std::function<void()>>{[&] { handle.PostMessage(id + 1, 0, 0); },
                                                             [&] { handle.SendMessage(id + 1, 0, 0); }}) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Message not registered");
    }
  }
  // Destroy from a thread other than the creator raises and leaves the handle working.
  std::thread other([&] {
    try {
      handle.Destroy();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Handle must be destroyed from the same thread that has created it");
    }
  });
  other.join();
  // The refused Destroy changed nothing; the right one releases the id.
  handle.SendMessage(id, 0, 0);
  EXPECT_EQ(calls, 1);
  handle.Destroy();
  // After Destroy, posting the released id returns false instead of raising.
  EXPECT_FALSE(handle.PostMessage(id, 0, 0));
}

TEST_F(LibBaseSharedHandles, LockedWindowRoutines) {
  int calls = 0;
  const HWND window = AllocateHWndLocked([&](TMessage&) { ++calls; });
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(msgs::PostMessage(window, 0x400, 0, 0));
  msgs::ProcessMessages();
  EXPECT_EQ(calls, 1);
  DeallocateHWndLocked(window);
  EXPECT_FALSE(msgs::IsWindow(window));
  // Deallocating a window that is already gone must not raise.
  DeallocateHWndLocked(window);
}

}  // namespace

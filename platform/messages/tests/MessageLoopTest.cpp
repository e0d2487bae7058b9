/*
 * Exercises the message-loop unit through its public calls only. Windows take posts and sends from
 * other threads and run them in queue order on their owner, die with their thread, and refuse
 * posts at the per-thread limit. Shared-window clients get distinct ids within a window's budget
 * and lose queued messages when released. A quit ends RunMessageLoop behind earlier posts, and
 * RunOnMainThread either runs on the first thread or is given up. Tests that change a global limit
 * set the old value back before they end.
 */
#include "platform/messages/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/messages/tests/Pump.h"

using namespace dossiva::platform::messages;
using namespace dossiva::platform::messages::testing;

namespace {

// Any id will do for private windows: their one method gets every message.
constexpr std::uint32_t kMsg = 0x0500;

// What a window's method saw: each message with the thread it ran on.
struct TSeen {
  // Guards both lists, since the method runs on the owner thread while the test reads them.
  std::mutex Lock;
  std::vector<std::int64_t> Values;
  // A set, so one element means every message ran on the same thread.
  std::set<std::thread::id> Threads;
  void Add(const TMessage& m) {
    std::lock_guard lock(Lock);
    Values.push_back(m.LParam);
    Threads.insert(std::this_thread::get_id());
  }
  std::size_t Count() {
    std::lock_guard lock(Lock);
    return Values.size();
  }
};

TEST(PlatformMessages, PostAndSendAcrossThreadsRunOnTheOwner) {
  TSeen seen;
  HWND window = 0;
  TLoopThread owner([&] {
    window = AllocateHWnd([&](TMessage& m) {
      seen.Add(m);
      m.Result = m.LParam * 2;
    });
  });
  // The owner is the thread that called AllocateHWnd, not the one asking.
  EXPECT_EQ(WindowThread(window), owner.Id());
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessage(window, kMsg, 0, i));
  // The test thread waits until the owner has dispatched; the method answers 21 * 2 = 42 through
  // Result.
  EXPECT_EQ(SendMessage(window, kMsg, 0, 21), 42);
  // The send went behind the posts on the owner's queue.
  std::lock_guard lock(seen.Lock);
  EXPECT_EQ(seen.Values, (std::vector<std::int64_t>{1, 2, 3, 21}));
  EXPECT_EQ(seen.Threads, (std::set<std::thread::id>{owner.Id()}));
}

TEST(PlatformMessages, SendOnTheOwnerThreadRunsInline) {
  int calls = 0;
  const HWND window = AllocateHWnd([&](TMessage& m) {
    ++calls;
    m.Result = 7;
  });
  // Called on the owner thread, the send returns 7 without any ProcessMessages.
  EXPECT_EQ(SendMessage(window, kMsg, 0, 0), 7);
  EXPECT_EQ(calls, 1);
  DeallocateHWnd(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, kMsg, 0, 0));
  EXPECT_EQ(SendMessage(window, kMsg, 0, 0), 0);
}

TEST(PlatformMessages, WindowsDieWithTheirThread) {
  // The owner never dispatches; it ends once a send to it is on its way. The
  // send is released with 0 whether it was queued before the end or not.
  std::promise<HWND> made;
  std::promise<void> sending;
  std::atomic<int> calls{0};
  std::thread owner([&] {
    made.set_value(AllocateHWnd([&](TMessage&) { ++calls; }));
    // The owner ends as soon as the sender is about to send, so the window dies with the post and
    // the send undispatched.
    sending.get_future().wait();
  });
  const HWND window = made.get_future().get();
  EXPECT_TRUE(PostMessage(window, kMsg, 0, 0));
  std::int64_t result = -1;
  std::thread sender([&] {
    sending.set_value();
    result = SendMessage(window, kMsg, 0, 0);
  });
  sender.join();
  owner.join();
  // The accepted post never ran and the send was released with 0.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, kMsg, 0, 0));
}

TEST(PlatformMessages, PostingStopsAtTheLimitUntilTheQueueDrains) {
  const std::size_t old = PostedMessageLimit();
  // With a limit of 2, the third post is refused while two are undispatched.
  SetPostedMessageLimit(2);
  int calls = 0;
  const HWND window = AllocateHWnd([&](TMessage&) { ++calls; });
  EXPECT_TRUE(PostMessage(window, kMsg, 0, 0));
  EXPECT_TRUE(PostMessage(window, kMsg, 0, 0));
  EXPECT_FALSE(PostMessage(window, kMsg, 0, 0));
  ProcessMessages();
  // Two, not three: the refused post was never queued; draining makes room again.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(PostMessage(window, kMsg, 0, 0));
  ProcessMessages();
  EXPECT_EQ(calls, 3);
  DeallocateHWnd(window);
  SetPostedMessageLimit(old);
}

TEST(PlatformMessages, SharedWindowsHoldTheirBudgetOfIds) {
  OnFreshThread([] {
    const int old = MaxMessagesPerWindow();
    SetMaxMessagesPerWindow(50);
    std::vector<int> received(51, 0);
    std::vector<std::unique_ptr<TSharedMessages>> clients;
    // 51 one-id clients against a budget of 50: the first window fills up and the 51st opens a
    // second.
    for (int i = 0; i < 51; ++i)
      clients.push_back(std::make_unique<TSharedMessages>(1, [&received, i](TMessage&) { ++received[i]; }));
    std::set<HWND> windows;
    std::set<std::pair<HWND, std::uint32_t>> targets;
    for (const auto& c : clients) {
      windows.insert(c->Window());
      targets.insert({c->Window(), c->Ids()[0]});
      EXPECT_TRUE(PostMessage(c->Window(), c->Ids()[0], 0, 0));
    }
    EXPECT_EQ(windows.size(), 2u);
    // 51 distinct (window, id) pairs: no id is handed out twice on a window.
    EXPECT_EQ(targets.size(), 51u);
    ProcessMessages();
    EXPECT_EQ(received, std::vector<int>(51, 1));

    // More ids than a window carries is refused.
    EXPECT_THROW(TSharedMessages(51, [](TMessage&) {}), std::invalid_argument);
    // A count below 1 is refused as well.
    EXPECT_THROW(TSharedMessages(0, [](TMessage&) {}), std::invalid_argument);
    SetMaxMessagesPerWindow(old);
  });
}

TEST(PlatformMessages, ReleasedIdsDropTheirQueuedMessagesAndAreNotHandedOutAgain) {
  OnFreshThread([] {
    int first = 0, second = 0;
    auto a = std::make_unique<TSharedMessages>(2, [&](TMessage&) { ++first; });
    const HWND window = a->Window();
    const auto ids = a->Ids();
    EXPECT_TRUE(PostMessage(window, ids[0], 0, 0));
    // Drops the queued message for ids[0]; the post to ids[1] after it finds no client.
    a->Release();
    EXPECT_FALSE(PostMessage(window, ids[1], 0, 0));
    TSharedMessages b(2, [&](TMessage&) { ++second; });
    // Same window, since its budget is not used up, yet none of the released ids is handed out
    // again.
    EXPECT_EQ(b.Window(), window);
    for (auto id : b.Ids()) EXPECT_TRUE(std::find(ids.begin(), ids.end(), id) == ids.end());
    ProcessMessages();
    // Both stay 0: the one queued message was dropped, and none was ever posted to b.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
  });
}

TEST(PlatformMessages, AHandlerMayReleaseItsOwnClient) {
  std::unique_ptr<TSharedMessages> client;
  int calls = 0;
  client = std::make_unique<TSharedMessages>(1, [&](TMessage&) {
    ++calls;
    // The handler frees its own client while it runs; the second queued message is dropped, so
    // calls stays 1.
    client.reset();
  });
  const HWND window = client->Window();
  const std::uint32_t id = client->Ids()[0];
  EXPECT_TRUE(PostMessage(window, id, 0, 0));
  EXPECT_TRUE(PostMessage(window, id, 0, 0));
  ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(client, nullptr);
}

TEST(PlatformMessages, AReleaseFromAnotherThreadWaitsForTheRunningHandler) {
  std::promise<void> entered;
  std::promise<void> leave;
  std::atomic<bool> handlerDone{false};
  std::unique_ptr<TSharedMessages> client;
  TLoopThread owner([&] {
    client = std::make_unique<TSharedMessages>(1, [&](TMessage&) {
      entered.set_value();
      leave.get_future().wait();
      handlerDone = true;
    });
  });
  ASSERT_TRUE(PostMessage(client->Window(), client->Ids()[0], 0, 0));
  entered.get_future().wait();
  // A release that comes while the handler is blocked must wait until it returns, so handlerDone
  // is set once the releaser has joined.
  std::thread releaser([&] { client->Release(); });
  leave.set_value();
  releaser.join();
  EXPECT_TRUE(handlerDone);
}

TEST(PlatformMessages, AWindowGoneWithItsThreadTellsItsClients) {
  std::atomic<int> gone{0};
  std::unique_ptr<TSharedMessages> client;
  {
    TLoopThread owner([&] {
      client = std::make_unique<TSharedMessages>(
          1, [](TMessage&) {}, [&] { ++gone; });
    });
  }
  EXPECT_EQ(gone, 1);
  EXPECT_FALSE(PostMessage(client->Window(), client->Ids()[0], 0, 0));
  // Releasing a client whose window is already gone does not call onWindowGone again.
  client.reset();
  EXPECT_EQ(gone, 1);
}

TEST(PlatformMessages, QuitEndsTheLoopAfterWhatWasQueuedBefore) {
  std::vector<int> order;
  const HWND window = AllocateHWnd([&](TMessage& m) { order.push_back(static_cast<int>(m.LParam)); });
  PostMessage(window, kMsg, 0, 1);
  // The quit sits behind post 1 and before post 2, so the loop returns 5 after 1 alone and 2 waits
  // for the next dispatch.
  PostQuitMessage(5);
  PostMessage(window, kMsg, 0, 2);
  EXPECT_EQ(RunMessageLoop(), 5);
  EXPECT_EQ(order, (std::vector<int>{1}));
  ProcessMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  DeallocateHWnd(window);
}

TEST(PlatformMessages, TheThreadContextRunsOnTheSameLoop) {
  bool ran = false;
  // A handler posted to ThreadContext runs only when this thread dispatches, like its window
  // messages.
  boost::asio::post(ThreadContext(), [&] { ran = true; });
  EXPECT_FALSE(ran);
  ProcessMessages();
  EXPECT_TRUE(ran);
  // The test body runs on the process's first thread.
  EXPECT_TRUE(IsMainThread());
}

TEST(PlatformMessages, RunOnMainThreadWhileTheFirstThreadPumps) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_TRUE(RunOnMainThread([&] { ranOnMain = IsMainThread(); }));
    // The exception fn raises on the first thread is raised again in the worker.
    EXPECT_THROW(RunOnMainThread([] { throw std::runtime_error("boom"); }), std::runtime_error);
    done = true;
  });
  // The first thread must keep dispatching; otherwise the worker's calls would wait forever.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST(PlatformMessages, RunOnMainThreadIsGivenUpBeforeItBegins) {
  std::stop_source stop;
  std::atomic<bool> ran{false};
  std::promise<bool> result;
  std::thread worker([&] { result.set_value(RunOnMainThread([&] { ran = true; }, stop.get_token())); });
  // The first thread does not dispatch until the call has been given up.
  stop.request_stop();
  // False, because the call was given up before fn began.
  EXPECT_FALSE(result.get_future().get());
  worker.join();
  // Dispatching afterwards shows that the given-up fn never runs.
  ProcessMessages();
  EXPECT_FALSE(ran);
}

}  // namespace

#include "platform/web/LoopThreads.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>

using dossiva::platform::web::TLoopThreads;

namespace {

TLoopThreads::TOptions OneLoop(std::chrono::milliseconds handOff, std::chrono::milliseconds idle) {
  TLoopThreads::TOptions options;
  options.Loops = 1;
  options.HandOff = handOff;
  options.IdleTime = idle;
  return options;
}

// Runs a job from a handler of loop 0 and answers whether its thread still leads the loop.
std::future<bool> PostJob(TLoopThreads& threads, std::function<void()> job) {
  auto led = std::make_shared<std::promise<bool>>();
  auto result = led->get_future();
  boost::asio::post(threads.Loop(0), [&threads, led, job = std::move(job)] { led->set_value(threads.RunJob(0, job)); });
  return result;
}

TEST(LoopThreads, AJobThatLastsHandsItsLoopOverAndTheLoopGoesOn) {
  TLoopThreads threads(OneLoop(std::chrono::milliseconds(1), std::chrono::seconds(30)));
  threads.Start();
  // The job waits for a handler of its own loop: only a new leader can run it.
  std::promise<void> otherHandlerRan;
  auto ran = otherHandlerRan.get_future();
  auto led = PostJob(threads, [&] { ran.wait(); });
  boost::asio::post(threads.Loop(0), [&] { otherHandlerRan.set_value(); });
  EXPECT_FALSE(led.get());
  EXPECT_EQ(threads.Threads(), 2u);
  // The loop still works, and new jobs run on it.
  std::promise<void> after;
  boost::asio::post(threads.Loop(0), [&] { after.set_value(); });
  after.get_future().wait();
  PostJob(threads, [] {}).wait();
}

// A job handed over ends while its loop's new leader runs a job of its own: the first
// has lost the loop, the second still leads it.
TEST(LoopThreads, AJobThatEndsAfterItsLoopWasHandedOverLeavesTheNewLeaderLeading) {
  TLoopThreads threads(OneLoop(std::chrono::seconds(1), std::chrono::seconds(30)));
  threads.Start();
  std::promise<void> secondStarted;
  std::promise<void> firstEnded;
  auto started = secondStarted.get_future();
  auto ended = firstEnded.get_future().share();
  auto first = PostJob(threads, [&] { started.wait(); });
  // Runs once the first job has lost the loop; lets the first job end and waits for it,
  // well within its own hand-off time.
  auto second = PostJob(threads, [&] {
    secondStarted.set_value();
    ended.wait();
  });
  EXPECT_FALSE(first.get());
  firstEnded.set_value();
  EXPECT_TRUE(second.get());
  EXPECT_EQ(threads.Threads(), 2u);
}

TEST(LoopThreads, AShortJobKeepsItsThreadOnTheLoop) {
  TLoopThreads threads(OneLoop(std::chrono::minutes(10), std::chrono::seconds(30)));
  threads.Start();
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(PostJob(threads, [] {}).get());
  EXPECT_EQ(threads.Threads(), 1u);
}

TEST(LoopThreads, SpareThreadsEndAfterTheIdleTime) {
  TLoopThreads threads(OneLoop(std::chrono::milliseconds(1), std::chrono::milliseconds(20)));
  threads.Start();
  std::promise<void> release;
  auto released = release.get_future().share();
  auto led = PostJob(threads, [released] { released.wait(); });
  // Once the loop has a new leader the job may end; its thread then waits as a spare.
  while (threads.Threads() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  release.set_value();
  EXPECT_FALSE(led.get());
  while (threads.Threads() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  threads.Reap();
  std::promise<void> alive;
  boost::asio::post(threads.Loop(0), [&] { alive.set_value(); });
  alive.get_future().wait();
}

TEST(LoopThreads, RunOnRunsOnTheLoopAndStopWaitsForAJob) {
  TLoopThreads threads(OneLoop(std::chrono::milliseconds(1), std::chrono::seconds(30)));
  threads.Start();
  std::thread::id loopThread;
  threads.RunOn(0, [&] { loopThread = std::this_thread::get_id(); });
  EXPECT_NE(loopThread, std::this_thread::get_id());
  std::atomic<bool> finished{false};
  std::promise<void> started;
  auto led = PostJob(threads, [&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    finished = true;
  });
  started.get_future().wait();
  threads.Stop();
  EXPECT_TRUE(finished);
}

}  // namespace

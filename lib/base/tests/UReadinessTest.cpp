#include "lib/base/UReadiness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace sentrova::base {
namespace {

TEST(LibBaseReadiness, LookupBeforeSetReadyWaitsForIt) {
  TReadiness readiness;
  std::promise<void> started;
  auto lookup = std::async(std::launch::async, [&] {
    started.set_value();
    return readiness.WaitReady();
  });
  started.get_future().wait();
  EXPECT_EQ(readiness.State(), TReadinessState::rsLoading);
  {
    TReadinessLoader loading(readiness);
    loading.SetReady();
  }
  EXPECT_TRUE(lookup.get());
  EXPECT_EQ(readiness.State(), TReadinessState::rsReady);
}

TEST(LibBaseReadiness, LoaderEndingWithoutSetReadyFailsAndLookupsAnswerAtOnce) {
  TReadiness readiness;
  auto waiting = std::async(std::launch::async, [&] { return readiness.WaitReady(); });
  try {
    TReadinessLoader loading(readiness);
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(waiting.get());
  EXPECT_EQ(readiness.State(), TReadinessState::rsFailed);
  EXPECT_FALSE(readiness.WaitReady());
  readiness.SetReady();  // settled states stay
  EXPECT_EQ(readiness.State(), TReadinessState::rsFailed);
}

TEST(LibBaseReadiness, LoadStartGraceBoundsTheWaitForALoaderThatNeverBegins) {
  // No loader within the grace: nothing at once, and a late loader still fills it.
  TReadiness late(std::chrono::milliseconds(0));
  EXPECT_FALSE(late.WaitReady());
  EXPECT_EQ(late.State(), TReadinessState::rsLoading);
  late.BeginLoad();
  late.SetReady();
  EXPECT_TRUE(late.WaitReady());

  // A loader that begins within the grace is waited for however long it takes,
  // and so is one that settles without announcing itself.
  for (const bool announce : {true, false}) {
    TReadiness readiness(std::chrono::minutes(10));
    auto lookup = std::async(std::launch::async, [&] { return readiness.WaitReady(); });
    if (announce) readiness.BeginLoad();
    EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    readiness.SetReady();
    EXPECT_TRUE(lookup.get());
  }
}

TEST(LibBaseReadiness, DestroyFreesWaiters) {
  TReadiness readiness;
  auto waiting = std::async(std::launch::async, [&] { return readiness.WaitReady(); });
  readiness.Destroy();
  EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace sentrova::base

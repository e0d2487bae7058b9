/*
 * Tests a background worker built from an interval, a job and an optional run-at-start flag. A
 * throwing job keeps being rerun, and the wait between runs starts when the previous run ends. The
 * first run waits a full interval unless the flag is set, and destroying the worker waits for a
 * job already running. Tests poll atomics or a mutex-guarded vector through WaitFor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/host/TaskManager.h"

using namespace dossiva::server::host;
using namespace std::chrono;

namespace {

template <typename Pred>
bool WaitFor(Pred pred) {
  // Polls up to 1000 times at 10 ms, giving a condition about ten seconds; the final call returns
  // the predicate's last value.
  for (int i = 0; i < 1000 && !pred(); ++i) std::this_thread::sleep_for(milliseconds(10));
  return pred();
}

TEST(HostTaskManager, AJobThatRaisesDoesNotStopTheWorker) {
  std::atomic<int> runs{0};
  TTaskManager worker(milliseconds(10), [&] {
    ++runs;
    throw std::runtime_error("job failed");
  });
  EXPECT_TRUE(WaitFor([&] { return runs >= 3; }));
}

TEST(HostTaskManager, WaitIsCountedFromTheEndOfThePreviousRun) {
  std::mutex lock;
  std::vector<std::pair<steady_clock::time_point, steady_clock::time_point>> runs;
  {
    TTaskManager worker(milliseconds(40), [&] {
      const auto start = steady_clock::now();
      std::this_thread::sleep_for(milliseconds(30));
      std::lock_guard g(lock);
      runs.emplace_back(start, steady_clock::now());
    });
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard g(lock);
      return runs.size() >= 3;
    }));
  }
  // Measures from one run's end to the next run's start: with 30 ms jobs, a wait counted from each
  // start would leave only 10 ms here instead of 40.
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].first - runs[i - 1].second, milliseconds(40));
}

TEST(HostTaskManager, FirstRunWaitsUnlessAskedToRunAtStart) {
  std::atomic<int> runs{0};
  {
    // Destroying the worker wakes it: the long wait does not hold the test up.
    TTaskManager worker(kTaskInterval, [&] { ++runs; });
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(runs, 0);
  std::atomic<int> startRuns{0};
  TTaskManager worker(kTaskInterval, [&] { ++startRuns; }, true);
  EXPECT_TRUE(WaitFor([&] { return startRuns == 1; }));
}

TEST(HostTaskManager, StoppingWaitsForARunningJob) {
  std::atomic<bool> started{false}, finished{false};
  {
    TTaskManager worker(milliseconds(1), [&] {
      if (started.exchange(true)) return;
      std::this_thread::sleep_for(milliseconds(100));
      finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  }
  EXPECT_TRUE(finished);
}

}  // namespace

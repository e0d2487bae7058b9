/*
 * Tests TTrafego's counters: byte totals that skip negative amounts and hold 64-bit sums, frame
 * counts kept per media kind in order of first use, exact totals under concurrent updates, and a
 * shared instance that exists only between the initialization and finalization procs.
 */
#include "lib/net/UTTrafego.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lib/base/UProcRegistry.h"

using namespace sentrova::net;
using sentrova::base::TMediaKind;

namespace {

TEST(LibNetTraffic, ByteTotalsIgnoreNegativeAmounts) {
  TTrafego traffic;
  // Both -5 and -1 are dropped. The two 0x7FFFFFFF outputs add up to 4294967294, which no longer
  // fits in 32 bits.
  traffic.IncInputTraffic(-5);
  traffic.IncInputTraffic(0);
  traffic.IncInputTraffic(1000);
  traffic.IncOutputTraffic(-1);
  traffic.IncOutputTraffic(0x7FFFFFFF);
  traffic.IncOutputTraffic(0x7FFFFFFF);
  EXPECT_EQ(traffic.InputTotal(), 1000);
  EXPECT_EQ(traffic.OutputTotal(), 2 * static_cast<std::int64_t>(0x7FFFFFFF)) << "totals are 64-bit";
}

// Incrementing either count for a kind creates its entry, with the other count at 0. Reading a
// kind never creates one, so the audio query adds nothing and two entries remain, video first.
TEST(LibNetTraffic, FrameCountsPerKindInOrderOfFirstUse) {
  TTrafego traffic;
  traffic.IncReceivedMediaFrames(TMediaKind::mkVideo, 3);
  EXPECT_EQ(traffic.GetStoredMediaFrames(TMediaKind::mkAudio), 0);
  EXPECT_EQ(traffic.GetStoredMediaFrames(TMediaKind::mkVideo), 0) << "created with a stored count of 0";
  traffic.IncStoredMediaFrames(TMediaKind::mkMetadata, 2);
  traffic.IncStoredMediaFrames(TMediaKind::mkVideo, 1);
  traffic.IncReceivedMediaFrames(TMediaKind::mkVideo, 4);
  EXPECT_EQ(traffic.GetReceivedMediaFrames(TMediaKind::mkVideo), 7);
  EXPECT_EQ(traffic.GetStoredMediaFrames(TMediaKind::mkVideo), 1);
  EXPECT_EQ(traffic.GetReceivedMediaFrames(TMediaKind::mkMetadata), 0);
  EXPECT_EQ(traffic.GetStoredMediaFrames(TMediaKind::mkMetadata), 2);
  const auto& frames = traffic.MediaFrames();
  ASSERT_EQ(frames.Count(), 2);
  EXPECT_EQ(frames[0].MediaKind, TMediaKind::mkVideo);
  EXPECT_EQ(frames[1].MediaKind, TMediaKind::mkMetadata);
}

TEST(LibNetTraffic, ExactTotalsFromManyThreads) {
  TTrafego traffic;
  {
    // The threads join as this block ends, before any total is read. Input sums to 5000 × 36 =
    // 180000.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&traffic, t] {
        for (int i = 0; i < 5000; ++i) {
          traffic.IncInputTraffic(t + 1);
          traffic.IncOutputTraffic(1);
          // i % 3 cycles through the three kinds counted below, so exactly three entries appear.
          traffic.IncReceivedMediaFrames(static_cast<TMediaKind>(i % 3), 1);
        }
      });
  }
  EXPECT_EQ(traffic.InputTotal(), 5000 * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
  EXPECT_EQ(traffic.OutputTotal(), 8 * 5000);
  std::int64_t frames = 0;
  for (auto kind : {TMediaKind::mkVideo, TMediaKind::mkAudio, TMediaKind::mkMetadata})
    frames += traffic.GetReceivedMediaFrames(kind);
  EXPECT_EQ(frames, 8 * 5000);
  EXPECT_EQ(traffic.MediaFrames().Count(), 3);
}

TEST(LibNetTraffic, SharedInstanceLivesBetweenStartUpAndShutDown) {
  EXPECT_EQ(Trafego(), nullptr);
  sentrova::base::RunInitializationProcs();
  ASSERT_NE(Trafego(), nullptr);
  Trafego()->IncInputTraffic(10);
  sentrova::base::RunFinalizationProcs();
  EXPECT_EQ(Trafego(), nullptr);
}

TEST(LibNetTraffic, CounterStartsAtZero) {
  const TTrafficCounter counter;
  EXPECT_EQ(counter.Total, 0);
  TTrafficCounter added;
  // 0xFFFFFFFF plus 1 gives 4294967296 and does not wrap to 0.
  added.AddTraffic(0xFFFFFFFFu);
  added.AddTraffic(1);
  EXPECT_EQ(added.Total, 0x100000000LL);
}

}  // namespace

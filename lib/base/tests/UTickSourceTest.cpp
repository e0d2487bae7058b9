#include "lib/base/UTickSource.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/base/UFuncoes.h"

using namespace sentrova::base;

namespace {

TEST(LibBaseTickSource, AManualClockDrivesTickCountAcrossTheWrap) {
  {
    TManualTickSource clock(0xFFFFFF00);
    EXPECT_EQ(TickCount(), 0xFFFFFF00u);
    const std::uint32_t start = TickCount();
    clock.Advance(0x100 + 0xF4);
    EXPECT_EQ(TickCount(), 0xF4u);
    EXPECT_EQ(TicksSince(start), 0x1F4u);
    clock.Set(5);
    EXPECT_EQ(clock.Now(), 5u);
    EXPECT_THROW(TManualTickSource second, std::logic_error);
  }
  // The system clock is back: it moves on its own and agrees with SystemTickCount.
  const std::uint32_t before = SystemTickCount();
  EXPECT_LE(TickDiff(before, TickCount()), 60000u);
}

// A start read against a clock reading of another thread: the start may be
// the later of the two, and the counter may wrap between them.
TEST(LibBaseTickSource, AStartLaterThanTheReadingCountsAsNoTimeElapsed) {
  struct TCase {
    std::uint32_t Start, Now, Interval;
    std::uint32_t Elapsed, Left;
  };
  for (const TCase& c : {
           TCase{1000, 1250, 250, 250, 0},
           TCase{1000, 1100, 250, 100, 150},
           TCase{0xFFFFFFF0, 0x10, 0x30, 0x20, 0x10},  // across the wrap
           TCase{1001, 1000, 250, 0, 250},             // started just after the reading
           TCase{0x10, 0xFFFFFFF0, 0x30, 0, 0x30},     // the same across the wrap
           TCase{0, 0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0},  // a longer interval counts as the limit
           TCase{0, 1000, 0xFFFFFFFF, 1000, kTickIntervalLimit - 1000},
       }) {
    EXPECT_EQ(TickElapsed(c.Start, c.Now), c.Elapsed) << c.Start << " " << c.Now;
    EXPECT_EQ(TicksLeft(c.Start, c.Interval, c.Now), c.Left) << c.Start << " " << c.Now;
  }
}

std::uint32_t Fixed() { return 77; }

TEST(LibBaseTickSource, ASourceMayBeSetAndPutBack) {
  EXPECT_EQ(SetTickSource(&Fixed), nullptr);
  EXPECT_EQ(TickCount(), 77u);
  EXPECT_EQ(SetTickSource(nullptr), &Fixed);
  EXPECT_NE(ReadTickSource(), 77u);
}

}  // namespace

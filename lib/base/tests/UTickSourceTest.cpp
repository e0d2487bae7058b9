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

std::uint32_t Fixed() { return 77; }

TEST(LibBaseTickSource, ASourceMayBeSetAndPutBack) {
  EXPECT_EQ(SetTickSource(&Fixed), nullptr);
  EXPECT_EQ(TickCount(), 77u);
  EXPECT_EQ(SetTickSource(nullptr), &Fixed);
  EXPECT_NE(ReadTickSource(), 77u);
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "base/Iso8601.h"

using namespace dossiva::base;
using namespace std::chrono;

namespace {

TTimePoint Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *UtcTimePoint(y, mo, d, h, mi, s); }

}  // namespace

// The database layer's rules: a time of day alone, offsets with seconds, the full
// fraction. The common grammar is checked through TDateTimeUtils.
TEST(Iso8601, DatabaseRules) {
  const TIso8601Rules timeOfDay{.NoOffset = TNoOffsetAs::Utc, .TimeOnly = true, .OffsetSeconds = true};
  const TIso8601Rules timestamp{.NoOffset = TNoOffsetAs::Utc, .OffsetSeconds = true};
  EXPECT_EQ(ParseIso8601("13:14:15", timeOfDay), Utc(1970, 1, 1, 13, 14, 15));
  EXPECT_EQ(ParseIso8601("24:00:00", timeOfDay), Utc(1970, 1, 2));
  EXPECT_EQ(ParseIso8601("13:14:15+02", timeOfDay), Utc(1970, 1, 1, 11, 14, 15));
  EXPECT_EQ(ParseIso8601("1900-01-01 00:00:00+00:53:28", timestamp), Utc(1899, 12, 31, 23, 6, 32));
  EXPECT_EQ(ParseIso8601("2024-02-29 13:14:15.123456", timestamp), Utc(2024, 2, 29, 13, 14, 15) + microseconds(123456));
  EXPECT_EQ(ParseIso8601("2024-02-29 13:14:15.123456789", timestamp),
            Utc(2024, 2, 29, 13, 14, 15) + nanoseconds(123456789));

  // Seconds in an offset only when the rules allow them; a time alone only as a time.
  EXPECT_EQ(ParseIso8601("1900-01-01 00:00:00+00:53:28", {.NoOffset = TNoOffsetAs::Utc}), std::nullopt);
  EXPECT_EQ(ParseIso8601("13:14:15", timestamp), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 13:14:15", timeOfDay), std::nullopt);
  EXPECT_EQ(ParseIso8601("24:00:01", timeOfDay), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 24:00:00", timestamp), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 10:00:00+00:60", timestamp), std::nullopt);
}

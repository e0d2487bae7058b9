#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/Iso8601.h"
#include "testing/ZoneScope.h"

using namespace dossiva::base;
using namespace std::chrono;
using dossiva::testing::TZoneScope;

namespace {

TTimePoint Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return *UtcTimePoint(y, mo, d, h, mi, s); }

// Microseconds since 1970, whatever the time point counts.
std::optional<std::int64_t> Micros(const std::optional<TTimePoint>& t) {
  if (!t) return std::nullopt;
  return duration_cast<microseconds>(t->time_since_epoch()).count();
}

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kYear1 = -62'135'596'800 * kSecond;        // 0001-01-01T00:00:00Z
constexpr std::int64_t kYear9999End = 253'402'300'800 * kSecond;  // 10000-01-01T00:00:00Z

}  // namespace

// Every year from 1 to 9999 reads to its exact moment, offsets applied, on both sides of
// the years a count of nanoseconds holds (1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z).
TEST(Iso8601, ReadsEveryYearOfTheCalendar) {
  const TIso8601Rules utc{.NoOffset = TNoOffsetAs::Utc};
  const struct {
    const char* Text;
    std::int64_t Micros;
  } cases[] = {
      {"0001-01-01T00:00:00Z", kYear1},
      {"0001-01-01T00:00:00", kYear1},
      {"0001-01-01T00:00:00+05:00", kYear1 - 5 * 3600 * kSecond},
      {"0001-01-01T00:00:00-05:30", kYear1 + 5 * 3600 * kSecond + 30 * 60 * kSecond},
      {"0001-03-01", kYear1 + 59 * 86400 * kSecond},
      {"1677-09-21T00:12:43.145224Z", -9'223'372'036'854'776},
      {"1678-01-01T00:00:00Z", -9'214'560'000 * kSecond},
      {"1970-01-01T00:00:00Z", 0},
      {"2262-04-11T23:47:16.854776Z", 9'223'372'036'854'776},
      {"2263-01-01T00:00:00Z", 9'246'182'400 * kSecond},
      {"2300-01-01T00:00:00.5+01:00", 10'413'792'000 * kSecond - 3600 * kSecond + kSecond / 2},
      {"9999-12-31T23:59:59.999999Z", kYear9999End - 1},
      {"9999-12-31T23:59:59.999999999Z", kYear9999End - 1},
      {"9999-12-31T23:59:59.999-05:00", kYear9999End + 5 * 3600 * kSecond - 1000},
      {"9999-12-31T23:59:59.999+05:00", kYear9999End - 5 * 3600 * kSecond - 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(Micros(ParseIso8601(c.Text, utc)), c.Micros) << c.Text;
  EXPECT_EQ(Micros(UtcTimePoint(1, 1, 1)), kYear1);
  EXPECT_EQ(Micros(UtcTimePoint(9999, 12, 31, 23, 59, 59, microseconds(999999))), kYear9999End - 1);
  for (const char* outside : {"0000-12-31T23:59:59Z", "10000-01-01T00:00:00Z", "-0001-01-01T00:00:00Z"})
    EXPECT_EQ(ParseIso8601(outside, utc), std::nullopt) << outside;

  // Local times: the zone's offset of then, its local mean time before its standard time.
  TZoneScope zone("America/Sao_Paulo");
  const std::int64_t meanTime = (3 * 3600 + 6 * 60 + 28) * kSecond;
  EXPECT_EQ(Micros(ParseIso8601("0001-01-01T00:00:00")), kYear1 + meanTime);
  EXPECT_EQ(Micros(LocalTimePoint(1, 1, 1)), kYear1 + meanTime);
  EXPECT_EQ(Micros(ParseIso8601("1677-09-21 00:00:00.5")), -9'223'372'800 * kSecond + meanTime + kSecond / 2);
  EXPECT_EQ(Micros(ParseIso8601("9999-12-31T23:59:59.999999")), kYear9999End + 3 * 3600 * kSecond - 1);
  EXPECT_EQ(Micros(LocalTimePoint(9999, 12, 31, 23, 59, 59)), kYear9999End + 3 * 3600 * kSecond - kSecond);
}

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
  // Digits past the microsecond are read and dropped.
  EXPECT_EQ(ParseIso8601("2024-02-29 13:14:15.123456789", timestamp),
            Utc(2024, 2, 29, 13, 14, 15) + microseconds(123456));

  // Seconds in an offset only when the rules allow them; a time alone only as a time.
  EXPECT_EQ(ParseIso8601("1900-01-01 00:00:00+00:53:28", {.NoOffset = TNoOffsetAs::Utc}), std::nullopt);
  EXPECT_EQ(ParseIso8601("13:14:15", timestamp), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 13:14:15", timeOfDay), std::nullopt);
  EXPECT_EQ(ParseIso8601("24:00:01", timeOfDay), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 24:00:00", timestamp), std::nullopt);
  EXPECT_EQ(ParseIso8601("2024-01-01 10:00:00+00:60", timestamp), std::nullopt);
}

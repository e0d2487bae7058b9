/*
 * Tests the ISO 8601 formatting and parsing of TDateTimeUtils and TStringUtils::ISO8601ToDateTime
 * under time zones that the fixture sets per test. Formatting writes milliseconds, truncated, with
 * the offset in force at that moment, or Z for UTC. Parsing reads an offset, Z or none; text with
 * no offset is read as local time by default, or as UTC on request. The tests also cover round
 * trips across the years 1 to 9999, including offsets of local mean time that have seconds, and a
 * list of malformed texts that must raise EConvertError.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "server/core/DateTimeUtils.h"
#include "server/core/Utils.h"
#include "testing/ZoneScope.h"

using namespace dossiva::server::core;
using namespace std::chrono;

namespace {

// Sets the process's time zone for one test and restores it afterwards.
class TimeZone : public ::testing::Test {
 protected:
  void Use(const char* tz) { zone_.Use(tz); }

 private:
  dossiva::testing::TZoneScope zone_;
};

// Builds a moment from UTC fields, with milliseconds last.
TDateTimeValue Utc(int y, int mo, int d, int h, int mi, int s, int ms) {
  return TDateTimeUtils::EncodeUtc(y, mo, d, h, mi, s, ms);
}

}  // namespace

TEST_F(TimeZone, FormatsWithMillisecondsAndTheLocalOffset) {
  // The 999 extra microseconds must be cut off, not rounded, so .007 is written, not .008.
  const TDateTimeValue moment = Utc(2024, 1, 2, 6, 4, 5, 7) + microseconds(999);
  // In a POSIX TZ string the number is hours west of UTC, so "<-03>3" is UTC-3: 06:04 UTC is
  // written as 03:04-03:00. Likewise "<+0530>-5:30" gives 11:34+05:30.
  Use("<-03>3");
  EXPECT_EQ(TDateTimeUtils::ToISO8601(moment), "2024-01-02T03:04:05.007-03:00");
  Use("<+0530>-5:30");
  EXPECT_EQ(TDateTimeUtils::ToISO8601(moment), "2024-01-02T11:34:05.007+05:30");
  Use("UTC0");
  EXPECT_EQ(TDateTimeUtils::ToISO8601(moment), "2024-01-02T06:04:05.007Z");
  // The offset in force at that moment, not now.
  Use("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(TDateTimeUtils::ToISO8601(Utc(2024, 7, 1, 12, 0, 0, 0)), "2024-07-01T14:00:00.000+02:00");
  EXPECT_EQ(TDateTimeUtils::ToISO8601(Utc(2024, 12, 1, 12, 0, 0, 0)), "2024-12-01T13:00:00.000+01:00");
  // ToISO8601Utc writes Z whatever the process zone is.
  EXPECT_EQ(TDateTimeUtils::ToISO8601Utc(Utc(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31T23:59:59.999Z");
}

TEST_F(TimeZone, ParsesWithAndWithoutOffset) {
  Use("<-03>3");
  struct Case {
    const char* text;
    TDateTimeValue local;  // no offset read as local time
    TDateTimeValue utc;    // no offset read as UTC
  };
  const Case cases[] = {
      {"2024-01-02T03:04:05.000-03:00", Utc(2024, 1, 2, 6, 4, 5, 0), Utc(2024, 1, 2, 6, 4, 5, 0)},
      {"2024-01-02T03:04:05.123Z", Utc(2024, 1, 2, 3, 4, 5, 123), Utc(2024, 1, 2, 3, 4, 5, 123)},
      {"2024-01-02T03:04:05z", Utc(2024, 1, 2, 3, 4, 5, 0), Utc(2024, 1, 2, 3, 4, 5, 0)},
      {"2024-01-02T03:04:05+0130", Utc(2024, 1, 2, 1, 34, 5, 0), Utc(2024, 1, 2, 1, 34, 5, 0)},
      {"2024-01-02T03:04:05+01", Utc(2024, 1, 2, 2, 4, 5, 0), Utc(2024, 1, 2, 2, 4, 5, 0)},
      {"2024-01-02T03:04:05.5", Utc(2024, 1, 2, 6, 4, 5, 500), Utc(2024, 1, 2, 3, 4, 5, 500)},
      {"2024-01-02T03:04:05.123456789", Utc(2024, 1, 2, 6, 4, 5, 123), Utc(2024, 1, 2, 3, 4, 5, 123)},
      {"2024-01-02T03:04", Utc(2024, 1, 2, 6, 4, 0, 0), Utc(2024, 1, 2, 3, 4, 0, 0)},
      {"2024-01-02 03:04:05", Utc(2024, 1, 2, 6, 4, 5, 0), Utc(2024, 1, 2, 3, 4, 5, 0)},
      {"2024-02-29", Utc(2024, 2, 29, 3, 0, 0, 0), Utc(2024, 2, 29, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TDateTimeUtils::FromISO8601(c.text), c.local) << c.text;
    EXPECT_EQ(TDateTimeUtils::FromISO8601(c.text, dossiva::base::TNoOffsetAs::Utc), c.utc) << c.text;
    // ISO8601ToDateTime reads text without an offset as UTC, like the Utc option.
    EXPECT_EQ(TStringUtils::ISO8601ToDateTime(c.text), c.utc) << c.text;
  }
}

TEST_F(TimeZone, FormatThenParseGivesTheSameMoment) {
  Use("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-03-31 01:00 UTC is the moment summer time starts here. The first two moments lie 1 ms
  // before and after it, and Now() is compared only to the millisecond, since the text holds no
  // more.
  for (const auto moment : {Utc(2024, 3, 31, 0, 59, 59, 999), Utc(2024, 3, 31, 1, 0, 0, 1), Utc(1970, 1, 1, 0, 0, 0, 0),
                            TDateTimeUtils::Now()}) {
    const std::string text = TDateTimeUtils::ToISO8601(moment);
    EXPECT_EQ(TDateTimeUtils::FromISO8601(text), floor<milliseconds>(moment)) << text;
  }
}

// The moments whose local date lies in the years 1 to 9999 read and write back as
// themselves, beyond the years a count of nanoseconds holds (1677 to 2262), under an
// offset with seconds (local mean time) too; a moment whose local date leaves those
// years is refused as text that is no date is.
TEST_F(TimeZone, EveryYearOfTheLocalCalendar) {
  const struct {
    const char* Zone;
    const char* Text;
    const char* Written;  // nullptr: refused
  } cases[] = {
      // Local mean time -03:06:28 before 1914, written -03:06 with the fields 28 s on.
      {"America/Sao_Paulo", "1800-01-01T00:00:00Z", "1799-12-31T20:54:00.000-03:06"},
      {"America/Sao_Paulo", "0001-01-01T00:00:00Z", nullptr},  // 0000-12-31T20:53:32 there
      {"America/Sao_Paulo", "0001-01-01T03:06:27.999Z", nullptr},
      {"America/Sao_Paulo", "0001-01-01T03:06:28Z", "0001-01-01T00:00:28.000-03:06"},
      {"America/Sao_Paulo", "0001-01-01T00:00:00", "0001-01-01T00:00:28.000-03:06"},
      {"America/Sao_Paulo", "0001-01-01T00:00:00-05:00", "0001-01-01T01:54:00.000-03:06"},
      {"America/Sao_Paulo", "0001-01-01T00:00:00+05:00", nullptr},
      {"America/Sao_Paulo", "1677-09-21T00:12:43.145Z", "1677-09-20T21:06:43.145-03:06"},
      {"America/Sao_Paulo", "1970-01-01T00:00:00Z", "1969-12-31T21:00:00.000-03:00"},
      {"America/Sao_Paulo", "2262-04-11T23:47:16.855Z", "2262-04-11T20:47:16.855-03:00"},
      {"America/Sao_Paulo", "2300-06-30T12:00:00.5+02:00", "2300-06-30T07:00:00.500-03:00"},
      {"America/Sao_Paulo", "9999-12-31T23:59:59.999Z", "9999-12-31T20:59:59.999-03:00"},
      {"America/Sao_Paulo", "9999-12-31T23:59:59.999+05:00", "9999-12-31T15:59:59.999-03:00"},
      {"America/Sao_Paulo", "9999-12-31T23:59:59.999-03:00", "9999-12-31T23:59:59.999-03:00"},  // UTC: year 10000
      {"America/Sao_Paulo", "9999-12-31T23:59:59.999", "9999-12-31T23:59:59.999-03:00"},
      {"America/Sao_Paulo", "9999-12-31T23:59:59.999-05:00", nullptr},
      // Local mean time +00:19:32: the first 32 seconds of year 1 would be written in year 0.
      {"Europe/Amsterdam", "0001-01-01T00:00:00", nullptr},
      {"Europe/Amsterdam", "0001-01-01T00:00:32", "0001-01-01T00:00:00.000+00:19"},
      {"UTC0", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
      {"UTC0", "0000-12-31T23:59:59Z", nullptr},
      {"UTC0", "9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
      {"UTC0", "9999-12-31T23:59:59.999-00:01", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + c.Text);
    Use(c.Zone);
    if (!c.Written) {
      EXPECT_THROW(TDateTimeUtils::FromISO8601(c.Text), dossiva::base::EConvertError);
      continue;
    }
    const TDateTimeValue moment = TDateTimeUtils::FromISO8601(c.Text);
    // With the offset of local mean time of -03:06:28, 1800-01-01T00:00:00Z is 20:53:32 local. It
    // is written as 20:54:00-03:06, and reading that back gives 00:00:00Z again, which the next
    // line checks.
    EXPECT_EQ(TDateTimeUtils::ToISO8601(moment), c.Written);
    EXPECT_EQ(TDateTimeUtils::FromISO8601(c.Written), moment);
  }
}

// The list covers a month of one digit, month 13, 29 February in a non-leap year, day 32, hour 24,
// minute 60, second 61, hours alone, an empty or ten-digit fraction, a sign with no digits or one
// digit, a colon with no minutes, a space before Z, a wrong separator, another date order and
// trailing text.
TEST(DateTimeUtils, RefusesMalformedText) {
  for (const char* bad : {"", "2024", "2024-1-02", "2024-13-01", "2023-02-29", "2024-01-32", "2024-01-02T24:00:00",
                          "2024-01-02T03:60", "2024-01-02T03:04:61", "2024-01-02T03", "2024-01-02T03:04:05.",
                          "2024-01-02T03:04:05.1234567890", "2024-01-02T03:04:05+", "2024-01-02T03:04:05+3",
                          "2024-01-02T03:04:05+03:", "2024-01-02T03:04:05 Z", "2024-01-02X03:04", "02/01/2024",
                          "2024-01-02T03:04:05Z trailing"}) {
    EXPECT_THROW(TDateTimeUtils::FromISO8601(bad), dossiva::base::EConvertError) << bad;
    EXPECT_THROW(TStringUtils::ISO8601ToDateTime(bad), dossiva::base::EConvertError) << bad;
  }
}

/*
 * Parses ISO 8601 extended date-times into microsecond time points and builds them from calendar
 * fields. TReader moves a cursor over the text, and ReadClock and ReadOffset read the time and
 * zone parts. ParseIso8601 checks each range. With an offset, it reads the fields as UTC and
 * subtracts the offset. Without one, TNoOffsetAs chooses between UTC and local time through
 * LocalTimeToUtc.
 */
#include "base/Iso8601.h"

#include <cstdint>
#include <ctime>

#include "base/LocalTime.h"

namespace dossiva::base {
namespace {

using namespace std::chrono;

bool ValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // year_month_day::ok checks the day against the month length, leap years included; for example,
  // 2023-02-29 fails and 2024-02-29 passes.
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

bool ValidTime(int hour, int minute, int second, nanoseconds fraction) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         fraction >= nanoseconds::zero() && fraction < seconds{1};
}

// A cursor over the text: exact digit runs and single characters.
class TReader {
 public:
  explicit TReader(std::string_view text) : text_(text) {}

  std::optional<int> Digits(std::size_t count) {
    // Exactly count digits are required; a shorter or non-digit run fails and leaves the cursor
    // where it was.
    if (pos_ + count > text_.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool IsDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct TClock {
  int Hour = 0, Minute = 0, Second = 0;
  nanoseconds Fraction{};
};

// "hh:mm", "hh:mm:ss" or "hh:mm:ss" with a fraction of 1 to 9 digits.
std::optional<TClock> ReadClock(TReader& in) {
  TClock clock;
  const auto h = in.Digits(2);
  if (!h || !in.Take(':')) return std::nullopt;
  const auto m = in.Digits(2);
  if (!m) return std::nullopt;
  clock.Hour = *h, clock.Minute = *m;
  if (!in.Take(':')) return clock;
  const auto s = in.Digits(2);
  if (!s) return std::nullopt;
  clock.Second = *s;
  if (in.Take('.') || in.Take(',')) {
    int count = 0;
    // The first fraction digit is tenths of a second, or 100,000,000 ns; each later digit is worth
    // a tenth of the one before. For example, ".25" gives 250,000,000 ns.
    std::int64_t scale = 100'000'000;
    while (in.IsDigit()) {
      const auto digit = in.Digits(1);
      // A tenth digit fails the whole clock instead of being dropped.
      if (++count > 9) return std::nullopt;
      clock.Fraction += nanoseconds{*digit * scale};
      scale /= 10;
    }
    // A separator with no digits after it is malformed.
    if (count == 0) return std::nullopt;
  }
  return clock;
}

// "Z", "+hh", "+hhmm", "+hh:mm" (and with seconds "+hh:mm:ss" when allowed), in seconds
// east of UTC; nullopt inside when there is none, nothing at all for a malformed one.
std::optional<std::optional<int>> ReadOffset(TReader& in, bool withSeconds) {
  // The outer nullopt means a malformed offset, while an engaged empty inner value means there is
  // no offset at all.
  if (in.Take('Z') || in.Take('z')) return std::optional<int>(0);
  int sign = 1;
  if (in.Take('-'))
    sign = -1;
  else if (!in.Take('+'))
    return std::optional<int>();
  const auto hours = in.Digits(2);
  if (!hours) return std::nullopt;
  int minutes = 0, secs = 0;
  // A bare "+hh" is accepted only at the end of the text. Otherwise minutes must follow, with or
  // without a colon.
  if (!in.AtEnd()) {
    in.Take(':');
    const auto m = in.Digits(2);
    if (!m) return std::nullopt;
    minutes = *m;
    if (withSeconds && in.Take(':')) {
      const auto s = in.Digits(2);
      if (!s) return std::nullopt;
      secs = *s;
    }
  }
  if (*hours > 23 || minutes > 59 || secs > 59) return std::nullopt;
  return std::optional<int>(sign * (*hours * 3600 + minutes * 60 + secs));
}

TTimePoint FromUtcFields(int year, int month, int day, const TClock& clock) {
  const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
  // Fraction digits beyond the microsecond are dropped by flooring.
  return TTimePoint(date + hours{clock.Hour} + minutes{clock.Minute} + seconds{clock.Second}) +
         floor<microseconds>(clock.Fraction);
}

TTimePoint FromLocalFields(int year, int month, int day, const TClock& clock) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = clock.Hour;
  tm.tm_min = clock.Minute;
  tm.tm_sec = clock.Second;
  // Only whole seconds go through the local conversion; the fraction is added afterwards.
  const std::time_t t = LocalTimeToUtc(tm);
  return TTimePoint(seconds{t}) + floor<microseconds>(clock.Fraction);
}

}  // namespace

std::optional<TTimePoint> ParseIso8601(std::string_view text, const TIso8601Rules& rules) {
  TReader in(text);
  int year = 1970, month = 1, day = 1;
  TClock clock;
  if (rules.TimeOnly) {
    const auto read = ReadClock(in);
    if (!read) return std::nullopt;
    clock = *read;
    // "24:00" or "24:00:00" with a zero fraction is the only clock allowed past 23:59:59, and it
    // lands on 1970-01-02 at midnight.
    const bool endOfDay = clock.Hour == 24 && clock.Minute == 0 && clock.Second == 0 && clock.Fraction.count() == 0;
    if (!endOfDay && !ValidTime(clock.Hour, clock.Minute, clock.Second, clock.Fraction)) return std::nullopt;
  } else {
    const auto y = in.Digits(4);
    if (!y || !in.Take('-')) return std::nullopt;
    const auto m = in.Digits(2);
    if (!m || !in.Take('-')) return std::nullopt;
    const auto d = in.Digits(2);
    if (!d || !ValidDate(*y, *m, *d)) return std::nullopt;
    year = *y, month = *m, day = *d;
    // With no separator, the date stands alone at midnight and may still carry an offset.
    if (in.Take('T') || in.Take('t') || in.Take(' ')) {
      const auto read = ReadClock(in);
      if (!read || !ValidTime(read->Hour, read->Minute, read->Second, read->Fraction)) return std::nullopt;
      clock = *read;
    }
  }
  const auto offset = ReadOffset(in, rules.OffsetSeconds);
  if (!offset || !in.AtEnd()) return std::nullopt;
  // A positive offset lies east of UTC, so it is subtracted. For example, "2020-01-01T10:00+02:00"
  // becomes 08:00 UTC.
  if (*offset) return FromUtcFields(year, month, day, clock) - seconds{**offset};
  if (rules.NoOffset == TNoOffsetAs::Utc) return FromUtcFields(year, month, day, clock);
  return FromLocalFields(year, month, day, clock);
}

std::optional<TTimePoint> LocalTimePoint(int year, int month, int day, int hour, int minute, int second,
                                         nanoseconds fraction) {
  // Unlike ParseIso8601, these take nanoseconds directly and apply the same range checks, with no
  // 24:00 case.
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, fraction)) return std::nullopt;
  return FromLocalFields(year, month, day, {hour, minute, second, fraction});
}

std::optional<TTimePoint> UtcTimePoint(int year, int month, int day, int hour, int minute, int second,
                                       nanoseconds fraction) {
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, fraction)) return std::nullopt;
  return FromUtcFields(year, month, day, {hour, minute, second, fraction});
}

}  // namespace dossiva::base

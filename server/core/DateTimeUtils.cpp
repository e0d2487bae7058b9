#include "server/core/DateTimeUtils.h"

#include <ctime>
#include <optional>

#include "base/LocalTime.h"
#include "server/core/Convert.h"

namespace dossiva::server::core {
namespace {

using namespace std::chrono;

// Calendar fields of a moment, with its offset from UTC in seconds.
struct TFields {
  std::tm tm{};
  int millisecond = 0;
};

TFields Split(TDateTimeValue value, bool local) {
  const auto ms = floor<milliseconds>(value);
  const auto secs = floor<seconds>(ms);
  TFields f;
  f.millisecond = static_cast<int>((ms - secs).count());
  const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  if (local)
    localtime_r(&t, &f.tm);
  else
    gmtime_r(&t, &f.tm);
  return f;
}

std::string FormatFields(const TFields& f) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.tm.tm_year + 1900,
                f.tm.tm_mon + 1, f.tm.tm_mday, f.tm.tm_hour, f.tm.tm_min, f.tm.tm_sec, f.millisecond);
  return buffer;
}

[[noreturn]] void Fail(std::string_view text) {
  throw EConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid ISO 8601 date-time");
}

bool ValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

bool ValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         millisecond >= 0 && millisecond <= 999;
}

TDateTimeValue FromUtcFields(int year, int month, int day, int hour, int minute, int second,
                             int millisecond) {
  const sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}};
  return TDateTimeValue(date + hours{hour} + minutes{minute} + seconds{second} +
                        milliseconds{millisecond});
}

TDateTimeValue FromLocalFields(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  const std::time_t t = base::LocalTimeToUtc(tm);
  return time_point_cast<system_clock::duration>(system_clock::from_time_t(t)) + milliseconds{millisecond};
}

// Reads exactly `count` digits at text[pos].
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::string TDateTimeUtils::ToISO8601(TDateTimeValue value) {
  const TFields f = Split(value, true);
  std::string out = FormatFields(f);
  const long offset = f.tm.tm_gmtoff / 60;  // minutes east of UTC
  if (offset == 0) return out + "Z";
  char buffer[24];
  const long a = offset < 0 ? -offset : offset;
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 60, a % 60);
  return out + buffer;
}

std::string TDateTimeUtils::ToISO8601Utc(TDateTimeValue value) { return FormatFields(Split(value, false)) + "Z"; }

TDateTimeValue TDateTimeUtils::FromISO8601(std::string_view text, TNoOffsetAs noOffset) {
  std::size_t pos = 0;
  const auto year = Digits(text, pos, 4);
  if (!year || !Expect(text, pos, '-')) Fail(text);
  const auto month = Digits(text, pos, 2);
  if (!month || !Expect(text, pos, '-')) Fail(text);
  const auto day = Digits(text, pos, 2);
  if (!day || !ValidDate(*year, *month, *day)) Fail(text);

  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
    ++pos;
    const auto h = Digits(text, pos, 2);
    if (!h || !Expect(text, pos, ':')) Fail(text);
    const auto m = Digits(text, pos, 2);
    if (!m) Fail(text);
    hour = *h, minute = *m;
    if (Expect(text, pos, ':')) {
      const auto s = Digits(text, pos, 2);
      if (!s) Fail(text);
      second = *s;
      if (Expect(text, pos, '.') || Expect(text, pos, ',')) {
        std::size_t count = 0;
        int scale = 100;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          if (count < 3) millisecond += (text[pos] - '0') * scale, scale /= 10;
          ++pos, ++count;
        }
        if (count == 0 || count > 9) Fail(text);
      }
    }
    if (!ValidTime(hour, minute, second, millisecond)) Fail(text);
  }

  std::optional<int> offsetMinutes;
  if (pos < text.size()) {
    const char sign = text[pos];
    if (sign == 'Z' || sign == 'z') {
      ++pos;
      offsetMinutes = 0;
    } else if (sign == '+' || sign == '-') {
      ++pos;
      const auto oh = Digits(text, pos, 2);
      if (!oh) Fail(text);
      int om = 0;
      if (pos < text.size()) {
        Expect(text, pos, ':');
        const auto m = Digits(text, pos, 2);
        if (!m) Fail(text);
        om = *m;
      }
      if (*oh > 23 || om > 59) Fail(text);
      offsetMinutes = (sign == '-' ? -1 : 1) * (*oh * 60 + om);
    }
  }
  if (pos != text.size()) Fail(text);

  if (offsetMinutes)
    return FromUtcFields(*year, *month, *day, hour, minute, second, millisecond) - minutes{*offsetMinutes};
  if (noOffset == TNoOffsetAs::Utc) return FromUtcFields(*year, *month, *day, hour, minute, second, millisecond);
  return FromLocalFields(*year, *month, *day, hour, minute, second, millisecond);
}

TDateTimeValue TDateTimeUtils::EncodeLocal(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond) {
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, millisecond))
    throw EConvertError("Invalid argument to date encode");
  return FromLocalFields(year, month, day, hour, minute, second, millisecond);
}

TDateTimeValue TDateTimeUtils::EncodeUtc(int year, int month, int day, int hour, int minute, int second,
                                         int millisecond) {
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second, millisecond))
    throw EConvertError("Invalid argument to date encode");
  return FromUtcFields(year, month, day, hour, minute, second, millisecond);
}

TDateTimeValue TDateTimeUtils::Now() {
  return time_point_cast<system_clock::duration>(floor<milliseconds>(system_clock::now()));
}

}  // namespace dossiva::server::core

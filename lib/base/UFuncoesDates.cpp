// General helpers of the class library: TDateTime values and their texts.
#include "lib/base/UFuncoes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace sentrova::base {

// ---------------------------------------------------------------------------
// Dates

namespace {

// TDateTime is a day count as a double: the whole part counts days since 1899-12-30 and the
// fraction is the share of the day, so times of day are milliseconds divided by this constant.
constexpr double kMSecsPerDay = 86400000.0;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t kUnixDateDelta = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are shifted to start on March 1 so the leap day falls at the end of a year; January and
  // February count in the previous year, e.g. 2000-02-10 is handled as year 1999.
  y -= m <= 2;
  // Splits into 400-year eras of 146097 days; subtracting 399 first makes the division round down
  // for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  // Year of era, always 0..399 after the floor division above.
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, 0..365: March is month 0 and February month 11, and (153*mp+2)/5
  // gives the days before month mp in the 31/30 pattern.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // Adds one day per fourth year and removes one per century of the era, giving the day of era
  // 0..146096.
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the origin from 0000-03-01 to 1970-01-01; e.g. 1970-01-01 gives y=1969, era 4,
  // yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: turns a count of days since 1970-01-01 back into year, month and day.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Back to a count from 0000-03-01 so eras and March-based years line up as in DaysFromCivil.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days inside the era before dividing by 365, so the last day of a leap year
  // does not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Turns the March-based month index back into 1..12; an index of 10 or 11 is January or
  // February.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the year shift: January and February belong to the year after the March-based year.
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 gives 0, so a day check against it always fails.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Accepts only years 1..9999 and days that exist in the month; result is left unchanged when false
// is returned.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // Day count since 1970 plus the 1970 offset gives days since 1899-12-30, e.g. 1970-01-01 becomes
  // 25569.
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                             static_cast<unsigned>(day)) +
                               kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  // Throwing variant of TryEncodeDate, for callers that treat a bad date as an error.
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  // Fraction of a day, e.g. 12:00:00.000 is 43200000 / 86400000 = 0.5.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, msec);
  // Before 1899-12-30 the time is subtracted, because DecodeDateTime reads the time from the
  // absolute fraction: day -1 at 06:00 becomes -1.25, which decodes to trunc -1 and fraction 0.25.
  return date >= 0 ? date + time : date - time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Days of 0001-01-01 and of the day after 9999-12-31: nothing outside has a date.
  constexpr double kMinDateTime = -693593.0;
  // Values outside this range, and NaN or infinity, throw instead of producing a date.
  constexpr double kMaxDateTime = 2958466.0;
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime)
    throw EConvertError("Invalid date-time value");
  double whole = std::trunc(value);
  // Rounds the fraction to whole milliseconds; the sign is dropped to match EncodeDateTime's
  // layout for negative days.
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  // Rounding can reach a full day, e.g. 45000.9999999999 rounds to 86400000 ms; it is carried into
  // the day count so the time stays 00:00:00.000.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += 1;
  }
  TDateTimeParts p;
  // Takes the day count back to a 1970-based count for CivilFromDays.
  CivilFromDays(static_cast<std::int64_t>(whole) - kUnixDateDelta, p.Year, p.Month, p.Day);
  // Splits the remaining milliseconds into milliseconds, seconds, minutes and hours; hours stay
  // 0..23 because ms is below a day.
  p.MSec = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.Second = static_cast<int>(ms % 60);
  ms /= 60;
  p.Minute = static_cast<int>(ms % 60);
  p.Hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  // Floor-divides into seconds and milliseconds so instants before 1970 keep milli in 0..999, e.g.
  // -1 ms becomes second -1 and milli 999.
  std::int64_t secs = ms / 1000;
  int milli = static_cast<int>(ms % 1000);
  if (milli < 0) {
    milli += 1000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  // Converts to the local calendar fields with the reentrant POSIX call.
  localtime_r(&t, &local);
  // tm_sec can be 60 on a leap second; it is clamped because EncodeTime rejects seconds above 59.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, std::min(local.tm_sec, 59), milli);
}

// Reads the value as local time and goes back to an instant; milliseconds are added after mktime
// because struct tm has whole seconds only.
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime localValue) {
  const TDateTimeParts p = DecodeDateTime(localValue);
  std::tm local{};
  local.tm_year = p.Year - 1900;
  local.tm_mon = p.Month - 1;
  local.tm_mday = p.Day;
  local.tm_hour = p.Hour;
  local.tm_min = p.Minute;
  local.tm_sec = p.Second;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  local.tm_isdst = -1;
  const std::time_t t = mktime(&local);
  return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(p.MSec);
}

TDateTime NowDateTime() { return TimePointToDateTime(std::chrono::system_clock::now()); }

namespace {

// Pads with leading zeros up to width and never truncates, so Padded(2024, 2) stays "2024".
std::string Padded(int value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Walks the format once, writing literals and expanding letter tokens case-insensitively; depth
// stops the 'c' token from expanding again inside its own expansion.
void AppendDateTime(std::string& out, std::string_view format, const TDateTimeParts& p,
                    bool timeIsZero, const TFormatSettings& fs, int depth) {
  // An 'm' run right after an 'h' token means minutes; separators, quotes and literals leave this
  // flag as it was, so "hh:mm" prints minutes.
  bool lastWasHour = false;
  std::size_t i = 0;
  // Length of the run of c starting at i, ignoring ASCII case through the 0x20 bit, e.g. "YYYY"
  // gives 4 for 'y'.
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char ch = format[i];
    const char lower = static_cast<char>(ch | 0x20);
    // Quoted text is copied without its quotes; an unclosed quote takes the rest of the format.
    if (ch == '\'' || ch == '"') {
      const auto end = format.find(ch, i + 1);
      const std::size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    if (ch == '/') {
      out += fs.DateSeparator;
      ++i;
      continue;
    }
    if (ch == ':') {
      out += fs.TimeSeparator;
      ++i;
      continue;
    }
    std::size_t n = 0;
    switch (lower) {
      case 'y':
        n = run('y');
        // One or two y print the year modulo 100 with two digits, three or more print at least
        // four digits, e.g. 2024 gives "24" or "2024".
        out += n <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
        break;
      case 'm':
        n = run('m');
        // The same letter prints the month unless the previous token was an hour.
        out += Padded(lastWasHour ? p.Minute : p.Month, n >= 2 ? 2 : 1);
        break;
      case 'd':
        n = run('d');
        out += Padded(p.Day, n >= 2 ? 2 : 1);
        break;
      case 'h':
        n = run('h');
        out += Padded(p.Hour, n >= 2 ? 2 : 1);
        break;
      case 'n':
        n = run('n');
        out += Padded(p.Minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        n = run('s');
        out += Padded(p.Second, n >= 2 ? 2 : 1);
        break;
      case 'z':
        n = run('z');
        // One 'z' prints milliseconds unpadded, three or more pad to three, e.g. 7 gives "7" or
        // "007".
        out += Padded(p.MSec, n >= 3 ? 3 : 1);
        break;
      case 'c':
        // Each 'c' is consumed alone; at depth 1 it prints nothing.
        n = 1;
        if (depth == 0) {
          // Short date, then a space and the long time, with the time left out when it is exactly
          // midnight.
          AppendDateTime(out, fs.ShortDateFormat, p, timeIsZero, fs, 1);
          if (!timeIsZero) {
            out += ' ';
            AppendDateTime(out, fs.LongTimeFormat, p, timeIsZero, fs, 1);
          }
        }
        break;
      default:
        // Any other character is copied as it is and does not change lastWasHour.
        out.push_back(ch);
        ++i;
        continue;
    }
    lastWasHour = lower == 'h';
    i += n;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Lets the 'c' token omit the time part for values that fall exactly on midnight.
  const bool timeIsZero = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.MSec == 0;
  std::string out;
  AppendDateTime(out, format, p, timeIsZero, settings, 0);
  return out;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, GetFormatSettings());
}

// The 'c' token gives the short date plus the long time, or the date alone at midnight.
std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

std::string DateToStr(TDateTime value) {
  const TFormatSettings fs = GetFormatSettings();
  return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(TDateTime value) {
  const TFormatSettings fs = GetFormatSettings();
  return FormatDateTime(fs.LongTimeFormat, value, fs);
}

int CompareDateTime(TDateTime a, TDateTime b) {
  // Values less than one millisecond apart count as equal.
  if (std::fabs(a - b) < 1.0 / kMSecsPerDay) return 0;
  return a < b ? -1 : 1;
}

TDateTime StrToDateOrNone(std::string_view text) {
  const std::string t = Trim(text);
  // The text "-1" (after trimming) is accepted as a marker value and returned as -1.0 without
  // parsing.
  if (t == "-1") return -1.0;
  auto fail = [&]() -> EConvertError {
    return EConvertError("'" + std::string(text) + "' is not a valid date");
  };
  // Up to three numbers separated by "/", day first.
  int parts[3] = {0, 0, 0};
  int digitCount[3] = {0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  while (true) {
    // Each part must start with a digit, so an empty part, a trailing "/", any other character or
    // a fourth part throws.
    if (count == 3 || i >= t.size() || t[i] < '0' || t[i] > '9') throw fail();
    int value = 0, n = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // More than four digits in one part throws, which also keeps value far from int overflow.
      if (++n > 4) throw fail();
      value = value * 10 + (t[i] - '0');
      ++i;
    }
    parts[count] = value;
    digitCount[count] = n;
    ++count;
    if (i == t.size()) break;
    if (t[i] != '/') throw fail();
    ++i;
  }
  // A lone number is not a date; day and month are both required.
  if (count < 2) throw fail();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int currentYear = local.tm_year + 1900;
  int year = currentYear;
  // Without a year the current local year is used.
  if (count == 3) {
    year = parts[2];
    // One- or two-digit years are placed in the hundred years starting 50 years before now, e.g.
    // in 2024 the base is 1974: "30" becomes 2030 and "80" becomes 1980.
    if (digitCount[2] <= 2) {
      constexpr int kWindow = 50;
      const int centuryBase = currentYear - kWindow;
      year += centuryBase / 100 * 100;
      if (year < centuryBase) year += 100;
    }
  }
  TDateTime result = 0;
  // Parts are day, month, year in that order; a year written with three or four digits, even with
  // leading zeros, is used as it stands.
  if (!TryEncodeDate(year, parts[1], parts[0], result)) throw fail();
  return result;
}

bool SameDateTimeSeconds(TDateTime a, TDateTime b) {
  // Both values must decode, or EConvertError is thrown; milliseconds are ignored in the
  // comparison.
  const TDateTimeParts x = DecodeDateTime(a);
  const TDateTimeParts y = DecodeDateTime(b);
  return x.Year == y.Year && x.Month == y.Month && x.Day == y.Day && x.Hour == y.Hour &&
         x.Minute == y.Minute && x.Second == y.Second;
}

TDateTime SecondsToDateTime(std::int64_t seconds) {
  // Turns a count of seconds into a day count with a fraction, e.g. 90000 gives 1 + 3600/86400 =
  // 1.0417; both parts truncate toward zero, so negative counts stay consistent.
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  return static_cast<double>(days) + static_cast<double>(rest) / 86400.0;
}

}  // namespace sentrova::base

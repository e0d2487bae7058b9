/*
 * Converts server date-times between millisecond-precision time points, calendar fields and ISO
 * 8601 text. A moment is first split into whole seconds since 1970 and a millisecond, then broken
 * into UTC or local fields with the C library's gmtime_r or localtime_r. FormatFields writes those
 * fields, and each caller appends its zone suffix. InRange uses the same local split as ToISO8601,
 * so any value it accepts is written with a four-digit year. Parsing is handed to
 * base::ParseIso8601 and then checked with InRange; the encode functions hand off to base and turn
 * an empty result into EConvertError.
 */
#include "server/core/DateTimeUtils.h"

#include <cstdio>
#include <ctime>

#include "base/Convert.h"

namespace dossiva::server::core {

using base::EConvertError;

namespace {

using namespace std::chrono;

// Inclusive bounds, checked by InRange against both the wall-clock year and the written year.
constexpr int kFirstYear = 1, kLastYear = 9999;

// Calendar fields of a moment with its milliseconds.
struct TFields {
  std::tm tm{};
  int millisecond = 0;
};

// The milliseconds of a moment, with its whole seconds since 1970 in `t`.
TFields SplitMilliseconds(TDateTimeValue value, std::time_t& t) {
  // floor rounds toward the past, so the millisecond stays in 0..999 before 1970 too: -1500 µs
  // floors to -2 ms and -1 s, giving t = -1 and millisecond 998 (23:59:59.998).
  const auto ms = floor<milliseconds>(value);
  const auto secs = floor<seconds>(ms);
  TFields f;
  f.millisecond = static_cast<int>((ms - secs).count());
  t = static_cast<std::time_t>(secs.time_since_epoch().count());
  return f;
}

TFields SplitUtc(TDateTimeValue value) {
  std::time_t t = 0;
  TFields f = SplitMilliseconds(value, t);
  gmtime_r(&t, &f.tm);
  return f;
}

// The local form of a moment: the fields written beside the offset in whole minutes,
// and the year of the wall clock itself (the two differ only under an offset with
// seconds).
struct TLocalForm {
  TFields Fields;
  long OffsetMinutes = 0;  // east of UTC
  int WallYear = 0;
};

TLocalForm SplitLocal(TDateTimeValue value) {
  std::time_t t = 0;
  TLocalForm form;
  form.Fields = SplitMilliseconds(value, t);
  std::tm wall{};
  // If the local conversion fails, the fields are taken in UTC with offset zero, and ToISO8601
  // then ends the text with "Z".
  if (!localtime_r(&t, &wall)) {
    gmtime_r(&t, &form.Fields.tm);
    form.WallYear = form.Fields.tm.tm_year + 1900;
    return form;
  }
  form.WallYear = wall.tm_year + 1900;
  form.OffsetMinutes = wall.tm_gmtoff / 60;  // toward zero: "-03:06:28" is written "-03:06"
  // For -11188 s, integer division gives -186 minutes, and -186 × 60 = -11160 differs from -11188.
  // The fields are then recomputed as UTC shifted by -11160 s, so they agree with the written
  // -03:06 and not with the wall clock 28 s away. An offset of whole minutes keeps the local
  // fields as they are.
  if (form.OffsetMinutes * 60 == wall.tm_gmtoff) {
    form.Fields.tm = wall;
  } else {
    const std::time_t shifted = t + form.OffsetMinutes * 60;
    gmtime_r(&shifted, &form.Fields.tm);
  }
  return form;
}

std::string FormatFields(const TFields& f) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.tm.tm_year + 1900,
                f.tm.tm_mon + 1, f.tm.tm_mday, f.tm.tm_hour, f.tm.tm_min, f.tm.tm_sec, f.millisecond);
  return buffer;
}

[[noreturn]] void Fail(std::string_view text) {
  throw EConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid ISO 8601 date-time");
}

// Drops sub-millisecond digits toward the past, so -0.4 ms becomes -1 ms, the same rounding
// SplitMilliseconds applies.
TDateTimeValue ToMilliseconds(base::TTimePoint value) { return floor<milliseconds>(value); }

}  // namespace

std::string TDateTimeUtils::ToISO8601(TDateTimeValue value) {
  const TLocalForm form = SplitLocal(value);
  std::string out = FormatFields(form.Fields);
  const long offset = form.OffsetMinutes;
  if (offset == 0) return out + "Z";
  char buffer[24];
  const long a = offset < 0 ? -offset : offset;
  // An offset of -186 gives a = 186 and "-03:06"; +330 gives "+05:30".
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 60, a % 60);
  return out + buffer;
}

std::string TDateTimeUtils::ToISO8601Utc(TDateTimeValue value) { return FormatFields(SplitUtc(value)) + "Z"; }

TDateTimeValue TDateTimeUtils::FromISO8601(std::string_view text, base::TNoOffsetAs noOffset) {
  const auto value = base::ParseIso8601(text, {.NoOffset = noOffset});
  if (!value) Fail(text);
  const TDateTimeValue result = ToMilliseconds(*value);
  // Checked after rounding and on the local form, so an explicit offset does not save a text whose
  // moment has a local year outside 1..9999.
  if (!InRange(result)) Fail(text);
  return result;
}

bool TDateTimeUtils::InRange(TDateTimeValue value) {
  const TLocalForm form = SplitLocal(value);
  const int written = form.Fields.tm.tm_year + 1900;
  // Both years are needed because under an offset with seconds, the shifted fields and the wall
  // clock can fall on opposite sides of a New Year for those few seconds.
  return form.WallYear >= kFirstYear && form.WallYear <= kLastYear && written >= kFirstYear && written <= kLastYear;
}

TDateTimeValue TDateTimeUtils::EncodeLocal(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond) {
  const auto value = base::LocalTimePoint(year, month, day, hour, minute, second, milliseconds{millisecond});
  // Any empty result from base becomes EConvertError with a fixed message that does not name the
  // fields.
  if (!value) throw EConvertError("Invalid argument to date encode");
  return *value;
}

TDateTimeValue TDateTimeUtils::EncodeUtc(int year, int month, int day, int hour, int minute, int second,
                                         int millisecond) {
  const auto value = base::UtcTimePoint(year, month, day, hour, minute, second, milliseconds{millisecond});
  if (!value) throw EConvertError("Invalid argument to date encode");
  return *value;
}

// Floored to the millisecond, so it carries no more precision than values read from ISO text.
TDateTimeValue TDateTimeUtils::Now() { return floor<milliseconds>(system_clock::now()); }

}  // namespace dossiva::server::core

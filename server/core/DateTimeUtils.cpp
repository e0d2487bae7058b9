#include "server/core/DateTimeUtils.h"

#include <ctime>

#include "base/Convert.h"

namespace dossiva::server::core {

using base::EConvertError;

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

TDateTimeValue ToMilliseconds(base::TTimePoint value) { return floor<milliseconds>(value); }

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

TDateTimeValue TDateTimeUtils::FromISO8601(std::string_view text, base::TNoOffsetAs noOffset) {
  const auto value = base::ParseIso8601(text, {.NoOffset = noOffset});
  if (!value) Fail(text);
  return ToMilliseconds(*value);
}

TDateTimeValue TDateTimeUtils::EncodeLocal(int year, int month, int day, int hour, int minute, int second,
                                           int millisecond) {
  const auto value = base::LocalTimePoint(year, month, day, hour, minute, second, milliseconds{millisecond});
  if (!value) throw EConvertError("Invalid argument to date encode");
  return *value;
}

TDateTimeValue TDateTimeUtils::EncodeUtc(int year, int month, int day, int hour, int minute, int second,
                                         int millisecond) {
  const auto value = base::UtcTimePoint(year, month, day, hour, minute, second, milliseconds{millisecond});
  if (!value) throw EConvertError("Invalid argument to date encode");
  return *value;
}

TDateTimeValue TDateTimeUtils::Now() {
  return time_point_cast<system_clock::duration>(floor<milliseconds>(system_clock::now()));
}

}  // namespace dossiva::server::core

#pragma once
// Reading ISO 8601 date-times in extended form, shared by the server's JSON and query
// texts and by the database layer's reading of server values.
#include <chrono>
#include <optional>
#include <string_view>

namespace dossiva::base {

// Microseconds since 1970 in 64 bits: every instant of the years 1 to 9999 and far
// beyond, to the precision PostgreSQL keeps. (The system clock's own time point counts
// nanoseconds, which end in 1677 and 2262.)
using TTimePoint = std::chrono::sys_time<std::chrono::microseconds>;

// How a text without a UTC offset is read.
enum class TNoOffsetAs { Local, Utc };

struct TIso8601Rules {
  TNoOffsetAs NoOffset = TNoOffsetAs::Local;
  // The text is a time of day alone ("hh:mm[:ss[.f...]]", up to "24:00:00"), read on
  // 1970-01-01.
  bool TimeOnly = false;
  // An offset may carry seconds ("+hh:mm:ss").
  bool OffsetSeconds = false;
};

// Reads "YYYY-MM-DD", optionally followed by "T" (or "t" or a blank) and "hh:mm",
// "hh:mm:ss" or "hh:mm:ss.f..." ("," also separates the fraction; 1 to 9 digits),
// optionally followed by "Z", "+hh:mm", "+hhmm" or "+hh" (or "-"). Nothing for any other
// text or for fields out of range. The result keeps the fraction to the microsecond
// (further digits are read and dropped).
std::optional<TTimePoint> ParseIso8601(std::string_view text, const TIso8601Rules& rules = {});

// The time point of calendar fields read in local time (daylight saving resolved by the
// system) or in UTC; nothing when a field is out of range.
std::optional<TTimePoint> LocalTimePoint(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                         std::chrono::nanoseconds fraction = {});
std::optional<TTimePoint> UtcTimePoint(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                       std::chrono::nanoseconds fraction = {});

}  // namespace dossiva::base

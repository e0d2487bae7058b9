#include "lib/events/UNTPLibrary.h"

#include <chrono>
#include <ctime>

namespace sentrova::events {

namespace {

// Local time minus UTC at the instant t, in whole minutes, from the C
// library's zone rules (TZ or the system zone).
long OffsetMinutesAt(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) throw EFailedToRetrieveTimeZoneInfo();
  return local.tm_gmtoff / 60;
}

TDateTime MinutesToDateTime(long minutes) {
  return static_cast<TDateTime>(minutes) / (24.0 * 60.0);
}

std::time_t LocalToTimeT(TDateTime localTime) {
  const auto parts = sentrova::base::DecodeDateTime(localTime);
  std::tm tm{};
  tm.tm_year = parts.Year - 1900;
  tm.tm_mon = parts.Month - 1;
  tm.tm_mday = parts.Day;
  tm.tm_hour = parts.Hour;
  tm.tm_min = parts.Minute;
  tm.tm_sec = parts.Second;
  tm.tm_isdst = -1;  // let the zone rules decide the season
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && (tm.tm_year != 69 || tm.tm_mday != 31))
    throw EFailedToRetrieveTimeZoneInfo();
  return t;
}

}  // namespace

TDateTime GetTimeZoneOffset() { return MinutesToDateTime(OffsetMinutesAt(std::time(nullptr))); }

TDateTime GetTimeZoneBias() { return -GetTimeZoneOffset(); }

TDateTime GetTimeZoneOffset(TDateTime localTime) {
  return MinutesToDateTime(OffsetMinutesAt(LocalToTimeT(localTime)));
}

TDateTime GetTimeZoneBias(TDateTime localTime) { return -GetTimeZoneOffset(localTime); }

}  // namespace sentrova::events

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
  // The zone rules decide the season; -1 is a failure unless it is the second before
  // the epoch itself.
  const auto moment = std::chrono::floor<std::chrono::seconds>(sentrova::base::DateTimeToTimePoint(localTime));
  const std::time_t t = std::chrono::system_clock::to_time_t(moment);
  if (t == static_cast<std::time_t>(-1)) {
    const auto parts = sentrova::base::DecodeDateTime(localTime);
    if (parts.Year != 1969 || parts.Day != 31) throw EFailedToRetrieveTimeZoneInfo();
  }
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

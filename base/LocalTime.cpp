#include "base/LocalTime.h"

namespace dossiva::base {

namespace {

long OffsetAt(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

}  // namespace

std::time_t LocalTimeToUtc(const std::tm& local) {
  std::tm fields = local;
  fields.tm_isdst = 0;
  // The fields read as UTC, moved back by the local offset: exact, and the only answer,
  // when the offset holds for twelve hours either way.
  const std::time_t asUtc = timegm(&fields);
  const long offset = OffsetAt(asUtc);
  const std::time_t t = asUtc - offset;
  constexpr std::time_t kHalfDay = 12 * 60 * 60;
  if (OffsetAt(t) == offset && OffsetAt(t - kHalfDay) == offset && OffsetAt(t + kHalfDay) == offset) return t;
  std::tm again = local;
  again.tm_isdst = -1;
  return std::mktime(&again);
}

}  // namespace dossiva::base

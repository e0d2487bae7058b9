#pragma once
// The machine's offset from UTC, as event metadata writes UTC time stamps.
#include <stdexcept>

#include "lib/base/UFuncoes.h"

namespace sentrova::events {

using sentrova::base::TDateTime;

// The zone rules of the system could not be read.
class EFailedToRetrieveTimeZoneInfo : public std::runtime_error {
 public:
  EFailedToRetrieveTimeZoneInfo() : std::runtime_error("Failed to retrieve timezone information") {}
};

// Local time minus UTC now, as a fraction of a day, in whole minutes.
TDateTime GetTimeZoneOffset();
// UTC minus local time now (the negated offset).
TDateTime GetTimeZoneBias();
// The same at the local time localTime, under the daylight season in force then.
TDateTime GetTimeZoneOffset(TDateTime localTime);
TDateTime GetTimeZoneBias(TDateTime localTime);

}  // namespace sentrova::events

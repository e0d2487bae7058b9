#pragma once
// Date-times of the server are time points of microseconds since 1970 (base::TTimePoint,
// wide enough for any year), kept to the millisecond. Their text form in JSON is ISO
// 8601 with milliseconds and the local UTC offset ("2024-01-02T03:04:05.000-03:00"; "Z"
// when the local offset is zero). The server holds the moments whose local date lies in
// the years 1 to 9999, what its local-time columns and its text form take.
#include <chrono>
#include <string>
#include <string_view>

#include "base/Iso8601.h"

namespace dossiva::server::core {

using TDateTimeValue = base::TTimePoint;

class TDateTimeUtils {
 public:
  // "YYYY-MM-DDThh:mm:ss.zzz" followed by the local offset "+hh:mm" / "-hh:mm" in
  // force at that moment, or "Z" when it is zero. Sub-millisecond parts are dropped. An
  // offset with seconds (a zone's local mean time, before its standard time) is written
  // to the whole minute and the fields moved with it: the text names the same moment,
  // seconds away from the wall clock of then.
  static std::string ToISO8601(TDateTimeValue value);
  // The same in UTC, always ending in "Z".
  static std::string ToISO8601Utc(TDateTimeValue value);

  // Reads ISO 8601 as base::ParseIso8601 does, kept to the millisecond. A text without
  // offset is read as noOffset says. Out-of-range fields, a moment out of InRange and
  // any other text raise EConvertError.
  static TDateTimeValue FromISO8601(std::string_view text, base::TNoOffsetAs noOffset = base::TNoOffsetAs::Local);

  // Whether the server holds the moment: its local date, and the date ToISO8601 writes
  // for it, lie in the years 1 to 9999.
  static bool InRange(TDateTimeValue value);

  // The local date-time of the given calendar fields (DST resolved by the system).
  static TDateTimeValue EncodeLocal(int year, int month, int day, int hour = 0, int minute = 0,
                                    int second = 0, int millisecond = 0);
  // The UTC date-time of the given calendar fields.
  static TDateTimeValue EncodeUtc(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0, int millisecond = 0);

  // Now, to the millisecond.
  static TDateTimeValue Now();
};

}  // namespace dossiva::server::core

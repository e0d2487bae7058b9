#pragma once
// Date-time texts in the process-wide format settings (GetFormatSettings).
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// Formats value with a date-time pattern: d dd m mm yy yyyy h hh n nn s ss z zzz
// ("m"/"mm" right after an hour means minutes), "/" the date separator, ":" the
// time separator, text in single or double quotes as it is.
std::string FormatDateTimeText(std::string_view format, TDateTime value, const TFormatSettings& settings);

// The short date format, a blank and the long time format; the time is left out
// when it is exactly midnight.
std::string DateTimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

}  // namespace sentrova::base

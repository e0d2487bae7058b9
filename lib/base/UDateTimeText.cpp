/*
 * Turns a TDateTime into text by walking a pattern. DecodeDateTime splits the value once. Each run
 * of one letter, case ignored, becomes a zero-padded field; quoted text is copied as it is, and
 * separators come from the given settings. DateTimeToStr joins the short date pattern with the
 * long time pattern, and adds the time only when some time part is non-zero.
 */
#include "lib/base/UDateTimeText.h"

#include <cctype>

namespace sentrova::base {

namespace {
// Left-pads with zeros up to width but never cuts: Pad(7, 2) is "07" and Pad(123, 2) stays "123".
std::string Pad(int value, std::size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}
}  // namespace

std::string FormatDateTimeText(std::string_view format, TDateTime value, const TFormatSettings& settings) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string out;
  bool afterHour = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t run = 1;
    // Case is ignored while counting the run, so "Mm" is a run of two and "yyy" a run of three.
    while (i + run < format.size() &&
           std::tolower(static_cast<unsigned char>(format[i + run])) == static_cast<unsigned char>(lower))
      ++run;
    switch (lower) {
      case '\'':
      case '"': {
        // With no closing quote, the rest of the pattern is copied as text.
        const std::size_t end = format.find(c, i + 1);
        const std::size_t stop = end == std::string_view::npos ? format.size() : end;
        out.append(format.substr(i + 1, stop - i - 1));
        i = stop == format.size() ? stop : stop + 1;
        continue;
      }
      case 'y':
        out += run >= 3 ? Pad(p.Year, 4) : Pad(p.Year % 100, 2);
        break;
      case 'm':
        // afterHour picks minutes over month. In "hh:mm" the hour sets it and ":" keeps it, so
        // "mm" prints minutes; in "dd/mm" it is false, so the month is printed.
        if (afterHour) out += Pad(p.Minute, run >= 2 ? 2 : 1);
        else out += Pad(p.Month, run >= 2 ? 2 : 1);
        afterHour = false;
        break;
      case 'd':
        out += Pad(p.Day, run >= 2 ? 2 : 1);
        break;
      case 'h':
        out += Pad(p.Hour, run >= 2 ? 2 : 1);
        afterHour = true;
        i += run;
        continue;
      case 'n':
        out += Pad(p.Minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += Pad(p.Second, run >= 2 ? 2 : 1);
        break;
      case 'z':
        out += Pad(p.MSec, run >= 3 ? 3 : 1);
        break;
      case '/':
        out += settings.DateSeparator;
        run = 1;
        break;
      case ':':
        out += settings.TimeSeparator;
        run = 1;
        i += run;
        continue;  // a separator keeps "m" after an hour meaning minutes
      default:
        out.append(run, c);
        // Blanks keep afterHour, so "h mm" still reads minutes.
        if (lower != ' ') afterHour = false;
        i += run;
        continue;
    }
    if (lower != 'm') afterHour = false;
    i += run;
  }
  return out;
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string text = FormatDateTimeText(settings.ShortDateFormat, value, settings);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.MSec != 0)
    text += " " + FormatDateTimeText(settings.LongTimeFormat, value, settings);
  return text;
}

std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, GetFormatSettings()); }

}  // namespace sentrova::base

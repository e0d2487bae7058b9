/*
 * Provides the program's shared helpers for text, numbers, dates, paths, bytes, Base64, zlib and
 * tick counts as free functions over standard types. The only state they share is one process-wide
 * TFormatSettings, guarded by a mutex. Text comes in and goes out as UTF-8 and is converted to
 * UTF-16 units wherever letters must be inspected, so case mapping, comparison and line reading
 * all work per UTF-16 unit. Number and date formatting read separators and formats from the shared
 * settings unless settings are passed in. Dates are day counts held in a double:
 * EncodeDate/EncodeTime build them, and DecodeDateTime takes them apart for FormatDateTime and the
 * comparisons.
 */
#include "lib/base/UFuncoes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/Utf.h"
#include "lib/base/UTickSource.h"
#include "lib/base/UTraducao.h"

namespace sentrova::base {

using dossiva::base::Utf16ToUtf8;
using dossiva::base::Utf8ToUtf16;

// ---------------------------------------------------------------------------
// Format settings

namespace {

// Function-local statics are built on first use, so the lock and the settings exist before any
// caller touches them, whatever the order of static initialisation.
std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

TFormatSettings& SettingsStore() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace

// Returns a copy taken under the lock. Callers needing several fields to agree should take one
// snapshot, as DateToStr and TimeToStr do.
TFormatSettings GetFormatSettings() {
  std::lock_guard guard(SettingsLock());
  return SettingsStore();
}

// Replaces the whole object under the same lock, so a concurrent reader sees either the old
// settings or the new ones, never a mix.
void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard guard(SettingsLock());
  SettingsStore() = settings;
}

// A default-constructed object that nothing here modifies, so SetFormatSettings does not affect
// it.
const TFormatSettings& InvariantFormatSettings() {
  static const TFormatSettings invariant;
  return invariant;
}

// ---------------------------------------------------------------------------
// ANSI and letters

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1 control
// of the same value, as the platform's converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Units below 0x80 and in 0xA0..0xFF keep their value. Others are found in kCp1252High by linear
// search, and anything missing becomes '?', including C1 controls the table does not hold.
char AnsiFromUnit(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

std::u16string ToU16(std::string_view s) { return Utf8ToUtf16(s); }

}  // namespace

// Every byte becomes exactly one UTF-16 unit: bytes 0x80..0x9F go through kCp1252High and all
// others keep their value. The conversion therefore cannot fail.
std::string AnsiToUtf8(std::string_view ansi) {
  std::u16string units;
  units.reserve(ansi.size());
  for (char c : ansi) {
    const auto b = static_cast<unsigned char>(c);
    units.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return Utf16ToUtf8(units);
}

TAnsiString Utf8ToAnsi(std::string_view text) {
  const std::u16string units = ToU16(text);
  TAnsiString result;
  result.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A valid surrogate pair is one character above U+FFFF and yields a single '?'. A lone
    // surrogate falls through to AnsiFromUnit, which also gives '?'.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      ++i;  // one character outside the code page
      result.push_back('?');
      continue;
    }
    result.push_back(AnsiFromUnit(u));
  }
  return result;
}

// Strips every byte up to and including space, so tabs, CR, LF and other controls go too. Bytes of
// multi-byte UTF-8 sequences are 0x80 or higher and are never stripped, and all-blank input gives
// an empty string.
std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Covers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals. Every other unit,
// surrogates included, comes back unchanged.
char16_t LowerChar(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  // 0xD7 sits among the Latin-1 capitals but has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x0178) return 0x00FF;
  // In these blocks capital and small letters alternate with the capital at the even code, so
  // 0x0100 becomes 0x0101 and 0x0101 stays. 0x0130 is left out because its lower-case form is not
  // the next unit.
  if ((c >= 0x0100 && c <= 0x0137 && c != 0x0130) || (c >= 0x014A && c <= 0x0177))
    return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  // Here the pairing is shifted by one and the capital sits at the odd code, e.g. 0x0139 becomes
  // 0x013A.
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
    return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
  // 0x03A2 is an unassigned gap among the Greek capitals.
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
  // These capitals lie 0x50 below their small forms, unlike the block just above, which is 0x20
  // apart.
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  return c;
}

// Inverse of LowerChar over the same blocks. 0xF7 and 0x0131 are left as they are, and 0x03C2 is
// skipped because 0x20 below it is the unassigned 0x03A2.
char16_t UpperChar(char16_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0x00FF) return 0x0178;
  if ((c >= 0x0100 && c <= 0x0137 && c != 0x0131) || (c >= 0x014A && c <= 0x0177))
    return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
    return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// Works on UTF-16 units so each multi-byte letter is mapped as one character. Characters outside
// LowerChar's blocks pass through unchanged.
std::string LowerCase(std::string_view text) {
  std::u16string u = ToU16(text);
  for (auto& c : u) c = LowerChar(c);
  return Utf16ToUtf8(u);
}

std::string UpperCase(std::string_view text) {
  std::u16string u = ToU16(text);
  for (auto& c : u) c = UpperChar(c);
  return Utf16ToUtf8(u);
}

// ---------------------------------------------------------------------------
// Placeholders and numbers

std::string FormatPlaceholders(std::string_view templ, std::initializer_list<std::string> args) {
  // Fills "%s" and "%d" alike with the next argument as given, and turns "%%" into one '%'.
  // Placeholders beyond the last argument expand to nothing, surplus arguments are ignored, and
  // other '%' pairs or a trailing '%' are copied. For example, "%s of %d%%" with {"3","5"} gives
  // "3 of 5%".
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size()) {
      const char k = templ[i + 1];
      if (k == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        if (arg != args.end()) out += *arg++;
        ++i;
        continue;
      }
    }
    out.push_back(templ[i]);
  }
  return out;
}

namespace {

// Only the first '.' is replaced; the number texts built here contain at most one.
std::string ReplaceDot(std::string text, std::string_view separator) {
  const auto pos = text.find('.');
  if (pos != std::string::npos) text.replace(pos, 1, separator);
  return text;
}

std::string IntText(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Writes at most `precision` significant digits, choosing plain or "E" exponent notation from the
// decimal exponent and dropping trailing zeros. NaN and the infinities become fixed words, and
// zero of either sign is "0".
std::string FloatToStrGeneral(double value, int precision, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Seventeen significant digits already tell any two doubles apart.
  precision = std::clamp(precision, 1, 17);
  char buf[64];
  // Scientific form with precision-1 fraction digits gives exactly `precision` rounded significant
  // digits. For example, 1234.5 at 15 gives "1.23450000000000e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                           precision - 1);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  // The exponent (3) and the bare digits ("12345" once trailing zeros go) are taken apart, and the
  // layout below is rebuilt from them.
  const auto ePos = sci.find('e');
  const int exponent = std::stoi(sci.substr(ePos + 1));
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = sign;
  // Exponent notation is used when the integer part needs more digits than the precision allows,
  // or the value is below 0.0001. So 1e15 at 15 gives "1E15" and 0.00001 gives "1E-5".
  if (exponent >= precision || exponent < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += std::string(decimalSeparator) + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out += digits + std::string(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen) + std::string(decimalSeparator) + digits.substr(intLen);
    }
  } else {
    // For exponents -1..-4, zeros follow the separator: 0.0001 has exponent -4 and digits "1",
    // giving "0", the separator and "0001".
    out += "0" + std::string(decimalSeparator) + std::string(-exponent - 1, '0') + digits;
  }
  return out;
}

std::string FloatToStr(double value) {
  return FloatToStrGeneral(value, 15, GetFormatSettings().DecimalSeparator);
}

std::string FloatToStrSep(double value, std::string_view /*thousandSeparator*/,
                          std::string_view decimalSeparator) {
  return FloatToStrGeneral(value, 15, decimalSeparator);
}

// Fixed notation with 0..18 decimals, rounded by std::to_chars. The 400-byte buffer holds the
// longest fixed form of a double (309 integer digits) plus 18 decimals. Only the point is
// localised; no thousand separators are added.
std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                           std::clamp(decimals, 0, 18));
  return ReplaceDot(std::string(buf, res.ptr), GetFormatSettings().DecimalSeparator);
}

// Keeps only digits and '-', then inserts the shared thousand separator before every third digit
// counted from the right: "1234567" gives "1,234,567" with ",". Any other character is dropped, a
// decimal point included, so "12.5" becomes "125".
std::string FormatThousands(std::string_view text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-') kept.push_back(c);
  const std::string sep = GetFormatSettings().ThousandSeparator;
  std::string out;
  int digitsSeen = 0;
  for (std::size_t i = kept.size(); i-- > 0;) {
    const char c = kept[i];
    const bool digit = c >= '0' && c <= '9';
    // The count restarts after each '-', so "-1234" gives "-1,234" and no separator lands next to
    // a sign.
    if (digit && digitsSeen > 0 && digitsSeen % 3 == 0) out.insert(0, sep);
    out.insert(out.begin(), c);
    digitsSeen = digit ? digitsSeen + 1 : 0;
  }
  return out;
}

// Divides by 1024 with truncation while the value exceeds 1024 and a larger unit remains. For
// example, 5000000 becomes 4882, then 4, printed "4 MB". Exactly 1024 stays "1024 Bytes".
std::string FormatByteSize(std::int64_t bytes) {
  static constexpr std::array<const char*, 9> kUnits = {"Bytes", "KB", "MB", "GB", "TB",
                                                        "PB",    "HB", "ZB", "YB"};
  std::size_t step = 0;
  while (bytes > 1024 && step + 1 < kUnits.size()) {
    bytes /= 1024;
    ++step;
  }
  return IntText(bytes) + " " + kUnits[step];
}

// Units 0..3 print bits (bytes times 8) and 4..7 print bytes, each followed by a translated label.
// Units 0 and 4 are whole numbers and the rest have two decimals: 300 bytes/s in unit 1 is
// 300/1024*8 = 2.34375, printed "2.34". Any other unit gives an empty string.
std::string FormatTransferRate(std::int64_t bytesPerSecond, int unit) {
  const double b = static_cast<double>(bytesPerSecond);
  switch (unit) {
    case 0: return IntText(bytesPerSecond * 8) + " " + TranslateText("IDS_11004");
    case 1: return FormatFixed(b / 1024 * 8, 2) + " " + TranslateText("IDS_11005");
    case 2: return FormatFixed(b / 1048576 * 8, 2) + " " + TranslateText("IDS_11006");
    case 3: return FormatFixed(b / 1073741824 * 8, 2) + " " + TranslateText("IDS_11007");
    case 4: return IntText(bytesPerSecond) + " " + TranslateText("IDS_11032");
    case 5: return FormatFixed(b / 1024, 2) + " " + TranslateText("IDS_11033");
    case 6: return FormatFixed(b / 1048576, 2) + " " + TranslateText("IDS_11034");
    case 7: return FormatFixed(b / 1073741824, 2) + " " + TranslateText("IDS_11035");
    default: return {};
  }
}

// Picks the largest bit unit whose 1024-based threshold the rate reaches. For example, 300 bytes/s
// is 2400 bits, at least 1024 but below 1048576, so unit 1 is chosen.
std::string FormatBitRate(std::int64_t bytesPerSecond) {
  const std::int64_t bits = bytesPerSecond * 8;
  int unit = 3;
  if (bits < 1024) unit = 0;
  else if (bits < 1048576) unit = 1;
  else if (bits < 1073741824) unit = 2;
  return FormatTransferRate(bytesPerSecond, unit);
}

// Exact halves go to the even neighbour: 2.5 gives 2*round(1.25) = 2, 3.5 gives 2*round(1.75) = 4,
// and -2.5 gives -2. Every other value uses std::round.
double RoundHalfEven(double value) {
  const double r = std::round(value);  // halves away from zero
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return r;
}

double MapToRange(double inMin, double inMax, double value, double outMin, double outMax,
                  bool validate) {
  // With validate, an empty or reversed range on either side, or a value outside [inMin, inMax],
  // yields 0. The negated tests also reject NaN bounds.
  if (validate && (!(inMin < inMax) || !(outMin < outMax) || value < inMin || value > inMax))
    return 0;
  return (outMax - outMin) * (value - inMin) / (inMax - inMin) + outMin;
}

TRect ScaleRect(const TRect& rect, int sourceWidth, int sourceHeight, int targetWidth,
                int targetHeight) {
  // Each edge is scaled on its own axis and rounded half to even: Left 50 with width 200 to 100
  // gives 25. An edge outside 0..source, or a zero source size, maps to 0 through validation.
  auto map = [](int v, int source, int target) {
    return static_cast<int>(RoundHalfEven(MapToRange(0, source, v, 0, target, true)));
  };
  return TRect{map(rect.Left, sourceWidth, targetWidth), map(rect.Top, sourceHeight, targetHeight),
               map(rect.Right, sourceWidth, targetWidth),
               map(rect.Bottom, sourceHeight, targetHeight)};
}

int EnsureRangeInt(int value, int min, int max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

double EnsureRangeFloat(double value, double min, double max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

std::int32_t MaxInt32(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
std::int64_t MaxInt64(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
std::int32_t MinInt32(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// ---------------------------------------------------------------------------
// Booleans and dates

std::string BoolToBitStr(bool value) { return value ? "1" : "0"; }
// Only the exact text "1" is true; " 1", "01" and "true" are false.
bool BitStrToBool(std::string_view text) { return text == "1"; }
std::string BoolToTrueFalseStr(bool value) { return value ? "True" : "False"; }
std::string BoolToLocalizedText(bool value) {
  return TranslateText(value ? "IDS_11002" : "IDS_11003");
}
std::string BoolToLocalizedTextAlt(bool value) {
  return TranslateText(value ? "IDS_11027" : "IDS_11028");
}

namespace {

constexpr double kMSecsPerDay = 86400000.0;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t kUnixDateDelta = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day at the end of each year. January and February then
  // belong to the year before, and no leap test is needed.
  y -= m <= 2;
  // Eras are 400-year cycles of 146097 days. Subtracting 399 makes the division floor for negative
  // years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153*m+2)/5 gives the days before a month counted from March as 0. May is shifted to 2 and
  // gives 61, which is 31 + 30.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. It finds the era, the day of the era and the year of the era, then
// month and day from the March-based day of year. January and February move back into the next
// calendar year.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The 4-, 100- and 400-year corrections make the division by 365 exact for every day of the era,
  // including its last leap day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A month outside 1..12 gives 0, so TryEncodeDate rejects every day of it.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // Only years 1..9999 are accepted, and the day is checked against the real month length, so
  // February 30 fails. The result is DaysFromCivil moved by kUnixDateDelta.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                             static_cast<unsigned>(day)) +
                               kUnixDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

// The result is the fraction of a day: 12:00:00.000 is 43200000 / 86400000 = 0.5. A second value
// of 60 is rejected.
TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, msec);
  // Before the epoch the day is negative and the time is subtracted, so day -1 at 12:00 becomes
  // -1.5. DecodeDateTime recovers the time from the magnitude of the fraction.
  return date >= 0 ? date + time : date - time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // Days of 0001-01-01 and of the day after 9999-12-31: nothing outside has a date.
  constexpr double kMinDateTime = -693593.0;
  constexpr double kMaxDateTime = 2958466.0;
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime)
    throw EConvertError("Invalid date-time value");
  // Truncating toward zero keeps the day of a negative value, matching EncodeDateTime.
  double whole = std::trunc(value);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  // Rounding to whole milliseconds can reach a full day, e.g. from a fraction of 0.9999999999. The
  // carry turns that into 00:00:00.000 of the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += 1;
  }
  TDateTimeParts p;
  CivilFromDays(static_cast<std::int64_t>(whole) - kUnixDateDelta, p.Year, p.Month, p.Day);
  p.MSec = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.Second = static_cast<int>(ms % 60);
  ms /= 60;
  p.Minute = static_cast<int>(ms % 60);
  p.Hour = static_cast<int>(ms / 60);
  return p;
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  std::int64_t secs = ms / 1000;
  int milli = static_cast<int>(ms % 1000);
  // Integer division truncates toward zero, so the remainder is negative before the Unix epoch.
  // Borrowing a second keeps milli in 0..999.
  if (milli < 0) {
    milli += 1000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  // The result is local time, so it depends on the process time zone.
  localtime_r(&t, &local);
  // tm_sec can be 60 in a leap second, which EncodeTime rejects.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, std::min(local.tm_sec, 59), milli);
}

// Reads the value as local time, the inverse of TimePointToDateTime.
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime localValue) {
  const TDateTimeParts p = DecodeDateTime(localValue);
  std::tm local{};
  local.tm_year = p.Year - 1900;
  local.tm_mon = p.Month - 1;
  local.tm_mday = p.Day;
  local.tm_hour = p.Hour;
  local.tm_min = p.Minute;
  local.tm_sec = p.Second;
  // -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  const std::time_t t = mktime(&local);
  // mktime works in whole seconds, so the milliseconds are added afterwards.
  return std::chrono::system_clock::from_time_t(t) + std::chrono::milliseconds(p.MSec);
}

TDateTime NowDateTime() { return TimePointToDateTime(std::chrono::system_clock::now()); }

namespace {

std::string Padded(int value, std::size_t width) {
  std::string s = std::to_string(value);
  // Width 1 means no padding, and longer numbers are never cut.
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

void AppendDateTime(std::string& out, std::string_view format, const TDateTimeParts& p,
                    bool timeIsZero, const TFormatSettings& fs, int depth) {
  // An 'm' run right after an 'h' run is the minute. Only field tokens reset this flag, so the ':'
  // in "hh:mm" keeps it.
  bool lastWasHour = false;
  std::size_t i = 0;
  // Counts how long the current letter repeats in either case from i, e.g. 4 for "yyyy".
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
    return n;
  };
  while (i < format.size()) {
    const char ch = format[i];
    const char lower = static_cast<char>(ch | 0x20);
    // Copies up to the matching quote, without the quotes. An unclosed quote copies the rest of
    // the format.
    if (ch == '\'' || ch == '"') {
      const auto end = format.find(ch, i + 1);
      const std::size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    if (ch == '/') {
      out += fs.DateSeparator;
      ++i;
      continue;
    }
    if (ch == ':') {
      out += fs.TimeSeparator;
      ++i;
      continue;
    }
    std::size_t n = 0;
    switch (lower) {
      case 'y':
        n = run('y');
        // One or two y's give the last two digits of the year; three or more give four.
        out += n <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
        break;
      case 'm':
        n = run('m');
        out += Padded(lastWasHour ? p.Minute : p.Month, n >= 2 ? 2 : 1);
        break;
      case 'd':
        n = run('d');
        out += Padded(p.Day, n >= 2 ? 2 : 1);
        break;
      case 'h':
        n = run('h');
        out += Padded(p.Hour, n >= 2 ? 2 : 1);
        break;
      case 'n':
        n = run('n');
        out += Padded(p.Minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        n = run('s');
        out += Padded(p.Second, n >= 2 ? 2 : 1);
        break;
      case 'z':
        n = run('z');
        out += Padded(p.MSec, n >= 3 ? 3 : 1);
        break;
      // 'c' prints the short date, then a space and the long time unless the time is exactly
      // midnight. At depth 1 a 'c' prints nothing, so the expanded formats cannot recurse.
      case 'c':
        n = 1;
        if (depth == 0) {
          AppendDateTime(out, fs.ShortDateFormat, p, timeIsZero, fs, 1);
          if (!timeIsZero) {
            out += ' ';
            AppendDateTime(out, fs.LongTimeFormat, p, timeIsZero, fs, 1);
          }
        }
        break;
      default:
        out.push_back(ch);
        ++i;
        continue;
    }
    lastWasHour = lower == 'h';
    // A field consumes its whole run, so "dddd" is a single two-digit day.
    i += n;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings) {
  // Decodes once for all tokens; an invalid value throws before anything is written.
  const TDateTimeParts p = DecodeDateTime(value);
  const bool timeIsZero = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.MSec == 0;
  std::string out;
  AppendDateTime(out, format, p, timeIsZero, settings, 0);
  return out;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, GetFormatSettings());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

std::string DateToStr(TDateTime value) {
  // One snapshot supplies both the format and the separators it uses.
  const TFormatSettings fs = GetFormatSettings();
  return FormatDateTime(fs.ShortDateFormat, value, fs);
}

std::string TimeToStr(TDateTime value) {
  const TFormatSettings fs = GetFormatSettings();
  return FormatDateTime(fs.LongTimeFormat, value, fs);
}

int CompareDateTime(TDateTime a, TDateTime b) {
  // Values less than a millisecond apart compare equal.
  if (std::fabs(a - b) < 1.0 / kMSecsPerDay) return 0;
  return a < b ? -1 : 1;
}

TDateTime StrToDateOrNone(std::string_view text) {
  // Accepts "day/month" or "day/month/year" after trimming, with 1..4 digits per number and
  // nothing else. Other text or an impossible date throws EConvertError. The exact text "-1"
  // returns -1.0.
  const std::string t = Trim(text);
  if (t == "-1") return -1.0;
  auto fail = [&]() -> EConvertError {
    return EConvertError("'" + std::string(text) + "' is not a valid date");
  };
  // Up to three numbers separated by "/", day first.
  int parts[3] = {0, 0, 0};
  int digitCount[3] = {0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  while (true) {
    // Every pass needs a digit here, so "1//2", a trailing '/' and a fourth number all fail.
    if (count == 3 || i >= t.size() || t[i] < '0' || t[i] > '9') throw fail();
    int value = 0, n = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (++n > 4) throw fail();
      value = value * 10 + (t[i] - '0');
      ++i;
    }
    parts[count] = value;
    digitCount[count] = n;
    ++count;
    if (i == t.size()) break;
    if (t[i] != '/') throw fail();
    ++i;
  }
  // One number is not a date. With two, the current year is used.
  if (count < 2) throw fail();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int currentYear = local.tm_year + 1900;
  int year = currentYear;
  if (count == 3) {
    year = parts[2];
    // A one- or two-digit year goes into the 100-year span starting 50 years before the current
    // year. Three or four digits are taken literally, so "099" is year 99.
    if (digitCount[2] <= 2) {
      constexpr int kWindow = 50;
      const int centuryBase = currentYear - kWindow;
      // Takes the century of the span's start, then adds one if the year falls before it. With a
      // start of C*100+70, "75" gives C*100+75 and "05" gives (C+1)*100+5.
      year += centuryBase / 100 * 100;
      if (year < centuryBase) year += 100;
    }
  }
  TDateTime result = 0;
  // Day first: parts[0] is the day and parts[1] the month.
  if (!TryEncodeDate(year, parts[1], parts[0], result)) throw fail();
  return result;
}

bool SameDateTimeSeconds(TDateTime a, TDateTime b) {
  // Compares fields down to the second, ignoring milliseconds. Undecodable values throw.
  const TDateTimeParts x = DecodeDateTime(a);
  const TDateTimeParts y = DecodeDateTime(b);
  return x.Year == y.Year && x.Month == y.Month && x.Day == y.Day && x.Hour == y.Hour &&
         x.Minute == y.Minute && x.Second == y.Second;
}

TDateTime SecondsToDateTime(std::int64_t seconds) {
  // Both parts keep the input's sign: 90000 gives 1 + 3600/86400 days.
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  return static_cast<double>(days) + static_cast<double>(rest) / 86400.0;
}

// ---------------------------------------------------------------------------
// Hexadecimal

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Two upper-case hex digits per byte, high nibble first.
std::string BytesToHexStr(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

std::string BytesToHexStr(const TBytes& data) { return BytesToHexStr(data.data(), data.size()); }

TBytes HexStrToBytes(std::string_view text) {
  // Odd length or any non-hex character gives an empty result. Hex letters of either case are
  // accepted.
  if (text.size() % 2 != 0) return {};
  TBytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Durations

std::string FormatDuration(std::int64_t seconds, int style) {
  // Splits seconds with floating-point division and rounds each remainder half to even. For
  // example, 3725 gives 62 minutes and 5 seconds, then 1 hour and 2 minutes. Styles outside 0..2
  // give an empty string.
  if (style < 0 || style > 2) return {};
  const double q = static_cast<double>(seconds) / 60.0;
  std::int64_t minutes = static_cast<std::int64_t>(std::trunc(q));
  const auto secs = static_cast<std::int64_t>(RoundHalfEven((q - std::trunc(q)) * 60.0));
  std::int64_t hours = 0;
  // Hours are split off only from 60 minutes, so negative totals stay in minutes and seconds.
  if (minutes >= 60) {
    const double q2 = static_cast<double>(minutes) / 60.0;
    hours = static_cast<std::int64_t>(std::trunc(q2));
    minutes = static_cast<std::int64_t>(RoundHalfEven((q2 - std::trunc(q2)) * 60.0));
  }
  if (style == 0)
    return FormatPlaceholders(TranslateText("IDS_11000"),
                              {IntText(hours), IntText(minutes), IntText(secs)});
  // Only positive fields are listed, joined by ", "; zero gives an empty string.
  if (style == 1) {
    std::string out;
    auto add = [&](std::int64_t v, const char* key) {
      if (v <= 0) return;
      if (!out.empty()) out += ", ";
      out += FormatPlaceholders(TranslateText(key), {IntText(v)});
    };
    add(hours, "IDS_11029");
    add(minutes, "IDS_11030");
    add(secs, "IDS_11031");
    return out;
  }
  // Each field has at least two digits and its own sign, e.g. "01:02:05" for 3725.
  auto two = [](std::int64_t v) {
    std::string s = IntText(v < 0 ? -v : v);
    if (s.size() < 2) s.insert(0, "0");
    return v < 0 ? "-" + s : s;
  };
  return two(hours) + ":" + two(minutes) + ":" + two(secs);
}

std::string FormatHoursAsDays(double hours) {
  // 50.26 gives 2 days and 2.26 hours, rounded to one decimal as 2.3, and both go into the
  // translated template.
  const auto days = static_cast<std::int64_t>(std::trunc(hours)) / 24;
  const double remaining =
      RoundHalfEven((hours - 24.0 * std::trunc(hours / 24.0)) * 10.0) / 10.0;
  return FormatPlaceholders(
      TranslateText("IDS_11001"),
      {IntText(days), FloatToStrGeneral(remaining, 8, GetFormatSettings().DecimalSeparator)});
}

// ---------------------------------------------------------------------------
// Comparison and hashing

namespace {

// The letter without its accent, for the Latin-1 letters; the letter itself
// otherwise. Expects a lower-case letter.
char16_t BaseLetter(char16_t c) {
  // Only the Latin-1 small letters 0xE0..0xFF are mapped.
  if (c < 0xE0 || c > 0xFF) return c;
  static constexpr char16_t kBase[32] = {
      u'a', u'a', u'a', u'a', u'a', u'a', 0xE6, u'c', u'e', u'e', u'e',
      u'e', u'i', u'i', u'i', u'i', 0xF0,  u'n', u'o', u'o', u'o', u'o',
      u'o', 0xF7, u'o', u'u', u'u', u'u', u'u', u'y', 0xFE,  u'y'};
  return kBase[c - 0xE0];
}

template <class Key>
int CompareBy(const std::u16string& a, const std::u16string& b, Key key) {
  // The first differing key decides. If one string is a prefix of the other, the shorter comes
  // first.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ka = key(a[i]);
    const int kb = key(b[i]);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int CompareUnits(const std::u16string& a, const std::u16string& b, bool withCase) {
  // Tiers apply in order, and a later tier decides only when the earlier ones tie: letters without
  // accent or case, then without case, then lower before upper if withCase, then raw units. For
  // example, "resume" sorts before "résumé" in the second tier, since 0x65 < 0xE9.
  int r = CompareBy(a, b, [](char16_t c) { return static_cast<int>(BaseLetter(LowerChar(c))); });
  if (r != 0) return r;
  r = CompareBy(a, b, [](char16_t c) { return static_cast<int>(LowerChar(c)); });
  if (r != 0 || !withCase) return r;
  // Lower case sorts before upper case.
  r = CompareBy(a, b, [](char16_t c) { return LowerChar(c) != c ? 1 : 0; });
  if (r != 0) return r;
  return CompareBy(a, b, [](char16_t c) { return static_cast<int>(c); });
}

std::u16string Folded(std::string_view s) {
  // Lower-cased form for case-insensitive matching; accents still count.
  std::u16string u = ToU16(s);
  for (auto& c : u) c = LowerChar(c);
  return u;
}

}  // namespace

int StrCompare(std::string_view s1, std::string_view s2) {
  // Uses all four tiers and returns -1, 0 or 1.
  return CompareUnits(ToU16(s1), ToU16(s2), true);
}

int TextCompare(std::string_view s1, std::string_view s2) {
  // Returns 0 exactly when both texts fold to the same units, because the second tier compares
  // folded units.
  return CompareUnits(ToU16(s1), ToU16(s2), false);
}

bool TextEquals(std::string_view s1, std::string_view s2) {
  // Byte-equal texts skip the UTF-16 conversion.
  if (s1.size() == s2.size() && s1 == s2) return true;
  return Folded(s1) == Folded(s2);
}

bool TextEqualsAscii(std::string_view s1, std::string_view s2) { return dossiva::base::EqualsIgnoreCase(s1, s2); }

// The prefix is the first argument.
bool TextStartsWith(std::string_view subText, std::string_view text) {
  const std::u16string sub = Folded(subText);
  const std::u16string t = Folded(text);
  return t.size() >= sub.size() && t.compare(0, sub.size(), sub) == 0;
}

bool TextContains(std::string_view text, std::string_view subText) {
  // An empty subText is always found.
  return Folded(text).find(Folded(subText)) != std::u16string::npos;
}

std::uint32_t TextHash(std::string_view text) {
  // Seeded with the unit count and mixed by XOR and a multiply per unit. Only ASCII A..Z are
  // folded, so 'É' and 'é' hash differently.
  const std::u16string units = ToU16(text);
  auto h = static_cast<std::uint32_t>(units.size());
  for (char16_t u : units) {
    std::uint32_t v = u;
    if (v >= 'A' && v <= 'Z') v += 32;
    h = (h ^ v) * 16777619u;
  }
  return h;
}

// ---------------------------------------------------------------------------
// Lines and name-value lookups

namespace {

// Finds the line that starts at `start` in `data`; returns the number of units
// consumed or -1 (only when a line end is required and missing).
template <class Unit>
int ReadLineUnits(const Unit* data, std::size_t size, std::size_t start, std::size_t& lineEnd,
                  bool requireLineEnd) {
  std::size_t i = start;
  while (i < size && data[i] != Unit('\r') && data[i] != Unit('\n')) ++i;
  // A last line without a line end is accepted unless requireLineEnd is set.
  if (i >= size && requireLineEnd) return -1;
  lineEnd = i;
  if (i < size && data[i] == Unit('\r')) ++i;
  if (i < size && data[i] == Unit('\n')) ++i;
  // The count includes the line end, so start plus the count is where the next line begins.
  return static_cast<int>(i - start);
}

}  // namespace

int ReadTextLine(std::string_view text, int index, std::string& line, bool requireLineEnd) {
  if (text.empty()) return -1;
  const std::u16string units = ToU16(text);
  // index is 1-based in UTF-16 units, and the returned count is in units, not bytes. An index past
  // the end yields an empty line and 0, unless a line end is required. Empty text gives -1.
  const std::size_t start = std::min<std::size_t>(index < 1 ? 0 : index - 1, units.size());
  std::size_t end = 0;
  const int n = ReadLineUnits(units.data(), units.size(), start, end, requireLineEnd);
  if (n < 0) return -1;
  line = Utf16ToUtf8(std::u16string_view(units).substr(start, end - start));
  return n;
}

// Byte-level variant: the line is copied without decoding and the count is in bytes.
int ReadUTF8Line(const void* buffer, int length, std::string& line, bool requireLineEnd) {
  if (buffer == nullptr || length <= 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  std::size_t end = 0;
  const int n = ReadLineUnits(p, static_cast<std::size_t>(length), 0, end, requireLineEnd);
  if (n < 0) return -1;
  line.assign(p, end);
  return n;
}

int ReadAnsiLine(const void* buffer, int length, TAnsiString& line, bool requireLineEnd) {
  return ReadUTF8Line(buffer, length, line, requireLineEnd);
}

// Converts the code-page line to UTF-8; line is left untouched on failure.
int ReadAnsiLineStr(const void* buffer, int length, std::string& line, bool requireLineEnd) {
  TAnsiString ansi;
  const int n = ReadAnsiLine(buffer, length, ansi, requireLineEnd);
  if (n >= 0) line = AnsiToUtf8(ansi);
  return n;
}

std::string ReplaceLineBreaks(std::string_view text) {
  std::string out(text);
  // CR LF becomes two spaces.
  for (auto& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

int FindBytes(const void* data, int size, std::string_view pattern) {
  // Returns the byte offset of the first match, or -1. An empty pattern gives -1.
  if (data == nullptr || size <= 0 || pattern.empty() ||
      pattern.size() > static_cast<std::size_t>(size))
    return -1;
  const auto* p = static_cast<const char*>(data);
  const auto* found = std::search(p, p + size, pattern.begin(), pattern.end());
  return found == p + size ? -1 : static_cast<int>(found - p);
}

bool SplitNameValue(std::string_view text, std::string_view separator, std::string& name,
                    std::string& value) {
  // Splits at the first separator and trims both sides: " a = b=c " with "=" gives "a" and "b=c".
  // Without a separator in the text, the outputs are left untouched.
  if (separator.empty()) return false;
  const auto pos = text.find(separator);
  if (pos == std::string_view::npos) return false;
  name = Trim(text.substr(0, pos));
  value = Trim(text.substr(pos + separator.size()));
  return true;
}

namespace {

template <class Range>
bool FindNameValueIn(const Range& items, std::string_view separator, std::string_view name,
                     std::string& value) {
  std::string n, v;
  for (const auto& item : items) {
    // The first item whose trimmed name matches under TextCompare wins. Items without the
    // separator are skipped, and value is untouched if nothing matches.
    if (SplitNameValue(item, separator, n, v) && TextCompare(n, name) == 0) {
      value = v;
      return true;
    }
  }
  return false;
}

// Pieces of the trimmed text between delimiters, each trimmed; a trailing
// delimiter adds no empty piece, a leading or doubled one does.
TStringArray SplitAt(std::string_view text, char delimiter) {
  // For example, "a;;b;" gives "a", "" and "b", and blank text gives no items.
  const std::string t = Trim(text);
  TStringArray items;
  if (t.empty()) return items;
  std::size_t start = 0;
  while (true) {
    const auto pos = t.find(delimiter, start);
    if (pos == std::string::npos) {
      items.push_back(Trim(std::string_view(t).substr(start)));
      break;
    }
    items.push_back(Trim(std::string_view(t).substr(start, pos - start)));
    start = pos + 1;
    if (start == t.size()) break;
  }
  return items;
}

}  // namespace

bool FindNameValueInArray(const TStringArray& items, std::string_view separator,
                          std::string_view name, std::string& value) {
  return FindNameValueIn(items, separator, name, value);
}

bool FindNameValueInStrings(const std::vector<std::string>& items, std::string_view separator,
                            std::string_view name, std::string& value) {
  return FindNameValueIn(items, separator, name, value);
}

bool FindNameValueInDelimited(std::string_view text, char delimiter, std::string_view separator,
                              std::string_view name, std::string& value) {
  // delimiter separates the items, and separator splits each item into name and value.
  return FindNameValueIn(SplitAt(text, delimiter), separator, name, value);
}

bool FindNameValueInLines(std::string_view text, std::string_view separator,
                          std::string_view name, std::string& value) {
  TStringArray lines;
  const std::u16string units = ToU16(text);
  std::size_t pos = 0;
  while (pos < units.size()) {
    std::size_t end = 0;
    // n is at least 1 here, since a line has text or a line end, so pos always advances. A final
    // line end adds no empty line.
    const int n = ReadLineUnits(units.data(), units.size(), pos, end, false);
    lines.push_back(Utf16ToUtf8(std::u16string_view(units).substr(pos, end - pos)));
    pos += static_cast<std::size_t>(n);
  }
  return FindNameValueIn(lines, separator, name, value);
}

// ---------------------------------------------------------------------------
// Paths and masks

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

std::string NormalizeDirPath(std::string_view path) {
  // Backslash is appended only when the path has backslashes and no slashes: "C:\data" gets '\\'
  // and "a/b\c" gets '/'. Blank input comes back exactly as given.
  std::string t = Trim(path);
  if (t.empty()) return std::string(path);
  if (!IsPathDelimiter(t.back())) {
    const bool backslashes = t.find('\\') != std::string::npos && t.find('/') == std::string::npos;
    t.push_back(backslashes ? '\\' : '/');
  }
  return t;
}

namespace {

// Case-folded path text in which both delimiters are the same.
std::u16string PathKey(std::string_view path) {
  // Normalising first makes "C:\Data" and "c:/data/" give the same key.
  std::u16string u = Folded(NormalizeDirPath(path));
  for (auto& c : u)
    if (c == u'\\') c = u'/';
  return u;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) { return PathKey(a) == PathKey(b); }

bool IsPathInside(std::string_view parent, std::string_view child) {
  const std::u16string p = PathKey(parent);
  const std::u16string c = PathKey(child);
  if (Trim(parent).empty()) return false;  // an empty parent contains nothing
  // The parent key ends in a delimiter, so "/a/bc" is not inside "/a/b", and a path is not inside
  // itself.
  return c.size() > p.size() && c.compare(0, p.size(), p) == 0;
}

bool SameOrInsidePath(std::string_view parent, std::string_view child) {
  return SamePath(parent, child) || IsPathInside(parent, child);
}

bool GetDriveRoot(std::string_view path, std::string& root) {
  // Requires a letter, ':' and a backslash, so "C:/" fails.
  if (path.size() < 3) return false;
  const char l = path[0];
  if (!((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z')) || path[1] != ':' || path[2] != '\\')
    return false;
  root = std::string(path.substr(0, 3));
  return true;
}

bool HasDriveRoot(std::string_view path) {
  std::string root;
  return GetDriveRoot(path, root);
}

std::string ExtractFirstDirName(std::string_view path, std::string& rest) {
  // Returns the first component after any drive root and puts the rest after its delimiter in
  // rest: "C:\one\two" gives "one" and "two". With no delimiter, the whole text is returned and
  // rest is empty. A leading delimiter gives an empty name.
  const std::string t = Trim(path);
  std::string_view s = t;
  std::string root;
  if (GetDriveRoot(s, root)) s.remove_prefix(3);
  std::size_t i = 0;
  while (i < s.size() && !IsPathDelimiter(s[i])) ++i;
  if (i == s.size()) {
    rest.clear();
    return std::string(s);
  }
  rest = std::string(s.substr(i + 1));
  return std::string(s.substr(0, i));
}

bool MatchesFileMask(std::string_view fileName, std::string_view mask) {
  // Name and extension, split at the last '.', must each be "*" or equal under TextEquals. So
  // "*.*" matches "readme", but "*" fails for "a.txt" because "txt" is not empty.
  auto split = [](std::string_view s, std::string_view& name, std::string_view& ext) {
    const auto dot = s.rfind('.');
    if (dot == std::string_view::npos) {
      name = s;
      ext = {};
    } else {
      name = s.substr(0, dot);
      ext = s.substr(dot + 1);
    }
  };
  std::string_view fn, fe, mn, me;
  split(fileName, fn, fe);
  split(mask, mn, me);
  auto part = [](std::string_view value, std::string_view m) {
    return m == "*" || TextEquals(value, m);
  };
  return part(fn, mn) && part(fe, me);
}

// ---------------------------------------------------------------------------
// Bytes

bool BytesEqual(const TBytes& a, const TBytes& b) { return a == b; }

bool MemEqual(const void* a, const void* b, std::size_t count) {
  // A zero count is equal without reading either pointer.
  return count == 0 || std::memcmp(a, b, count) == 0;
}

void MoveBytes(void* dest, const void* source, std::size_t count) {
  // memmove lets source and dest overlap.
  if (count > 0) std::memmove(dest, source, count);
}

void FillBytes(void* dest, std::size_t count, std::uint8_t value) {
  if (count > 0) std::memset(dest, value, count);
}

void ZeroBytes(void* dest, std::size_t count) { FillBytes(dest, count, 0); }

TBytes ConcatBytes(const std::vector<TBytes>& parts) {
  // Sizes the buffer once, then appends the parts in order.
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  TBytes out;
  out.reserve(total);
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes ConcatBytes(std::initializer_list<TBytes> parts) {
  return ConcatBytes(std::vector<TBytes>(parts));
}

TBytes BufferToBytes(const void* source, std::size_t count) {
  // Null source or zero count gives an empty result.
  if (count == 0 || source == nullptr) return {};
  const auto* p = static_cast<const std::uint8_t*>(source);
  return TBytes(p, p + count);
}

TBytes AnsiToBytes(std::string_view ansi) { return TBytes(ansi.begin(), ansi.end()); }

std::string BytesToString(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::uint16_t ReverseBytes16A(std::uint16_t value) {
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::int16_t ReverseBytes16B(std::int16_t value) {
  return static_cast<std::int16_t>(ReverseBytes16A(static_cast<std::uint16_t>(value)));
}

std::uint32_t ReverseBytes32A(std::uint32_t value) { return __builtin_bswap32(value); }

std::int32_t ReverseBytes32B(std::int32_t value) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
}

float ReverseBytes32C(float value) {
  std::uint32_t bits;
  // memcpy reinterprets the bits, avoiding pointer aliasing; the swapped pattern need not be a
  // meaningful float.
  std::memcpy(&bits, &value, 4);
  bits = __builtin_bswap32(bits);
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

// ---------------------------------------------------------------------------
// Base64

std::string Base64EncodeBytes(const void* data, std::size_t size) {
  return dossiva::base::Base64Encode(std::string_view(static_cast<const char*>(data), size));
}

std::string Base64EncodeBytes(const TBytes& data) {
  return Base64EncodeBytes(data.data(), data.size());
}
std::string Base64EncodeAnsi(std::string_view bytes) { return dossiva::base::Base64Encode(bytes); }
std::string Base64EncodeRaw(std::string_view bytes) { return Base64EncodeAnsi(bytes); }
// Characters outside the code page are encoded as '?'.
std::string Base64EncodeStr(std::string_view text) { return Base64EncodeAnsi(Utf8ToAnsi(text)); }

TBytes Base64DecodeBytes(std::string_view text) {
  // Characters outside the Base64 alphabet are skipped rather than rejected.
  const auto bytes = dossiva::base::Base64Decode(text, dossiva::base::TBase64Input::SkipInvalid);
  return TBytes(bytes->begin(), bytes->end());  // this rule never fails
}

std::string Base64DecodeToUTF8(std::string_view text) {
  return BytesToString(Base64DecodeBytes(text));
}

// ---------------------------------------------------------------------------
// zlib

TBytes CompressBuffer(const void* buffer, int count) {
  // Returns empty on null input, a non-positive count or a zlib error.
  if (buffer == nullptr || count <= 0) return {};
  // compressBound is the most compress2 can need, so one call suffices; the buffer then shrinks to
  // the size written.
  uLongf size = compressBound(static_cast<uLong>(count));
  TBytes out(size);
  if (compress2(out.data(), &size, static_cast<const Bytef*>(buffer), static_cast<uLong>(count),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

TBytes CompressBytes(const TBytes& data) {
  return CompressBuffer(data.data(), static_cast<int>(data.size()));
}

// Inflates a zlib or gzip stream without growing past limit bytes. Empty, corrupt or cut-off input
// leaves the result default-constructed, and passing the limit sets dsOverLimit. Only a complete
// stream gives dsOk with Data.
TDecompressResult DecompressBytes(std::span<const std::uint8_t> data, std::size_t limit) {
  TDecompressResult result;
  if (data.empty()) return result;
  z_stream zs{};
  // 15 window bits, +32: a zlib or a gzip header, whichever the stream has.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return result;
  // Runs inflateEnd on every return once inflateInit2 has succeeded.
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{zs};
  const bool gzip = data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  std::size_t fed = 0;  // input handed to zlib so far (avail_in is 32 bits)
  // Pieces of at most 1 << 30 bytes fit avail_in, so larger inputs are fed in turns.
  auto feed = [&] {
    const std::size_t piece = std::min<std::size_t>(data.size() - fed, 1u << 30);
    zs.next_in = const_cast<Bytef*>(data.data() + fed);
    zs.avail_in = static_cast<uInt>(piece);
    fed += piece;
  };
  feed();
  TBytes out;
  std::array<Bytef, 65536> chunk{};
  for (;;) {
    if (zs.avail_in == 0 && fed < data.size()) feed();
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress this round; the checks below judge it.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return result;
    const std::size_t produced = chunk.size() - zs.avail_out;
    // Checked before appending, so out never passes limit and limit - out.size() cannot wrap.
    if (produced > limit - out.size()) {
      result.Status = TDecompressStatus::dsOverLimit;
      return result;
    }
    out.insert(out.end(), chunk.data(), chunk.data() + produced);
    const bool inputLeft = zs.avail_in > 0 || fed < data.size();
    if (rc == Z_STREAM_END) {
      // A gzip file may hold several members; anything else after the end is ignored.
      if (gzip && inputLeft && zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b &&
          inflateReset(&zs) == Z_OK)
        continue;
      result.Status = TDecompressStatus::dsOk;
      result.Data = std::move(out);
      return result;
    }
    // Output room left and no input to fill it: the stream is cut short.
    if (!inputLeft && zs.avail_out != 0) return result;
  }
}

std::string CompressStrToBase64(std::string_view text) {
  // Empty input or a compression failure gives an empty string.
  if (text.empty()) return {};
  const TBytes packed = CompressBuffer(text.data(), static_cast<int>(text.size()));
  if (packed.empty()) return {};
  return Base64EncodeBytes(packed);
}

std::string DecompressStrFromBase64(std::string_view base64) {
  // Texts carried this way are small; 64 MiB is far above any of them.
  constexpr std::size_t kLimit = 64u << 20;
  const TBytes packed = Base64DecodeBytes(base64);
  const TBytes plain = DecompressBytes(packed, kLimit).Data;
  if (plain.empty()) return {};
  // Malformed UTF-8 becomes U+FFFD, as a UTF-8 reader would give it.
  return Utf16ToUtf8(Utf8ToUtf16(BytesToString(plain)));
}

// ---------------------------------------------------------------------------
// Ticks

// The clock in force: the monotonic clock unless a test replaced it.
std::uint32_t TickCount() { return ReadTickSource(); }

// Ticks from start to now, as TickDiff computes them.
std::uint32_t TicksSince(std::uint32_t start) { return TickDiff(start, TickCount()); }

}  // namespace sentrova::base

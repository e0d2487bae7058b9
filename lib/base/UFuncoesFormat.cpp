// General helpers of the class library: number, size, rate and duration texts, the
// format settings and the texts of Booleans.
#include "lib/base/UFuncoes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

#include "lib/base/UTraducao.h"

namespace sentrova::base {

// ---------------------------------------------------------------------------
// Format settings

namespace {

// Function-local statics are built on first use, and the lock guards every read and write of the
// shared settings.
std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

TFormatSettings& SettingsStore() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace

TFormatSettings GetFormatSettings() {
  std::lock_guard guard(SettingsLock());
  // Returns a copy taken under the lock, so callers never hold a reference into the store while
  // another thread replaces it.
  return SettingsStore();
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard guard(SettingsLock());
  SettingsStore() = settings;
}

// Default-constructed settings that SetFormatSettings never changes.
const TFormatSettings& InvariantFormatSettings() {
  static const TFormatSettings invariant;
  return invariant;
}

// ---------------------------------------------------------------------------
// Placeholders and numbers

std::string FormatPlaceholders(std::string_view templ, std::initializer_list<std::string> args) {
  // Both %s and %d take the next argument as text; "%%" gives "%", a placeholder past the last
  // argument prints nothing and extra arguments are ignored, e.g. "%d of %d%%" with {"3"} gives "3
  // of %".
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    // A '%' at the very end, or followed by any other letter, is copied as a literal.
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

std::string ReplaceDot(std::string text, std::string_view separator) {
  // Only the first '.' is replaced, which is enough for the outputs of std::to_chars used here.
  const auto pos = text.find('.');
  if (pos != std::string::npos) text.replace(pos, 1, separator);
  return text;
}

std::string IntText(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Prints at most precision significant digits, in plain notation or, when the exponent is at least
// precision or below -4, as mantissa, "E" and exponent.
std::string FloatToStrGeneral(double value, int precision, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // Limits precision to 1..17, the significant digits a double can carry.
  precision = std::clamp(precision, 1, 17);
  char buf[64];
  // Scientific output with precision-1 decimals gives the rounded significant digits and the
  // decimal exponent in one step.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                           precision - 1);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto ePos = sci.find('e');
  // std::stoi reads exponents such as "+03" or "-04".
  const int exponent = std::stoi(sci.substr(ePos + 1));
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = sign;
  // E.g. 1e20 at precision 15 gives "1E20".
  if (exponent >= precision || exponent < -4) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += std::string(decimalSeparator) + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    // E.g. 1234.5 has digits "12345" and exponent 3, so four digits go before the separator:
    // "1234.5"; 100 is padded back to "100".
    const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intLen) {
      out += digits + std::string(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen) + std::string(decimalSeparator) + digits.substr(intLen);
    }
  } else {
    // E.g. 0.00012 has exponent -4, giving "0", the separator, three zeros and "12".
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

std::string FormatFixed(double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The buffer holds the largest double in fixed notation, about 309 integer digits, plus sign,
  // point and up to 18 decimals.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                           std::clamp(decimals, 0, 18));
  return ReplaceDot(std::string(buf, res.ptr), GetFormatSettings().DecimalSeparator);
}

// Keeps only digits and '-', then inserts the separator after every third digit counted from the
// right, e.g. "-1234567" gives "-1,234,567" with ",".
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
    if (digit && digitsSeen > 0 && digitsSeen % 3 == 0) out.insert(0, sep);
    out.insert(out.begin(), c);
    // A '-' resets the count so groups restart after it.
    digitsSeen = digit ? digitsSeen + 1 : 0;
  }
  return out;
}

std::string FormatByteSize(std::int64_t bytes) {
  static constexpr std::array<const char*, 9> kUnits = {"Bytes", "KB", "MB", "GB", "TB",
                                                        "PB",    "HB", "ZB", "YB"};
  std::size_t step = 0;
  // Divides while strictly above 1024, so 1024 stays "1024 Bytes", 2048 gives "2 KB" and 1536
  // gives "1 KB" by integer division; the last unit stops the loop.
  while (bytes > 1024 && step + 1 < kUnits.size()) {
    bytes /= 1024;
    ++step;
  }
  return IntText(bytes) + " " + kUnits[step];
}

std::string FormatTransferRate(std::int64_t bytesPerSecond, int unit) {
  const double b = static_cast<double>(bytesPerSecond);
  // Units 0..3 print bits per second (the byte count times 8) and 4..7 print bytes per second,
  // each scaled by 1024 per step and followed by a translated unit text; any other unit gives an
  // empty string.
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

std::string FormatBitRate(std::int64_t bytesPerSecond) {
  const std::int64_t bits = bytesPerSecond * 8;
  int unit = 3;
  // Picks the largest unit that keeps the bit count under the next step, e.g. 200000 bytes/s is
  // 1600000 bits, unit 2, printed as 1.53.
  if (bits < 1024) unit = 0;
  else if (bits < 1048576) unit = 1;
  else if (bits < 1073741824) unit = 2;
  return FormatTransferRate(bytesPerSecond, unit);
}

double RoundHalfEven(double value) {
  const double r = std::round(value);  // halves away from zero
  // Exact halves go to the nearest even number: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return r;
}

double MapToRange(double inMin, double inMax, double value, double outMin, double outMax,
                  bool validate) {
  // With validate, empty or reversed ranges and values outside the input range give 0 instead of
  // extrapolating.
  if (validate && (!(inMin < inMax) || !(outMin < outMax) || value < inMin || value > inMax))
    return 0;
  // Linear mapping, e.g. 25 in 0..100 onto 0..200 gives 50.
  return (outMax - outMin) * (value - inMin) / (inMax - inMin) + outMin;
}

TRect ScaleRect(const TRect& rect, int sourceWidth, int sourceHeight, int targetWidth,
                int targetHeight) {
  auto map = [](int v, int source, int target) {
    // A coordinate outside 0..source, or a source size of 0, maps to 0; e.g. 101 scaled from 640
    // to 320 is 50.5, which rounds to 50.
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
// Durations

std::string FormatDuration(std::int64_t seconds, int style) {
  // Only styles 0..2 are known; any other gives an empty string.
  if (style < 0 || style > 2) return {};
  const double q = static_cast<double>(seconds) / 60.0;
  std::int64_t minutes = static_cast<std::int64_t>(std::trunc(q));
  // Seconds are recovered from the fraction of minutes and rounded to absorb floating-point error,
  // e.g. 3725 gives 62 minutes and 5 seconds.
  const auto secs = static_cast<std::int64_t>(RoundHalfEven((q - std::trunc(q)) * 60.0));
  std::int64_t hours = 0;
  // From 62 minutes this gives 1 hour and 2 minutes, so 3725 prints "01:02:05" in style 2.
  if (minutes >= 60) {
    const double q2 = static_cast<double>(minutes) / 60.0;
    hours = static_cast<std::int64_t>(std::trunc(q2));
    minutes = static_cast<std::int64_t>(RoundHalfEven((q2 - std::trunc(q2)) * 60.0));
  }
  if (style == 0)
    return FormatPlaceholders(TranslateText("IDS_11000"),
                              {IntText(hours), IntText(minutes), IntText(secs)});
  if (style == 1) {
    std::string out;
    auto add = [&](std::int64_t v, const char* key) {
      if (v <= 0) return;
      if (!out.empty()) out += ", ";
      out += FormatPlaceholders(TranslateText(key), {IntText(v)});
    };
    // Style 1 lists only positive parts joined by ", ", so 0 seconds gives an empty string.
    add(hours, "IDS_11029");
    add(minutes, "IDS_11030");
    add(secs, "IDS_11031");
    return out;
  }
  // Pads to two digits and keeps a minus sign in front, for negative inputs, which truncate toward
  // zero.
  auto two = [](std::int64_t v) {
    std::string s = IntText(v < 0 ? -v : v);
    if (s.size() < 2) s.insert(0, "0");
    return v < 0 ? "-" + s : s;
  };
  return two(hours) + ":" + two(minutes) + ":" + two(secs);
}

std::string FormatHoursAsDays(double hours) {
  // Whole days come from the whole hours; the rest of the hours is rounded to one decimal, e.g.
  // 50.25 gives 2 days and 22.5 / 10, which rounds half-even to 2.2.
  const auto days = static_cast<std::int64_t>(std::trunc(hours)) / 24;
  const double remaining =
      RoundHalfEven((hours - 24.0 * std::trunc(hours / 24.0)) * 10.0) / 10.0;
  return FormatPlaceholders(
      TranslateText("IDS_11001"),
      {IntText(days), FloatToStrGeneral(remaining, 8, GetFormatSettings().DecimalSeparator)});
}

// ---------------------------------------------------------------------------
// Booleans

std::string BoolToBitStr(bool value) { return value ? "1" : "0"; }
// Only the exact text "1" is true; "01", " 1" or "true" are false.
bool BitStrToBool(std::string_view text) { return text == "1"; }
std::string BoolToTrueFalseStr(bool value) { return value ? "True" : "False"; }
std::string BoolToLocalizedText(bool value) {
  return TranslateText(value ? "IDS_11002" : "IDS_11003");
}
std::string BoolToLocalizedTextAlt(bool value) {
  return TranslateText(value ? "IDS_11027" : "IDS_11028");
}

}  // namespace sentrova::base

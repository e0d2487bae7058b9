#pragma once
// General helpers of the class library: number, size, rate and duration texts,
// hexadecimal and Base64 forms, zlib compression, text comparison and hashing,
// line readers, name-value lookups, path texts and file masks, byte arrays and
// byte order, and the 32-bit millisecond tick counter.
//
// Conventions shared by the whole library (build on these, don't re-invent them):
//
//  * Strings are UTF-8 std::string. Where a rule counts characters or works on
//    "characters" of a text (TextHash, ReadTextLine, ...), it counts UTF-16 code
//    units; convert with base/Utf.h (Utf8ToUtf16 / Utf16ToUtf8).
//  * "ANSI" text is Windows-1252: a TAnsiString is a std::string holding
//    Windows-1252 bytes. AnsiToUtf8 / Utf8ToAnsi convert; characters that code
//    page cannot hold become '?'.
//  * Byte arrays are TBytes (std::vector<std::uint8_t>).
//  * TDateTime is a double: whole days since 1899-12-30 plus the fraction of the
//    day, in local time. EncodeDate/EncodeTime/EncodeDateTime build one,
//    DecodeDateTime splits one (to the millisecond, rounded), NowDateTime() is
//    the current local time, and DateTimeToTimePoint / TimePointToDateTime go to
//    and from std::chrono::system_clock through the local time zone.
//  * The running locale is one process-wide TFormatSettings (GetFormatSettings /
//    SetFormatSettings). It defaults to "." as decimal separator, "," as
//    thousands separator and ISO dates; tests set it to try other locales.
//    Every number text here is written without the C locale's help, so the C
//    library's LC_NUMERIC never changes a result.
//  * Durations are 32-bit millisecond ticks (TickCount) from the monotonic clock,
//    compared unsigned with TickDiff / TicksSince, which stay right across one
//    wrap of the counter. A start set on another thread than the one reading the
//    clock is compared with TickElapsed / TicksLeft, which never wrap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Convert.h"

namespace sentrova::base {

using TBytes = std::vector<std::uint8_t>;
using TAnsiString = std::string;          // Windows-1252 bytes
using TStringArray = std::vector<std::string>;
using TDateTime = double;

// A text could not be converted to a number or a date: the one conversion error of
// the whole code base.
using dossiva::base::EConvertError;

// An index outside the valid range; the message is "Argument out of range".
class EArgumentOutOfRangeException : public std::out_of_range {
 public:
  EArgumentOutOfRangeException() : std::out_of_range("Argument out of range") {}
};

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

// A rectangle of float coordinates; described as a record in USerialization.h.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  friend bool operator==(const TRectF&, const TRectF&) = default;
};

// ---------------------------------------------------------------------------
// Format settings (the process-wide stand-in for the running locale)

struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "-";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
};

// A copy of the current settings (thread-safe).
TFormatSettings GetFormatSettings();
// Replaces the current settings (thread-safe); for hosts and tests.
void SetFormatSettings(const TFormatSettings& settings);
// Settings with "." / "," and ISO dates whatever the process-wide settings say.
const TFormatSettings& InvariantFormatSettings();

// ---------------------------------------------------------------------------
// ANSI (Windows-1252) and general text helpers

std::string AnsiToUtf8(std::string_view ansi);
TAnsiString Utf8ToAnsi(std::string_view text);

// Removes leading and trailing characters up to and including the blank
// (control characters and spaces).
std::string Trim(std::string_view text);

// Lower-case and upper-case forms of a letter (A-Z, Latin-1, Latin Extended-A,
// Greek and Cyrillic); anything else is returned unchanged.
char16_t LowerChar(char16_t c);
char16_t UpperChar(char16_t c);
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// ---------------------------------------------------------------------------
// Booleans and dates

std::string BoolToBitStr(bool value);
bool BitStrToBool(std::string_view text);
std::string BoolToTrueFalseStr(bool value);
std::string BoolToLocalizedText(bool value);
std::string BoolToLocalizedTextAlt(bool value);

// Raises EConvertError when the parts are out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// False (and nothing set) when the parts are out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
TDateTimeParts DecodeDateTime(TDateTime value);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

TDateTime NowDateTime();  // local time
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime localValue);
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point tp);

// Date-time text under format settings (the process-wide ones by default).
// Specifiers: yyyy, yy, m, mm, d, dd, h, hh, n, nn, s, ss, z, zzz ("m"/"mm"
// right after an hour are minutes), "/" the date separator, ":" the time
// separator, 'quoted' or "quoted" text as it is, and "c": the short date, then
// a blank and the long time unless the time is exactly midnight. Other
// characters are copied.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings);
// FormatDateTime("c", value): the short date, and the long time when not midnight.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// -1, 0 or 1; values less than a millisecond apart are equal.
int CompareDateTime(TDateTime a, TDateTime b);

// -1.0 for "-1"; otherwise a "dd/mm/yyyy" date (two-digit years in the window of
// 50 years around this one). Raises EConvertError on an unreadable date.
TDateTime StrToDateOrNone(std::string_view text);
bool SameDateTimeSeconds(TDateTime a, TDateTime b);
TDateTime SecondsToDateTime(std::int64_t seconds);

// ---------------------------------------------------------------------------
// Numbers, sizes and rates

std::string BytesToHexStr(const TBytes& data);
std::string BytesToHexStr(const void* data, std::size_t size);
TBytes HexStrToBytes(std::string_view text);

// General text of value with up to `precision` significant digits: plain digits
// while the decimal exponent lies in -4..precision-1, otherwise "1.5E-7" style;
// "NAN", "INF", "-INF" for the special values.
std::string FloatToStrGeneral(double value, int precision, std::string_view decimalSeparator);
// General text (15 significant digits) with the running locale's decimal
// separator; what the library's diff and display texts use for numbers.
std::string FloatToStr(double value);
// General text (15 significant digits) with the given decimal separator.
std::string FloatToStrSep(double value, std::string_view thousandSeparator,
                          std::string_view decimalSeparator);
// Fills each "%s" or "%d" of a template with the next argument text, in order;
// "%%" is a percent sign. Translated templates ("IDS_..." texts) are filled with
// this; a placeholder without an argument is left empty.
std::string FormatPlaceholders(std::string_view templ, std::initializer_list<std::string> args);
// "%.<decimals>f" with the decimal separator of the running locale.
std::string FormatFixed(double value, int decimals);
std::string FormatThousands(std::string_view text);
std::string FormatByteSize(std::int64_t bytes);
std::string FormatTransferRate(std::int64_t bytesPerSecond, int unit);
std::string FormatBitRate(std::int64_t bytesPerSecond);

double MapToRange(double inMin, double inMax, double value, double outMin, double outMax,
                  bool validate);
TRect ScaleRect(const TRect& rect, int sourceWidth, int sourceHeight, int targetWidth,
                int targetHeight);
// Round to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

int EnsureRangeInt(int value, int min, int max);
double EnsureRangeFloat(double value, double min, double max);
std::int32_t MaxInt32(std::int32_t a, std::int32_t b);
std::int64_t MaxInt64(std::int64_t a, std::int64_t b);
std::int32_t MinInt32(std::int32_t a, std::int32_t b);

// ---------------------------------------------------------------------------
// Durations

std::string FormatDuration(std::int64_t seconds, int style);
std::string FormatHoursAsDays(double hours);

// ---------------------------------------------------------------------------
// Text comparison and hashing

// Comparison in the manner of a locale: letters first by their base letter,
// then by accents, then (StrCompare only) lower case before upper case.
int StrCompare(std::string_view s1, std::string_view s2);
int TextCompare(std::string_view s1, std::string_view s2);
bool TextEquals(std::string_view s1, std::string_view s2);
// The same comparisons under the names list and sort code knows them by.
inline int AnsiCompareText(std::string_view s1, std::string_view s2) { return TextCompare(s1, s2); }
inline bool AnsiSameText(std::string_view s1, std::string_view s2) { return TextEquals(s1, s2); }
// Equal when only the letters A-Z are folded to a-z.
bool TextEqualsAscii(std::string_view s1, std::string_view s2);
bool TextStartsWith(std::string_view subText, std::string_view text);
bool TextContains(std::string_view text, std::string_view subText);
// 32-bit hash over the UTF-16 code units with A-Z folded; agrees with
// TextEqualsAscii (equal texts hash alike).
std::uint32_t TextHash(std::string_view text);

// Hash and equality functors for unordered containers keyed by names.
struct TTextHashAscii {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return TextHash(s); }
};
struct TTextEqualAscii {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return TextEqualsAscii(a, b); }
};

// ---------------------------------------------------------------------------
// Lines and name-value lookups

// index is 1-based and counted in UTF-16 code units, like the result.
int ReadTextLine(std::string_view text, int index, std::string& line, bool requireLineEnd);
int ReadUTF8Line(const void* buffer, int length, std::string& line, bool requireLineEnd);
int ReadAnsiLine(const void* buffer, int length, TAnsiString& line, bool requireLineEnd);
int ReadAnsiLineStr(const void* buffer, int length, std::string& line, bool requireLineEnd);
std::string ReplaceLineBreaks(std::string_view text);
int FindBytes(const void* data, int size, std::string_view pattern);

bool SplitNameValue(std::string_view text, std::string_view separator, std::string& name,
                    std::string& value);
bool FindNameValueInArray(const TStringArray& items, std::string_view separator,
                          std::string_view name, std::string& value);
bool FindNameValueInStrings(const std::vector<std::string>& items, std::string_view separator,
                            std::string_view name, std::string& value);
bool FindNameValueInDelimited(std::string_view text, char delimiter, std::string_view separator,
                              std::string_view name, std::string& value);
bool FindNameValueInLines(std::string_view text, std::string_view separator,
                          std::string_view name, std::string& value);

// ---------------------------------------------------------------------------
// Path texts and file masks. Paths are texts here: both "/" and "\" count as
// delimiters, letter case is ignored, and drive roots ("C:\") are recognised
// because stored values and peers carry them. Nothing touches the file system.

bool IsPathDelimiter(char c);
std::string NormalizeDirPath(std::string_view path);
bool SamePath(std::string_view a, std::string_view b);
bool IsPathInside(std::string_view parent, std::string_view child);
bool SameOrInsidePath(std::string_view parent, std::string_view child);
bool GetDriveRoot(std::string_view path, std::string& root);
bool HasDriveRoot(std::string_view path);
std::string ExtractFirstDirName(std::string_view path, std::string& rest);
bool MatchesFileMask(std::string_view fileName, std::string_view mask);

// ---------------------------------------------------------------------------
// Byte arrays, memory and byte order

bool BytesEqual(const TBytes& a, const TBytes& b);
bool MemEqual(const void* a, const void* b, std::size_t count);
void MoveBytes(void* dest, const void* source, std::size_t count);
void FillBytes(void* dest, std::size_t count, std::uint8_t value);
void ZeroBytes(void* dest, std::size_t count);
TBytes ConcatBytes(std::initializer_list<TBytes> parts);
TBytes ConcatBytes(const std::vector<TBytes>& parts);
TBytes BufferToBytes(const void* source, std::size_t count);
TBytes AnsiToBytes(std::string_view ansi);
std::string BytesToString(const TBytes& bytes);  // the bytes as a byte string

std::uint16_t ReverseBytes16A(std::uint16_t value);
std::int16_t ReverseBytes16B(std::int16_t value);
std::uint32_t ReverseBytes32A(std::uint32_t value);
std::int32_t ReverseBytes32B(std::int32_t value);
float ReverseBytes32C(float value);

// ---------------------------------------------------------------------------
// Base64 (RFC 4648, standard alphabet, "=" fill) and zlib (RFC 1950)

std::string Base64EncodeAnsi(std::string_view bytes);
std::string Base64EncodeRaw(std::string_view bytes);
std::string Base64EncodeStr(std::string_view text);  // text converted to ANSI first
std::string Base64EncodeBytes(const TBytes& data);
std::string Base64EncodeBytes(const void* data, std::size_t size);
// Characters outside the alphabet (line breaks, blanks) are skipped; decoding
// stops at the first "=".
TBytes Base64DecodeBytes(std::string_view text);
std::string Base64DecodeToUTF8(std::string_view text);

TBytes CompressBuffer(const void* buffer, int count);
TBytes CompressBytes(const TBytes& data);

// Why a decompression gave no data.
enum class TDecompressStatus {
  dsOk,           // Data holds the whole output
  dsUndecodable,  // not zlib or gzip, damaged, cut short, or empty input
  dsOverLimit,    // the output would exceed the caller's limit
};
struct TDecompressResult {
  TDecompressStatus Status = TDecompressStatus::dsUndecodable;
  TBytes Data;  // empty unless Status is dsOk
  bool Ok() const { return Status == TDecompressStatus::dsOk; }
};
// The one decompression routine for bytes from outside: a zlib (RFC 1950) or
// gzip (RFC 1952, members one after another) stream, told apart by its header.
// Output beyond `limit` bytes is never held: the caller passes the largest size
// its data may have. Bytes after the end of the stream are ignored.
TDecompressResult DecompressBytes(std::span<const std::uint8_t> data, std::size_t limit);
std::string CompressStrToBase64(std::string_view text);
std::string DecompressStrFromBase64(std::string_view base64);

// ---------------------------------------------------------------------------
// Ticks

std::uint32_t TickCount();
constexpr std::uint32_t TickDiff(std::uint32_t start, std::uint32_t now) { return now - start; }
std::uint32_t TicksSince(std::uint32_t start);

// A start taken on one thread and a clock reading taken on another may come in
// either order: a start up to half the counter's range (about 24.8 days) later
// than the reading counts as no time elapsed. Timers and the worker pool compare
// their starts through these two.
inline constexpr std::uint32_t kTickSpanLimit = 0x7FFFFFFF;
// Intervals are honoured up to about 24.6 days (a longer one counts as that),
// which leaves a waiter that looks late some hours before the span runs out.
inline constexpr std::uint32_t kTickIntervalLimit = 0x7F000000;

// The ticks from start to now; 0 for a start later than now.
constexpr std::uint32_t TickElapsed(std::uint32_t start, std::uint32_t now) {
  const std::uint32_t diff = now - start;
  return diff > kTickSpanLimit ? 0 : diff;
}

// The ticks left at now until interval has passed since start; 0 once it has.
constexpr std::uint32_t TicksLeft(std::uint32_t start, std::uint32_t interval, std::uint32_t now) {
  const std::uint32_t due = interval < kTickIntervalLimit ? interval : kTickIntervalLimit;
  const std::uint32_t elapsed = TickElapsed(start, now);
  return elapsed < due ? due - elapsed : 0;
}

}  // namespace sentrova::base

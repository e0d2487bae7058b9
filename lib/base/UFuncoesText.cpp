// General helpers of the class library: ANSI (Windows-1252) texts and letter case,
// text comparison and hashing, line readers and name-value lookups.
#include "lib/base/UFuncoes.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Utf.h"

namespace sentrova::base {

using dossiva::base::Utf16ToUtf8;
using dossiva::base::Utf8ToUtf16;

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

char AnsiFromUnit(char16_t u) {
  // ASCII and 0xA0..0xFF have the same values in UTF-16 and the code page; other units are looked
  // up in the 0x80..0x9F table, and anything else becomes '?'.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

std::u16string ToU16(std::string_view s) { return Utf8ToUtf16(s); }

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::u16string units;
  units.reserve(ansi.size());
  // Each byte becomes one unit, with 0x80..0x9F taken from the table, so every byte value
  // converts.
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
    // A surrogate pair is one character, so it gives a single '?' instead of two; a lone surrogate
    // gives '?' through AnsiFromUnit.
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

std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

char16_t LowerChar(char16_t c) {
  // Covers ASCII, Latin-1 (except the multiplication sign), the Latin Extended-A pairs, Greek and
  // Cyrillic capitals; any other unit is returned unchanged.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c == 0x0178) return 0x00FF;
  // In these ranges capitals sit at even code points and the small letter follows, e.g. 0x0100
  // gives 0x0101; 0x0130 is left unchanged.
  if ((c >= 0x0100 && c <= 0x0137 && c != 0x0130) || (c >= 0x014A && c <= 0x0177))
    return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
  // Here the pairs are shifted by one, with capitals at odd code points.
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
    return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
  // 0x03A2 has no letter and is skipped.
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
  // This block's capitals sit 0x50 below their small letters, unlike the 0x20 gap of the main
  // Cyrillic range.
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  return c;
}

char16_t UpperChar(char16_t c) {
  // Mirror of LowerChar over the same ranges, so the letters it covers round-trip.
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
// Comparison and hashing

namespace {

// The letter without its accent, for the Latin-1 letters; the letter itself
// otherwise. Expects a lower-case letter.
char16_t BaseLetter(char16_t c) {
  // Units outside 0xE0..0xFF are returned as they are.
  if (c < 0xE0 || c > 0xFF) return c;
  static constexpr char16_t kBase[32] = {
      u'a', u'a', u'a', u'a', u'a', u'a', 0xE6, u'c', u'e', u'e', u'e',
      u'e', u'i', u'i', u'i', u'i', 0xF0,  u'n', u'o', u'o', u'o', u'o',
      u'o', 0xF7, u'o', u'u', u'u', u'u', u'u', u'y', 0xFE,  u'y'};
  return kBase[c - 0xE0];
}

template <class Key>
int CompareBy(const std::u16string& a, const std::u16string& b, Key key) {
  // Compares key by key over the shared length; if all keys match, the shorter text sorts first.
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
  // Tier one ignores accents and case, so "a" sorts before "B" and "resume" ties with "Résumé"
  // here.
  int r = CompareBy(a, b, [](char16_t c) { return static_cast<int>(BaseLetter(LowerChar(c))); });
  if (r != 0) return r;
  // Tier two ignores case only, so an unaccented letter sorts before the accented one.
  r = CompareBy(a, b, [](char16_t c) { return static_cast<int>(LowerChar(c)); });
  // TextCompare stops here and returns 0 for texts that differ only in case.
  if (r != 0 || !withCase) return r;
  // Lower case sorts before upper case.
  r = CompareBy(a, b, [](char16_t c) { return LowerChar(c) != c ? 1 : 0; });
  if (r != 0) return r;
  // Last tier breaks any remaining tie on the raw units.
  return CompareBy(a, b, [](char16_t c) { return static_cast<int>(c); });
}

std::u16string Folded(std::string_view s) {
  std::u16string u = ToU16(s);
  for (auto& c : u) c = LowerChar(c);
  return u;
}

}  // namespace

int StrCompare(std::string_view s1, std::string_view s2) {
  return CompareUnits(ToU16(s1), ToU16(s2), true);
}

int TextCompare(std::string_view s1, std::string_view s2) {
  return CompareUnits(ToU16(s1), ToU16(s2), false);
}

bool TextEquals(std::string_view s1, std::string_view s2) {
  // Identical bytes skip the conversion; otherwise case is folded but accents still count.
  if (s1.size() == s2.size() && s1 == s2) return true;
  return Folded(s1) == Folded(s2);
}

// Folds only ASCII letters through the library call.
bool TextEqualsAscii(std::string_view s1, std::string_view s2) { return dossiva::base::EqualsIgnoreCase(s1, s2); }

// The prefix comes first in the argument list; both texts are case-folded before the prefix check.
bool TextStartsWith(std::string_view subText, std::string_view text) {
  const std::u16string sub = Folded(subText);
  const std::u16string t = Folded(text);
  return t.size() >= sub.size() && t.compare(0, sub.size(), sub) == 0;
}

bool TextContains(std::string_view text, std::string_view subText) {
  return Folded(text).find(Folded(subText)) != std::u16string::npos;
}

std::uint32_t TextHash(std::string_view text) {
  const std::u16string units = ToU16(text);
  // Seeded with the unit count, then xor and multiply by 16777619 for each unit; only ASCII A..Z
  // are folded.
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
  // A line ends at CR or LF; CR, LF or CRLF is consumed as one terminator, while LF followed by CR
  // ends two lines; lineEnd excludes the terminator, the return value includes it.
  std::size_t i = start;
  while (i < size && data[i] != Unit('\r') && data[i] != Unit('\n')) ++i;
  // A last line without a terminator counts only when requireLineEnd is false.
  if (i >= size && requireLineEnd) return -1;
  lineEnd = i;
  if (i < size && data[i] == Unit('\r')) ++i;
  if (i < size && data[i] == Unit('\n')) ++i;
  return static_cast<int>(i - start);
}

}  // namespace

int ReadTextLine(std::string_view text, int index, std::string& line, bool requireLineEnd) {
  if (text.empty()) return -1;
  const std::u16string units = ToU16(text);
  // index is a 1-based position in UTF-16 units, not bytes; below 1 means the start and past the
  // end gives an empty line.
  const std::size_t start = std::min<std::size_t>(index < 1 ? 0 : index - 1, units.size());
  std::size_t end = 0;
  // The count returned is in UTF-16 units, which can differ from the UTF-8 byte length.
  const int n = ReadLineUnits(units.data(), units.size(), start, end, requireLineEnd);
  if (n < 0) return -1;
  line = Utf16ToUtf8(std::u16string_view(units).substr(start, end - start));
  return n;
}

int ReadUTF8Line(const void* buffer, int length, std::string& line, bool requireLineEnd) {
  if (buffer == nullptr || length <= 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  std::size_t end = 0;
  // Works on raw bytes from the start of the buffer, so the count returned is in bytes.
  const int n = ReadLineUnits(p, static_cast<std::size_t>(length), 0, end, requireLineEnd);
  if (n < 0) return -1;
  line.assign(p, end);
  return n;
}

int ReadAnsiLine(const void* buffer, int length, TAnsiString& line, bool requireLineEnd) {
  return ReadUTF8Line(buffer, length, line, requireLineEnd);
}

int ReadAnsiLineStr(const void* buffer, int length, std::string& line, bool requireLineEnd) {
  TAnsiString ansi;
  const int n = ReadAnsiLine(buffer, length, ansi, requireLineEnd);
  // Bytes are read as Windows-1252 and converted to UTF-8; line is left unchanged on failure.
  if (n >= 0) line = AnsiToUtf8(ansi);
  return n;
}

std::string ReplaceLineBreaks(std::string_view text) {
  std::string out(text);
  // Each CR and each LF becomes one space, so CRLF gives two spaces.
  for (auto& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

int FindBytes(const void* data, int size, std::string_view pattern) {
  if (data == nullptr || size <= 0 || pattern.empty() ||
      pattern.size() > static_cast<std::size_t>(size))
    return -1;
  const auto* p = static_cast<const char*>(data);
  // Returns the byte offset of the first match.
  const auto* found = std::search(p, p + size, pattern.begin(), pattern.end());
  return found == p + size ? -1 : static_cast<int>(found - p);
}

bool SplitNameValue(std::string_view text, std::string_view separator, std::string& name,
                    std::string& value) {
  if (separator.empty()) return false;
  // Splits at the first separator, so "a = b = c" with "=" gives name "a" and value "b = c".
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
    // The first item whose name matches ignoring case (but not accents) wins; value is left
    // unchanged when none matches.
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
    // Stops at a trailing delimiter so it adds no empty piece.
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
  return FindNameValueIn(SplitAt(text, delimiter), separator, name, value);
}

bool FindNameValueInLines(std::string_view text, std::string_view separator,
                          std::string_view name, std::string& value) {
  TStringArray lines;
  const std::u16string units = ToU16(text);
  std::size_t pos = 0;
  while (pos < units.size()) {
    std::size_t end = 0;
    // Each call consumes at least one unit, a line's text or its terminator, so the loop always
    // advances; a final line break adds no empty line.
    const int n = ReadLineUnits(units.data(), units.size(), pos, end, false);
    lines.push_back(Utf16ToUtf8(std::u16string_view(units).substr(pos, end - pos)));
    pos += static_cast<std::size_t>(n);
  }
  return FindNameValueIn(lines, separator, name, value);
}

}  // namespace sentrova::base

/*
 * Converts between UTF-8 and UTF-16, and measures and trims UTF-8 text. All of it is built on one
 * decoder, NextCodePoint, which reads one code point and advances a byte index the caller owns,
 * and one encoder, AppendCodePoint. Every malformed UTF-8 sequence and every unpaired UTF-16
 * surrogate is turned into U+FFFD, so no function here fails on bad input.
 */
#include "base/Utf.h"

namespace dossiva::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Precondition: i < text.size(). For "é" (bytes C3 A9), the lead byte gives extra 1 and cp 0x03,
// then (0x03 << 6) | 0x29 = 0xE9. Every failure advances i by one byte only, so the next call
// resynchronises on the following byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // The last continuation byte sits at i + extra, so that index must be below size. A sequence cut
  // short at the end of the text gives U+FFFD.
  if (i + extra >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, under the minimum 0x80), values past U+10FFFF and
  // UTF-16 surrogate values.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

// No range check is made here: the callers in this file pass code points from NextCodePoint or
// from a decoded surrogate pair, all at most U+10FFFF.
void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give one pair), so this reserve is
  // never exceeded.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      // U+1F600 gives v = 0xF600, a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 +
      // 0x200 = 0xDE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // This inverts the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The ++i skips the low unit that was just consumed.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    n += NextCodePoint(text, i) >= 0x10000 ? 2 : 1;
  }
  return n;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    // A malformed sequence reads as U+FFFD from a single byte; the character itself takes three.
    if (NextCodePoint(text, i) == kReplacement && i - at != 3) return false;
  }
  return true;
}

std::string FitToCharacters(std::string_view text, std::size_t width) {
  std::u32string characters;
  characters.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) characters.push_back(NextCodePoint(text, i));
  // The cut works on decoded code points, so it never splits a UTF-8 sequence. Width 0 keeps
  // nothing and adds no ellipsis; width 1 gives the ellipsis alone.
  std::size_t keep = characters.size();
  bool cut = false;
  if (keep > width) {
    cut = width > 0;
    keep = cut ? width - 1 : 0;  // room for the ellipsis
    // For width 10, keep starts at 9 and k scans 9, 8 and 7. A blank at index k means the first k
    // characters end on a whole word, so those are kept. characters[keep] exists because the text
    // is longer than width.
    for (std::size_t k = keep; k > 0 && k >= keep - keep / 4; --k) {
      if (characters[k] == U' ') {
        keep = k;
        break;
      }
    }
    while (keep > 0 && characters[keep - 1] == U' ') --keep;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < keep; ++k) AppendCodePoint(out, characters[k]);
  if (cut) AppendCodePoint(out, U'\u2026');
  return out;
}

}  // namespace dossiva::base

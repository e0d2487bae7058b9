/*
 * Converts between bytes and Base64, percent-encoded and URL-encoded text. Base64 packs three
 * bytes into four six-bit digits, padding with '=' and optionally breaking lines. The decoder adds
 * six bits per alphabet character and emits a byte whenever eight are ready. Percent encoding and
 * URL decoding work a byte at a time using upper-case hex digits and HexDigitValue.
 */
#include "base/Encoding.h"

#include <cstdint>

namespace dossiva::base {
namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsBase64Blank(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string Base64Encode(std::string_view bytes, std::size_t lineLength) {
  // Four characters per started group of three bytes; for example, 4 bytes give (6/3)*4 = 8.
  const std::size_t chars = (bytes.size() + 2) / 3 * 4;
  std::string out;
  out.reserve(chars + (lineLength ? chars / lineLength * 2 : 0));
  std::size_t column = 0;
  const auto put = [&](char c) {
    // The break is written before the next character, not after a full line, so the text never
    // ends in CR LF.
    if (lineLength && column == lineLength) {
      out += "\r\n";
      column = 0;
    }
    out.push_back(c);
    ++column;
  };
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes of the last group count as zero, and the digits they would fill become '='.
    // For example, "Ma" gives "TWE=".
    const std::uint32_t b1 = i + 1 < bytes.size() ? byte(i + 1) : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? byte(i + 2) : 0;
    const std::uint32_t triple = byte(i) << 16 | b1 << 8 | b2;
    put(kBase64Digits[(triple >> 18) & 0x3F]);
    put(kBase64Digits[(triple >> 12) & 0x3F]);
    put(i + 1 < bytes.size() ? kBase64Digits[(triple >> 6) & 0x3F] : '=');
    put(i + 2 < bytes.size() ? kBase64Digits[triple & 0x3F] : '=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text, TBase64Input input) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  bool padding = false;
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) {
      if (c == '=') {
        // Under SkipInvalid, the first '=' ends decoding, so anything after it is ignored.
        if (input == TBase64Input::SkipInvalid) break;
        padding = true;
        continue;
      }
      if (input == TBase64Input::SkipInvalid || (input == TBase64Input::IgnoreBlanks && IsBase64Blank(c))) continue;
      return std::nullopt;
    }
    // Once '=' is seen, any further alphabet character fails; more '=' or skipped blanks do not.
    if (padding) return std::nullopt;  // data after the padding
    // Only the low bits+6 bits matter, so the high bits shifting out of the 32-bit value do no
    // harm. For example, "TWE" gives 'M', 'a' and 2 leftover bits that are dropped.
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text, std::string_view alsoKeep) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c) || alsoKeep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0x0F]);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text, bool plusAsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusAsSpace) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace dossiva::base

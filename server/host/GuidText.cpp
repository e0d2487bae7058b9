/*
 * Parses, normalizes and generates the 36-character lower-case GUID texts that the web layer uses
 * for ids.
 */
#include "server/host/GuidText.h"

#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <stdexcept>

#include "server/core/Errors.h"

namespace dossiva::server::host {

std::optional<std::string> ParseGuidText(std::string_view text) {
  std::string_view t = text;
  // The two braces are stripped separately, so "{x" and "x}" are accepted as well as "{x}".
  if (!t.empty() && t.front() == '{') t.remove_prefix(1);
  if (!t.empty() && t.back() == '}') t.remove_suffix(1);
  if (t.size() != 36) return std::nullopt;
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    // The dashes sit at positions 8, 13, 18 and 23, which gives groups of 8-4-4-4-12 hex digits;
    // mixed-case hex comes out lower-case.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return std::nullopt;
      out.push_back('-');
    } else {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

std::string GuidTextOrInvalidId(std::string_view text) {
  if (auto g = ParseGuidText(text)) return *g;
  // A malformed id is answered as not found (404), the same as an unknown one.
  throw core::EError(404, 1023, "Invalid ID");
}

std::string NewGuidText() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("No random bytes for a new id");
  // The high nibble of byte 6 is set to 4 to mark version 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 are set to binary 10, the RFC 4122 variant.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // A dash before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 layout from 16 bytes.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace dossiva::server::host

/*
 * Gives the GUID type used by the database layer its text conversions, random creation and
 * hashing. One formatter writes both text forms: the sixteen bytes in order as hex pairs with
 * dashes, lower case when plain, upper case inside braces. TryParse takes either form and letters
 * in either case, and Parse throws where TryParse answers nullopt.
 */
#include "platform/db/Guid.h"

#include <random>
#include <stdexcept>

namespace dossiva::platform::db {

namespace {
constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

// The value of one hex digit in either case, or -1 for any other character.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Format(const TGuid& g, const char* digits) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits and 36 characters,
    // as reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[g.Bytes[i] >> 4]);
    out.push_back(digits[g.Bytes[i] & 0x0F]);
  }
  return out;
}
}  // namespace

bool TGuid::IsEmpty() const noexcept {
  for (auto b : Bytes)
    if (b != 0) return false;
  return true;
}

std::string TGuid::ToString() const { return Format(*this, kLower); }

std::string TGuid::ToBracedString() const { return "{" + Format(*this, kUpper) + "}"; }

std::optional<TGuid> TGuid::TryParse(std::string_view text) noexcept {
  // A 38-character text must be braced; the braces are dropped and the inside is checked as the
  // plain form.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  TGuid g;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // pos counts characters, so the dashes sit at positions 8, 13, 18 and 23 of the 36; each byte
    // takes two digits, the high one first.
    if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int hi = HexValue(text[pos]);
    const int lo = HexValue(text[pos + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    g.Bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  return g;
}

TGuid TGuid::Parse(std::string_view text) {
  if (auto g = TryParse(text)) return *g;
  throw std::invalid_argument("Invalid GUID text");
}

TGuid TGuid::NewGuid() {
  // The operating system's random source: keys must not be predictable.
  thread_local std::random_device source;
  TGuid g;
  // Four 32-bit draws fill the sixteen bytes, each draw written lowest byte first.
  for (std::size_t i = 0; i < 16; i += 4) {
    const std::uint32_t v = source();
    for (std::size_t j = 0; j < 4; ++j) g.Bytes[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  g.Bytes[6] = static_cast<std::uint8_t>((g.Bytes[6] & 0x0F) | 0x40);  // version 4
  g.Bytes[8] = static_cast<std::uint8_t>((g.Bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

}  // namespace dossiva::platform::db

std::size_t std::hash<dossiva::platform::db::TGuid>::operator()(
    const dossiva::platform::db::TGuid& g) const noexcept {
  // Each byte is xor-ed into the state, which is then multiplied, starting from a fixed basis;
  // equal GUIDs hash equally and every byte affects the result.
  std::size_t h = 1469598103934665603ull;
  for (auto b : g.Bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

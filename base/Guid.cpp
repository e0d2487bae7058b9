/*
 * Makes, parses, prints and hashes the 16-byte TGUID. Random GUIDs come from getrandom with the
 * version 4 and variant bits set. Parsing walks the 38-character braced form, checking hyphens at
 * fixed positions and reading two hex digits per byte. Printing inserts hyphens before bytes 4, 6,
 * 8 and 10.
 */
#include "base/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/Convert.h"
#include "base/Encoding.h"

namespace dossiva::base {
namespace {

// Positions of the hyphens in the braced form and of the digits of each byte.
constexpr std::size_t kBracedLength = 38;

// Indexes in the braced text: '{' at 0, then 8, 4, 4, 4 and 12 digits, with hyphens between them
// and '}' at 37.
bool IsHyphenPosition(std::size_t i) { return i == 9 || i == 14 || i == 19 || i == 24; }

std::string Format(const TGUID::TBytes16& bytes, const char* digits) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

void FillRandom(std::uint8_t* data, std::size_t size) {
  // getrandom may return fewer bytes than asked or be interrupted, so the loop continues until
  // every byte is filled.
  while (size > 0) {
    const ssize_t got = ::getrandom(data, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
}

}  // namespace

TGUID TGUID::NewGuid() {
  TBytes16 bytes;
  FillRandom(bytes.data(), bytes.size());
  // The high nibble of byte 6 becomes 4, so the third group of the text always begins with the
  // digit 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return TGUID(bytes);
}

std::optional<TGUID> TGUID::TryParse(std::string_view text) {
  if (text.size() != kBracedLength || text.front() != '{' || text.back() != '}') return std::nullopt;
  TBytes16 bytes{};
  std::size_t b = 0;
  // The loop stops before the closing brace, at index 36.
  for (std::size_t i = 1; i + 1 < kBracedLength;) {
    if (IsHyphenPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = HexDigitValue(text[i]);
    const int lo = HexDigitValue(text[i + 1]);
    // A digit pair may not run into a hyphen position, so a misplaced hyphen cannot be read as a
    // digit.
    if (hi < 0 || lo < 0 || IsHyphenPosition(i + 1)) return std::nullopt;
    bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  if (b != bytes.size()) return std::nullopt;
  return TGUID(bytes);
}

TGUID TGUID::Parse(std::string_view text) {
  if (auto guid = TryParse(text)) return *guid;
  // Only the first 64 characters are echoed, which keeps long input out of the message.
  throw EConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid GUID value");
}

std::optional<TGUID> TGUID::TryParseAny(std::string_view text) {
  // A 36-character text is wrapped in braces, so both forms go through the same checks.
  if (text.size() == kBracedLength - 2) return TryParse("{" + std::string(text) + "}");
  return TryParse(text);
}

bool TGUID::IsEmpty() const {
  for (auto b : bytes_)
    if (b != 0) return false;
  return true;
}

std::string TGUID::ToString() const { return "{" + Format(bytes_, "0123456789ABCDEF") + "}"; }

std::string TGUID::ToShortString() const { return Format(bytes_, "0123456789abcdef"); }

}  // namespace dossiva::base

std::size_t std::hash<dossiva::base::TGUID>::operator()(
    const dossiva::base::TGUID& guid) const noexcept {
  // FNV-1a over the 16 bytes.
  std::uint64_t h = 1469598103934665603ull;
  for (auto b : guid.Bytes()) {
    h ^= b;
    h *= 1099511628211ull;
  }
  // Where size_t is narrower than 64 bits, the hash keeps only its low bits.
  return static_cast<std::size_t>(h);
}

#pragma once
// Helpers shared by the units of the events library: numbers and ordinals read
// from outside, and lists that travel as compressed bytes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Utf.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::events {

// The most a compressed list may unpack to; larger blocks are refused.
inline constexpr std::size_t kMaxUnpackedListBytes = std::size_t{256} * 1024 * 1024;

// A decimal integer with an optional sign and nothing else.
inline bool ParseDecimal(std::string_view text, std::int64_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The enumeration value of an ordinal read from outside; false (value
// untouched) when the ordinal does not fit the enumeration's storage.
template <class E>
bool OrdinalToEnum(std::int64_t ordinal, E& value) {
  using U = std::underlying_type_t<E>;
  if (ordinal < static_cast<std::int64_t>(std::numeric_limits<U>::min()) ||
      ordinal > static_cast<std::int64_t>(std::numeric_limits<U>::max()))
    return false;
  value = static_cast<E>(ordinal);
  return true;
}

// The required Integer parameter name as an enumeration value; raises when it
// is missing, of another kind or out of the enumeration's range.
template <class E>
E ReadOrdinalParam(const sentrova::base::TCommParams& params, std::string_view name) {
  E value{};
  if (!OrdinalToEnum(params.ReadIntegerParam(name), value))
    throw std::out_of_range("Ordinal of " + std::string(name) + " out of range");
  return value;
}

// Bytes parameter name = the list's binary form, zlib-compressed.
template <class TList>
void WritePackedList(sentrova::base::TCommParams& params, std::string_view name, TList& list) {
  params.CreateBytesParam(name, sentrova::base::CompressBytes(list.Serialize()));
}

// Reads the list from the optional compressed Bytes parameter name: false when
// the block unpacks to more than kMaxUnpackedListBytes; a missing or unreadable
// block reads as no bytes; otherwise the list's Deserialize decides.
template <class TList>
bool ReadPackedList(const sentrova::base::TCommParams& params, std::string_view name, TList& list) {
  using sentrova::base::TDecompressStatus;
  const sentrova::base::TBytes packed = params.ReadBytesParam(name, true);
  auto unpacked = sentrova::base::DecompressBytes(packed, kMaxUnpackedListBytes);
  if (unpacked.Status == TDecompressStatus::dsOverLimit) return false;
  return list.Deserialize(unpacked.Data);
}

// Unpacks a text stored as Base64 of zlib-compressed UTF-8. False when it
// unpacks to more than kMaxUnpackedListBytes; a text that does not unpack gives
// an empty text and true.
inline bool UnpackBase64Text(std::string_view packed, std::string& text) {
  using sentrova::base::TDecompressStatus;
  const auto unpacked =
      sentrova::base::DecompressBytes(sentrova::base::Base64DecodeBytes(packed), kMaxUnpackedListBytes);
  text.clear();
  if (unpacked.Status == TDecompressStatus::dsOverLimit) return false;
  if (unpacked.Ok())
    text = dossiva::base::Utf16ToUtf8(dossiva::base::Utf8ToUtf16(sentrova::base::BytesToString(unpacked.Data)));
  return true;
}

}  // namespace sentrova::events

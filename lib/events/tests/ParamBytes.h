#pragma once
// Builders of parameter-set bytes for golden fixtures: the header (version 1 and
// the entry count) and one entry (name length, name, type code, data length,
// data), all little-endian.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::events::test {

using sentrova::base::TBytes;

inline void PutLE32(TBytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline TBytes Header(std::uint32_t count) {
  TBytes out{1};
  PutLE32(out, count);
  return out;
}

inline TBytes Entry(std::string_view name, std::uint8_t typeCode, const TBytes& data) {
  TBytes out;
  out.reserve(1 + name.size() + 5 + data.size());
  out.push_back(static_cast<std::uint8_t>(name.size()));
  for (char c : name) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(typeCode);
  PutLE32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline TBytes IntData(std::int32_t value) {
  TBytes out;
  PutLE32(out, static_cast<std::uint32_t>(value));
  return out;
}

inline TBytes Int64Data(std::uint64_t value) {
  TBytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

inline TBytes DoubleData(double value) { return Int64Data(std::bit_cast<std::uint64_t>(value)); }

inline TBytes TextData(std::string_view text) { return TBytes(text.begin(), text.end()); }

inline TBytes Cat(std::initializer_list<TBytes> parts) { return sentrova::base::ConcatBytes(parts); }

// Type codes of the binary form.
inline constexpr std::uint8_t kInteger = 1, kInt64 = 3, kDouble = 4, kString = 8, kBytes = 9;

}  // namespace sentrova::events::test

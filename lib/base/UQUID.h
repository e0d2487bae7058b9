#pragma once
// TQUID: the library's 16-byte object id, laid out like a GUID (first group
// 32-bit, second and third 16-bit, all little-endian in memory, then eight bytes
// in text order). Text form: 36 lower-case hexadecimal characters in five groups
// joined by "-", no braces. Byte form: the 16 bytes as they lie in memory. The
// all-zero id stands for no object. No operation raises.
#include <array>
#include <compare>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// The platform GUID record.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};
static_assert(sizeof(TGUID) == 16);

struct TQUID {
  std::array<std::uint8_t, 16> Bytes{};

  static TQUID CreateNew();                       // random (version 4)
  static TQUID CreateNew(std::string_view quid);  // parsed as FromString parses
  static TQUID Empty() { return TQUID{}; }
  static bool IsValidQUID(std::string_view value);
  static int Compare(const TQUID& left, const TQUID& right);

  TQUID& New();
  void Clear() { Bytes.fill(0); }
  bool IsEmpty() const;

  TGUID ToGUID() const;
  void FromGUID(const TGUID& guid);

  std::string ToString() const;
  // Clears the id, then reads the text form (hex digits in either case). At the
  // first bad character the parse stops with False; what was read before stays.
  bool FromString(std::string_view quid);

  TBytes ToBytes() const { return TBytes(Bytes.begin(), Bytes.end()); }
  // Clears the id; takes the bytes only when there are exactly 16.
  bool FromBytes(const TBytes& bytes);

  friend bool operator==(const TQUID& a, const TQUID& b) { return a.Bytes == b.Bytes; }
  friend std::strong_ordering operator<=>(const TQUID& a, const TQUID& b) {
    return Compare(a, b) <=> 0;
  }
};
static_assert(sizeof(TQUID) == 16);

}  // namespace sentrova::base

template <>
struct std::hash<sentrova::base::TQUID> {
  std::size_t operator()(const sentrova::base::TQUID& q) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, q.Bytes.data(), 8);
    std::memcpy(&b, q.Bytes.data() + 8, 8);
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};

#pragma once
// TGUID: the 16-byte key of every entity. Its text form is the braced one with
// upper-case digits, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; the bytes are kept in
// the order the digits are written (the order PostgreSQL's uuid uses), so comparison
// of two GUIDs agrees with comparison of their texts.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dossiva::base {

class TGUID {
 public:
  using TBytes16 = std::array<std::uint8_t, 16>;

  constexpr TGUID() = default;  // all zeros
  constexpr explicit TGUID(const TBytes16& bytes) : bytes_(bytes) {}

  // A new random GUID (version 4) from the operating system's random source.
  static TGUID NewGuid();

  // The standard text conversion: exactly the 38-character braced form, digits in
  // either letter case. Anything else gives nothing.
  static std::optional<TGUID> TryParse(std::string_view text);
  // The same, raising EConvertError for text that is no braced GUID.
  static TGUID Parse(std::string_view text);
  // The 38-character braced form or the 36-character form without braces.
  static std::optional<TGUID> TryParseAny(std::string_view text);

  // The all-zero GUID.
  static constexpr TGUID Empty() { return TGUID(); }

  bool IsEmpty() const;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
  std::string ToString() const;
  // 36 characters, no braces, lower-case digits.
  std::string ToShortString() const;

  const TBytes16& Bytes() const { return bytes_; }

  friend bool operator==(const TGUID&, const TGUID&) = default;
  friend std::strong_ordering operator<=>(const TGUID&, const TGUID&) = default;

 private:
  TBytes16 bytes_{};
};

}  // namespace dossiva::base

template <>
struct std::hash<dossiva::base::TGUID> {
  std::size_t operator()(const dossiva::base::TGUID& guid) const noexcept;
};

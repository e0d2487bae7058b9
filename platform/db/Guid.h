#pragma once
// A 16-byte GUID in its text byte order (the order of "xxxxxxxx-xxxx-..." and of the
// PostgreSQL uuid type).
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dossiva::platform::db {

struct TGuid {
  std::array<std::uint8_t, 16> Bytes{};

  // The all-zero GUID.
  bool IsEmpty() const noexcept;

  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case (the database's form).
  std::string ToString() const;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
  std::string ToBracedString() const;

  // Accepts the 36-character form with or without braces, either letter case.
  static std::optional<TGuid> TryParse(std::string_view text) noexcept;
  // As TryParse; throws std::invalid_argument for text that is no GUID.
  static TGuid Parse(std::string_view text);
  // A random (version 4) GUID.
  static TGuid NewGuid();

  friend bool operator==(const TGuid&, const TGuid&) = default;
  friend auto operator<=>(const TGuid&, const TGuid&) = default;
};

}  // namespace dossiva::platform::db

template <>
struct std::hash<dossiva::platform::db::TGuid> {
  std::size_t operator()(const dossiva::platform::db::TGuid& g) const noexcept;
};

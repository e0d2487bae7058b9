#pragma once
// Texts that must not sit in memory in plain form (pass phrases, passwords) are
// held masked in a TSafeString and unmasked only for the moment they are used.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::base {

using TBytes = std::vector<std::uint8_t>;

// Overwrites memory that held a secret (a write the compiler keeps).
void WipeBytes(void* data, std::size_t size);

// Wipes a container that holds a secret (its size() elements) when it leaves scope.
template <typename T>
class TWipeOnExit {
 public:
  explicit TWipeOnExit(T& data) : data_(data) {}
  ~TWipeOnExit() {
    if (!data_.empty()) WipeBytes(data_.data(), data_.size() * sizeof(data_[0]));
  }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  T& data_;
};

// Masks/unmasks in place; the amounts depend only on position and length.
void MaskSafeBytes(TBytes& bytes, int rounds);
void UnmaskSafeBytes(TBytes& bytes, int rounds);

class TSafeString {
 public:
  TSafeString() = default;
  TSafeString(std::string_view text);  // NOLINT: implicit like the plain text it replaces
  TSafeString(const char* text) : TSafeString(std::string_view(text)) {}
  TSafeString(const std::string& text) : TSafeString(std::string_view(text)) {}

  // Wraps bytes that are already masked (UTF-16LE of the text, masked).
  static TSafeString FromMaskedBytes(TBytes masked);

  std::string AsString() const;
  explicit operator std::string() const { return AsString(); }
  bool IsEmpty() const { return value_.empty(); }
  const TBytes& MaskedBytes() const { return value_; }

  friend bool operator==(const TSafeString& a, const TSafeString& b);

 private:
  TBytes value_;  // UTF-16LE bytes of the text, masked
};

// The 62-character alphabet (letters and digits) the built-in secrets are picked from.
const std::string& SecretAlphabet();
// The characters of the alphabet at the given positions (each below 62), in order: how
// a built-in secret is made at run time without its value standing in the program.
std::string PickSecretCharacters(std::span<const std::uint8_t> positions);

// The built-in PostgreSQL superuser password: 12 characters of the alphabet. Shared by
// the server and the configurator; the settings file may override it (DatabasePassword()).
std::string GetDatabasePassword();

// The built-in pass phrase of the stored-credential cipher, masked.
TSafeString GetCipherPassPhrase();

}  // namespace dossiva::base

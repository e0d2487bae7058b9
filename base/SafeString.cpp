/*
 * Masks secrets in memory. TSafeString stores its text as UTF-16LE bytes, adding to each byte an
 * amount that depends on its position, the length and the round, for kRounds rounds. AsString
 * undoes the rounds on a copy, wipes that copy, and converts the result to UTF-8. The built-in
 * secrets are assembled at run time by picking positions in a fixed permutation of the 62 letters
 * and digits.
 */
#include "base/SafeString.h"

#include <openssl/crypto.h>

#include <array>

#include "base/Utf.h"

namespace dossiva::base {
namespace {

constexpr int kRounds = 3;

std::uint8_t MaskAmount(std::size_t position, std::size_t length, int round) {
  // The sum wraps modulo 256. It depends only on position, length and round, so Unmask can
  // recompute the same amounts from the masked bytes alone.
  return static_cast<std::uint8_t>(position * 31u + length * 7u + static_cast<unsigned>(round) * 13u + 0x5Au);
}

std::string BuildAlphabet() {
  // Letters and digits in a fixed, scrambled order (a step permutation of A-Za-z0-9).
  const std::string plain = [] {
    std::string s;
    for (char c = 'A'; c <= 'Z'; ++c) s.push_back(c);
    for (char c = 'a'; c <= 'z'; ++c) s.push_back(c);
    for (char c = '0'; c <= '9'; ++c) s.push_back(c);
    return s;
  }();
  std::string out(plain.size(), ' ');
  // Because 17 and 62 share no factor, (i * 17 + 5) % 62 reaches every index exactly once, so the
  // result is a permutation.
  for (std::size_t i = 0; i < plain.size(); ++i) out[i] = plain[(i * 17 + 5) % plain.size()];
  return out;
}

}  // namespace

void WipeBytes(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

void MaskSafeBytes(TBytes& bytes, int rounds) {
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(bytes[i] + MaskAmount(i, bytes.size(), r));
}

void UnmaskSafeBytes(TBytes& bytes, int rounds) {
  // Subtracts, round by round, the same wrapping amounts that Mask added, which restores every
  // byte.
  for (int r = rounds - 1; r >= 0; --r)
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(bytes[i] - MaskAmount(i, bytes.size(), r));
}

TSafeString::TSafeString(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  value_.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    // The low byte comes first; a character outside the BMP arrives as two code units, so it takes
    // four bytes.
    value_.push_back(static_cast<std::uint8_t>(c & 0xFF));
    value_.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  MaskSafeBytes(value_, kRounds);
}

TSafeString TSafeString::FromMaskedBytes(TBytes masked) {
  TSafeString s;
  s.value_ = std::move(masked);
  return s;
}

std::string TSafeString::AsString() const {
  TBytes plain = value_;
  UnmaskSafeBytes(plain, kRounds);
  std::u16string wide;
  wide.reserve(plain.size() / 2);
  // An odd trailing byte has no pair and is ignored.
  for (std::size_t i = 0; i + 1 < plain.size(); i += 2)
    wide.push_back(static_cast<char16_t>(plain[i] | (plain[i + 1] << 8)));
  WipeBytes(plain.data(), plain.size());
  return Utf16ToUtf8(wide);
}

// Compares the unmasked texts, not the masked bytes.
bool operator==(const TSafeString& a, const TSafeString& b) { return a.AsString() == b.AsString(); }

const std::string& SecretAlphabet() {
  // Built once, on the first call.
  static const std::string alphabet = BuildAlphabet();
  return alphabet;
}

std::string PickSecretCharacters(std::span<const std::uint8_t> positions) {
  const std::string& alphabet = SecretAlphabet();
  std::string out;
  out.reserve(positions.size());
  // at() throws std::out_of_range for any position of 62 or more.
  for (auto p : positions) out.push_back(alphabet.at(p));
  return out;
}

std::string GetDatabasePassword() {
  // Each entry is an index into SecretAlphabet, not a character.
  static constexpr std::array<std::uint8_t, 12> kPositions{41, 7, 58, 19, 33, 2, 50, 26, 11, 45, 61, 30};
  return PickSecretCharacters(kPositions);
}

TSafeString GetCipherPassPhrase() {
  static constexpr std::array<std::uint8_t, 11> kPositions{13, 55, 4, 37, 22, 60, 9, 48, 28, 1, 43};
  return TSafeString(PickSecretCharacters(kPositions));
}

}  // namespace dossiva::base

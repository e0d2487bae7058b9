#pragma once
// Text encodings shared by the server, its HTTP layers and the mail client.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dossiva::base {

// The value of a hexadecimal digit of either letter case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Base64 of the bytes. With lineLength > 0, a CR LF follows every lineLength output
// characters (none after the last line).
std::string Base64Encode(std::string_view bytes, std::size_t lineLength = 0);

// What a Base64 decoder makes of the characters outside the standard alphabet.
enum class TBase64Input {
  // Alphabet only, "=" only as padding at the end; any other character fails.
  Strict,
  // As Strict, but CR, LF, blank and tab are skipped wherever they stand.
  IgnoreBlanks,
  // Every character outside the alphabet is skipped; decoding ends at the first "=".
  SkipInvalid,
};

// The bytes of Base64 text (standard alphabet, padding optional; bits that do not make
// a whole byte are dropped). Nothing when the text breaks the rule of `input`.
std::optional<std::string> Base64Decode(std::string_view text, TBase64Input input);

// Percent-encodes every byte but letters, digits, "-", ".", "_", "~" and the
// characters of alsoKeep; hex digits are upper case.
std::string PercentEncode(std::string_view text, std::string_view alsoKeep = {});

// Decodes "%XX" escapes (a "%" not followed by two hex digits stays as written); with
// plusAsSpace, "+" becomes a blank.
std::string UrlDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace dossiva::base

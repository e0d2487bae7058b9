#pragma once
// UTF-8 <-> UTF-16 conversions. Texts travel through the program as UTF-8
// std::string; where a byte form or a character count is defined on UTF-16 code
// units, convert here. Invalid UTF-8 sequences become U+FFFD.
#include <string>
#include <string_view>

namespace dossiva::base {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes the code point at text[i] and advances i; a malformed sequence gives U+FFFD
// and consumes one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i);
// Appends the UTF-8 form of a code point.
void AppendCodePoint(std::string& out, char32_t cp);

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view text);

// Whether the text is well-formed UTF-8: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text as well-formed UTF-8 (a malformed sequence becomes U+FFFD) in at most
// `width` characters (code points), for a column or a line that holds no more. A longer
// text is cut at a character boundary and ends with "…": after the last whole word
// that fits when a blank lies in the last quarter of the room, else after the last whole
// character.
std::string FitToCharacters(std::string_view text, std::size_t width);

}  // namespace dossiva::base

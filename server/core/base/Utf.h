#pragma once
// UTF-8 <-> UTF-16 conversions. Texts travel through the program as UTF-8
// std::string; where a byte form or a character count is defined on UTF-16 code
// units, convert here. Invalid UTF-8 sequences become U+FFFD.
#include <string>
#include <string_view>

namespace dossiva::base {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 code units the UTF-8 text takes.
std::size_t Utf16Length(std::string_view text);

}  // namespace dossiva::base

#pragma once
// Text encodings shared by the server, its HTTP layers and the mail client.
#include <cstddef>
#include <string>
#include <string_view>

namespace dossiva::base {

// Base64 of the bytes. With lineLength > 0, a CR LF follows every lineLength output
// characters (none after the last line).
std::string Base64Encode(std::string_view bytes, std::size_t lineLength = 0);

// Percent-encodes every byte but letters, digits, "-", ".", "_", "~" and the
// characters of alsoKeep; hex digits are upper case.
std::string PercentEncode(std::string_view text, std::string_view alsoKeep = {});

// Decodes "%XX" escapes (a "%" not followed by two hex digits stays as written); with
// plusAsSpace, "+" becomes a blank.
std::string UrlDecode(std::string_view text, bool plusAsSpace = false);

}  // namespace dossiva::base

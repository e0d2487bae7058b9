#pragma once
// Letter case of ASCII text: only A-Z and a-z are folded, every other byte compares
// as itself. For protocol names (headers, schemes, SQLSTATEs, keywords, file
// extensions); where a user's text is compared, use a Unicode-aware comparison.
#include <string>
#include <string_view>

namespace dossiva::base {

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string LowerAscii(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

}  // namespace dossiva::base

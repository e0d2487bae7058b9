#pragma once
// Translation by key. Every user-visible text of the library is a key, "IDS_"
// followed by a number; TranslateText gives its text in the active language.
// For now the texts come from a small built-in Portuguese (Brazil) table; a key
// without a text translates to itself.
#include <string>
#include <string_view>

namespace sentrova::base {

std::string TranslateText(std::string_view textId);

}  // namespace sentrova::base

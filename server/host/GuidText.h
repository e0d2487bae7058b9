#pragma once
// GUID texts of the web layer: ids from URLs and queries, new upload ids.
#include <optional>
#include <string>
#include <string_view>

namespace dossiva::server::host {

// The 36-character lower-case form of a GUID text given with or without braces;
// nullopt when the text is no GUID.
std::optional<std::string> ParseGuidText(std::string_view text);
// The same, raising EError 404 / 1023 "Invalid ID" for text that is no GUID.
std::string GuidTextOrInvalidId(std::string_view text);
// A new random (version 4) GUID in the 36-character lower-case form.
std::string NewGuidText();

}  // namespace dossiva::server::host

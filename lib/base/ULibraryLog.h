#pragma once
// Where the library reports errors that it handles itself (a refused input from
// an outside library, a peer or a stored file) and that no caller sees. The
// host puts its own logger in place; until then, and in tests that do not
// capture them, lines go to standard error.
#include <functional>
#include <string_view>

namespace sentrova::base {

using TLibraryLogHandler = std::function<void(std::string_view message)>;

// Replaces the handler and returns the one before; an empty function restores
// standard error.
TLibraryLogHandler SetLibraryLogHandler(TLibraryLogHandler handler);

// Hands message to the handler; never raises.
void LibraryLogError(std::string_view message);

}  // namespace sentrova::base

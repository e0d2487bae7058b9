#pragma once
// Text variables: "$(NAME)" in a configured text (an event action's message, an
// object name, a notification body) stands for a value known at run time;
// "$(NAME[KEY])" picks one item of that value (a "KEY: value" or "KEY=value"
// line of it, or the member at the dotted path KEY when the value is a JSON
// object). Variables whose value is not known stay in the text as they are.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sentrova::events {

class TEventMetadata;

// The longest text (in UTF-8 bytes) that replacing variables makes: a value may
// hold variables again, and each replacement works on the text so far.
inline constexpr std::size_t kMaxReplacedTextSize = std::size_t{1} << 20;

// True and the value when the variable is known; false otherwise.
using TRetrieveVariableValueMethod = std::function<bool(const std::string& name, std::string& value)>;

class TTextVariables {
 public:
  // Every variable whose value query answers is replaced by its value (narrowed
  // by its key), all its occurrences at once and without regard to letter case.
  // Values inserted are not searched for further variables, but a later
  // variable's occurrences inside them are replaced too. A replacement that
  // would make the result longer than kMaxReplacedTextSize (and than it was) is
  // left undone, its occurrences staying in the text; the rest goes on.
  static std::string ReplaceVariables(std::string_view text, const TRetrieveVariableValueMethod& queryVarValue);
  // Values from a parameter string ("KEY:value" items); an empty parameter
  // string leaves text as it is.
  static std::string ReplaceVariables(std::string_view text, std::string_view commParams);
  // Values from "name<delimiter>value" lines (names without regard to case,
  // both sides trimmed, the first matching line wins).
  static std::string ReplaceVariables(std::string_view text, const std::vector<std::string>& values,
                                      std::string_view delimiter);
  // Values from an event's metadata items; metadata without items leaves text
  // as it is. (Defined with TEventMetadata.)
  static std::string ReplaceVariables(std::string_view text, const TEventMetadata& eventMetadata);
  // Text holds at least one complete "$(...)".
  static bool HasVariable(std::string_view text);

  // The expressions between "$(" and ")" in text order (a later "$(" restarts an
  // unfinished one; an empty expression counts).
  static std::vector<std::string> FindVariables(std::string_view text);
  // The item of value that key selects; value itself when nothing matches.
  static std::string NarrowValue(const std::string& value, const std::string& key);
};

}  // namespace sentrova::events

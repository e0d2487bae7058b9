#include "lib/events/UTextVariables.h"

#include <nlohmann/json.hpp>

#include "base/Utf.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// Every occurrence of pattern in text replaced by replacement, letters compared
// without regard to case. Works on UTF-16 code units, where case folding keeps
// every position.
std::string ReplaceAllIgnoreCase(const std::string& text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return text;
  const std::u16string source = dossiva::base::Utf8ToUtf16(text);
  std::u16string folded = source;
  for (auto& c : folded) c = LowerChar(c);
  std::u16string needle = dossiva::base::Utf8ToUtf16(pattern);
  for (auto& c : needle) c = LowerChar(c);
  const std::u16string with = dossiva::base::Utf8ToUtf16(replacement);

  std::u16string out;
  std::size_t from = 0;
  for (std::size_t at = folded.find(needle); at != std::u16string::npos; at = folded.find(needle, from)) {
    out.append(source, from, at - from);
    out += with;
    from = at + needle.size();
  }
  if (from == 0) return text;
  out.append(source, from, std::u16string::npos);
  return dossiva::base::Utf16ToUtf8(out);
}

// The text of a JSON string, number or Boolean, as JSON writes it; false for
// null, objects and arrays.
bool JsonScalarText(const nlohmann::json& value, std::string& text) {
  if (value.is_string()) {
    text = value.get<std::string>();
    return true;
  }
  if (value.is_number() || value.is_boolean()) {
    text = value.dump();
    return true;
  }
  return false;
}

// The member at a dotted path of a JSON object text.
bool FindJsonMember(const std::string& json, const std::string& path, std::string& text) {
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const nlohmann::json* node = &root;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string member = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!node->is_object()) return false;
    const auto it = node->find(member);
    if (it == node->end()) return false;
    node = &*it;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return JsonScalarText(*node, text);
}

}  // namespace

std::vector<std::string> TTextVariables::FindVariables(std::string_view text) {
  std::vector<std::string> found;
  std::size_t start = std::string_view::npos;  // the "$" of the open candidate
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] == '$' && text[i] == '(') {
      start = i - 1;
    } else if (text[i] == ')' && start != std::string_view::npos) {
      found.emplace_back(text.substr(start + 2, i - start - 2));
      start = std::string_view::npos;
    }
  }
  return found;
}

bool TTextVariables::HasVariable(std::string_view text) { return !FindVariables(text).empty(); }

std::string TTextVariables::NarrowValue(const std::string& value, const std::string& key) {
  const std::string name = Trim(key);
  std::string item;
  if (FindNameValueInLines(value, ":", name, item) || FindNameValueInLines(value, "=", name, item) ||
      FindJsonMember(value, key, item))
    return item;
  return value;
}

std::string TTextVariables::ReplaceVariables(std::string_view text, const TRetrieveVariableValueMethod& queryVarValue) {
  std::string result(text);
  for (const std::string& expression : FindVariables(text)) {
    const std::size_t open = expression.find('[');
    const std::string name = expression.substr(0, open);
    std::string value;
    if (!queryVarValue(name, value)) continue;
    if (open != std::string::npos) {
      const std::size_t close = expression.find(']');
      if (close != std::string::npos && close > open)
        value = NarrowValue(value, expression.substr(open + 1, close - open - 1));
    }
    result = ReplaceAllIgnoreCase(result, "$(" + expression + ")", value);
  }
  return result;
}

std::string TTextVariables::ReplaceVariables(std::string_view text, std::string_view commParams) {
  if (commParams.empty()) return std::string(text);
  const TStringArray items = SplitParamString(commParams);
  return ReplaceVariables(text, [&](const std::string& name, std::string& value) {
    if (!ParamItemExists(items, name)) return false;
    value = GetParamItemValue(items, name);
    return true;
  });
}

std::string TTextVariables::ReplaceVariables(std::string_view text, const std::vector<std::string>& values,
                                             std::string_view delimiter) {
  return ReplaceVariables(text, [&](const std::string& name, std::string& value) {
    return FindNameValueInStrings(values, delimiter, name, value);
  });
}

}  // namespace sentrova::events

#include "lib/events/UTextVariables.h"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/Utf.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// The text with its letters folded to lower case, byte for byte as long as
// the text: every letter that folds, ASCII or of two bytes in UTF-8, folds to
// one of the same length, so positions in the folded text are positions in the
// text. Other bytes stay as they are.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto lead = static_cast<unsigned char>(folded[i]);
    if (lead < 0x80) {
      if (lead >= 'A' && lead <= 'Z') folded[i] = static_cast<char>(lead + 32);
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 1 >= folded.size()) continue;
    const auto next = static_cast<unsigned char>(folded[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    const char16_t c = static_cast<char16_t>(((lead & 0x1F) << 6) | (next & 0x3F));
    const char16_t lower = LowerChar(c);
    if (lower != c && lower >= 0x80 && lower < 0x800) {
      folded[i] = static_cast<char>(0xC0 | (lower >> 6));
      folded[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
    }
    ++i;
  }
  return folded;
}

// Every occurrence of pattern in text replaced by replacement, letters compared
// without regard to case. False, and text left as it is, when the result would
// pass kMaxReplacedTextSize bytes and be longer than text.
bool ReplaceAllIgnoreCase(std::string& text, std::string_view pattern, std::string_view replacement) {
  if (pattern.empty()) return true;
  const std::string folded = FoldCase(text);
  const std::string needle = FoldCase(pattern);
  // A match is as long as the pattern: the result's length is known before it
  // is built, and counting stops as soon as it would be too long.
  const std::size_t allowed = std::max(kMaxReplacedTextSize, text.size());
  std::uint64_t length = text.size();
  std::size_t count = 0;
  for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + needle.size())) {
    length = length - needle.size() + replacement.size();
    if (length > allowed) return false;
    ++count;
  }
  if (count == 0) return true;

  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  std::size_t from = 0;
  for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + needle.size())) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + needle.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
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
    // One that would make the text too long is left undone; the others go on.
    ReplaceAllIgnoreCase(result, "$(" + expression + ")", value);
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

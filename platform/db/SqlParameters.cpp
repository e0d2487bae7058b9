/*
 * Rewrites ':name' and '?' markers as PostgreSQL '$n' markers in one left-to-right scan. Each step
 * finds where one token ends and copies it unchanged, except markers, which the marker lambda
 * replaces. Literals, quoted identifiers, comments, dollar-quoted bodies and whole words are each
 * taken as one token, so markers inside them stay text. The quoting functions stand apart from the
 * scanner.
 */
#include "platform/db/SqlParameters.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"

namespace dossiva::platform::db {

namespace {

// Bytes of 0x80 and above count as letters, so multi-byte UTF-8 characters stay inside a word.
bool IsIdentStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalpha(u) || c == '_' || u >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }
// Characters allowed in a marker name after ':'; unlike IsIdentChar it excludes '$', so ':a$b'
// names only 'a'.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_';
}

// End (one past) of the quoted run that starts at `start` with `quote`.
std::size_t SkipQuoted(std::string_view s, std::size_t start, char quote, bool backslashEscapes) {
  std::size_t i = start + 1;
  while (i < s.size()) {
    // With backslash escapes, a backslash and the character after it are skipped together, so E'\'
    // :no' stays one literal.
    if (backslashEscapes && s[i] == '\\') {
      i += 2;
      continue;
    }
    if (s[i] == quote) {
      // A doubled quote is an escaped quote, as in 'it''s :x', and does not end the run.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  // An unterminated run reaches the end of the input and is copied as written.
  return s.size();
}

// The dollar-quote tag ("$$" or "$tag$") starting at i, or an empty view.
std::string_view DollarTag(std::string_view s, std::size_t i) {
  if (i > 0 && IsIdentChar(s[i - 1])) return {};  // '$' inside an identifier
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == '$') return s.substr(i, 2);
  if (j >= s.size() || !IsIdentStart(s[j])) return {};  // "$1" and the like
  while (j < s.size() && (IsIdentStart(s[j]) || std::isdigit(static_cast<unsigned char>(s[j])))) ++j;
  // A tag must be closed by '$'; '$abc' followed by anything else is not a tag.
  if (j < s.size() && s[j] == '$') return s.substr(i, j - i + 1);
  return {};
}

}  // namespace

TTranslatedSql TranslateParameters(std::string_view s) {
  TTranslatedSql out;
  out.Sql.reserve(s.size() + 8);
  // Parallel to out.ParamNames: the lower-cased key of each $n, and an empty entry for each '?'.
  std::vector<std::string> lowerNames;
  auto marker = [&](std::string_view name) {
    std::size_t index = out.ParamNames.size();
    if (!name.empty()) {
      const std::string key = base::LowerAscii(name);
      // A match reuses the first spelling's number, so ':name ... :Name' gives '$1' twice and one
      // entry in ParamNames.
      const auto it = std::find(lowerNames.begin(), lowerNames.end(), key);
      if (it != lowerNames.end()) {
        index = static_cast<std::size_t>(it - lowerNames.begin());
      } else {
        out.ParamNames.emplace_back(name);
        lowerNames.push_back(key);
      }
    } else {
      out.ParamNames.emplace_back();
      lowerNames.emplace_back();  // never matches a name
    }
    out.Sql += '$';
    out.Sql += std::to_string(index + 1);
  };

  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    std::size_t end = i + 1;
    if (c == '\'') {
      // An E or e right before the quote turns on backslash escapes only when it is a word of its
      // own; in somE'x' the 'm' before it leaves a plain literal.
      const bool escapes = i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !IsIdentChar(s[i - 2]));
      end = SkipQuoted(s, i, '\'', escapes);
    } else if (c == '"') {
      end = SkipQuoted(s, i, '"', false);
    } else if (c == '-' && next == '-') {
      end = s.find('\n', i);
      end = end == std::string_view::npos ? s.size() : end;
    } else if (c == '/' && next == '*') {
      int depth = 0;
      end = i;
      while (end < s.size()) {
        if (s.compare(end, 2, "/*") == 0) {
          ++depth;
          end += 2;
        } else if (s.compare(end, 2, "*/") == 0) {
          end += 2;
          if (--depth == 0) break;
        } else {
          ++end;
        }
      }
    } else if (c == '$') {
      if (const auto tag = DollarTag(s, i); !tag.empty()) {
        const auto close = s.find(tag, i + tag.size());
        // The body runs through the matching closing tag, or to the end of the input when there is
        // none.
        end = close == std::string_view::npos ? s.size() : close + tag.size();
      }
    } else if (IsIdentStart(c)) {
      // Whole words, so that '$' inside a name and E'' prefixes are seen in context.
      while (end < s.size() && IsIdentChar(s[end]) && s[end] != '\'') ++end;
    } else if (c == ':') {
      if (next == ':') {
        // Both colons of a cast are copied together, so the second never starts a marker.
        end = i + 2;
      } else if (IsIdentStart(next) && static_cast<unsigned char>(next) < 0x80) {
        std::size_t j = i + 1;
        while (j < s.size() && IsNameChar(s[j])) ++j;
        marker(s.substr(i + 1, j - i - 1));
        i = j;
        continue;
      }
    } else if (c == '?') {
      const bool inOperator = next == '|' || next == '&' || next == '?' || (i > 0 && s[i - 1] == '?');
      if (!inOperator) {
        marker({});
        ++i;
        continue;
      }
    }
    out.Sql.append(s.substr(i, end - i));
    i = end;
  }
  return out;
}

// Each double quote is doubled, so a"b becomes "a""b"; an empty name yields just two quote
// characters.
std::string QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Splits at every dot: "public.User" gives "public"."user", and "a." gives "a"."".
std::string QuoteTableName(std::string_view name) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    const auto part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    std::string folded(part);
    for (auto& ch : folded)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    out += QuoteIdentifier(folded);
    if (dot == std::string_view::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

}  // namespace dossiva::platform::db

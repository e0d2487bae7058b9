/*
 * Splits SQL scripts into statements, turns named markers into positional ones and runs a script
 * as one transaction. TScanner knows where literals, quoted identifiers, dollar-quoted bodies and
 * comments begin and end. SplitSqlScript and ReplaceParameterMarkers walk the text one character
 * at a time and jump past each such span whole, so a semicolon or colon inside it is never seen.
 * RunSqlScript splits the whole script and checks that every marker has a value before it runs the
 * statements between Begin and Commit, rolling back on the first failure.
 */
#include "server/schema/SqlScript.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "base/AsciiCase.h"

namespace dossiva::server::schema {

namespace {

bool IsIdentStart(char c) {
  // Bytes of 0x80 and above count as letters, so the multibyte characters of a UTF-8 name stay
  // inside it.
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A '$' may continue an identifier but not start one, so a$1 is one name while $1 stays a
// positional marker.
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '$'; }

// Walks a script and tells the plain code apart from literals, quoted identifiers,
// dollar-quoted bodies and comments.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {}

  // When a literal, quoted identifier, body or comment starts at pos, the position just
  // after its end; otherwise nullopt. Throws for one that never ends.
  std::optional<std::size_t> SkipSpecial(std::size_t pos) const {
    const char c = text_[pos];
    const char next = pos + 1 < text_.size() ? text_[pos + 1] : '\0';
    // A line comment runs up to and including its newline, or to the end of a text that has no
    // final newline.
    if (c == '-' && next == '-') {
      const std::size_t eol = text_.find('\n', pos);
      return eol == std::string_view::npos ? text_.size() : eol + 1;
    }
    if (c == '/' && next == '*') return SkipBlockComment(pos);
    if (c == '\'') return SkipSingleQuoted(pos, PrecededByEscapePrefix(pos));
    if (c == '"') return SkipDoubleQuoted(pos);
    if (c == '$') return SkipDollarQuoted(pos);
    return std::nullopt;
  }

  // True for blanks and comments only.
  bool IsBlankOrComment(std::size_t pos) const {
    const char c = text_[pos];
    // Looks only at the first character or two of a comment; SplitSqlScript uses this to avoid
    // opening a statement on a comment, and SkipSpecial then jumps over the comment.
    if (std::isspace(static_cast<unsigned char>(c)) != 0) return true;
    const char next = pos + 1 < text_.size() ? text_[pos + 1] : '\0';
    return (c == '-' && next == '-') || (c == '/' && next == '*');
  }

  std::size_t LineOf(std::size_t pos) const {
    return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + pos, '\n'));
  }

 private:
  [[noreturn]] void Unterminated(std::string_view what, std::size_t pos) const {
    throw ESqlScriptError("Unterminated " + std::string(what) + " starting at line " + std::to_string(LineOf(pos)));
  }

  // E'...' (either case), not part of a longer identifier.
  bool PrecededByEscapePrefix(std::size_t quote) const {
    if (quote == 0) return false;
    const char p = text_[quote - 1];
    if (p != 'E' && p != 'e') return false;
    // In xE'a' the E ends the identifier xE, so the literal keeps standard quoting; a quote at
    // position 1 has nothing before its E to check.
    return quote < 2 || !IsIdentChar(text_[quote - 2]);
  }

  std::size_t SkipBlockComment(std::size_t pos) const {
    int depth = 0;
    std::size_t i = pos;
    while (i < text_.size()) {
      const char next = i + 1 < text_.size() ? text_[i + 1] : '\0';
      if (text_[i] == '/' && next == '*') {
        ++depth;
        i += 2;
      } else if (text_[i] == '*' && next == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    Unterminated("comment", pos);
  }

  std::size_t SkipSingleQuoted(std::size_t pos, bool backslashEscapes) const {
    std::size_t i = pos + 1;
    while (i < text_.size()) {
      const char c = text_[i];
      if (backslashEscapes && c == '\\') {
        // A backslash skips the next character, even a quote. A backslash at the very end moves i
        // past the end, and the literal is reported as unterminated.
        i += 2;
        continue;
      }
      if (c == '\'') {
        // A doubled quote is an escaped quote inside the literal, not its end.
        if (i + 1 < text_.size() && text_[i + 1] == '\'') {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    Unterminated("quoted literal", pos);
  }

  std::size_t SkipDoubleQuoted(std::size_t pos) const {
    std::size_t i = pos + 1;
    while (i < text_.size()) {
      if (text_[i] == '"') {
        if (i + 1 < text_.size() && text_[i + 1] == '"') {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    Unterminated("quoted identifier", pos);
  }

  // $$ or $tag$ where tag is an identifier without '$'. A '$' inside an identifier or
  // followed by a digit ($1) starts no body.
  std::optional<std::size_t> SkipDollarQuoted(std::size_t pos) const {
    // In a$b the dollar belongs to the name and opens no body.
    if (pos > 0 && IsIdentChar(text_[pos - 1])) return std::nullopt;
    std::size_t i = pos + 1;
    if (i < text_.size() && text_[i] != '$') {
      // $1 returns here because a digit cannot start a tag.
      if (!IsIdentStart(text_[i])) return std::nullopt;
      while (i < text_.size() && text_[i] != '$') {
        if (!IsIdentChar(text_[i])) return std::nullopt;
        ++i;
      }
      // A tag that runs to the end of the text without a closing '$' is not a body.
      if (i >= text_.size()) return std::nullopt;
    }
    // For $$, i is pos+1 and the tag is two characters; for $fn$ it is four. The body ends at the
    // next occurrence of the same tag.
    const std::string_view tag = text_.substr(pos, i - pos + 1);  // "$tag$"
    const std::size_t end = text_.find(tag, i + 1);
    if (end == std::string_view::npos) Unterminated("dollar-quoted body", pos);
    return end + tag.size();
  }

  std::string_view text_;
};

}  // namespace

std::vector<TSqlStatement> SplitSqlScript(std::string_view script) {
  std::vector<TSqlStatement> statements;
  const TScanner scanner(script);
  std::optional<std::size_t> start;  // first significant character of the open statement

  auto close = [&](std::size_t end) {
    if (start) {
      // Leading blanks are already excluded by start; trailing blanks and newlines are trimmed
      // here. In "a; ;b" the middle piece never sets start, so it produces no statement.
      std::string_view body = script.substr(*start, end - *start);
      while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back())) != 0) body.remove_suffix(1);
      statements.push_back({std::string(body), scanner.LineOf(*start)});
    }
    start.reset();
  };

  std::size_t i = 0;
  while (i < script.size()) {
    // Tested before SkipSpecial, which jumps over whole spans, so only semicolons outside
    // literals, bodies and comments end a statement.
    if (script[i] == ';') {
      close(i);
      ++i;
      continue;
    }
    const bool blank = scanner.IsBlankOrComment(i);
    // The first non-blank character opens the statement, even when it is the quote of a literal,
    // so Line is the line of its first real token.
    if (!blank && !start) start = i;
    if (auto after = scanner.SkipSpecial(i)) {
      i = *after;
    } else {
      ++i;
    }
  }
  // Closes a final statement that has no semicolon after it.
  close(script.size());
  return statements;
}

TParameterizedSql ReplaceParameterMarkers(std::string_view statement) {
  TParameterizedSql out;
  const TScanner scanner(statement);
  std::vector<std::string> lowered;
  std::size_t i = 0;
  while (i < statement.size()) {
    if (auto after = scanner.SkipSpecial(i)) {
      // Literals, bodies and comments are copied unchanged, so a ':x' inside them stays as
      // written.
      out.Text.append(statement.substr(i, *after - i));
      i = *after;
      continue;
    }
    const char c = statement[i];
    // In x::int the first colon is followed by ':' and the second is preceded by one, so neither
    // is a marker; in :=, '=' cannot start a name.
    const bool marker = c == ':' && i + 1 < statement.size() && IsIdentStart(statement[i + 1]) &&
                        (i == 0 || statement[i - 1] != ':');
    if (!marker) {
      out.Text.push_back(c);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < statement.size() && IsIdentChar(statement[end]) && statement[end] != '$') ++end;
    const std::string_view name = statement.substr(i + 1, end - i - 1);
    const std::string key = base::LowerAscii(name);
    // The search ignores case: ":Id, :id, :name" becomes "$1, $1, $2", and ParamNames keeps "Id"
    // and "name" as first written.
    auto found = std::find(lowered.begin(), lowered.end(), key);
    std::size_t index = static_cast<std::size_t>(found - lowered.begin());
    if (found == lowered.end()) {
      lowered.push_back(key);
      out.ParamNames.emplace_back(name);
    }
    out.Text += "$" + std::to_string(index + 1);
    i = end;
  }
  return out;
}

void TSqlScriptParams::Set(std::string_view name, std::optional<std::string> value) {
  values_[base::LowerAscii(name)] = std::move(value);
}

const std::optional<std::string>& TSqlScriptParams::Get(std::string_view name) const {
  auto it = values_.find(base::LowerAscii(name));
  // Names are lowered on both Set and lookup, so Get("ID") finds a value set as "id".
  if (it == values_.end()) throw ESqlScriptError("Parameter \"" + std::string(name) + "\" has no value");
  return it->second;
}

bool TSqlScriptParams::Has(std::string_view name) const { return values_.count(base::LowerAscii(name)) != 0; }

void RunSqlScript(ISqlSession& session, std::string_view scriptName, std::string_view script,
                  const TSqlScriptParams& params) {
  // Splitting the whole script first means an unterminated quote anywhere fails before any
  // statement runs.
  const std::vector<TSqlStatement> statements = SplitSqlScript(script);
  for (const TSqlStatement& statement : statements) {
    // Only the marker names are used here; each must have a value, even a NULL one, before the
    // transaction opens.
    for (const std::string& name : ReplaceParameterMarkers(statement.Text).ParamNames) {
      if (!params.Has(name)) {
        throw ESqlScriptError("Script " + std::string(scriptName) + ", line " + std::to_string(statement.Line) +
                              ": parameter \"" + name + "\" has no value");
      }
    }
  }

  session.Begin();
  // After a statement fails, current still holds its index. After the loop it equals the size, so
  // a failure in Commit names the script but no line.
  std::size_t current = 0;
  try {
    for (; current < statements.size(); ++current) session.Execute(statements[current].Text, params);
    session.Commit();
  } catch (const std::exception& e) {
    // Rollback is noexcept, so it cannot replace the error being reported.
    session.Rollback();
    std::string where = "Script " + std::string(scriptName);
    if (current < statements.size()) where += ", line " + std::to_string(statements[current].Line);
    throw ESqlScriptError(where + ": " + e.what());
  }
}

}  // namespace dossiva::server::schema

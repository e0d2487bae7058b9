#pragma once
// Regular expressions for text that comes from outside (request paths, bodies, stored
// values a client wrote). They run on RE2: matching takes time linear in the text,
// memory bounded by the pattern and no recursion, so no text can stall a request or
// exhaust a thread's stack, however long.
//
// RE2 reads the Perl syntax less what needs backtracking: back-references, lookaround,
// atomic groups and possessive repeats do not compile. Where it differs from PCRE:
// "$" (without (?m)) matches only at the very end of the text, as PCRE2_DOLLAR_ENDONLY
// does; "\s" is [\t\n\f\r ] without the vertical tab ([[:space:]] has it); "\d", "\w"
// and "\b" are ASCII only, as in PCRE without Unicode properties.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace dossiva::server::core {

// A pattern RE2 cannot read (its reason in the message).
class EPatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A compiled pattern; its matches may run on any number of threads at once.
class TPattern {
 public:
  enum class TEncoding {
    Bytes,  // every byte is one character: ASCII classes and "." never take part of a multi-byte sequence
    Utf8,   // characters are UTF-8 sequences; a text that is not well-formed UTF-8 matches nothing
  };
  // The memory one pattern may take for its program and its matching state. A pattern
  // that needs more to compile is refused; matching within it stays linear.
  static constexpr std::int64_t kMaxMemory = 2 * 1024 * 1024;

  // Throws EPatternError when RE2 cannot read the pattern.
  explicit TPattern(std::string_view pattern, TEncoding encoding = TEncoding::Bytes);
  ~TPattern();
  TPattern(TPattern&&) noexcept;
  TPattern& operator=(TPattern&&) noexcept;

  // Whether the whole text matches.
  bool FullMatch(std::string_view text) const;
  // Whether some part of the text matches (a pattern anchors itself with "^" and "$").
  bool Search(std::string_view text) const;
  // The groups of the first match in the text (group 0 the whole match, a group that
  // took no part is empty); nothing when no part matches.
  std::optional<std::vector<std::string>> SearchGroups(std::string_view text) const;

 private:
  bool Readable(std::string_view text) const;

  std::unique_ptr<re2::RE2> regex_;
  TEncoding encoding_;
};

}  // namespace dossiva::server::core

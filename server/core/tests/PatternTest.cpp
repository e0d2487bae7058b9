#include "server/core/Pattern.h"

#include <gtest/gtest.h>

#include <string>

using dossiva::server::core::EPatternError;
using dossiva::server::core::TPattern;
using TEncoding = TPattern::TEncoding;

namespace {

// A text of a mebibyte: a backtracking matcher needs a stack frame or a saved state
// for each of its characters.
std::string Long(const std::string& unit, const std::string& tail = {}) {
  std::string text;
  while (text.size() < 1024 * 1024) text += unit;
  return text + tail;
}

TEST(Pattern, WholeAndPartialMatchesByEncoding) {
  struct Case {
    const char* pattern;
    TEncoding encoding;
    std::string text;
    bool full;
    bool search;
  };
  const Case cases[] = {
      {"b+", TEncoding::Bytes, "abbc", false, true},
      {"^b+$", TEncoding::Bytes, "bb", true, true},
      // "$" is the very end: a final line break is a character like any other.
      {"^b+$", TEncoding::Bytes, "bb\n", false, false},
      {"^b+\\s$", TEncoding::Bytes, "bb\n", true, true},
      // Bytes: "." is one byte, a class never takes part of a sequence.
      {"^.$", TEncoding::Bytes, "\xC3\xA9", false, false},
      {"^..$", TEncoding::Bytes, "\xC3\xA9", true, true},
      {"^[^a]+$", TEncoding::Bytes, "\xFF\xFE", true, true},
      // UTF-8: "." and "\S" are one character; a text that is not UTF-8 matches nothing.
      {"^.$", TEncoding::Utf8, "\xC3\xA9", true, true},
      {"^\\S\\S$", TEncoding::Utf8, "\xE2\x82\xAC\xF0\x9F\x98\x80", true, true},
      {"x", TEncoding::Utf8, "x\xFF", false, false},
      {".*", TEncoding::Utf8, "\xC0\xAF", false, false},         // overlong "/"
      {".*", TEncoding::Utf8, "\xED\xA0\x80", false, false},     // a surrogate
      {".*", TEncoding::Utf8, "\xEF\xBF\xBD", true, true},       // U+FFFD itself
      {"[[:space:]]", TEncoding::Bytes, "\v", true, true},
      {"\\s", TEncoding::Bytes, "\v", false, false},
      {"\\d", TEncoding::Utf8, "\xD9\xA3", false, false},  // an Arabic-Indic digit is no "\d"
      // Texts far longer than any stack holds frames for.
      {"(a|b)*", TEncoding::Bytes, Long("ab"), true, true},
      {"^(a|b)*$", TEncoding::Bytes, Long("ab", "c"), false, false},
      {"((a)|(b))*c", TEncoding::Utf8, Long("ab", "c"), true, true},
      {"(.)*", TEncoding::Utf8, Long("\xC3\xA9"), true, true},
      {"(a|a)*b", TEncoding::Bytes, Long("a"), false, false},
      {"(a*)*b", TEncoding::Bytes, Long("a", "b"), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text.substr(0, 16));
    const TPattern pattern(c.pattern, c.encoding);
    EXPECT_EQ(pattern.FullMatch(c.text), c.full);
    EXPECT_EQ(pattern.Search(c.text), c.search);
  }
}

TEST(Pattern, GroupsOfTheFirstMatch) {
  const TPattern pattern("(a+)(x)?(b+)");
  EXPECT_EQ(pattern.SearchGroups("--aab--ab"), (std::vector<std::string>{"aab", "aa", "", "b"}));
  EXPECT_EQ(pattern.SearchGroups("--"), std::nullopt);
  // Greedy and leftmost-first, as in Perl: the last colon followed only by digits.
  EXPECT_EQ(TPattern("^(.+)(:\\d+)$").SearchGroups("a:b:443"), (std::vector<std::string>{"a:b:443", "a:b", ":443"}));
  EXPECT_EQ(TPattern("(.+)", TEncoding::Utf8).SearchGroups("\xFF"), std::nullopt);
}

TEST(Pattern, WhatNeedsBacktrackingOrTooMuchMemoryIsRefused) {
  for (const char* bad : {"(a)\\1", "a(?=b)", "(?<=a)b", "(?!a)", "a*+", "(?>a+)", "\\Z", "(", "[z-a]",
                          "((a{1000}){1000})", "(\\pL{1000})(\\pL{1000})(\\pL{1000})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)TPattern(bad, TEncoding::Utf8), EPatternError);
  }
}

}  // namespace

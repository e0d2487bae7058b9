#include "base/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace dossiva::base {
namespace {

std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) NextCodePoint(text, i);
  return n;
}

// Texts made to fit a column of so many characters: whole when they fit, else cut at a
// character boundary (after a whole word where one ends near the end) with an
// ellipsis, and always well-formed.
TEST(Utf, FitToCharactersKeepsWholeCharactersAndMarksTheCut) {
  const std::string word40 = std::string(40, 'a');
  const struct {
    const char* Name;
    std::string Text;
    std::size_t Width;
    std::string Expected;
  } cases[] = {
      {"fits", "Connection refused", 18, "Connection refused"},
      {"empty", "", 5, ""},
      {"cut after a word", "Server certificate expired (SSL certificate problem)", 30, "Server certificate expired\u2026"},
      {"no blank near the end", "Server " + word40, 20, "Server aaaaaaaaaaaa\u2026"},
      {"blanks before the cut dropped", "abc     defghijkl", 10, "abc\u2026"},
      {"two-byte characters", "Câmera indisponível", 10, "Câmera in\u2026"},
      {"four-byte characters", "\U0001F4F7\U0001F4F7\U0001F4F7\U0001F4F7", 3, "\U0001F4F7\U0001F4F7\u2026"},
      {"malformed bytes replaced", "a\xC3(b\xFF", 10, "a\uFFFD(b\uFFFD"},
      {"a sequence cut short", "\xE2\x82\xAC\xE2\x82", 5, "\u20AC\uFFFD\uFFFD"},
      {"no room at all", "abc", 0, ""},
      {"room for the mark only", "abc", 1, "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string fitted = FitToCharacters(c.Text, c.Width);
    EXPECT_EQ(fitted, c.Expected);
    EXPECT_TRUE(IsValidUtf8(fitted));
    EXPECT_LE(Characters(fitted), c.Width);
  }
}

}  // namespace
}  // namespace dossiva::base

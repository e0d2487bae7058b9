/*
 * Tests several encodings: the Base64 encoder with and without line breaks, and percent encoding
 * with a set of kept characters. It also tests URL decoding with and without plus as space, and
 * the Base64 decoder under each TBase64Input rule, where a std::nullopt result means the input was
 * refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Encoding.h"

using namespace dossiva::base;

TEST(Encoding, Base64WithAndWithoutLineBreaks) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("admin:secret"), "YWUkaM59x0YpbvG0");
  // 58 bytes make 80 characters; with no line length given, no break is inserted.
  EXPECT_EQ(Base64Encode(std::string(58, 'a')).find('\r'), std::string::npos);
  const std::string broken = Base64Encode(std::string(58, 'a'), 76);
  EXPECT_EQ(broken.substr(76, 2), "\r\n");
  // 57 bytes make exactly 76 characters, one full line, and no CR LF follows it.
  EXPECT_EQ(Base64Encode(std::string(57, 'a'), 76).size(), 76u);  // no break after the last line
}

TEST(Encoding, PercentEncodingAndUrlDecoding) {
  // "é" is the bytes C3 A9, and each is escaped; "~" stays as it is.
  EXPECT_EQ(PercentEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(PercentEncode("Name,Timestamp,", ","), "Name,Timestamp,");
  // Without the second argument, "+" stays as it is; an incomplete or non-hex escape is copied
  // unchanged.
  EXPECT_EQ(UrlDecode("a%20b+c%2"), "a b+c%2");
  EXPECT_EQ(UrlDecode("a%20b+c%zz", true), "a b c%zz");
  EXPECT_EQ(UrlDecode(PercentEncode("ação / 100%")), "ação / 100%");
}

TEST(Encoding, Base64DecodingUnderEachInputRule) {
  struct TCase {
    const char* Text;
    TBase64Input Input;
    std::optional<std::string> Expected;
  };
  const TCase cases[] = {
      {"YWUkaM59x0YpbvG0", TBase64Input::Strict, "admin:secret"},
      {"YWI=", TBase64Input::Strict, "ab"},
      {"YWI", TBase64Input::Strict, "ab"},
      {"YWI==", TBase64Input::Strict, "ab"},
      {"YWI=x", TBase64Input::Strict, std::nullopt},
      {"YW I=", TBase64Input::Strict, std::nullopt},
      {"YW!I", TBase64Input::Strict, std::nullopt},
      {"YW\r\nI=\t", TBase64Input::IgnoreBlanks, "ab"},
      {"YWI==", TBase64Input::IgnoreBlanks, "ab"},
      {"YW=I", TBase64Input::IgnoreBlanks, std::nullopt},
      {"YW!I", TBase64Input::IgnoreBlanks, std::nullopt},
      {"Y!W-I", TBase64Input::SkipInvalid, "ab"},
      {"YWI=YWI=", TBase64Input::SkipInvalid, "ab"},
      {"", TBase64Input::Strict, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.Text, c.Input), c.Expected) << c.Text;
  // The length argument keeps the NUL and 0xFF bytes. A line length of 4 puts CR LF after every
  // four characters, which IgnoreBlanks must skip.
  const std::string bytes("\0\xff\x10 binary", 10);
  EXPECT_EQ(Base64Decode(Base64Encode(bytes, 4), TBase64Input::IgnoreBlanks), bytes);
}

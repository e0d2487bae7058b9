/*
 * Checks the string, JSON, variant, language and version helpers of the core utilities against
 * fixed inputs and expected outputs. Each test feeds a table or a run of literal cases to one
 * group of helpers and checks both the value returned and, for refused input, the exception type.
 * Base64 is tested in both directions, so every encoded case must also decode back to its text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/core/Errors.h"
#include "server/core/Utils.h"

using namespace dossiva::server::core;

TEST(StringUtils, Base64BreaksLinesAt76AndDecodesBack) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"\xC3\xA7\xC3\xA3o", "w6fDo28="},  // UTF-8 bytes of the text
  };
  // Every pair is checked both ways, so an encoder change that still decodes its own output fails
  // here if the text differs.
  for (const auto& c : cases) {
    EXPECT_EQ(TStringUtils::Base64Encode(c.text), c.encoded);
    EXPECT_EQ(TStringUtils::Base64Decode(c.encoded), c.text);
  }
  // 57 bytes make exactly one 76-character line: no break after it.
  EXPECT_EQ(TStringUtils::Base64Encode(std::string(57, 'a')).size(), 76u);
  // 58 bytes need a twentieth group, which makes 80 characters, so a break must come at offset 76.
  EXPECT_EQ(TStringUtils::Base64Encode(std::string(58, 'a')).substr(76, 2), "\r\n");

  std::string longText;
  for (int i = 0; i < 200; ++i) longText += static_cast<char>('A' + i % 26);
  const std::string encoded = TStringUtils::Base64Encode(longText);
  // 200 bytes -> 268 characters in lines of 76: three breaks, none at the end.
  ASSERT_EQ(encoded.size(), 268u + 3 * 2);
  // Each expected offset is 78 past the last one, because every earlier line also carries its
  // two-character break.
  for (std::size_t pos : {76u, 76u + 78u, 76u + 2 * 78u}) EXPECT_EQ(encoded.substr(pos, 2), "\r\n") << pos;
  EXPECT_NE(encoded.substr(encoded.size() - 2), "\r\n");
  EXPECT_EQ(TStringUtils::Base64Decode(encoded), longText);
  // Breaks are not needed on input.
  std::string joined = encoded;
  std::erase(joined, '\r');
  std::erase(joined, '\n');
  EXPECT_EQ(TStringUtils::Base64Decode(joined), longText);

  // "*" is outside the Base64 alphabet, and the second case has data after the padding; both must
  // raise EConvertError.
  EXPECT_THROW(TStringUtils::Base64Decode("Zm9v*"), dossiva::base::EConvertError);
  EXPECT_THROW(TStringUtils::Base64Decode("Zg==Zg"), dossiva::base::EConvertError);
}

TEST(StringUtils, ToBooleanIsTrueOnlyForTheWordTrue) {
  // The match ignores letter case but is otherwise exact: no trimming, no numeric or "yes" forms,
  // no prefixes.
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", true}, {"True", true},  {"1", false},
                                                {"yes", false}, {"", false},    {" true", false}, {"truee", false}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(TStringUtils::ToBoolean(text), expected) << text;
}

TEST(StringUtils, TextOperations) {
  // Each run of spaces collapses to one space, and a run at either end still keeps a single space.
  EXPECT_EQ(TStringUtils::RemoveDoubleSpaces("a     b  c d"), "a b c d");
  EXPECT_EQ(TStringUtils::RemoveDoubleSpaces("  x  "), " x ");
  // Trim also drops control bytes such as \x01, not only blanks and line breaks.
  EXPECT_EQ(TStringUtils::Trim(" \t\r\n abc \x01 "), "abc");
  // Length counts characters, not bytes: these ten bytes count as four.
  EXPECT_EQ(TStringUtils::Length("a\xC3\xA7\xE2\x82\xAC\xF0\x9D\x84\x9E"), 4u);
  EXPECT_EQ(TStringUtils::RemoveText("a-b-c--", "-"), "abc");
  // RemoveText matches letter case exactly, and an empty needle leaves the text as it is.
  EXPECT_EQ(TStringUtils::RemoveText("xAbxab", "ab"), "xAbx");
  EXPECT_EQ(TStringUtils::RemoveText("abc", ""), "abc");

  using V = std::vector<std::string>;
  // The second argument is a set of delimiters; any one of them ends a field.
  EXPECT_EQ(TStringUtils::Split("a,b;c", ",;"), (V{"a", "b", "c"}));
  // Empty fields are kept, including the one after a trailing delimiter, but an empty text gives
  // no fields at all.
  EXPECT_EQ(TStringUtils::Split("a,,b,", ","), (V{"a", "", "b", ""}));
  EXPECT_EQ(TStringUtils::Split("", ","), V{});
  // A multi-byte delimiter acts as one character. If its bytes were split separately, an empty
  // field would appear between "x" and "y".
  EXPECT_EQ(TStringUtils::Split("x\xC2\xA7y", "\xC2\xA7"), (V{"x", "y"}));
}

TEST(StringUtils, LetterCaseCoversLatinLetters) {
  EXPECT_EQ(TStringUtils::ToLower("\xC3\x87\xC3\x83O ABC \xC3\x89"), "\xC3\xA7\xC3\xA3o abc \xC3\xA9");
  EXPECT_EQ(TStringUtils::ToUpper("a\xC3\xA7\xC3\xB1\xC5\x93\xC3\xBF"), "A\xC3\x87\xC3\x91\xC5\x92\xC5\xB8");
  // Characters with no single upper-case form are left as they are.
  EXPECT_EQ(TStringUtils::ToUpper("\xC3\x9F\xC3\xB7"), "\xC3\x9F\xC3\xB7");  // sharp s and division sign kept
  // SameTextAs ignores letter case but not accents, so an unaccented spelling is a different text.
  EXPECT_TRUE(TStringUtils::SameTextAs("Jo\xC3\x83O", "jo\xC3\xA3o"));
  EXPECT_FALSE(TStringUtils::SameTextAs("joao", "jo\xC3\xA3o"));
}

TEST(StringUtils, IntegerConversions) {
  // Surrounding blanks and a leading sign are accepted. 2147483648 is one past the 32-bit maximum
  // and is refused, as are a fraction, trailing letters, hex and a blank after the sign.
  EXPECT_EQ(TStringUtils::ToInteger(" -42 "), -42);
  EXPECT_EQ(TStringUtils::ToInteger("+7"), 7);
  EXPECT_EQ(TStringUtils::ToInteger("2147483647"), 2147483647);
  EXPECT_EQ(TStringUtils::ToInt64("9223372036854775807"), INT64_MAX);
  for (const char* bad : {"", "2147483648", "1.5", "12a", "0x10", "- 1"})
    EXPECT_THROW(TStringUtils::ToInteger(bad), dossiva::base::EConvertError) << bad;
  EXPECT_THROW(TStringUtils::ToInt64("9223372036854775808"), dossiva::base::EConvertError);
}

TEST(StringUtils, JsonParsing) {
  // The dump keeps the keys in input order, so "b" stays before "a".
  EXPECT_EQ(TStringUtils::ToJSONObject(R"({"b":1,"a":[true]})")->dump(), R"({"b":1,"a":[true]})");
  // With the second argument true, an empty text gives an empty container. Without it, empty or
  // broken text gives an empty result, while valid JSON of the wrong kind raises EInvalidCast.
  EXPECT_EQ(TStringUtils::ToJSONObject("", true)->dump(), "{}");
  EXPECT_EQ(TStringUtils::ToJSONArray("", true)->dump(), "[]");
  EXPECT_FALSE(TStringUtils::ToJSONObject(""));
  EXPECT_FALSE(TStringUtils::ToJSONObject("{bad"));
  EXPECT_FALSE(TStringUtils::ToJSONArray("[1,"));
  EXPECT_THROW(TStringUtils::ToJSONObject("[1]"), dossiva::base::EInvalidCast);
  EXPECT_THROW(TStringUtils::ToJSONArray("{}"), dossiva::base::EInvalidCast);
  EXPECT_EQ(TStringUtils::ToJSONValue("\"x\"")->get<std::string>(), "x");
  EXPECT_FALSE(TStringUtils::ToJSONValue("x"));
}

TEST(StringUtils, CheckJsonRefusesTextThatIsNoStorableJson) {
  // Any JSON value is accepted, including scalars and text padded with blanks.
  for (const char* good : {"{}", "[]", R"({"a":{"b":[1,2,"\u00e7"]}})", "3", "\"x\"", "null", " {\"a\":1} "})
    EXPECT_NO_THROW(TStringUtils::CheckJSON(good)) << good;
  for (const char* bad : {"", "{", "{'a':1}", "{\"a\":1}x", "[1,]", "undefined", "{\"a\":\"\\u0000\"}",
                          "{\"\\u0000\":1}", "\"\xFF\""}) {
    try {
      TStringUtils::CheckJSON(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EError& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 400) << bad;
      EXPECT_EQ(e.ApplicationErrorCode(), 1003) << bad;
    }
  }
}

TEST(OtherHelpers, VariantsLanguagesAndVersion) {
  EXPECT_EQ(TVariantUtils::ToText(TVariant()), "");
  EXPECT_EQ(TVariantUtils::ToText(TVariant(TNull{})), "");
  EXPECT_EQ(TVariantUtils::ToText(TVariant(std::int64_t{-5})), "-5");
  EXPECT_EQ(TVariantUtils::ToText(TVariant(0.25)), "0.25");
  // Booleans render capitalised, and both an empty variant and a null give "".
  EXPECT_EQ(TVariantUtils::ToText(TVariant(true)), "True");
  EXPECT_EQ(TVariantUtils::ToText(TVariant(std::string("abc"))), "abc");

  EXPECT_EQ(TSystemLanguageUtils::ToFolderName(TSystemLanguage::en_us), "en-us");
  // Only en_us keeps its region in the folder name; the others use the language alone.
  EXPECT_EQ(TSystemLanguageUtils::ToFolderName(TSystemLanguage::pt_br), "pt");
  EXPECT_EQ(TSystemLanguageUtils::ToFolderName(TSystemLanguage::es_es), "es");
  EXPECT_EQ(TSystemLanguageUtils::ToLanguageName(TSystemLanguage::en_us), "english");
  EXPECT_EQ(TSystemLanguageUtils::ToLanguageName(TSystemLanguage::pt_br), "portuguese");
  EXPECT_EQ(TSystemLanguageUtils::ToLanguageName(TSystemLanguage::es_es), "spanish");
  EXPECT_EQ(TSystemLanguageUtils::FromName("en_us"), 0);
  // FromName ignores letter case and returns the enum's position, or -1 for any unknown or empty
  // name.
  EXPECT_EQ(TSystemLanguageUtils::FromName("PT_BR"), 1);
  EXPECT_EQ(TSystemLanguageUtils::FromName("es_es"), 2);
  EXPECT_EQ(TSystemLanguageUtils::FromName("fr_fr"), -1);
  EXPECT_EQ(TSystemLanguageUtils::FromName(""), -1);

  EXPECT_EQ(TVersion::ToShortDescription(), "2.3.0");
}

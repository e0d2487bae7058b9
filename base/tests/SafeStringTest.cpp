/*
 * Tests TSafeString's exact round trip and comparison, that its stored bytes are masked UTF-16
 * that UnmaskSafeBytes turns back into plain UTF-16, that the built-in secrets use only the secret
 * alphabet, have fixed lengths and are the same on every call, and how the UTF-8/UTF-16
 * conversions handle surrogate pairs and malformed bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/SafeString.h"
#include "base/Utf.h"

using namespace dossiva::base;

TEST(SafeString, RoundTripsAndComparesExactly) {
  // The text mixes two-, three- and four-byte UTF-8 sequences, so the round trip also passes
  // through a surrogate pair.
  const TSafeString a("Pässwörd €𝄞");
  EXPECT_EQ(a.AsString(), "Pässwörd €𝄞");
  EXPECT_EQ(a, TSafeString("Pässwörd €𝄞"));
  EXPECT_FALSE(TSafeString("secret") == TSafeString("Secret"));
  EXPECT_TRUE(TSafeString("").IsEmpty());
  EXPECT_EQ(TSafeString("").AsString(), "");
}

TEST(SafeString, MaskedBytesDifferFromPlainUtf16) {
  const TSafeString s("abc");
  // "abc" as little-endian UTF-16 is six bytes, each letter followed by a zero high byte; the
  // masked form must have that length but other content.
  const TBytes plain{'a', 0, 'b', 0, 'c', 0};
  ASSERT_EQ(s.MaskedBytes().size(), plain.size());
  EXPECT_NE(s.MaskedBytes(), plain);
  TBytes copy = s.MaskedBytes();
  // Unmasking a copy with 3, the length of "abc" in UTF-16 units, must give back exactly the plain
  // bytes.
  UnmaskSafeBytes(copy, 3);
  EXPECT_EQ(copy, plain);
}

TEST(SafeString, BuiltInSecretsComeFromTheAlphabet) {
  const std::string& alphabet = SecretAlphabet();
  ASSERT_EQ(alphabet.size(), 62u);
  // Putting the alphabet into a set checks that all 62 characters are distinct.
  EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), 62u);
  const std::string password = GetDatabasePassword();
  EXPECT_EQ(password.size(), 12u);
  EXPECT_EQ(password.find_first_not_of(alphabet), std::string::npos);
  // A second call gives the same password, so it is fixed and not drawn anew on each call.
  EXPECT_EQ(password, GetDatabasePassword());
  EXPECT_EQ(GetCipherPassPhrase().AsString().size(), 11u);
}

TEST(Utf, ConvertsSurrogatesAndReplacesMalformedInput) {
  EXPECT_EQ(Utf8ToUtf16("a𝄞"), (std::u16string{u'a', 0xD834, 0xDD1E}));
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("ação 𝄞")), "ação 𝄞");
  // "a" is one unit, the clef two (a surrogate pair) and "é" one, so 4 in all.
  EXPECT_EQ(Utf16Length("a𝄞é"), 4u);
  // A lead byte with nothing after it becomes a single replacement character.
  EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, 0xFFFD));
  // Each of the three bytes becomes its own U+FFFD, not one for the whole sequence.
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), std::u16string(3, 0xFFFD));  // overlong
}

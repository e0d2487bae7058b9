/*
 * Tests how TGUID parses the braced form, writes its two text forms, orders its bytes and
 * represents the empty value. It checks that both TryParse and Parse refuse malformed text. It
 * also checks that NewGuid gives distinct version-4 values that work as keys in both ordered and
 * hashed sets.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "base/Convert.h"
#include "base/Guid.h"

using namespace dossiva::base;

namespace {
constexpr const char* kBraced = "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}";
constexpr const char* kShort = "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39";
}  // namespace

TEST(Guid, ParsesAndFormatsTheBracedForm) {
  // Mixed case is accepted on input; ToString writes upper case with braces, and ToShortString
  // writes lower case without them.
  const auto guid = TGUID::TryParse("{7c1f9a52-3D84-4b6e-9A07-c25e1d8f4b39}");
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->ToString(), kBraced);
  EXPECT_EQ(guid->ToShortString(), kShort);
  // Bytes follow the text order: the first hex pair is byte 0.
  EXPECT_EQ(guid->Bytes()[0], 0x7C);
  EXPECT_EQ(guid->Bytes()[15], 0x39);
  EXPECT_TRUE(TGUID().IsEmpty());
  EXPECT_EQ(TGUID().ToString(), "{00000000-0000-0000-0000-000000000000}");

  for (const char* bad : {"", kShort, "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B3}", "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}x",
                          "{7C1F9A523-D84-4B6E-9A07-C25E1D8F4B39}", "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B3G}",
                          "(7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39)", "{7C1F9A52+3D84-4B6E-9A07-C25E1D8F4B39}"}) {
    EXPECT_FALSE(TGUID::TryParse(bad)) << bad;
    EXPECT_THROW(TGUID::Parse(bad), EConvertError) << bad;
  }
}

TEST(Guid, NewGuidsAreRandomVersion4AndUsableAsKeys) {
  std::set<TGUID> ordered;
  std::unordered_set<TGUID> hashed;
  for (int i = 0; i < 1000; ++i) {
    const TGUID g = TGUID::NewGuid();
    // The version nibble 4 sits in byte 6, and the variant bits 10 sit in byte 8.
    EXPECT_EQ(g.Bytes()[6] >> 4, 4);
    EXPECT_EQ(g.Bytes()[8] & 0xC0, 0x80);
    EXPECT_EQ(TGUID::Parse(g.ToString()), g);
    ordered.insert(g);
    hashed.insert(g);
  }
  EXPECT_EQ(ordered.size(), 1000u);
  EXPECT_EQ(hashed.size(), 1000u);
  // Ordering agrees with the text.
  std::string previous;
  for (const auto& g : ordered) {
    EXPECT_LT(previous, g.ToString());
    previous = g.ToString();
  }
}

/*
 * Tests TGuid text forms and random generation. Parse takes braced or bare text; ToString gives
 * lower-case bare text and ToBracedString upper-case braced text; both parse back to the same
 * value.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/db/Guid.h"

using namespace dossiva::platform::db;

TEST(DbGuid, TextFormsRoundTrip) {
  const auto g = TGuid::Parse("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(g.Bytes[0], 0x0A);
  EXPECT_EQ(g.Bytes[15], 0xF9);
  EXPECT_EQ(g.ToString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  EXPECT_EQ(g.ToBracedString(), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(TGuid::Parse(g.ToString()), g);
  EXPECT_TRUE(TGuid{}.IsEmpty());
  for (const char* bad : {"", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg",
                          "0a1b2c3d04e5f-6071-8293-a4b5c6d7e8f9", "(0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9)"})
    EXPECT_FALSE(TGuid::TryParse(bad)) << bad;
  EXPECT_THROW(TGuid::Parse("x"), std::invalid_argument);
}

TEST(DbGuid, NewGuidsAreVersion4AndDistinct) {
  std::set<TGuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto g = TGuid::NewGuid();
    // The high nibble of byte 6 is the version (4), and the top two bits of byte 8 are the variant
    // (binary 10).
    EXPECT_EQ(g.Bytes[6] >> 4, 4);
    EXPECT_EQ(g.Bytes[8] >> 6, 2);
    seen.insert(g);
  }
  // All 1000 values differ.
  EXPECT_EQ(seen.size(), 1000u);
}

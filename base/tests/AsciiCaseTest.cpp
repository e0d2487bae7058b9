#include <gtest/gtest.h>

#include "base/AsciiCase.h"

using namespace dossiva::base;

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoreCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsIgnoreCase("Content-Type", "Content-Typ"));
  EXPECT_FALSE(EqualsIgnoreCase("@", "`"));        // 0x40 and 0x60 differ only in the case bit
  EXPECT_FALSE(EqualsIgnoreCase("ação", "AÇÃO"));  // bytes outside ASCII compare as themselves
  EXPECT_TRUE(StartsWithIgnoreCase("Multipart/Form-Data; boundary=x", "multipart/form-data"));
  EXPECT_FALSE(StartsWithIgnoreCase("multi", "multipart"));
  EXPECT_TRUE(EndsWithIgnoreCase("TCameraAttributes", "attributes"));
  EXPECT_FALSE(EndsWithIgnoreCase("s", "attributes"));
  EXPECT_EQ(LowerAscii("SELECT AÇÃO_1"), "select aÇÃo_1");
}

#include <gtest/gtest.h>

#include "lib/plates/ULPRLibrary.Readings.h"

namespace sentrova::plates {
namespace {

TEST(LibPlatesReadings, ZoneKeyJoinsCodeAndPlate) {
  EXPECT_EQ(MakeZonePlateKey("ABC", "1234"), "ABC 1234");
  EXPECT_EQ(MakeZonePlateKey("", "1234"), "1234");
}

}  // namespace
}  // namespace sentrova::plates

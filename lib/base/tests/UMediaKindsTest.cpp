/*
 * Checks that a set of media kinds packs into a single byte with one bit per kind (video 0x01,
 * audio 0x02, metadata 0x04), and that an enumerator prints as its identifier.
 */
#include "lib/base/UMediaKinds.h"

#include <gtest/gtest.h>

using namespace sentrova::base;

namespace {

TEST(LibBaseMediaKinds, OneByteBitPerKindAndIdentifiers) {
  static_assert(sizeof(TMediaKinds) == 1);
  const struct {
    TMediaKinds kinds;
    std::uint8_t byte;
  } cases[] = {
      {{}, 0x00},
      {{TMediaKind::mkVideo}, 0x01},
      {{TMediaKind::mkAudio}, 0x02},
      {{TMediaKind::mkMetadata}, 0x04},
      {{TMediaKind::mkVideo, TMediaKind::mkMetadata}, 0x05},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kinds.Storage()[0], c.byte);
  EXPECT_EQ(EnumToIdentifier(TMediaKind::mkMetadata), "mkMetadata");
}

}  // namespace

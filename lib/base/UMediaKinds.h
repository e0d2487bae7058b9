#pragma once
// The kinds of media a camera stream carries, and sets of them (one byte: bit 0
// video, bit 1 audio, bit 2 metadata).
#include <cstdint>

#include <boost/describe/enum.hpp>

#include "lib/base/USerialization.h"

namespace sentrova::base {

enum class TMediaKind : std::uint8_t { mkVideo, mkAudio, mkMetadata };
BOOST_DESCRIBE_ENUM(TMediaKind, mkVideo, mkAudio, mkMetadata)

using TMediaKinds = TSet<TMediaKind>;

}  // namespace sentrova::base

#pragma once
// What a decoder does to a decoded picture before handing it on: weave two
// stacked fields into one interlaced picture, and turn the picture by a quarter
// or half turn (cameras mounted sideways or upside down).
#include "lib/base/USerialization.h"
#include "lib/media/drivers/UTFrameInterlacing.h"

namespace sentrova::media {

enum class TVideoPostProcessingFilter : std::uint8_t {
  pfNone,
  pfFrameInterlace,
  pfRotate90CW,
  pfRotate90CCW,
  pfRotate180,
};
BOOST_DESCRIBE_ENUM(TVideoPostProcessingFilter, pfNone, pfFrameInterlace, pfRotate90CW, pfRotate90CCW, pfRotate180)

// One byte, bit n for ordinal n: 2 interlace, 4 clockwise, 8 counter-clockwise,
// 16 half turn; bit 1 (pfNone) has no effect.
using TVideoPostProcessingFilters = sentrova::base::TSet<TVideoPostProcessingFilter>;

class TVideoPostProcessing {
 public:
  // The result is always in bitmap. With a rotation among the filters the decoded
  // picture is in buffer and bitmap receives it turned (clockwise wins over
  // counter-clockwise, a quarter turn over a half turn; bitmap takes buffer's row
  // order); otherwise the picture is in bitmap and changes in place. Interlacing
  // comes first, on the bitmap that holds the decoded picture. Without filters
  // neither bitmap is touched.
  void ApplyPostProcessing(TBitmap& bitmap, TBitmap& buffer, TVideoPostProcessingFilters filters);

  TFrameInterlacing Interlacing;
};

}  // namespace sentrova::media

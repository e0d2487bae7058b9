/*
 * Weaves stacked fields in place and then, when a rotation is requested, turns the picture from
 * buffer into bitmap.
 */
#include "lib/media/drivers/UVideoPostProcessing.h"

namespace sentrova::media {

void TVideoPostProcessing::ApplyPostProcessing(TBitmap& bitmap, TBitmap& buffer, TVideoPostProcessingFilters filters) {
  using enum TVideoPostProcessingFilter;
  const bool quarter = filters.Contains(pfRotate90CW) || filters.Contains(pfRotate90CCW);
  const bool rotate = quarter || filters.Contains(pfRotate180);
  // With a rotation the decoded picture sits in buffer, so interlacing must happen there before
  // the turn copies it into bitmap.
  if (filters.Contains(pfFrameInterlace)) Interlacing.Interlace(rotate ? buffer : bitmap);
  if (quarter)
    dossiva::platform::bitmap::RotateQuarter(buffer, bitmap, filters.Contains(pfRotate90CW));
  else if (rotate)
    dossiva::platform::bitmap::RotateHalf(buffer, bitmap);
}

}  // namespace sentrova::media

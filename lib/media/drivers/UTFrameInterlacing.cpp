/*
 * Rebuilds the frame row by row into WorkBitmap from its two stacked fields, then draws the result
 * back over the input, so the caller's bitmap ends up holding the woven picture.
 */
#include "lib/media/drivers/UTFrameInterlacing.h"

#include <cstring>

namespace sentrova::media {

void TFrameInterlacing::Interlace(TBitmap& bitmap) {
  // The work bitmap is resized only when width, height or depth change, so frames of one format
  // reuse it.
  if (WorkBitmap.Width() != bitmap.Width() || WorkBitmap.Height() != bitmap.Height() ||
      WorkBitmap.BitsPerPixel() != bitmap.BitsPerPixel())
    WorkBitmap.SetSize(bitmap.Width(), bitmap.Height(), bitmap.BitsPerPixel());
  const int rows = bitmap.AbsHeight();
  const int half = rows / 2;
  // Only the pixel bytes of each row are copied, not the stride's padding gap; a row of zero bytes
  // makes the call copy nothing.
  const auto rowBytes = static_cast<std::size_t>(bitmap.Stride() - bitmap.Gap());
  if (rowBytes == 0) return;
  for (int r = 0; r < rows; ++r) {
    const int source = r % 2 == 0 ? r / 2 : half + (r - 1) / 2;
    std::memcpy(WorkBitmap.Row(r), bitmap.Row(source), rowBytes);
  }
  WorkBitmap.Draw(bitmap);
}

}  // namespace sentrova::media

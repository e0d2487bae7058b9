#pragma once
// Weaves a decoded picture whose two fields are stored one above the other (the
// first field in the upper half) into one interlaced picture.
#include "platform/bitmap/Bitmap.h"

namespace sentrova::media {

using dossiva::platform::bitmap::TBitmap;

class TFrameInterlacing {
 public:
  // In place, rows in memory order: row r takes source row r / 2 when r is even
  // and Half + (r - 1) / 2 when it is odd (Half = rows / 2 rounded down). With an
  // odd number of rows the middle row is used twice and the last one not at all.
  void Interlace(TBitmap& bitmap);

  // Keeps its size between frames of the same size.
  TBitmap WorkBitmap;
};

}  // namespace sentrova::media

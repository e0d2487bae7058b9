#pragma once
// TImageAreasSelection: rectangular areas drawn on a camera image, kept in the
// coordinates of a reference resolution and applied to an image of any size by
// scaling. An empty selection selects the whole image.
//
// Text form (one line): the reference width, "x", the reference height, ",",
// then per area Left "," Right "," Top "," Bottom "-" (both horizontal values
// first; every area, the last included, ends with "-"), decimal integers:
//   640x480,10,100,20,200-300,400,50,150-
// An empty selection of a known reference is "640x480,"; a cleared one "-1x-1,".
// Since "-" ends an area, the form carries non-negative coordinates only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::media {

using sentrova::base::TRect;

class TImageAreasSelection {
 public:
  // Appends a copy of area (reference coordinates, taken as it is).
  void AddArea(const TRect& area) { areas_.push_back(area); }
  // Replaces the selection by the text form. Without a "," or without an "x"
  // (any case) in the header the selection stays empty; a header number that
  // does not read leaves the reference size -1 x -1 and no areas. Items that
  // are not four integers are skipped.
  void LoadAreas(std::string_view areas);
  std::string SaveAreas() const;
  // Removes every area that lies wholly inside areas (unscaled coordinates);
  // an area of no width or height lies inside nothing.
  void DeleteAreas(const TRect& areas);
  // No areas, reference size -1 x -1; the image size stays.
  void ClearAreas();
  // The first area, scaled, with Left <= x < Right and Top <= y < Bottom gives
  // true; with no area hit, true only when there are no areas.
  bool PtInArea(std::int32_t x, std::int32_t y) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(areas_.size()); }
  // The area at index scaled to the image (Left and Right by ImageWidth over
  // ReferenceWidth, Top and Bottom by ImageHeight over ReferenceHeight,
  // truncating toward zero, results held to 32 bits); (-1, -1, -1, -1) for an
  // index outside 0 .. Count - 1 or a reference size of 0.
  TRect Areas(std::int32_t index) const;

  std::int32_t ReferenceWidth = -1;
  std::int32_t ReferenceHeight = -1;
  std::int32_t ImageHeight = -1;
  std::int32_t ImageWidth = -1;

 private:
  std::vector<TRect> areas_;
};

}  // namespace sentrova::media

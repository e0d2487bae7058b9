/*
 * Reads and writes the one-line text form of an area selection, removes areas that lie wholly
 * inside a rectangle, and maps stored reference coordinates onto the image size. LoadAreas starts
 * from a cleared selection, so every early exit leaves no areas. PtInArea tests points against the
 * scaled results of Areas, so ImageWidth and ImageHeight must be set before hit tests mean
 * anything.
 */
#include "lib/media/playback/UTImageAreasSelection.h"

#include <algorithm>
#include <limits>

#include "lib/base/UStringArrays.h"

namespace sentrova::media {

namespace {

constexpr TRect kNoArea{-1, -1, -1, -1};

// Multiplies in 64 bits before dividing, so value times target cannot overflow, then clamps the
// result. For example, 300 on a 640-wide reference shown 320 wide gives 300 * 320 / 640 = 150.
std::int32_t Scale(std::int32_t value, std::int32_t target, std::int32_t reference) {
  const std::int64_t scaled = static_cast<std::int64_t>(value) * target / reference;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Trims the text first, so a header of "640 x 480" still reads as 640 and 480.
bool ReadNumber(std::string_view text, std::int32_t& value) {
  return sentrova::base::TryStrToInt32(sentrova::base::Trim(text), value);
}

}  // namespace

void TImageAreasSelection::LoadAreas(std::string_view areas) {
  ClearAreas();
  const std::size_t comma = areas.find(',');
  if (comma == std::string_view::npos) return;
  const std::string_view header = areas.substr(0, comma);
  const std::size_t x = header.find_first_of("xX");
  if (x == std::string_view::npos) return;
  std::int32_t width = 0, height = 0;
  if (!ReadNumber(header.substr(0, x), width) || !ReadNumber(header.substr(x + 1), height)) return;
  ReferenceWidth = width;
  ReferenceHeight = height;

  // Each "-" ends one item. "640x480,10,100,20,200-" yields the item "10,100,20,200", which is
  // read as Left 10, Right 100, Top 20, Bottom 200.
  for (const std::string& item : sentrova::base::SplitDelimited(areas.substr(comma + 1), '-')) {
    const sentrova::base::TStringArray parts = sentrova::base::SplitDelimited(item, ',');
    // A trailing "," adds no empty part when splitting, so count the commas too.
    if (parts.size() != 4 || std::count(item.begin(), item.end(), ',') != 3) continue;
    TRect area;
    if (ReadNumber(parts[0], area.Left) && ReadNumber(parts[1], area.Right) && ReadNumber(parts[2], area.Top) &&
        ReadNumber(parts[3], area.Bottom))
      areas_.push_back(area);
  }
}

std::string TImageAreasSelection::SaveAreas() const {
  std::string text = std::to_string(ReferenceWidth) + "x" + std::to_string(ReferenceHeight) + ",";
  for (const TRect& a : areas_)
    text += std::to_string(a.Left) + "," + std::to_string(a.Right) + "," + std::to_string(a.Top) + "," +
            std::to_string(a.Bottom) + "-";
  return text;
}

void TImageAreasSelection::DeleteAreas(const TRect& areas) {
  // Walks from the end so that erasing index i does not shift the areas still to be visited.
  for (std::size_t i = areas_.size(); i-- > 0;) {
    const TRect& a = areas_[i];
    const TRect common{std::max(a.Left, areas.Left), std::max(a.Top, areas.Top), std::min(a.Right, areas.Right),
                       std::min(a.Bottom, areas.Bottom)};
    // Area (10,20)-(100,200) against (0,0)-(640,480) gives a common rectangle equal to the area,
    // so the area is removed. Against (50,0)-(640,480) the common rectangle starts at Left 50, so
    // the area stays.
    const bool overlaps = common.Right > common.Left && common.Bottom > common.Top;
    if (overlaps && common == a) areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TImageAreasSelection::ClearAreas() {
  areas_.clear();
  ReferenceWidth = -1;
  ReferenceHeight = -1;
}

bool TImageAreasSelection::PtInArea(std::int32_t x, std::int32_t y) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TRect a = Areas(i);  // kNoArea, of a zero reference size, holds no point
    if (a.Left <= x && x < a.Right && a.Top <= y && y < a.Bottom) return true;
  }
  return areas_.empty();
}

TRect TImageAreasSelection::Areas(std::int32_t index) const {
  if (index < 0 || index >= Count() || ReferenceWidth == 0 || ReferenceHeight == 0) return kNoArea;
  const TRect& a = areas_[static_cast<std::size_t>(index)];
  return {Scale(a.Left, ImageWidth, ReferenceWidth), Scale(a.Top, ImageHeight, ReferenceHeight),
          Scale(a.Right, ImageWidth, ReferenceWidth), Scale(a.Bottom, ImageHeight, ReferenceHeight)};
}

}  // namespace sentrova::media

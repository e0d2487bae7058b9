#pragma once
// The crop description of the image routines: a rectangle given in a reference
// picture of RefWidth x RefHeight pixels, so that one crop applies to the same
// view at any resolution. Its parameter form: Integer "RWI" (RefWidth),
// Integer "RHE" (RefHeight), Bytes "RCT" (the rectangle in the generic record
// form: Integer "Left", "Top", "Right", "Bottom").
#include <cstdint>

#include <boost/describe/class.hpp>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TRect;

struct TImageCrop {
  std::int32_t RefWidth = 0;
  std::int32_t RefHeight = 0;
  TRect Rect;

  static TImageCrop Create(const TRect& rect, std::int32_t refWidth, std::int32_t refHeight) {
    return {refWidth, refHeight, rect};
  }
  static TImageCrop Empty() { return {}; }
  void Clear() { *this = {}; }
  bool IsValidData() const { return RefWidth > 0 && RefHeight > 0; }
  // Rect scaled from the reference picture to width x height (32-bit products,
  // division truncating toward zero); all zeros when the crop is not valid.
  TRect ProportionalRect(std::int32_t width, std::int32_t height) const;

  // Empty when writing fails.
  TBytes Serialize() const;
  // Clear, then "RWI" and "RHE" (missing or mistyped: 0) and "RCT" (missing:
  // the cleared rectangle); the result is that of reading the rectangle. Never
  // raises.
  bool Deserialize(const TBytes& data);

  friend bool operator==(const TImageCrop&, const TImageCrop&) = default;
};
BOOST_DESCRIBE_STRUCT(TImageCrop, (), (RefWidth, RefHeight, Rect))

}  // namespace sentrova::media

/*
 * Maps a crop rectangle from its reference picture onto a picture of any size, and turns the crop
 * into a keyed parameter set and back. Both conversions catch every std::exception, answering
 * empty bytes or False.
 */
#include "lib/media/codecs/UImageCrop.h"

#include <exception>

#include "lib/base/USerialization.h"

namespace sentrova::media {

using namespace sentrova::base;

TRect TImageCrop::ProportionalRect(std::int32_t width, std::int32_t height) const {
  if (!IsValidData()) return {};
  // Products wrap as 32-bit numbers do.
  const auto scale = [](std::int32_t v, std::int32_t size, std::int32_t ref) {
    // E.g. Left 100, width 640, RefWidth 1280: 100 * 640 = 64000, and 64000 / 1280 = 50. A
    // negative coordinate keeps its sign as long as the true product fits in 32 bits.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(size)) / ref;
  };
  return {scale(Rect.Left, width, RefWidth), scale(Rect.Top, height, RefHeight), scale(Rect.Right, width, RefWidth),
          scale(Rect.Bottom, height, RefHeight)};
}

TBytes TImageCrop::Serialize() const {
  try {
    TCommParams params;
    params.CreateIntegerParam("RWI", RefWidth);
    params.CreateIntegerParam("RHE", RefHeight);
    params.CreateBytesParam("RCT", TRecordSerialization::Serialize(Rect));
    return params.Serialize();
  } catch (const std::exception&) {
    return {};
  }
}

bool TImageCrop::Deserialize(const TBytes& data) {
  try {
    Clear();
    TCommParams params;
    params.Deserialize(data);
    RefWidth = params.ReadIntegerParam("RWI", true, 0);
    RefHeight = params.ReadIntegerParam("RHE", true, 0);
    // Without "RCT" the default is a zero rectangle's record form, so Rect reads back as zeros.
    return TRecordSerialization::Deserialize(Rect, params.ReadBytesParam("RCT", true, TRecordSerialization::Serialize(TRect{})));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::media

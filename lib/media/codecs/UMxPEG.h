#pragma once
// MxPEG frames: JPEG pictures that carry the format's signature in a comment
// segment ("#:M1IMG" for full pictures, "MXM" for the other kind) and may carry
// an audio block in an APP13 segment. TMxPEGSimpleFrameParser walks a frame's
// segments, tells the two frame types apart and locates the picture and the
// audio inside the caller's buffer without copying.
#include <cstdint>

namespace sentrova::media {

// Where a frame's parts lie in the buffer given to ParseFrame; owns nothing.
struct TMxPEGSimpleFrameData {
  // The SOI marker of the picture.
  const std::uint8_t* FrameData = nullptr;
  // Bytes from SOI to the end of the EOI marker.
  std::int32_t FrameLen = 0;
  // vftMxPEGKey or vftMxPEG_501; 0 while no signature was seen.
  std::uint16_t FrameType = 0;
  // The first payload byte of the APP13 segment and the payload's length.
  const std::uint8_t* AudioData = nullptr;
  std::int32_t AudioLen = 0;

  void Clear() { *this = TMxPEGSimpleFrameData{}; }
};

class TMxPEGSimpleFrameParser {
 public:
  // True when a complete MxPEG picture (SOI ... EOI after a signature) was
  // found. nullptr data or len below 2: False with parsed untouched; otherwise
  // parsed is cleared first. A damaged or truncated segment (its length field
  // below 2 or running past the end) ends the walk with the result reached so
  // far; a marker the format does not use turns it False. A later picture in
  // the buffer replaces an earlier one.
  static bool ParseFrame(const std::uint8_t* data, std::int32_t len, TMxPEGSimpleFrameData& parsed);
};

}  // namespace sentrova::media

#pragma once
// Routines over bitmaps for single pictures (snapshots, plate crops, event
// pictures): the crop description TImageCrop and its byte form, resampling,
// resizing and cropping of a DIB, fitting a rectangle into a box, JPEG encoding
// with the encoder that suits the picture's size, and decoding one compressed
// frame into a bitmap with a decoder of a chosen kind. Pixel work goes to the
// image-utility library when it is bound and to the platform's own resize
// otherwise. No shared state: every call makes its own codec and bitmaps.
#include <cstdint>
#include <memory>

#include "lib/base/UFuncoes.h"
#include "lib/base/UTBuffer.h"
#include "lib/media/codecs/UVideoDecoding.h"
#include "platform/bitmap/Graphics.h"

namespace sentrova::media {

using TFastDIB = dossiva::platform::bitmap::TBitmap;
using sentrova::base::TBuffer;

// A rectangle given in a reference picture of RefWidth x RefHeight pixels, so
// that it applies to the same view at any resolution.
struct TImageCrop {
  std::int32_t RefWidth = 0;
  std::int32_t RefHeight = 0;
  TRect Rect;

  static TImageCrop Create(const TRect& rect, std::int32_t refWidth, std::int32_t refHeight) {
    return TImageCrop{refWidth, refHeight, rect};
  }
  static TImageCrop Empty() { return TImageCrop{}; }
  void Clear() { *this = TImageCrop{}; }
  bool IsValidData() const { return RefWidth > 0 && RefHeight > 0; }
  // Rect scaled from the reference to width x height (products in 64 bits,
  // division toward zero); all zeros when the reference is not valid.
  TRect ProportionalRect(std::int32_t width, std::int32_t height) const;
  // A parameter set with the Integers "RWI" (RefWidth), "RHE" (RefHeight) and
  // the Bytes "RCT" (Rect's record form), in its binary form; empty when
  // anything fails.
  TBytes Serialize() const;
  // Clear, then "RWI" and "RHE" (missing or mistyped: 0) and "RCT" (missing: a
  // cleared rectangle's record form); the rectangle's read result. False for
  // bytes that are not a parameter set and when anything else fails.
  bool Deserialize(const TBytes& data);

  friend bool operator==(const TImageCrop&, const TImageCrop&) = default;
};

// Resampling modes.
inline constexpr int kResampleNearest = 0;
inline constexpr int kResampleLinear = 1;
// CropDIB operations: show the crop enlarged at the DIB's size, or take the
// crop's size.
inline constexpr int kCropStretch = 0;
inline constexpr int kCropResize = 1;

// A new, empty 24-bit bitmap.
std::unique_ptr<dossiva::platform::graphics::TBitmap> CreateBitmap24Bit();
// bitmap becomes dib's width x |height| and shows dib's picture.
void CopyDIBToBitmap(const TFastDIB& dib, dossiva::platform::graphics::TBitmap& bitmap);
// Fills dest, at its own size, from source: a copy (pixels, format, row order)
// when size and pixel size match; else scaled with mode (kResampleNearest or
// kResampleLinear) through the image-utility library when it is bound and both
// are 24-bit with the same row order, else through the platform's resize.
// False, touching nothing, for an empty source or dest, another mode or pixel
// sizes that differ.
bool ResampleDIB(const TFastDIB& source, TFastDIB& dest, int mode);
// Resizes dib in place (linear when smooth, else nearest), keeping its pixel
// size and row order; nothing when the size stays or a new side is 0 or less.
void ResizeDIB(TFastDIB& dib, std::int32_t newWidth, std::int32_t newHeight, bool smooth);
// Cuts crop's rectangle (scaled to the DIB and clipped to it) out of dib:
// kCropStretch resamples it with mode back over the DIB's whole size,
// kCropResize makes the DIB the cut-out; any other operation changes nothing.
void CropDIB(TFastDIB& dib, const TImageCrop& crop, int mode, int operation);
// The largest rectangle of source's aspect ratio inside box, centred in it, in
// box coordinates; all zeros when source or box has no area.
TRect FitRect(const TRect& source, const TRect& box);

// Encodes dib as JPEG into buffer at quality: width and height (0 or less: the
// DIB's own) bound the size, fitted to the DIB's aspect with keepAspectRatio,
// never above the DIB's size. The built-in encoder serves pictures with a side
// below 16 pixels, the JPEG codec library the others. False on any failure.
bool EncodeDIBToBuffer(const TFastDIB& dib, TBuffer& buffer, std::int32_t width, std::int32_t height,
                       bool keepAspectRatio, std::int32_t quality);
// The same into a byte array (untouched on failure).
bool EncodeDIBToJPEG(const TFastDIB& dib, TBytes& data, std::int32_t width, std::int32_t height,
                     bool keepAspectRatio, std::int32_t quality);
bool EncodeBitmapToJPEG(const dossiva::platform::graphics::TBitmap& bitmap, TBytes& data, std::int32_t width,
                        std::int32_t height, bool keepAspectRatio, std::int32_t quality);

// Decodes one frame (every frame counts as a key frame) with a new decoder of
// decoderType into dib; False when there is no such decoder or it fails.
bool DecodeFrameDataToDIB(const std::uint8_t* data, std::int32_t len, TFastDIB& dib,
                          TVideoDecoderType decoderType);
bool DecodeFrameToDIB(const TBytes& data, TFastDIB& dib, TVideoDecoderType decoderType);
// The same into a bitmap (untouched on failure).
bool DecodeFrameDataToBitmap(const std::uint8_t* data, std::int32_t len,
                             dossiva::platform::graphics::TBitmap& bitmap, TVideoDecoderType decoderType);
bool DecodeFrameToBitmap(const TBytes& data, dossiva::platform::graphics::TBitmap& bitmap,
                         TVideoDecoderType decoderType);

}  // namespace sentrova::media

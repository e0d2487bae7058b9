/*
 * Does single-picture bitmap work: crop geometry and its byte form, resampling, resizing,
 * cropping, aspect fitting, JPEG encoding and one-frame decoding. ResampleDIB is the common core.
 * It copies when the sizes match, tries the image-utility library for 24-bit pictures, and
 * otherwise uses the platform's resize. ResizeDIB, the JPEG byte wrapper and the decode paths
 * build their result aside and hand it to the caller only on success. Each call makes its own
 * encoder or decoder and frees it on return.
 */
#include "lib/media/codecs/UImageUtils.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/UVideoEncoding.h"

namespace sentrova::media {

namespace graphics = dossiva::platform::graphics;
using sentrova::base::TCommParams;
using sentrova::base::TRecordSerialization;

// ---------------------------------------------------------------------------
// TImageCrop

TRect TImageCrop::ProportionalRect(std::int32_t width, std::int32_t height) const {
  if (!IsValidData()) return {};
  // A result beyond 32 bits (a side far outside the reference) is held at the limit.
  auto scale = [](std::int32_t value, std::int32_t size, std::int32_t ref) {
    // E.g. Right 1280, width 640, RefWidth 1920: 1280 * 640 = 819200, and 819200 / 1920 = 426,
    // since 426.67 is truncated.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(value) * size / ref,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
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
    // Bytes that are not a parameter set give False, with the crop already cleared.
    if (!params.Deserialize(data)) return false;
    RefWidth = params.ReadIntegerParam("RWI", true, 0);
    RefHeight = params.ReadIntegerParam("RHE", true, 0);
    // Without "RCT" the default is a zero rectangle's record form, so Rect reads back as zeros.
    return TRecordSerialization::Deserialize(
        Rect, params.ReadBytesParam("RCT", true, TRecordSerialization::Serialize(TRect{})));
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Bitmaps

std::unique_ptr<graphics::TBitmap> CreateBitmap24Bit() {
  auto bitmap = std::make_unique<graphics::TBitmap>();
  bitmap->SetPixelFormat(dossiva::platform::graphics::TPixelFormat::pf24bit);
  return bitmap;
}

void CopyDIBToBitmap(const TFastDIB& dib, graphics::TBitmap& bitmap) {
  bitmap.SetSize(dib.Width(), dib.AbsHeight());
  bitmap.Canvas().Draw(0, 0, dib);
}

bool ResampleDIB(const TFastDIB& source, TFastDIB& dest, int mode) {
  // Every check up to the copy runs before dest is touched, so each early False leaves dest as it
  // was.
  if (mode != kResampleNearest && mode != kResampleLinear) return false;
  if (source.IsEmpty() || dest.IsEmpty()) return false;
  if (source.Width() == dest.Width() && source.AbsHeight() == dest.AbsHeight() &&
      source.BitsPerPixel() == dest.BitsPerPixel()) {
    // Same size and same pixel size means a plain copy. A DIB passed as both source and dest is
    // left as it is.
    if (&source != &dest) dest = source;
    return true;
  }
  // The library works in memory row order, so both must store their rows alike.
  if (ImageUtilsLibraryLoaded() && source.BitsPerPixel() == 24 && dest.BitsPerPixel() == 24 &&
      source.IsTopDown() == dest.IsTopDown()) {
    const codeclib::TResizeRGB24 resize =
        mode == kResampleNearest ? SNVImageUtils.ResizeRGB24Nearest : SNVImageUtils.ResizeRGB24Linear;
    // A missing routine, or a False from the library, falls through to the platform's resize
    // below.
    if (resize != nullptr && resize(source.Pixels(), source.Stride(), source.Width(), source.AbsHeight(),
                                    dest.Pixels(), dest.Stride(), dest.Width(), dest.AbsHeight()))
      return true;
  }
  return mode == kResampleNearest ? dossiva::platform::bitmap::ResizeNearest(source, dest)
                                  : dossiva::platform::bitmap::ResizeBilinear(source, dest);
}

void ResizeDIB(TFastDIB& dib, std::int32_t newWidth, std::int32_t newHeight, bool smooth) {
  if (newWidth <= 0 || newHeight <= 0) return;
  if (newWidth == dib.Width() && newHeight == dib.AbsHeight()) return;
  // A negative height asks for top-down rows, so the new DIB keeps dib's row order as well as its
  // pixel size.
  TFastDIB resized(newWidth, dib.IsTopDown() ? -newHeight : newHeight, dib.BitsPerPixel());
  // resized is moved in only after the resample succeeds, so on failure dib keeps its old picture.
  if (!ResampleDIB(dib, resized, smooth ? kResampleLinear : kResampleNearest)) return;
  dib = std::move(resized);
}

void CropDIB(TFastDIB& dib, const TImageCrop& crop, int mode, int operation) {
  if (operation != kCropStretch && operation != kCropResize) return;
  // E.g. a 640 x 480 DIB and a crop of {100, 100, 700, 500} in a 1280 x 960 reference give {50,
  // 50, 350, 250}, which is a 300 x 200 cut.
  const TRect r = crop.ProportionalRect(dib.Width(), dib.AbsHeight());
  // Only what lies inside the DIB is cut out.
  const std::int32_t left = std::clamp(r.Left, 0, dib.Width());
  const std::int32_t top = std::clamp(r.Top, 0, dib.AbsHeight());
  // Right and bottom are clamped against left and top, so width and height are never negative. An
  // invalid crop scales to all zeros and gives a 0 x 0 cut.
  const std::int32_t right = std::clamp(r.Right, left, dib.Width());
  const std::int32_t bottom = std::clamp(r.Bottom, top, dib.AbsHeight());
  const std::int32_t width = right - left;
  const std::int32_t height = bottom - top;
  TFastDIB cut(width, dib.IsTopDown() ? -height : height, dib.BitsPerPixel());
  dossiva::platform::bitmap::CopyRect(cut, 0, 0, width, height, dib, left, top);
  if (operation == kCropStretch) {
    // dib keeps its size here. The result is not checked, and an early refusal, such as a mode
    // other than the two, leaves dib unchanged.
    ResampleDIB(cut, dib, mode);
  } else {
    dib = std::move(cut);
  }
}

TRect FitRect(const TRect& source, const TRect& box) {
  // Sides are taken in 64 bits, so coordinates that lie far apart cannot overflow the subtraction.
  const std::int64_t sourceWidth = static_cast<std::int64_t>(source.Right) - source.Left;
  const std::int64_t sourceHeight = static_cast<std::int64_t>(source.Bottom) - source.Top;
  const std::int64_t boxWidth = static_cast<std::int64_t>(box.Right) - box.Left;
  const std::int64_t boxHeight = static_cast<std::int64_t>(box.Bottom) - box.Top;
  if (sourceWidth <= 0 || sourceHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return {};
  const float ratioWidth = static_cast<float>(boxWidth) / static_cast<float>(sourceWidth);
  const float ratioHeight = static_cast<float>(boxHeight) / static_cast<float>(sourceHeight);
  std::int64_t width = 0;
  std::int64_t height = 0;
  // The smaller ratio wins. E.g. a 1920 x 1080 source in an 800 x 800 box gives 0.417 against
  // 0.741, so width is 800 and height is RoundHalfEven(1080 * 0.417) = 450.
  if (ratioWidth > ratioHeight) {
    height = boxHeight;
    width = static_cast<std::int64_t>(sentrova::base::RoundHalfEven(static_cast<float>(sourceWidth) * ratioHeight));
  } else {
    width = boxWidth;
    height = static_cast<std::int64_t>(sentrova::base::RoundHalfEven(static_cast<float>(sourceHeight) * ratioWidth));
  }
  // The rectangle is centred by halving the slack, as offsets from the box's own corner; box.Left
  // and box.Top are not added. The example above gives {0, 175, 800, 625}.
  const std::int64_t left = (boxWidth - width) / 2;
  const std::int64_t top = (boxHeight - height) / 2;
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(left + width),
          static_cast<std::int32_t>(top + height)};
}

// ---------------------------------------------------------------------------
// JPEG encoding

bool EncodeDIBToBuffer(const TFastDIB& dib, TBuffer& buffer, std::int32_t width, std::int32_t height,
                       bool keepAspectRatio, std::int32_t quality) {
  // Any std::exception from building or running the encoder becomes False.
  try {
    TVideoEncodingParameters parameters;
    parameters.SetDefaults();
    // A requested side of 0 or less takes the DIB's own.
    parameters.Width = width > 0 ? width : dib.Width();
    parameters.Height = height > 0 ? height : dib.AbsHeight();
    if (keepAspectRatio) {
      // The DIB is fitted into the requested box, e.g. 640 x 480 into 320 x 320 yields 320 x 240.
      const TRect fitted = FitRect({0, 0, dib.Width(), dib.AbsHeight()}, {0, 0, parameters.Width, parameters.Height});
      parameters.Width = fitted.Right - fitted.Left;
      parameters.Height = fitted.Bottom - fitted.Top;
    }
    parameters.Quality = quality;
    // The encoder kind depends on the smaller of the DIB's side and the target's side.
    const TVideoEncoderType encoderType = SelectJPEGEncoderType(std::min(dib.Width(), parameters.Width),
                                                                std::min(dib.AbsHeight(), parameters.Height));
    const std::unique_ptr<TVideoEncoder> encoder = CreateVideoEncoderOfType(encoderType, parameters);
    if (!encoder) return false;
    // The frame type the encoder reports back is not used.
    std::uint16_t frameType = 0;
    return encoder->Encode(dib, buffer, frameType) == TEncodeResult::erOK;
  } catch (const std::exception&) {
    return false;
  }
}

bool EncodeDIBToJPEG(const TFastDIB& dib, TBytes& data, std::int32_t width, std::int32_t height, bool keepAspectRatio,
                     std::int32_t quality) {
  TBuffer buffer;
  if (!EncodeDIBToBuffer(dib, buffer, width, height, keepAspectRatio, quality)) return false;
  data = buffer.GetBytes();
  return true;
}

bool EncodeBitmapToJPEG(const graphics::TBitmap& bitmap, TBytes& data, std::int32_t width, std::int32_t height,
                        bool keepAspectRatio, std::int32_t quality) {
  return EncodeDIBToJPEG(bitmap.DIB(), data, width, height, keepAspectRatio, quality);
}

// ---------------------------------------------------------------------------
// Frame decoding

bool DecodeFrameDataToDIB(const std::uint8_t* data, std::int32_t len, TFastDIB& dib, TVideoDecoderType decoderType) {
  // When there is no decoder for decoderType, the result is False and dib is untouched.
  const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoderOfType(decoderType);
  if (!decoder) return false;
  TVideoFrame frame;
  frame.Data = data;
  frame.Len = len;
  frame.Timestamp = 0;
  // The frame is handed over alone, stamped 0 and typed vftJPEG whatever decoderType is.
  frame.FrameType = vftJPEG;
  // Decoded aside, so that a failure leaves dib as it was.
  TFastDIB decoded(0, 0, 24);
  if (decoder->DecodeVideoFrame(frame, &decoded) != TDecodeResult::drOK) return false;
  dib = std::move(decoded);
  return true;
}

bool DecodeFrameToDIB(const TBytes& data, TFastDIB& dib, TVideoDecoderType decoderType) {
  // The byte count is narrowed to 32 bits for the pointer form.
  return DecodeFrameDataToDIB(data.data(), static_cast<std::int32_t>(data.size()), dib, decoderType);
}

bool DecodeFrameDataToBitmap(const std::uint8_t* data, std::int32_t len, graphics::TBitmap& bitmap,
                             TVideoDecoderType decoderType) {
  // A 0 x 0, 24-bit DIB serves only as the target; bitmap changes only after decoding succeeds.
  TFastDIB dib(0, 0, 24);
  if (!DecodeFrameDataToDIB(data, len, dib, decoderType)) return false;
  CopyDIBToBitmap(dib, bitmap);
  return true;
}

bool DecodeFrameToBitmap(const TBytes& data, graphics::TBitmap& bitmap, TVideoDecoderType decoderType) {
  return DecodeFrameDataToBitmap(data.data(), static_cast<std::int32_t>(data.size()), bitmap, decoderType);
}

}  // namespace sentrova::media

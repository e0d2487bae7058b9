/*
 * Decodes H.264 and H.265 through the Quick Sync library. DecodeFrameData skips to the first start
 * code and passes the rest to the library decoder made in the constructor. It then converts the
 * semi-planar picture the library returns into the caller's bitmap through the image-utility
 * library. The two concrete kinds differ only in the codec selector and in which process switch
 * their activation reads. Both are registered while the program loads.
 */
#include "lib/media/codecs/UVideoDecoderQuickSync.h"

#include "lib/media/codecs/UH265.h"
#include "lib/media/codecs/UQuickSyncSwitches.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/USNVQuickSync.h"

namespace sentrova::media {

namespace {

constexpr std::int32_t kCodecH264 = 0;
// What DecodeVideoFrame answers.
constexpr std::int32_t kPictureReady = 0;
constexpr std::int32_t kMoreInput = 2;

// The first 00 00 01 at a position from 0 to len - 5; -1 when there is none.
std::int32_t FindH264StartCodePrefix(const std::uint8_t* data, std::int32_t len) {
  // The loop stops at len - 5, so a match leaves at least two bytes after the prefix: for len 8
  // the positions tried are 0 to 3, and a len below 5 finds nothing.
  for (std::int32_t i = 0; i <= len - 5; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return -1;
}

}  // namespace

TVideoDecoderQuickSync::TVideoDecoderQuickSync(std::int32_t codec, bool activated) : codec_(codec) {
  if (QuickSyncLibraryLoaded() && SNVQuickSync.CreateVideoDecoder != nullptr && activated)
    handle_ = SNVQuickSync.CreateVideoDecoder(codec);
}

TVideoDecoderQuickSync::~TVideoDecoderQuickSync() {
  if (handle_ != nullptr && SNVQuickSync.FreeVideoDecoder != nullptr) SNVQuickSync.FreeVideoDecoder(handle_);
}

TDecodeResult TVideoDecoderQuickSync::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                      std::int32_t len, TBitmap& target) {
  std::uint8_t nalType = 0;
  // For H.265 the finder from UH265 searches from offset 0; it fills nalType, which is not read
  // here.
  const std::int32_t start =
      codec_ == kCodecH264 ? FindH264StartCodePrefix(data, len) : FindH265StartCode(data, len, 0, nalType);
  if (start < 0 || SNVQuickSync.DecodeVideoFrame == nullptr) return TDecodeResult::drFailed;
  std::int32_t unused = 0;
  std::uint8_t* planes = nullptr;
  std::int32_t width = 0, height = 0, pitch = 0, planeHeight = 0;
  const std::int32_t answer =
      SNVQuickSync.DecodeVideoFrame(handle_, data + start, len - start, IsKeyVideoFrameType(frameType), &unused,
                                    &planes, &width, &height, &pitch, &planeHeight);
  // The library keeps one picture back, so an input that yields no picture yet is reported as
  // drNotEnoughData rather than as a failure.
  if (answer == kMoreInput) return TDecodeResult::drNotEnoughData;
  if (answer != kPictureReady) return TDecodeResult::drFailed;
  // A pitch below width or a planeHeight below height would make rows overlap, or make the chroma
  // overlap the luma; both are refused.
  if (planes == nullptr || width <= 0 || height <= 0 || pitch < width || planeHeight < height)
    return TDecodeResult::drFailed;
  // The negative height makes the target top-down, as GetBitmapOrientation says; the target keeps
  // this size even when the converter check below fails.
  target.SetSize(width, -height, 24);
  if (!ImageUtilsLibraryLoaded() || SNVImageUtils.ConvertYCbCr420ToBGR == nullptr) return TDecodeResult::drFailed;
  // Luma rows of pitch bytes, the interleaved chroma planeHeight rows below.
  const std::uint8_t* chroma = planes + std::int64_t{pitch} * planeHeight;
  return SNVImageUtils.ConvertYCbCr420ToBGR(planes, pitch, chroma, pitch, target.Pixels(), target.Stride(), width,
                                            height)
             ? TDecodeResult::drOK
             : TDecodeResult::drFailed;
}

bool TVideoDecoderH264QuickSync::GetDecoderActivated() {
  // The process switches are tested first, so the configuration store is read only when both are
  // on.
  return QuickSyncDecodingEnabled.load() && QuickSyncH264Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

bool TVideoDecoderH265QuickSync::GetDecoderActivated() {
  return QuickSyncDecodingEnabled.load() && QuickSyncH265Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

// Both kinds, entered in the factory's table while the program loads.
namespace {
[[maybe_unused]] const bool registered = (RegisterVideoDecoderClass(TVideoDecoderH264QuickSync::StaticClass()),
                                          RegisterVideoDecoderClass(TVideoDecoderH265QuickSync::StaticClass()), true);
}  // namespace

}  // namespace sentrova::media

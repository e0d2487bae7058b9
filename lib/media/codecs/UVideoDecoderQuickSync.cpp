#include "lib/media/codecs/UVideoDecoderQuickSync.h"

#include "lib/media/codecs/UH265.h"
#include "lib/media/codecs/UQuickSyncSwitches.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/USNVQuickSync.h"

namespace sentrova::media {

namespace {

// The library's codec selectors.
constexpr std::int32_t kCodecH264 = 0;
constexpr std::int32_t kCodecH265 = 1;
// What DecodeVideoFrame answers.
constexpr std::int32_t kPictureReady = 0;
constexpr std::int32_t kMoreInput = 2;

// A library decoder when the library is bound and the class activated.
void* CreateHandle(std::int32_t codec, bool activated) {
  if (!QuickSyncLibraryLoaded() || SNVQuickSync.CreateVideoDecoder == nullptr || !activated) return nullptr;
  return SNVQuickSync.CreateVideoDecoder(codec);
}

void FreeHandle(void* handle) {
  if (handle != nullptr && SNVQuickSync.FreeVideoDecoder != nullptr) SNVQuickSync.FreeVideoDecoder(handle);
}

// The first 00 00 01 at a position from 0 to len - 5; -1 when there is none.
std::int32_t FindH264StartCodePrefix(const std::uint8_t* data, std::int32_t len) {
  for (std::int32_t i = 0; i <= len - 5; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return -1;
}

// Decodes the bytes from startCode on; the picture comes back as luma rows of
// pitch bytes with the interleaved chroma planeHeight rows below.
TDecodeResult DecodeFrom(void* handle, std::int32_t startCode, std::uint16_t frameType, const std::uint8_t* data,
                         std::int32_t len, TBitmap& target) {
  if (startCode < 0 || SNVQuickSync.DecodeVideoFrame == nullptr) return TDecodeResult::drFailed;
  std::int32_t unused = 0;
  std::uint8_t* planes = nullptr;
  std::int32_t width = 0, height = 0, pitch = 0, planeHeight = 0;
  const std::int32_t answer =
      SNVQuickSync.DecodeVideoFrame(handle, data + startCode, len - startCode, IsKeyVideoFrameType(frameType),
                                    &unused, &planes, &width, &height, &pitch, &planeHeight);
  if (answer == kMoreInput) return TDecodeResult::drNotEnoughData;
  if (answer != kPictureReady) return TDecodeResult::drFailed;
  // A picture whose rows or planes would overlap cannot be read.
  if (planes == nullptr || width <= 0 || height <= 0 || pitch < width || planeHeight < height)
    return TDecodeResult::drFailed;
  target.SetSize(width, -height, 24);
  if (!ImageUtilsLibraryLoaded() || SNVImageUtils.ConvertYCbCr420ToBGR == nullptr) return TDecodeResult::drFailed;
  const std::uint8_t* chroma = planes + std::int64_t{pitch} * planeHeight;
  return SNVImageUtils.ConvertYCbCr420ToBGR(planes, pitch, chroma, pitch, target.Pixels(), target.Stride(), width,
                                            height)
             ? TDecodeResult::drOK
             : TDecodeResult::drFailed;
}

TStringArray QuickSyncFiles() { return {"SNV64QuickSync.dll", "SNV64ImageUtils.dll"}; }

}  // namespace

TVideoDecoderH264QuickSync::TVideoDecoderH264QuickSync()
    : handle_(CreateHandle(kCodecH264, GetDecoderActivated())) {}
TVideoDecoderH264QuickSync::~TVideoDecoderH264QuickSync() { FreeHandle(handle_); }

bool TVideoDecoderH264QuickSync::GetDecoderActivated() {
  return QuickSyncDecodingEnabled.load() && QuickSyncH264Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

TStringArray TVideoDecoderH264QuickSync::GetDecoderFiles() { return QuickSyncFiles(); }

TDecodeResult TVideoDecoderH264QuickSync::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                          std::int32_t len, TBitmap& target) {
  return DecodeFrom(handle_, FindH264StartCodePrefix(data, len), frameType, data, len, target);
}

TVideoDecoderH265QuickSync::TVideoDecoderH265QuickSync()
    : handle_(CreateHandle(kCodecH265, GetDecoderActivated())) {}
TVideoDecoderH265QuickSync::~TVideoDecoderH265QuickSync() { FreeHandle(handle_); }

bool TVideoDecoderH265QuickSync::GetDecoderActivated() {
  return QuickSyncDecodingEnabled.load() && QuickSyncH265Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

TStringArray TVideoDecoderH265QuickSync::GetDecoderFiles() { return QuickSyncFiles(); }

TDecodeResult TVideoDecoderH265QuickSync::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                          std::int32_t len, TBitmap& target) {
  std::uint8_t nalType = 0;
  return DecodeFrom(handle_, FindH265StartCode(data, len, 0, nalType), frameType, data, len, target);
}

// Both kinds, entered in the factory's table while the program loads.
namespace {
[[maybe_unused]] const bool registered = (RegisterVideoDecoderClass(TVideoDecoderH264QuickSync::StaticClass()),
                         RegisterVideoDecoderClass(TVideoDecoderH265QuickSync::StaticClass()), true);
}  // namespace

}  // namespace sentrova::media

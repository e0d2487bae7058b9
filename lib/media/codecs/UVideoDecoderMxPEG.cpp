#include "lib/media/codecs/UVideoDecoderMxPEG.h"

#include <algorithm>
#include <cstring>

#include "lib/media/codecs/UMxPEG.h"
#include "lib/media/codecs/USNVCodecMxPEG.h"

namespace sentrova::media {

TVideoDecoderMxPEG::TVideoDecoderMxPEG() {
  if (MxPEGLibraryLoaded() && SNVCodecMxPEG.MxPEGCreateDecoder != nullptr && GetDecoderActivated())
    handle_ = SNVCodecMxPEG.MxPEGCreateDecoder();
}

TVideoDecoderMxPEG::~TVideoDecoderMxPEG() {
  if (handle_ != nullptr && SNVCodecMxPEG.MxPEGFreeDecoder != nullptr) SNVCodecMxPEG.MxPEGFreeDecoder(handle_);
}

TDecodeResult TVideoDecoderMxPEG::DecodeFrameData(std::uint16_t, const std::uint8_t* data, std::int32_t len,
                                                  TBitmap& target) {
  // The parse only checks the frame; the library gets the whole buffer.
  TMxPEGSimpleFrameData parsed;
  if (!TMxPEGSimpleFrameParser::ParseFrame(data, len, parsed)) return TDecodeResult::drFailed;
  if (SNVCodecMxPEG.MxPEGDecodeData == nullptr || SNVCodecMxPEG.MxPEGGetVideoParameters == nullptr)
    return TDecodeResult::drFailed;
  std::uint8_t* pixels = nullptr;
  std::int32_t pixelBytes = 0;
  if (SNVCodecMxPEG.MxPEGDecodeData(handle_, data, len, &pixels, &pixelBytes) != 0) return TDecodeResult::drFailed;
  codeclib::TVideoDecoderParameters params;
  if (!SNVCodecMxPEG.MxPEGGetVideoParameters(handle_, &params)) return TDecodeResult::drFailed;
  if (params.Width <= 0 || params.Height <= 0 || pixels == nullptr || pixelBytes < 0) return TDecodeResult::drFailed;
  target.SetSize(params.Width, params.Height, 24);
  // The library's rows are bottom-up, like the target's; never more than the target holds.
  std::memcpy(target.Pixels(), pixels, std::min(static_cast<std::size_t>(pixelBytes), target.SizeInBytes()));
  return TDecodeResult::drOK;
}

// The kind, entered in the factory's table while the program loads.
namespace {
[[maybe_unused]] const bool registered = (RegisterVideoDecoderClass(TVideoDecoderMxPEG::StaticClass()), true);
}  // namespace

}  // namespace sentrova::media

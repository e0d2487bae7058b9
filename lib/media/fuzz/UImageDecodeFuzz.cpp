// The one-frame decodes to a picture and the crop record. The first input byte
// picks the decoder kind (software kinds only, as the video decode target) and
// the crop and resampling modes; the next two give the length of a crop record
// that follows (read with TImageCrop::Deserialize); the rest is one frame,
// decoded with DecodeFrameDataToDIB and DecodeFrameDataToBitmap. A picture that
// decodes is cropped with the record, resized and resampled. Nothing may crash,
// and a crop record that reads must read the same after writing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/media/codecs/UIPPCodecLibrariesH263.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/UImageUtils.h"

using namespace sentrova::media;

namespace {

constexpr TVideoDecoderType kKinds[] = {
    TVideoDecoderType::vdJPEGIPP,     TVideoDecoderType::vdJPEGNative,
    TVideoDecoderType::vdH263IPP,    TVideoDecoderType::vdH263FFMPEG,  TVideoDecoderType::vdH264IPP,
    TVideoDecoderType::vdH264FFMPEG, TVideoDecoderType::vdH265FFMPEG,  TVideoDecoderType::vdMPEG4IPP,
    TVideoDecoderType::vdMPEG4FFMPEG, TVideoDecoderType::vdMxPEG,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool selected = (SelectH263DecoderLibrary(), SelectH264Libraries(), SelectMPEG4Libraries(), true);
  (void)selected;
  if (size < 3) return 0;
  const std::uint8_t choice = data[0];
  const TVideoDecoderType kind = kKinds[(choice & 0x0F) % std::size(kKinds)];
  const std::size_t cropLen = std::min<std::size_t>(data[1] | (std::size_t{data[2]} << 8), size - 3);
  const TBytes cropBytes(data + 3, data + 3 + cropLen);
  const std::uint8_t* frame = data + 3 + cropLen;
  const auto frameLen = static_cast<std::int32_t>(size - 3 - cropLen);

  TImageCrop crop;
  if (crop.Deserialize(cropBytes)) {
    TImageCrop again;
    if (!again.Deserialize(crop.Serialize()) || !(again == crop)) std::abort();
  }
  (void)crop.ProportionalRect(choice, 0x7FFFFFFF);

  TFastDIB dib;
  if (DecodeFrameDataToDIB(frame, frameLen, dib, kind)) {
    CropDIB(dib, crop, (choice >> 4) & 1, (choice >> 5) & 1);
    TFastDIB scaled;
    scaled.SetSize(17, 9, dib.BitsPerPixel());
    ResampleDIB(dib, scaled, (choice >> 6) & 1);
    ResizeDIB(dib, 1 + (choice & 0x1F), 1 + (choice >> 3), (choice >> 7) & 1);
  }
  dossiva::platform::graphics::TBitmap bitmap;
  (void)DecodeFrameDataToBitmap(frame, frameLen, bitmap, kind);
  return 0;
}

// The Quick Sync library over libavcodec's h264_qsv and hevc_qsv decoders. A
// decoded picture is handed out as one contiguous NV12 block owned by the
// handle (chroma at pitch x plane height after luma), valid until the next call.
// On a machine without an Intel GPU the decoders do not open and
// CreateVideoDecoder gives no handle.
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavDecoder.h"

using namespace sentrova::media::codeclib;

namespace {

constexpr std::int32_t kPictureReady = 0;
constexpr std::int32_t kMoreInput = 2;
constexpr std::int32_t kFailed = 3;

struct TQuickSyncDecoder {
  TLibavDecoder Decoder;
  // 10-bit (P010) and full-range pictures are handed out as limited-range NV12 too.
  TPictureLayout Layout{AV_PIX_FMT_NV12};
  std::vector<std::uint8_t> Picture;
};

// Copies rows of one plane into the contiguous block.
void CopyPlane(std::uint8_t* dst, std::int32_t pitch, const std::uint8_t* src, int srcStride, int rows) {
  for (int y = 0; y < rows; ++y) std::memcpy(dst + std::ptrdiff_t{pitch} * y, src + std::ptrdiff_t{srcStride} * y, pitch);
}

}  // namespace

// codec: 0 H.264, 1 H.265.
CODECLIB_EXPORT THandle CreateVideoDecoder(std::int32_t codec) {
  if (codec != 0 && codec != 1) return nullptr;
  // The decoders open without a device and fail only on the first picture: ask for the device first.
  AVBufferRef* device = nullptr;
  if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_QSV, nullptr, nullptr, 0) < 0) return nullptr;
  av_buffer_unref(&device);
  auto dec = std::make_unique<TQuickSyncDecoder>();
  if (!dec->Decoder.Open(avcodec_find_decoder_by_name(codec == 0 ? "h264_qsv" : "hevc_qsv"))) return nullptr;
  return dec.release();
}

CODECLIB_EXPORT void FreeVideoDecoder(THandle handle) { delete static_cast<TQuickSyncDecoder*>(handle); }

CODECLIB_EXPORT std::int32_t DecodeVideoFrame(THandle handle, const std::uint8_t* data, std::int32_t len, bool,
                                              std::int32_t* reserved, std::uint8_t** planes, std::int32_t* width,
                                              std::int32_t* height, std::int32_t* pitch, std::int32_t* planeHeight) {
  if (reserved != nullptr) *reserved = 0;
  if (handle == nullptr || planes == nullptr || width == nullptr || height == nullptr || pitch == nullptr ||
      planeHeight == nullptr) {
    return kFailed;
  }
  auto& dec = *static_cast<TQuickSyncDecoder*>(handle);
  int rc = dec.Decoder.Send(data, len);
  if (rc < 0 && rc != AVERROR(EAGAIN)) return kFailed;
  rc = dec.Decoder.Receive();
  if (rc == AVERROR(EAGAIN)) return kMoreInput;
  if (rc < 0) return kFailed;
  const AVFrame& frame = *dec.Decoder.Frame;
  std::int32_t result = kFailed;
  if (dec.Layout.Bring(*dec.Decoder.Frame) == 0 && frame.format == AV_PIX_FMT_NV12 && frame.linesize[0] > 0 &&
      frame.linesize[1] > 0) {
    const std::int32_t rowBytes = (frame.width + 1) & ~1;
    const std::int32_t chromaRows = (frame.height + 1) / 2;
    dec.Picture.resize(static_cast<std::size_t>(rowBytes) * (frame.height + chromaRows));
    CopyPlane(dec.Picture.data(), rowBytes, frame.data[0], frame.linesize[0], frame.height);
    CopyPlane(dec.Picture.data() + std::ptrdiff_t{rowBytes} * frame.height, rowBytes, frame.data[1], frame.linesize[1],
              chromaRows);
    *planes = dec.Picture.data();
    *width = frame.width;
    *height = frame.height;
    *pitch = rowBytes;
    *planeHeight = frame.height;
    result = kPictureReady;
  }
  av_frame_unref(dec.Decoder.Frame);
  return result;
}

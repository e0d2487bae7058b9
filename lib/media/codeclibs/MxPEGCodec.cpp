// The MxPEG library over libavcodec's mxpeg decoder. A decoded picture is
// handed out as bottom-up BGR rows padded to 4 bytes, owned by the handle and
// valid until the next call.
#include <memory>
#include <vector>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavDecoder.h"

using namespace sentrova::media::codeclib;

namespace {

// Result codes of MxPEGDecodeData as the caller reads them; a code is the only way to tell a
// picture from a request for more data.
constexpr std::int32_t kDecoded = 0;
constexpr std::int32_t kMoreInput = 1;
constexpr std::int32_t kFailed = 2;

struct TMxPEGDecoder {
  TLibavDecoder Decoder;
  TBgrConverter Converter;
  TVideoDecoderParameters Params;
  std::vector<std::uint8_t> Pixels;
};

}  // namespace

CODECLIB_EXPORT THandle MxPEGCreateDecoder() {
  auto dec = std::make_unique<TMxPEGDecoder>();
  // If Open fails, the unique_ptr frees the record and the caller gets no handle.
  if (!dec->Decoder.Open(avcodec_find_decoder(AV_CODEC_ID_MXPEG))) return nullptr;
  return dec.release();
}

CODECLIB_EXPORT void MxPEGFreeDecoder(THandle handle) { delete static_cast<TMxPEGDecoder*>(handle); }

CODECLIB_EXPORT std::int32_t MxPEGDecodeData(THandle handle, const std::uint8_t* data, std::int32_t len,
                                             std::uint8_t** pixels, std::int32_t* pixelBytes) {
  // The outputs are cleared before any check, so on failure or on kMoreInput the caller never sees
  // a pointer or size left from an earlier call.
  if (pixels != nullptr) *pixels = nullptr;
  if (pixelBytes != nullptr) *pixelBytes = 0;
  if (handle == nullptr || pixels == nullptr || pixelBytes == nullptr) return kFailed;
  auto& dec = *static_cast<TMxPEGDecoder*>(handle);
  int rc = dec.Decoder.Send(data, len);
  // EAGAIN from Send is not an error here; the call goes on to Receive, which can still hand out a
  // picture the decoder already holds.
  if (rc < 0 && rc != AVERROR(EAGAIN)) return kFailed;
  rc = dec.Decoder.Receive();
  if (rc == AVERROR(EAGAIN)) return kMoreInput;
  if (rc < 0) return kFailed;
  const AVFrame& frame = *dec.Decoder.Frame;
  const std::int32_t stride = BitmapRowBytes(frame.width);
  // Resizing can move the vector's storage, so only the pointer handed out by the latest call is
  // valid.
  dec.Pixels.resize(static_cast<std::size_t>(stride) * frame.height);
  const bool ok = dec.Converter.Convert(frame, dec.Pixels.data(), stride, true);
  if (ok) {
    // Params changes only after a successful conversion, so MxPEGGetVideoParameters reports the
    // size of the last picture handed out.
    dec.Params.Width = frame.width;
    dec.Params.Height = frame.height;
    dec.Params.Fourth = 1;
    *pixels = dec.Pixels.data();
    *pixelBytes = static_cast<std::int32_t>(dec.Pixels.size());
  }
  // The frame is released on success and on failure alike, so it holds no picture between calls.
  av_frame_unref(dec.Decoder.Frame);
  return ok ? kDecoded : kFailed;
}

CODECLIB_EXPORT bool MxPEGGetVideoParameters(THandle handle, TVideoDecoderParameters* params) {
  if (handle == nullptr || params == nullptr) return false;
  *params = static_cast<TMxPEGDecoder*>(handle)->Params;
  return true;
}

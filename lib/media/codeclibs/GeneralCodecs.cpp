// The general codec library over libavcodec: video decoding into 8-bit 4:2:0
// pictures at limited range handed out by reference (whatever the stream's
// pixel format and range: see TPictureLayout), and G.711 and G.726 audio
// encoding (each call of EncodeAudioPacket encodes one 20 ms frame of 16-bit
// PCM). Audio decoding has no insides: it gives no handle and answers failure.
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavDecoder.h"
#include "lib/media/codeclibs/LibavEncoder.h"

using namespace sentrova::media::codeclib;

namespace {

// Every context FreeAVCodec frees, video or audio. Handles are TCodecContext pointers.
struct TCodecContext {
  virtual ~TCodecContext() = default;
};

THandle ToHandle(std::unique_ptr<TCodecContext> ctx) { return ctx.release(); }

// The context a handle stands for, or nullptr when it is none or of another kind.
template <class T>
T* FromHandle(THandle handle) {
  return dynamic_cast<T*>(static_cast<TCodecContext*>(handle));
}

struct TVideoDecoderContext : TCodecContext {
  explicit TVideoDecoderContext(AVPixelFormat layout) : Layout(layout) {}
  TLibavDecoder Decoder;
  TPictureLayout Layout;
};

// Codec identifiers: 0 H.264, 1 MPEG-4, 2 H.263, 3 H.265 in software (frames
// in three planes); 4 H.264 and 5 H.265 on the GPU named by the parameters
// (frames in NV12).
std::unique_ptr<TVideoDecoderContext> OpenVideoDecoder(std::int32_t codecId, const TCodecVideoDecoderParams& params) {
  static constexpr AVCodecID kSoftware[4] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263,
                                             AV_CODEC_ID_HEVC};
  auto ctx = std::make_unique<TVideoDecoderContext>(codecId >= 0 && codecId <= 3 ? AV_PIX_FMT_YUV420P
                                                                                  : AV_PIX_FMT_NV12);
  if (codecId >= 0 && codecId <= 3) {
    if (!ctx->Decoder.Open(avcodec_find_decoder(kSoftware[codecId]), params.ThreadCount, params.ThreadCount > 1)) {
      return nullptr;
    }
    return ctx;
  }
  if (codecId != 4 && codecId != 5) return nullptr;
  // Opening fails on a machine without a CUDA device.
  const AVCodec* codec = avcodec_find_decoder_by_name(codecId == 4 ? "h264_cuvid" : "hevc_cuvid");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "gpu", std::to_string(params.GPUIndex).c_str(), 0);
  // Without delayed output a picture leaves the GPU as soon as it is decoded.
  av_dict_set(&options, "delay", params.DelayedOutput ? "1" : "0", 0);
  const bool opened = ctx->Decoder.Open(codec, 1, false, &options);
  av_dict_free(&options);
  if (!opened) return nullptr;
  return ctx;
}

struct TAudioEncoderContext : TCodecContext, TLibavEncoder {
  std::int32_t FrameSamples = 0;  // per channel
  std::int32_t FrameBytes = 0;    // PCM bytes of one frame
  std::int32_t MaxPacketBytes = 0;
};

std::unique_ptr<TAudioEncoderContext> OpenAudioEncoder(std::int32_t codecId, const TCodecAudioParams& params) {
  AVCodecID id = AV_CODEC_ID_NONE;
  std::int32_t bitsPerCode = 8;
  switch (codecId) {
    case kAudioEncoderG711ALaw: id = AV_CODEC_ID_PCM_ALAW; break;
    case kAudioEncoderG711ULaw: id = AV_CODEC_ID_PCM_MULAW; break;
    case kAudioEncoderG726: id = AV_CODEC_ID_ADPCM_G726; break;
    default: return nullptr;
  }
  if (params.BitsPerSample != 16 || params.Channels < 1 || params.Channels > 8 || params.SampleRate < 50) {
    return nullptr;
  }
  if (id == AV_CODEC_ID_ADPCM_G726) {
    // G.726 is defined for 8 kHz mono; the code size follows the bit rate.
    if (params.SampleRate != 8000 || params.Channels != 1) return nullptr;
    // The nearest of the four code sizes (2 to 5 bits a sample).
    bitsPerCode = (params.BitRate + 4000) / 8000;
    if (bitsPerCode < 2 || bitsPerCode > 5) return nullptr;
  }
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return nullptr;
  auto ctx = std::make_unique<TAudioEncoderContext>();
  ctx->Codec = avcodec_alloc_context3(codec);
  if (ctx->Codec == nullptr) return nullptr;
  ctx->Codec->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->Codec->sample_rate = params.SampleRate;
  av_channel_layout_default(&ctx->Codec->ch_layout, params.Channels);
  ctx->Codec->bit_rate = params.BitRate;
  if (avcodec_open2(ctx->Codec, codec, nullptr) < 0) return nullptr;
  ctx->FrameSamples = params.SampleRate / 50;
  // The G.726 encoder picks a large frame of its own; it codes any whole number
  // of samples per call, so it is held to our 20 ms frames.
  ctx->Codec->frame_size = ctx->FrameSamples;
  ctx->FrameBytes = ctx->FrameSamples * params.Channels * 2;
  ctx->MaxPacketBytes = (ctx->FrameSamples * params.Channels * bitsPerCode + 7) / 8;
  ctx->Frame = av_frame_alloc();
  ctx->Packet = av_packet_alloc();
  if (ctx->Frame == nullptr || ctx->Packet == nullptr) return nullptr;
  ctx->Frame->format = AV_SAMPLE_FMT_S16;
  ctx->Frame->nb_samples = ctx->FrameSamples;
  ctx->Frame->sample_rate = params.SampleRate;
  if (av_channel_layout_copy(&ctx->Frame->ch_layout, &ctx->Codec->ch_layout) < 0) return nullptr;
  if (av_frame_get_buffer(ctx->Frame, 0) < 0) return nullptr;
  return ctx;
}

}  // namespace

CODECLIB_EXPORT THandle CreateAudioEncoder(std::int32_t codecId, const TCodecAudioParams* params) {
  if (params == nullptr) return nullptr;
  return ToHandle(OpenAudioEncoder(codecId, *params));
}

CODECLIB_EXPORT std::int32_t EncodeAudioPacket(THandle handle, const std::uint8_t* in, std::int32_t* inLen,
                                               std::uint8_t* out, std::int32_t* outLen) {
  auto* ctx = FromHandle<TAudioEncoderContext>(handle);
  if (ctx == nullptr || inLen == nullptr || outLen == nullptr) return kPacketError;
  const std::int32_t available = *inLen;
  const std::int32_t room = *outLen;
  *inLen = 0;
  *outLen = 0;
  if (available < ctx->FrameBytes || room < ctx->MaxPacketBytes) return kPacketMoreInput;
  if (in == nullptr || out == nullptr) return kPacketError;
  if (av_frame_make_writable(ctx->Frame) < 0) return kPacketFailed;
  std::memcpy(ctx->Frame->data[0], in, static_cast<std::size_t>(ctx->FrameBytes));
  if (avcodec_send_frame(ctx->Codec, ctx->Frame) < 0) return kPacketFailed;
  *inLen = ctx->FrameBytes;
  const int rc = avcodec_receive_packet(ctx->Codec, ctx->Packet);
  if (rc == AVERROR(EAGAIN)) return kPacketDone;  // taken, nothing out yet
  if (rc < 0) return kPacketFailed;
  if (ctx->Packet->size > room) {
    av_packet_unref(ctx->Packet);
    return kPacketError;
  }
  std::memcpy(out, ctx->Packet->data, static_cast<std::size_t>(ctx->Packet->size));
  *outLen = ctx->Packet->size;
  av_packet_unref(ctx->Packet);
  return kPacketDone;
}

// Frees a video decoder or an audio context.
CODECLIB_EXPORT void FreeAVCodec(THandle handle) { delete static_cast<TCodecContext*>(handle); }

CODECLIB_EXPORT THandle CreateVideoDecoder(std::int32_t codecId, const TCodecVideoDecoderParams* params) {
  const TCodecVideoDecoderParams defaults;
  return ToHandle(OpenVideoDecoder(codecId, params != nullptr ? *params : defaults));
}

// A decoded picture comes back as a frame reference the caller frees with
// FreeAVFrame; otherwise nil, with status -11 (AVERROR(EAGAIN)) while the
// decoder wants more input and another negative value on failure (a picture
// that cannot be brought into the library's layout is a failure).
CODECLIB_EXPORT THandle DecodeVideoPacket(THandle context, const std::uint8_t* data, std::int32_t len,
                                          std::int32_t* width, std::int32_t* height, bool* ready,
                                          std::int32_t* status) {
  std::int32_t w = 0, h = 0, rc = AVERROR(EINVAL);
  AVFrame* picture = nullptr;
  if (auto* ctx = FromHandle<TVideoDecoderContext>(context)) {
    TLibavDecoder& dec = ctx->Decoder;
    rc = dec.Send(data, len);
    if (rc >= 0 || rc == AVERROR(EAGAIN)) rc = dec.Receive();
    if (rc >= 0) {
      rc = ctx->Layout.Bring(*dec.Frame);
      if (rc < 0) av_frame_unref(dec.Frame);
    }
    if (rc >= 0) {
      picture = av_frame_alloc();
      if (picture == nullptr) {
        rc = AVERROR(ENOMEM);
      } else {
        av_frame_move_ref(picture, dec.Frame);
        w = picture->width;
        h = picture->height;
        rc = 0;
      }
    }
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (ready != nullptr) *ready = picture != nullptr;
  if (status != nullptr) *status = rc;
  return picture;
}

// The number of planes of a decoded picture (3 for the software codecs, 2 for the GPU ones).
CODECLIB_EXPORT std::int32_t GetDataPointerCount(THandle frame) {
  if (frame == nullptr) return 0;
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(static_cast<AVFrame*>(frame)->format));
  return planes < 0 ? 0 : planes;
}

CODECLIB_EXPORT void GetAVFrameData(THandle frame, std::int32_t plane, std::uint8_t** data, std::int32_t* stride) {
  const bool valid = frame != nullptr && plane >= 0 && plane < GetDataPointerCount(frame);
  if (data != nullptr) *data = valid ? static_cast<AVFrame*>(frame)->data[plane] : nullptr;
  if (stride != nullptr) *stride = valid ? static_cast<AVFrame*>(frame)->linesize[plane] : 0;
}

CODECLIB_EXPORT void FreeAVFrame(THandle frame) {
  auto* picture = static_cast<AVFrame*>(frame);
  av_frame_free(&picture);
}

CODECLIB_EXPORT THandle CreateAudioDecoder(std::int32_t, const TCodecAudioParams*) { return nullptr; }
CODECLIB_EXPORT std::int32_t DecodeAudioPacket(THandle, const std::uint8_t*, std::int32_t* inLen, std::uint8_t*,
                                               std::int32_t* outLen) {
  if (inLen != nullptr) *inLen = 0;
  if (outLen != nullptr) *outLen = 0;
  return kNotAvailable;
}

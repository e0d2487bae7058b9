// The general codec library: G.711 and G.726 audio encoding over libavcodec.
// Each call of EncodeAudioPacket encodes one 20 ms frame of 16-bit PCM. The
// video and audio-decoding names have no insides yet: they give no handle and
// answer failure.
#include <cstring>
#include <memory>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavEncoder.h"

using namespace sentrova::media::codeclib;

namespace {

struct TAudioEncoderContext : TLibavEncoder {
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
  return OpenAudioEncoder(codecId, *params).release();
}

CODECLIB_EXPORT std::int32_t EncodeAudioPacket(THandle handle, const std::uint8_t* in, std::int32_t* inLen,
                                               std::uint8_t* out, std::int32_t* outLen) {
  if (handle == nullptr || inLen == nullptr || outLen == nullptr) return kPacketError;
  auto* ctx = static_cast<TAudioEncoderContext*>(handle);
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

CODECLIB_EXPORT void FreeAVCodec(THandle handle) { delete static_cast<TAudioEncoderContext*>(handle); }

// Names without insides yet.
CODECLIB_EXPORT std::int32_t GetDataPointerCount() { return 0; }
CODECLIB_EXPORT THandle CreateVideoDecoder(std::int32_t, const TCodecVideoDecoderParams*) { return nullptr; }
CODECLIB_EXPORT THandle DecodeVideoPacket(THandle, const std::uint8_t*, std::int32_t, std::int32_t* width,
                                          std::int32_t* height, bool* ready, std::int32_t* status) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (ready != nullptr) *ready = false;
  if (status != nullptr) *status = -kNotAvailable;
  return nullptr;
}
CODECLIB_EXPORT void GetAVFrameData(THandle, std::int32_t, std::uint8_t** data, std::int32_t* stride) {
  if (data != nullptr) *data = nullptr;
  if (stride != nullptr) *stride = 0;
}
CODECLIB_EXPORT void FreeAVFrame(THandle) {}
CODECLIB_EXPORT THandle CreateAudioDecoder(std::int32_t, const TCodecAudioParams*) { return nullptr; }
CODECLIB_EXPORT std::int32_t DecodeAudioPacket(THandle, const std::uint8_t*, std::int32_t* inLen, std::uint8_t*,
                                               std::int32_t* outLen) {
  if (inLen != nullptr) *inLen = 0;
  if (outLen != nullptr) *outLen = 0;
  return kNotAvailable;
}

// The AAC library: libavcodec's AAC-LC encoder giving raw frames (no ADTS).
// Input is 16-bit interleaved PCM, one frame of 1024 samples per channel a call.
// The encoder looks one frame ahead; that frame is primed with silence when the
// encoder is set up, so every frame in gives one frame out. The decoding names
// have no insides: nothing in the system calls them.
#include <cstring>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavEncoder.h"

using namespace sentrova::media::codeclib;

namespace {

struct TAACEncoder : TLibavEncoder {
  std::int32_t FrameBytes = 0;

  // Fills the frame from interleaved 16-bit PCM (nullptr: silence) and sends it.
  bool Send(const std::uint8_t* pcm) {
    if (av_frame_make_writable(Frame) < 0) return false;
    const int channels = Codec->ch_layout.nb_channels;
    for (int c = 0; c < channels; ++c) {
      auto* dst = reinterpret_cast<float*>(Frame->extended_data[c]);
      for (int i = 0; i < Frame->nb_samples; ++i) {
        std::int16_t s = 0;
        if (pcm != nullptr) std::memcpy(&s, pcm + (static_cast<std::size_t>(i) * channels + c) * 2, 2);
        dst[i] = static_cast<float>(s) / 32768.0f;
      }
    }
    return avcodec_send_frame(Codec, Frame) >= 0;
  }
};

}  // namespace

CODECLIB_EXPORT THandle AACCreateEncoder() { return new TAACEncoder(); }

CODECLIB_EXPORT void AACFreeEncoder(THandle handle) { delete static_cast<TAACEncoder*>(handle); }

CODECLIB_EXPORT bool AACInitEncoder(THandle handle, const TAACEncoderParams* params, std::int32_t* inputFrameSize,
                                    std::int32_t* second) {
  if (handle == nullptr || params == nullptr) return false;
  auto* enc = static_cast<TAACEncoder*>(handle);
  enc->Close();
  enc->FrameBytes = 0;
  if (params->Channels < 1 || params->Channels > 8 || params->SampleRate <= 0 || params->BitRate < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return false;
  enc->Codec = avcodec_alloc_context3(codec);
  if (enc->Codec == nullptr) return false;
  enc->Codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  enc->Codec->sample_rate = params->SampleRate;
  enc->Codec->profile = FF_PROFILE_AAC_LOW;
  av_channel_layout_default(&enc->Codec->ch_layout, params->Channels);
  if (params->BitRate > 0) enc->Codec->bit_rate = params->BitRate;
  enc->Frame = av_frame_alloc();
  enc->Packet = av_packet_alloc();
  if (avcodec_open2(enc->Codec, codec, nullptr) < 0 || enc->Frame == nullptr || enc->Packet == nullptr) {
    enc->Close();
    return false;
  }
  enc->Frame->format = AV_SAMPLE_FMT_FLTP;
  enc->Frame->nb_samples = enc->Codec->frame_size;
  enc->Frame->sample_rate = params->SampleRate;
  if (av_channel_layout_copy(&enc->Frame->ch_layout, &enc->Codec->ch_layout) < 0 ||
      av_frame_get_buffer(enc->Frame, 0) < 0 || !enc->Send(nullptr)) {
    enc->Close();
    return false;
  }
  // The primed frame yields nothing yet; drain what the encoder may hold.
  while (avcodec_receive_packet(enc->Codec, enc->Packet) >= 0) av_packet_unref(enc->Packet);
  enc->FrameBytes = enc->Codec->frame_size * params->Channels * 2;
  if (inputFrameSize != nullptr) *inputFrameSize = enc->FrameBytes;
  if (second != nullptr) *second = enc->Codec->frame_size;
  return true;
}

CODECLIB_EXPORT std::int32_t AACEncodeData(THandle handle, const std::uint8_t* in, std::int32_t inLen,
                                           std::uint8_t* out, std::int32_t* outLen) {
  if (handle == nullptr || outLen == nullptr) return kPacketError;
  auto* enc = static_cast<TAACEncoder*>(handle);
  const std::int32_t room = *outLen;
  *outLen = 0;
  if (enc->Codec == nullptr || in == nullptr || out == nullptr || inLen != enc->FrameBytes) return kPacketError;
  if (!enc->Send(in)) return kPacketFailed;
  std::int32_t written = 0;
  while (avcodec_receive_packet(enc->Codec, enc->Packet) >= 0) {
    if (enc->Packet->size > room - written) {
      av_packet_unref(enc->Packet);
      return kPacketError;
    }
    std::memcpy(out + written, enc->Packet->data, static_cast<std::size_t>(enc->Packet->size));
    written += enc->Packet->size;
    av_packet_unref(enc->Packet);
  }
  *outLen = written;
  return kPacketDone;
}

// Decoding names without insides.
CODECLIB_EXPORT THandle AACCreateDecoder() { return nullptr; }
CODECLIB_EXPORT void AACFreeDecoder(THandle) {}
CODECLIB_EXPORT bool AACInitDecoder(THandle, const std::uint8_t*, std::int32_t) { return false; }
CODECLIB_EXPORT std::int32_t AACDecodeData(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*,
                                           std::int32_t* outLen) {
  if (outLen != nullptr) *outLen = 0;
  return kNotAvailable;
}
CODECLIB_EXPORT bool AACGetAudioParameters(THandle, TCodecAudioParams*) { return false; }

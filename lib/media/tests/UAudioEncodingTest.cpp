// The audio encoders on our real codec libraries: G.711 and G.726 frames over
// libavcodec, AAC payloads that libavcodec's decoder reads back, the switches.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UAudioEncoding.h"
#include "lib/media/codecs/USNVCodecs.h"

namespace sentrova::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// n samples of one 16-bit value, little-endian.
Bytes Samples(std::size_t n, std::int16_t value) {
  // Two bytes per sample, each copied with memcpy from the host representation of value.
  Bytes pcm(n * 2);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&pcm[i * 2], &value, 2);
  return pcm;
}

// Info is channels, rate and 16 bits per sample. Data points into bytes, which must outlive the
// record. The odd timestamp lets G711Frames check that it reaches the frame unchanged.
TPCMAudioData PCM(const Bytes& bytes, std::int32_t channels = 1, std::int32_t rate = 8000) {
  TPCMAudioData data;
  data.Info = {channels, rate, 16};
  data.Data = bytes.data();
  data.Len = static_cast<std::int32_t>(bytes.size());
  data.Timestamp = 46000.5;
  return data;
}

// Returns nullptr when the type has no encoder or Initialize refuses the format, law or bitrate,
// so tests can ASSERT_NE on the result.
std::unique_ptr<TAudioEncoder> Ready(TAudioCompressionType type, TAudioLaw law, std::int32_t bitrate,
                                     std::int32_t channels = 1, std::int32_t rate = 8000) {
  auto encoder = NewAudioEncoder(type);
  if (encoder == nullptr || !encoder->Initialize({channels, rate, 16}, {law, bitrate})) return nullptr;
  return encoder;
}

// The PCM bytes held inside the encoder waiting for a full frame, read from whichever of the two
// encoder classes it is; for any other class, the reference dynamic_cast throws std::bad_cast.
std::int32_t Kept(const TAudioEncoder& encoder) {
  if (auto* ffmpeg = dynamic_cast<const TAudioEncoderFFMPEG*>(&encoder)) return ffmpeg->PCMBuffer.GetSize();
  return dynamic_cast<const TAudioEncoderAACIPP&>(encoder).PCMBuffer.GetSize();
}

// Writes the switch under the global codecs key; SwitchedOffEncoders holds a TTestRegistry for the
// whole time it uses this.
void WriteSwitch(const char* name, bool value) {
  base::TConfig config(base::ctRegistry);
  ASSERT_TRUE(config.Open(base::kGlobalCodecsKey, true));
  config.WriteBoolean(name, value);
}

// PCM has no encoder class and G.729 gets no encoder; each of the three coded types maps to a
// fixed encoder class that is activated by default and allows fragmentation. A plain TAudioEncoder
// is not activated and returns arError even for empty input.
TEST(LibMediaAudioEncoding, EncoderClasses) {
  EXPECT_EQ(GetAudioEncoderClass(TAudioCompressionType::actPCM), nullptr);
  EXPECT_EQ(NewAudioEncoder(TAudioCompressionType::actG729), nullptr);
  const struct {
    TAudioCompressionType Type;
    TAudioEncoderType Encoder;
  } cases[] = {{TAudioCompressionType::actG711, TAudioEncoderType::aeG711FFMPEG},
               {TAudioCompressionType::actG726, TAudioEncoderType::aeG726FFMPEG},
               {TAudioCompressionType::actAAC, TAudioEncoderType::aeAACIPP}};
  for (const auto& c : cases) {
    auto encoder = NewAudioEncoder(c.Type);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetCompressionType(), c.Type);
    EXPECT_EQ(encoder->GetEncoderType(), c.Encoder);
    EXPECT_TRUE(encoder->GetEncoderActivated());
    EXPECT_TRUE(encoder->AllowFragmentation());
  }
  TAudioEncoder base;
  TAudioFrame frame;
  EXPECT_FALSE(base.GetEncoderActivated());
  EXPECT_EQ(base.EncodePCMData(PCM({}), frame), TAudioEncoderResult::arError);
}

// For 500 constant samples, 480 come out as one byte each and the 20 left wait as 40 bytes. alNone
// codes like µ-law, with the same code and frame type 101. 0xFF and 0xD5 are the G.711 codes for
// zero, and 0x80 and 0xAA those for full positive scale.
TEST(LibMediaAudioEncoding, G711Frames) {
  const struct {
    TAudioLaw Law;
    std::int16_t Sample;
    std::uint8_t Code;
    std::uint16_t Type;
  } cases[] = {{TAudioLaw::alNone, 0, 0xFF, 101}, {TAudioLaw::alULaw, 0, 0xFF, 101},
               {TAudioLaw::alALaw, 0, 0xD5, 100}, {TAudioLaw::alULaw, 32767, 0x80, 101},
               {TAudioLaw::alALaw, 32767, 0xAA, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Law));
    auto encoder = Ready(TAudioCompressionType::actG711, c.Law, 64000);
    ASSERT_NE(encoder, nullptr);
    const Bytes pcm = Samples(500, c.Sample);
    TAudioFrame frame;
    ASSERT_EQ(encoder->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arOK);
    EXPECT_EQ(frame.Len, 480);
    EXPECT_EQ(frame.FrameType, c.Type);
    EXPECT_EQ(frame.Timestamp, 46000.5);
    EXPECT_EQ(Bytes(frame.Data, frame.Data + frame.Len), Bytes(480, c.Code));
    EXPECT_EQ(Kept(*encoder), 40);
  }
}

// 160 samples at 8000 Hz give bitrate / 8000 bits each: 16000 gives 160 x 2 / 8 = 40 bytes, and so
// on up to 40000 with 100 bytes. 20000, not a listed rate, still gives 60 bytes but frame type 0.
// FrameType is preset to 999 so the overwrite shows, and no bytes are kept.
TEST(LibMediaAudioEncoding, G726FramesByBitRate) {
  const struct {
    std::int32_t Bitrate;
    std::int32_t Bytes;
    std::uint16_t Type;
  } cases[] = {{16000, 40, 400}, {24000, 60, 401}, {32000, 80, 402}, {40000, 100, 403}, {20000, 60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bitrate);
    auto encoder = Ready(TAudioCompressionType::actG726, TAudioLaw::alNone, c.Bitrate);
    ASSERT_NE(encoder, nullptr);
    const Bytes pcm = Samples(160, 1000);
    TAudioFrame frame;
    frame.FrameType = 999;
    ASSERT_EQ(encoder->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arOK);
    EXPECT_EQ(frame.Len, c.Bytes);
    EXPECT_EQ(frame.FrameType, c.Type);
    EXPECT_EQ(Kept(*encoder), 0);
  }
}

TEST(LibMediaAudioEncoding, OneCallFillsAtMostTheOutputRoom) {
  auto encoder = Ready(TAudioCompressionType::actG711, TAudioLaw::alULaw, 64000);
  ASSERT_NE(encoder, nullptr);
  const Bytes pcm = Samples(70000, 0);
  TAudioFrame frame;
  ASSERT_EQ(encoder->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arOK);
  // 70000 samples are 140000 bytes, but one call codes only 65440 samples (one output byte each),
  // consuming 130880 bytes and keeping 140000 - 130880 = 9120.
  EXPECT_EQ(frame.Len, 65440);
  EXPECT_EQ(Kept(*encoder), 9120);
  // Too little for a frame: nothing encoded, the bytes wait.
  auto fresh = Ready(TAudioCompressionType::actG711, TAudioLaw::alULaw, 64000);
  const Bytes few = Samples(100, 0);
  // 100 samples (200 bytes) are less than a frame, so the result is arError with an empty frame,
  // and all 200 bytes are kept.
  EXPECT_EQ(fresh->EncodePCMData(PCM(few), frame), TAudioEncoderResult::arError);
  EXPECT_EQ(frame.Len, 0);
  EXPECT_EQ(Kept(*fresh), 200);
}

TEST(LibMediaAudioEncoding, ALibraryMakingNoProgressEndsTheCall) {
  // The codecs library is bound to a variant that makes no progress. The call must still return
  // arError, and all 1000 input bytes stay buffered.
  UnloadCodecsLibrary();
  SetCodecsLibraryFileName(CODEC_VARIANTS_DIR "/zeroprogress.so");
  ASSERT_TRUE(LoadCodecsLibrary());
  {
    auto encoder = Ready(TAudioCompressionType::actG711, TAudioLaw::alULaw, 64000);
    ASSERT_NE(encoder, nullptr);
    const Bytes pcm = Samples(500, 0);
    TAudioFrame frame;
    EXPECT_EQ(encoder->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arError);
    EXPECT_EQ(Kept(*encoder), 1000);
  }
  UnloadCodecsLibrary();
  // An empty file name binds the library to its own file again for the tests that follow.
  SetCodecsLibraryFileName("");
  EXPECT_TRUE(LoadCodecsLibrary());
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Decodes one raw AAC frame with libavcodec; the samples per channel, or -1.
int DecodedSamples(const Bytes& config, const std::uint8_t* data, int len) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // extradata is zero-padded with av_mallocz as libavcodec requires, and avcodec_free_context
  // frees it together with the context.
  ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(ctx->extradata, config.data(), config.size());
  ctx->extradata_size = static_cast<int>(config.size());
  int samples = -1;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(packet, len) == 0) {
    std::memcpy(packet->data, data, static_cast<std::size_t>(len));
    // One send and one receive; a decoder that needs more input leaves samples at -1, as does a
    // failed open or packet allocation.
    if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, frame) == 0) samples = frame->nb_samples;
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return samples;
}

TEST(LibMediaAudioEncoding, AACFramePayload) {
  auto encoder = Ready(TAudioCompressionType::actAAC, TAudioLaw::alNone, 16000);
  ASSERT_NE(encoder, nullptr);
  // Mono at 8000 Hz takes input frames of 2048 bytes, that is 1024 16-bit samples.
  EXPECT_EQ(dynamic_cast<TAudioEncoderAACIPP&>(*encoder).InputFrameSize, 2048);
  Bytes pcm(1000);
  // Only the odd bytes are set, to a ramp from 0 to 63, so the input is not silence.
  for (std::size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<std::uint8_t>((i / 2) % 64);
  TAudioFrame frame;
  EXPECT_EQ(encoder->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arNotEnoughData);
  const Bytes more(1500, 0x11);
  // 1000 + 1500 = 2500 bytes: one 2048-byte frame is coded and 452 bytes stay.
  ASSERT_EQ(encoder->EncodePCMData(PCM(more), frame), TAudioEncoderResult::arOK);
  EXPECT_EQ(Kept(*encoder), 452);
  EXPECT_EQ(frame.FrameType, 800);
  ASSERT_GE(frame.Len, 12);
  // Seven fixed bytes ending in the AudioSpecificConfig 0x15 0x88 (the 8000 Hz mono case of
  // AudioSpecificConfigBytes), a big-endian length d at offset 7, the byte 2 at offset 11, then
  // exactly d raw AAC bytes from offset 12.
  EXPECT_EQ(Bytes(frame.Data, frame.Data + 7), (Bytes{0, 0, 0, 2, 1, 0x15, 0x88}));
  const std::uint32_t d = BigEndian32(frame.Data + 7);
  EXPECT_EQ(frame.Data[11], 2);
  ASSERT_EQ(static_cast<std::uint32_t>(frame.Len), 12 + d);
  ASSERT_GT(d, 0u);
  // With that same config, the raw bytes decode to 1024 samples per channel, matching the
  // 2048-byte input frame.
  EXPECT_EQ(DecodedSamples({0x15, 0x88}, frame.Data + 12, static_cast<int>(d)), 1024);
}

TEST(LibMediaAudioEncoding, AudioSpecificConfigBytes) {
  const struct {
    std::int32_t Rate;
    std::int32_t Channels;
    Bytes Expected;
  } cases[] = {{8000, 1, {0x15, 0x88}},
               {48000, 2, {0x11, 0x90}},
               {44100, 2, {0x12, 0x10}},
               {9600, 8, {0x17, 0x80, 0x12, 0xC0, 0x40}}};
  // SetDefaults fills every other field, so only the rate and channel count vary; the 9600 Hz,
  // 8-channel case gives five bytes instead of two.
  for (const auto& c : cases) {
    TAACAudioSpecificConfig config;
    config.SetDefaults();
    config.SamplingFrequency = c.Rate;
    config.ChannelConfiguration = c.Channels;
    EXPECT_EQ(config.ToBytes(), c.Expected) << c.Rate;
  }
}

TEST(LibMediaAudioEncoding, SwitchedOffEncoders) {
  base::testing::TTestRegistry registry;
  // Switched off before the encoder is made: it reports itself inactive, Initialize refuses, and
  // encoding returns arError with frame.Data still null.
  WriteSwitch("AudioEncoder_AAC_IPP_Activated", false);
  auto aac = NewAudioEncoder(TAudioCompressionType::actAAC);
  EXPECT_FALSE(aac->GetEncoderActivated());
  EXPECT_FALSE(aac->Initialize({1, 8000, 16}, {TAudioLaw::alNone, 16000}));
  TAudioFrame frame;
  const Bytes pcm = Samples(2048, 0);
  EXPECT_EQ(aac->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arError);
  EXPECT_EQ(frame.Data, nullptr);

  // Switched off after Initialize: its context is still freed (LeakSanitizer
  // reports it otherwise).
  auto g711 = Ready(TAudioCompressionType::actG711, TAudioLaw::alULaw, 64000);
  ASSERT_NE(g711, nullptr);
  WriteSwitch("AudioEncoder_G711_FFMPEG_Activated", false);
  EXPECT_EQ(g711->EncodePCMData(PCM(pcm), frame), TAudioEncoderResult::arError);
  g711.reset();
}

}  // namespace
}  // namespace sentrova::media

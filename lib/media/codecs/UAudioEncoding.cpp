/*
 * Turns PCM into compressed audio frames through three encoders and a factory that picks one by
 * compression type. The G.711 and G.726 encoders share a base: Initialize creates one codec
 * context, and EncodePCMData feeds buffered PCM to the general library's packet routine. The AAC
 * encoder creates its own handle, encodes whole input frames and wraps the output with an
 * AudioSpecificConfig through BuildAACFrame. Every EncodePCMData appends its input to PCMBuffer
 * and deletes only the bytes consumed, so leftover PCM waits for the next call. Initialize must
 * succeed first; otherwise EncodePCMData returns arError.
 */
#include "lib/media/codecs/UAudioEncoding.h"

#include <array>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/media/codecs/USNVCodecAAC.h"
#include "lib/media/codecs/USNVCodecs.h"

namespace sentrova::media {

namespace {

// The third argument, true, is the default value when the switch is absent.
bool SwitchedOn(const char* switchName) {
  return base::ReadRegistryBoolean(base::kGlobalCodecsKey, switchName, true);
}

// Most significant byte first: for example 300 (0x0000012C) is written as 00 00 01 2C.
void PutBigEndian32(base::TBuffer& buffer, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  buffer.AppendBuffer(bytes, 4);
}

}  // namespace

// ---------------------------------------------------------------------------

bool TAudioEncoder::Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo) {
  // Subclasses call this last, after their own setup has succeeded, so Initialized turns true only
  // then.
  PCMInfo = pcmInfo;
  BitstreamInfo = bitstreamInfo;
  Initialized = true;
  return true;
}

TAudioEncoderResult TAudioEncoder::EncodePCMData(const TPCMAudioData&, TAudioFrame&) {
  return TAudioEncoderResult::arError;
}

// ---------------------------------------------------------------------------

TAudioEncoderFFMPEG::~TAudioEncoderFFMPEG() { FreeContext(); }

void TAudioEncoderFFMPEG::FreeContext() {
  // Freed whenever the library can, whatever the switch says.
  if (CodecContext != nullptr && CodecsLibraryLoaded()) CodecsFreeCodec(CodecContext);
  // Nulling the pointer lets Initialize and the destructor both call FreeContext without freeing
  // the same context twice.
  CodecContext = nullptr;
}

bool TAudioEncoderFFMPEG::ActivatedBy(const char* switchName) const {
  return CodecsLibraryLoaded() && SwitchedOn(switchName);
}

bool TAudioEncoderFFMPEG::Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo) {
  if (!GetEncoderActivated() || SNVCodecs.EncodeAudioPacket == nullptr) return false;
  // Cleared before the old context is freed, so a failure below leaves the encoder uninitialised
  // rather than holding a freed context.
  Initialized = false;
  FreeContext();
  codeclib::TCodecAudioParams params;
  params.Channels = pcmInfo.Channels;
  params.SampleRate = pcmInfo.SamplesPerSecond;
  params.BitsPerSample = pcmInfo.BitsPerSample;
  params.BitRate = bitstreamInfo.Bitrate;
  CodecId = ChooseCodecId(bitstreamInfo);
  CodecContext = CodecsCreateAudioEncoder(CodecId, params);
  if (CodecContext == nullptr) return false;
  // PCM left over from an earlier format is dropped.
  PCMBuffer.ClearBuffer(false);
  return TAudioEncoder::Initialize(pcmInfo, bitstreamInfo);
}

TAudioEncoderResult TAudioEncoderFFMPEG::EncodePCMData(const TPCMAudioData& data, TAudioFrame& frame) {
  if (!GetEncoderActivated() || !Initialized) return TAudioEncoderResult::arError;
  PCMBuffer.AppendBuffer(data.Data, data.Len);
  // Stays arError when no packet completes, even if nothing failed; the frame is still filled,
  // with Len 0.
  auto result = TAudioEncoderResult::arError;
  const std::uint8_t* pcm = PCMBuffer.Memory();
  const std::int32_t size = PCMBuffer.GetSize();
  std::int32_t consumed = 0;
  std::int32_t produced = 0;
  // Each pass hands the library the unconsumed PCM and the remaining output room, and it reports
  // its use through taken and written. For example, with 1000 bytes buffered, a pass that takes
  // 640 and writes 80 leaves a second pass from offset 640, with 360 bytes available and 65456
  // bytes of room.
  while (consumed < size) {
    const std::int32_t available = size - consumed;
    const std::int32_t room = kAudioEncoderOutputSize - produced;
    std::int32_t taken = available;
    std::int32_t written = room;
    const std::int32_t rc =
        SNVCodecs.EncodeAudioPacket(CodecContext, pcm + consumed, &taken, OutputBuffer.get() + produced, &written);
    if (rc == codeclib::kPacketFailed || rc == codeclib::kPacketError) return TAudioEncoderResult::arError;
    // Any other code ends the loop and keeps what was encoded so far.
    if (rc != codeclib::kPacketDone) break;
    // A library claiming more than it was given is a failure, not data.
    if (taken < 0 || taken > available || written < 0 || written > room) return TAudioEncoderResult::arError;
    if (taken == 0 && written == 0) break;  // no progress: it would never end
    consumed += taken;
    produced += written;
    result = TAudioEncoderResult::arOK;
  }
  // Unconsumed PCM stays at the front of the buffer for the next call.
  PCMBuffer.DeleteBuffer(consumed);
  // The frame points into OutputBuffer, which the next call overwrites.
  frame.Data = OutputBuffer.get();
  frame.Len = produced;
  frame.Timestamp = data.Timestamp;
  frame.FrameType = FrameType();
  return result;
}

bool TAudioEncoderG711FFMPEG::GetEncoderActivated() const {
  return ActivatedBy("AudioEncoder_G711_FFMPEG_Activated");
}

std::int32_t TAudioEncoderG711FFMPEG::ChooseCodecId(const TAudioBitstreamInfo& bitstreamInfo) const {
  // Any law other than A-law selects u-law.
  return bitstreamInfo.Law == TAudioLaw::alALaw ? codeclib::kAudioEncoderG711ALaw : codeclib::kAudioEncoderG711ULaw;
}

std::uint16_t TAudioEncoderG711FFMPEG::FrameType() const {
  return CodecId == codeclib::kAudioEncoderG711ALaw ? aftG711ALaw : aftG711MuLaw;
}

bool TAudioEncoderG726FFMPEG::GetEncoderActivated() const {
  return ActivatedBy("AudioEncoder_G726_FFMPEG_Activated");
}

std::uint16_t TAudioEncoderG726FFMPEG::FrameType() const {
  // For example, 32000 gives aftG726_32; any bitrate not listed gives 0.
  switch (BitstreamInfo.Bitrate) {
    case 16000: return aftG726_16;
    case 24000: return aftG726_24;
    case 32000: return aftG726_32;
    case 40000: return aftG726_40;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------

TAudioEncoderAACIPP::~TAudioEncoderAACIPP() {
  // EncoderHandle is null when Initialize never got as far as creating one.
  if (EncoderHandle != nullptr && SNVCodecAAC.AACFreeEncoder != nullptr) SNVCodecAAC.AACFreeEncoder(EncoderHandle);
}

bool TAudioEncoderAACIPP::GetEncoderActivated() const {
  return AACLibraryLoaded() && SwitchedOn("AudioEncoder_AAC_IPP_Activated");
}

bool TAudioEncoderAACIPP::Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo) {
  if (!GetEncoderActivated() || SNVCodecAAC.AACCreateEncoder == nullptr || SNVCodecAAC.AACFreeEncoder == nullptr ||
      SNVCodecAAC.AACInitEncoder == nullptr || SNVCodecAAC.AACEncodeData == nullptr) {
    return false;
  }
  Initialized = false;
  // The previous handle is freed before a new one is created; on the first call EncoderHandle is
  // still nullptr.
  SNVCodecAAC.AACFreeEncoder(EncoderHandle);
  EncoderHandle = SNVCodecAAC.AACCreateEncoder();
  if (EncoderHandle == nullptr) return false;
  codeclib::TAACEncoderParams params;
  params.SampleRate = pcmInfo.SamplesPerSecond;
  params.Channels = pcmInfo.Channels;
  params.BitRate = bitstreamInfo.Bitrate;
  params.Stereo = pcmInfo.Channels == 2;
  // Reset so that a library leaving the value unset fails the size check below.
  InputFrameSize = 0;
  if (!SNVCodecAAC.AACInitEncoder(EncoderHandle, &params, &InputFrameSize, &InputFrameSamples)) return false;
  // Without a frame size of its own the encoding loop could never end.
  if (InputFrameSize <= 0 || InputFrameSize > kAudioEncoderOutputSize * 16) return false;
  PCMBuffer.ClearBuffer(false);
  return TAudioEncoder::Initialize(pcmInfo, bitstreamInfo);
}

TAudioEncoderResult TAudioEncoderAACIPP::EncodePCMData(const TPCMAudioData& data, TAudioFrame& frame) {
  if (!GetEncoderActivated() || !Initialized) return TAudioEncoderResult::arError;
  PCMBuffer.AppendBuffer(data.Data, data.Len);
  // Less than one input frame buffered: the bytes are kept and the frame is left untouched.
  if (PCMBuffer.GetSize() < InputFrameSize) return TAudioEncoderResult::arNotEnoughData;
  auto result = TAudioEncoderResult::arError;
  const std::uint8_t* pcm = PCMBuffer.Memory();
  const std::int32_t size = PCMBuffer.GetSize();
  std::int32_t consumed = 0;
  std::int32_t produced = 0;
  // Only whole input frames are encoded. For example, with InputFrameSize 2048 and 5000 bytes
  // buffered, two frames (4096 bytes) are encoded and 904 bytes stay.
  while (size - consumed >= InputFrameSize) {
    const std::int32_t room = kAudioEncoderOutputSize - produced;
    std::int32_t written = room;
    // A failing call or an out-of-range written count stops the loop, but frames already encoded
    // are still returned; the PCM of the failed frame stays buffered.
    if (SNVCodecAAC.AACEncodeData(EncoderHandle, pcm + consumed, InputFrameSize, OutputBuffer.get() + produced,
                                  &written) != 0 ||
        written < 0 || written > room) {
      break;
    }
    consumed += InputFrameSize;
    produced += written;
    result = TAudioEncoderResult::arOK;
  }
  PCMBuffer.DeleteBuffer(consumed);
  // The frame is built only when at least one input frame was encoded.
  if (result == TAudioEncoderResult::arOK) {
    TAACAudioSpecificConfig config;
    config.SetDefaults();
    config.AudioObjectType = 2;
    // The rate and channel count come from this call's data, not from the formats given to
    // Initialize.
    config.SamplingFrequency = data.Info.SamplesPerSecond;
    config.ChannelConfiguration = data.Info.Channels;
    FrameBuffer.ClearBuffer(false);
    BuildAACFrame(frame, FrameBuffer, config.ToBytes(), OutputBuffer.get(), produced, data.Timestamp);
  }
  return result;
}

// ---------------------------------------------------------------------------

std::int32_t TAACAudioSpecificConfig::GetSamplingFrequencyIndex() const {
  // A rate's position in this table is the index written into the config.
  static constexpr std::array<std::int32_t, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                          22050, 16000, 12000, 11025, 8000,  7350};
  for (std::size_t i = 0; i < kRates.size(); ++i)
    if (kRates[i] == SamplingFrequency) return static_cast<std::int32_t>(i);
  // -1 makes ToBytes write the escape index and the explicit rate.
  return -1;
}

base::TBytes TAACAudioSpecificConfig::ToBytes() const {
  base::TBuffer bits;
  // Example: object type 2, 8000 Hz (index 11) and 1 channel give the bits 00010 1011 0001 0 0 0,
  // which are the two bytes 0x15 0x88.
  bits.PutBits(AudioObjectType, 5);
  const std::int32_t index = GetSamplingFrequencyIndex();
  if (index >= 0) {
    bits.PutBits(static_cast<std::uint32_t>(index), 4);
  } else {
    // An unlisted rate such as 8001 takes 5 + 4 + 24 + 4 + 3 = 40 bits, which is five bytes.
    bits.PutBits(15, 4);
    bits.PutBits(static_cast<std::uint32_t>(SamplingFrequency), 24);
  }
  bits.PutBits(static_cast<std::uint32_t>(ChannelConfiguration), 4);
  bits.PutBits(FrameLengthFlag ? 1 : 0, 1);
  bits.PutBits(DependsOnCoreCoder ? 1 : 0, 1);
  bits.PutBits(ExtensionFlag ? 1 : 0, 1);
  return bits.GetBytes();
}

void BuildAACFrame(TAudioFrame& frame, base::TBuffer& frameBuffer, const base::TBytes& config,
                   const std::uint8_t* aacData, std::int32_t aacLen, double timestamp) {
  frameBuffer.ClearBuffer(false);
  // Example: a 2-byte config and 100 data bytes give 00 00 00 02, 01, the config bytes, 00 00 00
  // 64, 02 and the data, 112 bytes in all.
  PutBigEndian32(frameBuffer, static_cast<std::uint32_t>(config.size()));
  const std::uint8_t configChunk = 1;
  frameBuffer.AppendBuffer(&configChunk, 1);
  frameBuffer.AppendBuffer(config);
  PutBigEndian32(frameBuffer, static_cast<std::uint32_t>(aacLen));
  const std::uint8_t dataChunk = 2;
  frameBuffer.AppendBuffer(&dataChunk, 1);
  frameBuffer.AppendBuffer(aacData, aacLen);
  // The frame points into frameBuffer and stays valid until that buffer is next cleared or
  // appended to.
  frame.Data = frameBuffer.Memory();
  frame.Len = frameBuffer.GetSize();
  frame.Timestamp = timestamp;
  frame.FrameType = kAACFrameType;
}

// ---------------------------------------------------------------------------

namespace {
// Each instantiation yields a separate function, so every encoder class has its own maker pointer.
template <class T>
std::unique_ptr<TAudioEncoder> Make() {
  return std::make_unique<T>();
}
}  // namespace

TAudioEncoderClass GetAudioEncoderClass(TAudioCompressionType compression) {
  switch (compression) {
    case TAudioCompressionType::actG711: return &Make<TAudioEncoderG711FFMPEG>;
    case TAudioCompressionType::actG726: return &Make<TAudioEncoderG726FFMPEG>;
    case TAudioCompressionType::actAAC: return &Make<TAudioEncoderAACIPP>;
    default: return nullptr;
  }
}

std::unique_ptr<TAudioEncoder> NewAudioEncoder(TAudioCompressionType compression) {
  const TAudioEncoderClass maker = GetAudioEncoderClass(compression);
  // Unknown types give nullptr; a new encoder still needs Initialize before use.
  return maker != nullptr ? maker() : nullptr;
}

}  // namespace sentrova::media

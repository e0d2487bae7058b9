#pragma once
// Audio encoders: PCM in, compressed audio frames out. G.711 and G.726 run on
// the general codec library, AAC on the AAC library. Each encoder can be
// switched off by a Boolean under "Software\Sentrova\Global\Codecs" (default
// on) and is off while its library is not loaded. An encoder keeps the PCM it
// could not encode yet for the next call; the frame it hands out stays valid
// until its next EncodePCMData or Initialize.
#include <cstdint>
#include <memory>

#include "lib/base/UTBuffer.h"
#include "lib/media/codeclibs/UCodecLibraryAbi.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/playback/UAudioLibrary.h"

namespace sentrova::media {

enum class TAudioEncoderType : std::uint8_t {
  aeNone, aeLPCM, aeG711IPP, aeG711FFMPEG, aeG726IPP, aeG726FFMPEG, aeAACIPP
};
enum class TAudioEncoderResult : std::uint8_t { arOK, arError, arNotEnoughData };

// The room for one call's compressed output.
inline constexpr std::int32_t kAudioEncoderOutputSize = 65536;

class TAudioEncoder {
 public:
  TAudioBitstreamInfo BitstreamInfo;
  TPCMAudioInfo PCMInfo;
  bool Initialized = false;

  TAudioEncoder() = default;
  TAudioEncoder(const TAudioEncoder&) = delete;
  TAudioEncoder& operator=(const TAudioEncoder&) = delete;
  virtual ~TAudioEncoder() = default;

  // The library is loaded and the encoder's switch is on.
  virtual bool GetEncoderActivated() const { return false; }
  // Stores both formats and marks the encoder initialised.
  virtual bool Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo);
  virtual TAudioEncoderResult EncodePCMData(const TPCMAudioData& data, TAudioFrame& frame);
  virtual TAudioCompressionType GetCompressionType() const { return TAudioCompressionType::actNone; }
  virtual TAudioEncoderType GetEncoderType() const { return TAudioEncoderType::aeNone; }
  virtual bool AllowFragmentation() const { return true; }
};

// G.711 and G.726 over the general codec library: one context, the PCM not yet
// encoded and the output of one call.
class TAudioEncoderFFMPEG : public TAudioEncoder {
 public:
  codeclib::THandle CodecContext = nullptr;
  std::int32_t CodecId = 0;
  base::TBuffer PCMBuffer;
  std::unique_ptr<std::uint8_t[]> OutputBuffer{new std::uint8_t[kAudioEncoderOutputSize]};

  ~TAudioEncoderFFMPEG() override;
  bool Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo) override;
  TAudioEncoderResult EncodePCMData(const TPCMAudioData& data, TAudioFrame& frame) override;

 protected:
  // The library's codec id for these formats.
  virtual std::int32_t ChooseCodecId(const TAudioBitstreamInfo& bitstreamInfo) const = 0;
  virtual std::uint16_t FrameType() const = 0;
  bool ActivatedBy(const char* switchName) const;

 private:
  void FreeContext();
};

class TAudioEncoderG711FFMPEG final : public TAudioEncoderFFMPEG {
 public:
  bool GetEncoderActivated() const override;
  TAudioCompressionType GetCompressionType() const override { return TAudioCompressionType::actG711; }
  TAudioEncoderType GetEncoderType() const override { return TAudioEncoderType::aeG711FFMPEG; }

 protected:
  // 1 for A-law, 2 (u-law) for every other law.
  std::int32_t ChooseCodecId(const TAudioBitstreamInfo& bitstreamInfo) const override;
  std::uint16_t FrameType() const override;
};

class TAudioEncoderG726FFMPEG final : public TAudioEncoderFFMPEG {
 public:
  bool GetEncoderActivated() const override;
  TAudioCompressionType GetCompressionType() const override { return TAudioCompressionType::actG726; }
  TAudioEncoderType GetEncoderType() const override { return TAudioEncoderType::aeG726FFMPEG; }

 protected:
  std::int32_t ChooseCodecId(const TAudioBitstreamInfo&) const override { return codeclib::kAudioEncoderG726; }
  // 400 to 403 for 16, 24, 32 and 40 kbit/s; 0 for any other bit rate.
  std::uint16_t FrameType() const override;
};

class TAudioEncoderAACIPP final : public TAudioEncoder {
 public:
  codeclib::THandle EncoderHandle = nullptr;
  std::int32_t InputFrameSize = 0;
  std::int32_t InputFrameSamples = 0;  // the second value the library reports
  base::TBuffer PCMBuffer;
  std::unique_ptr<std::uint8_t[]> OutputBuffer{new std::uint8_t[kAudioEncoderOutputSize]};
  base::TBuffer FrameBuffer;

  ~TAudioEncoderAACIPP() override;
  bool GetEncoderActivated() const override;
  bool Initialize(const TPCMAudioInfo& pcmInfo, const TAudioBitstreamInfo& bitstreamInfo) override;
  TAudioEncoderResult EncodePCMData(const TPCMAudioData& data, TAudioFrame& frame) override;
  TAudioCompressionType GetCompressionType() const override { return TAudioCompressionType::actAAC; }
  TAudioEncoderType GetEncoderType() const override { return TAudioEncoderType::aeAACIPP; }
};

// The AudioSpecificConfig (with GASpecificConfig) of an AAC stream.
struct TAACAudioSpecificConfig {
  std::uint8_t AudioObjectType = 2;
  std::int32_t SamplingFrequency = 8000;
  std::int32_t ChannelConfiguration = 1;
  bool FrameLengthFlag = false;
  bool DependsOnCoreCoder = false;
  bool ExtensionFlag = false;

  void SetDefaults() { *this = TAACAudioSpecificConfig{}; }
  // 0 to 12 for the standard rates from 96000 down to 7350, else -1.
  std::int32_t GetSamplingFrequencyIndex() const;
  // The bit fields, most significant first; an unlisted rate follows the escape
  // index 15 in 24 bits; the last byte is padded with zero bits.
  base::TBytes ToBytes() const;
};

// Writes the AAC payload into frameBuffer (emptied first): the configuration
// and the data, each as a big-endian length, a chunk type (1, 2) and the bytes;
// the frame points at frameBuffer with type 800.
void BuildAACFrame(TAudioFrame& frame, base::TBuffer& frameBuffer, const base::TBytes& config,
                   const std::uint8_t* aacData, std::int32_t aacLen, double timestamp);

inline constexpr std::uint16_t kAACFrameType = 800;

// The encoder class of a compression type: a maker, or nullptr for none.
using TAudioEncoderClass = std::unique_ptr<TAudioEncoder> (*)();
TAudioEncoderClass GetAudioEncoderClass(TAudioCompressionType compression);
// A new encoder of that class, or nullptr.
std::unique_ptr<TAudioEncoder> NewAudioEncoder(TAudioCompressionType compression);

}  // namespace sentrova::media

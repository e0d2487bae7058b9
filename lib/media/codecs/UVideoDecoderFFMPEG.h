#pragma once
// The decoders over the general codec library (libavcodec inside): H.263,
// H.264, H.265 and MPEG-4 in software, and H.264 and H.265 on NVIDIA GPUs.
// The library hands out YUV 4:2:0 pictures (three planes in software, luma and
// interleaved chroma on the GPU), which the image-utility library turns into
// the 24-bit BGR target, rows top-down.
//
// GPU decoders are made through one process-wide manager
// (TVideoDecoderFFMPEGCudaManager, GetCudaManager): it places each new decoder
// on the least loaded GPU as NVML reports it, keeps the live GPU decoders in a
// list with their decoded pixel rate, and every 200 ms samples each GPU's
// decoder load; when a GPU's load stays above CudaMaxDecoderUsage it marks, at
// most once a second, that GPU's least demanding decoder for re-creation
// (TVideoDecoder::RecreationRequested), for its owner to act on.
//
// Locks: the manager lock (process-wide), the decoder list's own lock and the
// general codec library's lock, taken in that order and never the other way
// round. Decoding itself takes none of them.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/base/USimpleObjectList.h"
#include "lib/base/UTThreadTimer.h"
#include "lib/media/codeclibs/UCodecLibraryAbi.h"
#include "lib/media/codecs/USNVNVML.h"
#include "lib/media/codecs/UVideoDecoding.h"

namespace sentrova::media {

class TH264StreamParser;
class TH265Parser;

// Decoding threads of every software decoder made from now on (initially 1).
extern std::atomic<std::int32_t> FFMPEGDecodingThreads;

// One GPU's decoder load over its last five samples.
struct TAverageGPUUsage {
  static constexpr std::size_t kSamples = 5;
  std::array<std::int32_t, kSamples> Samples{};
  std::uint32_t Index = 0;  // where the next sample goes

  void Reset();
  void Add(std::int32_t value);
  // The sum of the five samples / 5, truncated toward zero; samples never
  // written count as 0.
  std::int32_t GetMean() const;
};

// The averages of every GPU, by GPU index.
struct TAverageGPUsUsage {
  std::vector<TAverageGPUUsage> GPUs;

  // Grows the list (new elements reset) until gpu is an index of it, then adds
  // value there. Nothing for a negative gpu.
  void Add(std::int32_t gpu, std::int32_t value);
  // 0 for a gpu outside the list.
  std::int32_t GetMean(std::int32_t gpu) const;
};

class TVideoDecoderFFMPEG;

// The class reference of the FFmpeg family: the codec identifier of
// CreateVideoDecoder besides the decoder class operations.
struct TVideoDecoderFFMPEGClassInfo : TVideoDecoderClassInfo {
  std::int32_t (*GetCodecID)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const sentrova::base::TClassInfo* parent) {
    TVideoDecoderClassInfo::Fill<C>(name, parent);
    GetCodecID = &C::GetCodecID;
  }
};
using TVideoDecoderFFMPEGClass = const TVideoDecoderFFMPEGClassInfo*;

// The base of the six decoders. Not made on its own: each concrete class hands
// its class reference to this constructor, which makes the library decoder for
// that class's codec.
class TVideoDecoderFFMPEG : public TVideoDecoder {
 public:
  using TInfo = TVideoDecoderFFMPEGClassInfo;

  ~TVideoDecoderFFMPEG() override;

  bool IsDecoderReady() const override { return codec_ != nullptr; }
  // Decodes one packet; a decoder with several threads or delayed output
  // answers drNotEnoughData until its first picture comes out.
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;
  // GPU decoders: 1 with CudaDelayedOutput, else 0. Software ones: 1 when
  // FFMPEGDecodingThreads is above 1, else 0.
  int GetFrameDecodingLatency() const override;

  static std::int32_t GetCodecID() { return -1; }
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TStringArray GetDecoderFiles() { return {"SNV64Codecs.dll", "SNV64ImageUtils.dll"}; }

  // The codec identifier of the object's class.
  std::int32_t CodecID() const { return codecId_; }
  bool IsGPUCodec() const;
  // The parameters the library decoder is made with. The first call fixes them:
  // FFMPEGDecodingThreads threads, delayed output for a GPU codec with
  // CudaDelayedOutput, and gpu as the GPU index for a GPU codec (0 otherwise);
  // later calls answer the same and ignore gpu.
  const codeclib::TCodecVideoDecoderParams& GetDecoderParams(std::int32_t gpu);
  // The GPU the parameters name (0 before they are fixed). Fixed before the
  // decoder enters the manager's list, so the manager may read it under the
  // list's lock.
  std::int64_t GPUIndex() const { return params_.GPUIndex; }
  // Frees the library decoder and makes a new one with the same parameters
  // (on the same GPU); the rate meter starts again. Nothing without a decoder.
  // A failed re-creation leaves the decoder not ready.
  void RecreateCodec();
  // Decoded pixels per second over the last window of at least 1000 ms (GPU
  // decoders only; 0 until the first window ends). Any thread.
  std::int64_t PixelRate() const { return pixelRate_.load(std::memory_order_relaxed); }
  // The library decoder (nullptr when none).
  codeclib::THandle Codec() const { return codec_; }

  SENTROVA_CLASS_INFO(TVideoDecoderFFMPEG, TVideoDecoder)

 protected:
  // Makes the library decoder of decoderClass's codec when the library is bound
  // and the class is activated: through the GPU manager for a GPU codec,
  // directly otherwise.
  explicit TVideoDecoderFFMPEG(TVideoDecoderFFMPEGClass decoderClass);

 private:
  friend class TVideoDecoderFFMPEGCudaManager;

  void ResetRateMeter();
  void MeterPixels(std::int64_t pixels);
  // The decoded picture into target, 24-bit BGR: true when converted.
  bool ConvertFrame(codeclib::THandle frame, std::int32_t width, std::int32_t height, TBitmap& target) const;

  const std::int32_t codecId_;
  codeclib::THandle codec_ = nullptr;
  // In the manager's list (GPU decoders); leaves it in the destructor.
  bool registered_ = false;
  // Rate meter.
  std::int64_t decodedPixels_ = 0;
  std::uint32_t meterStart_ = 0;
  std::atomic<std::int64_t> pixelRate_{0};
  // Parameter cache.
  codeclib::TCodecVideoDecoderParams params_;
  bool paramsFilled_ = false;
};

class TVideoDecoderH264FFMPEG : public TVideoDecoderFFMPEG {
 public:
  TVideoDecoderH264FFMPEG() : TVideoDecoderFFMPEG(StaticClass()) {}
  // Decodes from the first 00 00 01 at positions 0 to len - 5; none: drFailed.
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static std::int32_t GetCodecID() { return 0; }
  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH264; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH264I, vftH264P, vftH264B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH264FFMPEG; }

  SENTROVA_CLASS_INFO(TVideoDecoderH264FFMPEG, TVideoDecoderFFMPEG)

 protected:
  explicit TVideoDecoderH264FFMPEG(TVideoDecoderFFMPEGClass decoderClass) : TVideoDecoderFFMPEG(decoderClass) {}
};

class TVideoDecoderMPEG4FFMPEG : public TVideoDecoderFFMPEG {
 public:
  TVideoDecoderMPEG4FFMPEG() : TVideoDecoderFFMPEG(StaticClass()) {}

  static std::int32_t GetCodecID() { return 1; }
  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcMPEG4; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftMPEG4Key, vftMPEG4_101, vftMPEG4_102, vftMPEG4_103}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdMPEG4FFMPEG; }

  SENTROVA_CLASS_INFO(TVideoDecoderMPEG4FFMPEG, TVideoDecoderFFMPEG)
};

class TVideoDecoderH263FFMPEG : public TVideoDecoderFFMPEG {
 public:
  TVideoDecoderH263FFMPEG() : TVideoDecoderFFMPEG(StaticClass()) {}

  static std::int32_t GetCodecID() { return 2; }
  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH263; }
  static TVideoFrameTypeSet GetSupportedFrames() {
    return {vftH263Key, vftH263_201, vftH263_202, vftH263_203, vftH263_204, vftH263_205};
  }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH263FFMPEG; }

  SENTROVA_CLASS_INFO(TVideoDecoderH263FFMPEG, TVideoDecoderFFMPEG)
};

class TVideoDecoderH265FFMPEG : public TVideoDecoderFFMPEG {
 public:
  TVideoDecoderH265FFMPEG() : TVideoDecoderFFMPEG(StaticClass()) {}
  // Decodes from the first H.265 start code; none: drFailed.
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static std::int32_t GetCodecID() { return 3; }
  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH265; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH265I, vftH265P, vftH265B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH265FFMPEG; }

  SENTROVA_CLASS_INFO(TVideoDecoderH265FFMPEG, TVideoDecoderFFMPEG)

 protected:
  explicit TVideoDecoderH265FFMPEG(TVideoDecoderFFMPEGClass decoderClass) : TVideoDecoderFFMPEG(decoderClass) {}
};

// The GPU decoders watch the picture size in key frames: when it changes, the
// library decoder is made again before the frame is decoded (the first key
// frame never does so).
struct TPictureSizeWatch {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  // Stores the size; true when one was stored before and this one differs.
  bool Changed(std::uint32_t width, std::uint32_t height);
};

class TVideoDecoderH264Cuda : public TVideoDecoderH264FFMPEG {
 public:
  TVideoDecoderH264Cuda();
  ~TVideoDecoderH264Cuda() override;
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static std::int32_t GetCodecID() { return 4; }
  // CudaDecodingEnabled and CudaH264Enabled, then the activation value.
  static bool GetDecoderActivated();
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH264Cuda; }

  SENTROVA_CLASS_INFO(TVideoDecoderH264Cuda, TVideoDecoderH264FFMPEG)

 private:
  std::unique_ptr<TH264StreamParser> parser_;
  TPictureSizeWatch size_;
};

class TVideoDecoderH265Cuda : public TVideoDecoderH265FFMPEG {
 public:
  TVideoDecoderH265Cuda();
  ~TVideoDecoderH265Cuda() override;
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static std::int32_t GetCodecID() { return 5; }
  // CudaDecodingEnabled and CudaH265Enabled, then the activation value.
  static bool GetDecoderActivated();
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH265Cuda; }

  SENTROVA_CLASS_INFO(TVideoDecoderH265Cuda, TVideoDecoderH265FFMPEG)

 private:
  std::unique_ptr<TH265Parser> parser_;
  TPictureSizeWatch size_;
};

// The live GPU decoders (not owned). Callers bracket their work with its lock.
class TVideoDecoderFFMPEGList : public sentrova::base::TSimpleLockableObjectList<TVideoDecoderFFMPEG> {
 public:
  TVideoDecoderFFMPEGList() : TSimpleLockableObjectList(false) {}
  // Of the decoders on gpu, in list order: the first with a pixel rate above 0,
  // then any with a strictly lower rate replaces it. nullptr when none
  // qualifies. The caller holds the lock.
  TVideoDecoderFFMPEG* GetLowestDemandingDecoder(std::int64_t gpu) const;
};

class TVideoDecoderFFMPEGCudaManager {
 public:
  // Opens its NVML query and starts its timer ("Cuda Manager", every 200 ms).
  TVideoDecoderFFMPEGCudaManager();
  // Stops the timer (waiting for a pass under way) before anything else goes.
  ~TVideoDecoderFFMPEGCudaManager();
  TVideoDecoderFFMPEGCudaManager(const TVideoDecoderFFMPEGCudaManager&) = delete;
  TVideoDecoderFFMPEGCudaManager& operator=(const TVideoDecoderFFMPEGCudaManager&) = delete;

  // A library decoder of codec for decoder on the GPU that fits best, or
  // nullptr when NVML cannot be read or no GPU is below the limits. A decoder
  // made here is entered in the list.
  codeclib::THandle CreateAVCodec(TVideoDecoderFFMPEG& decoder, std::int32_t codec);
  // Frees avCodec (nothing for nullptr) and takes decoder out of the list.
  void ReleaseAVCodec(TVideoDecoderFFMPEG& decoder, codeclib::THandle avCodec);
  // The GPU with the lowest score, the lower index on a tie; 0 without GPUs.
  std::int32_t GetLeastUsedGPUIndex(const TNVMLData& usage) const;
  // 100 for a GPU outside usage, at or above CudaMaxGPUUsage, or, with
  // CudaLoadBalancing, whose average decoder load is at or above
  // CudaMaxDecoderUsage; otherwise (processor use + average decoder load) / 2.
  std::int32_t GetGPUScore(const TNVMLData& usage, std::int32_t gpu) const;
  // A GPU's average decoder load (0 for one never read). Any thread.
  std::int32_t GetDecoderUsageMean(std::int32_t gpu) const;

  // What the timer runs: reads the load (a failed reading switches the timer
  // off for good), adds each GPU's decoder load to its average and, with
  // CudaLoadBalancing and more than 1000 ms after the last balancing, marks the
  // least demanding decoder of each GPU whose average is above
  // CudaMaxDecoderUsage.
  void TimerPass();

  TVideoDecoderFFMPEGList& Decoders() { return decoders_; }
  sentrova::base::TThreadTimer& Timer() { return *timer_; }

 private:
  // Under the manager lock.
  bool GPUFits(const TNVMLData& usage, std::int32_t gpu) const;

  TNVMLQuery query_;
  // The manager lock guards the query, the averages and the last balancing.
  TAverageGPUsUsage decoderUsage_;
  std::uint32_t lastBalancing_ = 0;
  TVideoDecoderFFMPEGList decoders_;
  // Last: stopped first.
  std::unique_ptr<sentrova::base::TThreadTimer> timer_;
};

// The process-wide manager, made on first use. Valid until the shut-down
// procedure frees it (FreeCudaManager); a later call makes a new one.
TVideoDecoderFFMPEGCudaManager& GetCudaManager();
// Frees the process-wide manager when there is one (the unit's shut-down
// procedure). GPU decoders still alive then free their library decoders
// without it.
void FreeCudaManager();

}  // namespace sentrova::media

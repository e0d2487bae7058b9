/*
 * Implements video decoders built on the codecs library: software H.263, H.264, H.265 and MPEG-4,
 * plus GPU variants of H.264 and H.265, all entered in the decoder factory at load. A decoder
 * creates its library codec in the constructor. A GPU decoder gets its codec from a process-wide
 * manager, which picks the GPU with the lowest score and keeps a list of decoders. Decoding hands
 * a packet to the library and converts the planes of the picture to a 24-bit BGR bitmap. GPU
 * decoders meter their pixel rate, which the manager's 200 ms timer reads to mark one decoder per
 * overloaded GPU for re-creation. Locks are always taken in the order manager lock, then decoder
 * list.
 */
#include "lib/media/codecs/UVideoDecoderFFMPEG.h"

#include <mutex>
#include <stdexcept>

#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/UCudaSwitches.h"
#include "lib/media/codecs/UH264.h"
#include "lib/media/codecs/UH265.h"
#include "lib/media/codecs/USNVCodecs.h"
#include "lib/media/codecs/USNVImageUtils.h"

namespace sentrova::media {

using sentrova::base::TickCount;
using sentrova::base::TicksSince;

// Read only when a decoder first fills its parameters, so a change affects decoders made
// afterwards; GetFrameDecodingLatency reads the current value.
std::atomic<std::int32_t> FFMPEGDecodingThreads{1};

namespace {

// The only status reported as drNotEnoughData; any other negative status is a failure.
constexpr std::int32_t kStatusMoreData = -11;  // AVERROR(EAGAIN)
constexpr std::uint32_t kRateWindowMs = 1000;
constexpr std::uint32_t kBalancingIntervalMs = 1000;
constexpr std::uint32_t kTimerIntervalMs = 200;

// The manager lock, made on first use; it outlives every manager.
std::mutex& ManagerLock() {
  // A function-local static, built once even when threads race on the first call.
  static std::mutex lock;
  return lock;
}

// Under the manager lock.
std::unique_ptr<TVideoDecoderFFMPEGCudaManager>& ManagerInstance() {
  // Emptied only by FreeCudaManager; decoder destructors test it to learn whether a manager still
  // exists.
  static std::unique_ptr<TVideoDecoderFFMPEGCudaManager> manager;
  return manager;
}

// Frees a decoded picture when it goes out of scope.
struct TFrameReference {
  codeclib::THandle Frame;
  // Runs on every return path of DecodeFrameData, including the early failures after the library
  // call.
  ~TFrameReference() {
    if (Frame != nullptr && SNVCodecs.FreeAVFrame != nullptr) SNVCodecs.FreeAVFrame(Frame);
  }
};

// The position of the first 00 00 01 at positions 0 to len - 5; -1 when none.
std::int32_t FindStartCode(const std::uint8_t* data, std::int32_t len) {
  // The bound needs at least five bytes and leaves two after the start code; len 8 tests positions
  // 0 to 3, and len below 5 gives -1. For 00 00 00 01 the match is at position 1, so the first
  // zero is cut off.
  for (std::int32_t i = 0; i <= len - 5; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  return -1;
}

// The unit's procedures with the library's start-up registry: the manager lock
// (already made by any earlier use), and the manager freed at shut-down.
void StartUp() { ManagerLock(); }
// Freeing the manager at shut-down is what makes later GPU decoder destructors free their codecs
// directly.
void ShutDown() { FreeCudaManager(); }
const sentrova::base::TUnitProcs unitProcs(&StartUp, &ShutDown);

// The kinds of this unit in the factory's table.
const bool classesRegistered = [] {
  // Runs during static initialisation, so every decoder kind is in the factory before main code
  // asks for one.
  RegisterVideoDecoderClass(TVideoDecoderH263FFMPEG::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH264FFMPEG::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH264Cuda::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH265FFMPEG::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH265Cuda::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderMPEG4FFMPEG::StaticClass());
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// Load averages

void TAverageGPUUsage::Reset() { *this = TAverageGPUUsage{}; }

void TAverageGPUUsage::Add(std::int32_t value) {
  // A ring buffer: the newest sample overwrites the oldest. The modulo on Index keeps the slot in
  // range even for an Index outside 0..kSamples-1.
  Samples[Index % kSamples] = value;
  Index = (Index + 1) % kSamples;
}

std::int32_t TAverageGPUUsage::GetMean() const {
  std::int64_t sum = 0;
  for (const std::int32_t sample : Samples) sum += sample;
  // Always divides by kSamples, however many samples have been added.
  return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(kSamples));
}

void TAverageGPUsUsage::Add(std::int32_t gpu, std::int32_t value) {
  if (gpu < 0) return;
  // Grows on demand, so a GPU index first seen here gets its own average; a negative index is
  // dropped.
  if (static_cast<std::size_t>(gpu) >= GPUs.size()) GPUs.resize(static_cast<std::size_t>(gpu) + 1);
  GPUs[static_cast<std::size_t>(gpu)].Add(value);
}

std::int32_t TAverageGPUsUsage::GetMean(std::int32_t gpu) const {
  if (gpu < 0 || static_cast<std::size_t>(gpu) >= GPUs.size()) return 0;
  return GPUs[static_cast<std::size_t>(gpu)].GetMean();
}

// ---------------------------------------------------------------------------
// TVideoDecoderFFMPEG

TVideoDecoderFFMPEG::TVideoDecoderFFMPEG(TVideoDecoderFFMPEGClass decoderClass)
    : codecId_(decoderClass->GetCodecID()) {
  // Without the library or with the class switched off, codec_ stays null and every decode returns
  // drFailed. The first GPU decoder creates the manager through GetCudaManager.
  if (CodecsLibraryLoaded() && decoderClass->GetDecoderActivated()) {
    if (IsGPUCodec()) {
      codec_ = GetCudaManager().CreateAVCodec(*this, codecId_);
      // Set only when the manager both made a codec and listed the decoder, which is what the
      // destructor relies on.
      registered_ = codec_ != nullptr;
    } else {
      codec_ = CodecsCreateVideoDecoder(codecId_, GetDecoderParams(0));
    }
  }
  ResetRateMeter();
}

TVideoDecoderFFMPEG::~TVideoDecoderFFMPEG() {
  if (registered_) {
    // A decoder in the manager's list leaves it, with or without a library
    // decoder (a failed re-creation leaves none). After the shut-down freed the
    // manager there is no list to leave. The manager lock keeps the manager
    // alive meanwhile (lock order: manager, then list and library).
    std::lock_guard lock(ManagerLock());
    // The manager frees the codec itself and removes the decoder from its list under the list
    // lock, so a timer pass can never pick a decoder that is being destroyed.
    if (TVideoDecoderFFMPEGCudaManager* manager = ManagerInstance().get()) {
      manager->ReleaseAVCodec(*this, codec_);
      return;
    }
  }
  CodecsFreeCodec(codec_);
}

bool TVideoDecoderFFMPEG::IsGPUCodec() const { return IsGPUVideoCodec(codecId_); }

const codeclib::TCodecVideoDecoderParams& TVideoDecoderFFMPEG::GetDecoderParams(std::int32_t gpu) {
  // Filled once: the GPU chosen at creation and the thread count stay fixed, and RecreateCodec
  // reuses them without asking the manager again.
  if (!paramsFilled_) {
    params_.ThreadCount = FFMPEGDecodingThreads.load();
    params_.DelayedOutput = IsGPUCodec() && CudaDelayedOutput.load();
    params_.GPUIndex = IsGPUCodec() ? gpu : 0;
    paramsFilled_ = true;
  }
  return params_;
}

void TVideoDecoderFFMPEG::RecreateCodec() {
  // A decoder with no codec is never given one here. If creation fails, codec_ becomes null and
  // later decodes return drFailed.
  if (codec_ == nullptr) return;
  CodecsFreeCodec(codec_);
  codec_ = CodecsCreateVideoDecoder(codecId_, params_);
  ResetRateMeter();
}

int TVideoDecoderFFMPEG::GetFrameDecodingLatency() const {
  if (IsGPUCodec()) return CudaDelayedOutput.load() ? 1 : 0;
  return FFMPEGDecodingThreads.load() > 1 ? 1 : 0;
}

void TVideoDecoderFFMPEG::ResetRateMeter() {
  decodedPixels_ = 0;
  meterStart_ = TickCount();
  pixelRate_.store(0, std::memory_order_relaxed);
}

void TVideoDecoderFFMPEG::MeterPixels(std::int64_t pixels) {
  decodedPixels_ += pixels;
  const std::uint32_t elapsed = TicksSince(meterStart_);
  // The rate is published only after a full window; the elapsed time is then at least 1000, so the
  // division is safe. Example: 1920x1080 at 25 frames over 1000 ms gives 2,073,600 * 25 * 1000 /
  // 1000 = 51,840,000 pixels per second.
  if (elapsed < kRateWindowMs) return;
  // An atomic, since the manager's timer thread reads it through PixelRate.
  pixelRate_.store(decodedPixels_ * 1000 / elapsed, std::memory_order_relaxed);
  decodedPixels_ = 0;
  meterStart_ = TickCount();
}

bool TVideoDecoderFFMPEG::ConvertFrame(codeclib::THandle frame, std::int32_t width, std::int32_t height,
                                       TBitmap& target) const {
  if (!ImageUtilsLibraryLoaded() || SNVCodecs.GetAVFrameData == nullptr) return false;
  std::uint8_t* planes[3] = {};
  std::int32_t strides[3] = {};
  // GPU frames are read as two planes and software frames as three; a missing plane fails the
  // conversion.
  const int planeCount = IsGPUCodec() ? 2 : 3;
  for (int i = 0; i < planeCount; ++i) {
    SNVCodecs.GetAVFrameData(frame, i, &planes[i], &strides[i]);
    if (planes[i] == nullptr) return false;
  }
  if (IsGPUCodec()) {
    return SNVImageUtils.ConvertYCbCr420ToBGR != nullptr &&
           SNVImageUtils.ConvertYCbCr420ToBGR(planes[0], strides[0], planes[1], strides[1], target.Pixels(),
                                              target.Stride(), width, height);
  }
  const std::uint8_t* const in[3] = {planes[0], planes[1], planes[2]};
  return SNVImageUtils.ConvertYUV420ToBGR != nullptr &&
         SNVImageUtils.ConvertYUV420ToBGR(in, strides, target.Pixels(), target.Stride(), width, height);
}

TDecodeResult TVideoDecoderFFMPEG::DecodeFrameData(std::uint16_t, const std::uint8_t* data, std::int32_t len,
                                                   TBitmap& target) {
  if (codec_ == nullptr || SNVCodecs.DecodeVideoPacket == nullptr) return TDecodeResult::drFailed;
  std::int32_t width = 0, height = 0, status = 0;
  bool ready = false;
  const TFrameReference frame{SNVCodecs.DecodeVideoPacket(codec_, data, len, &width, &height, &ready, &status)};
  // A non-negative status with no picture ready is also reported as drFailed; only status -11
  // means more data.
  if (status < 0 || !ready || frame.Frame == nullptr)
    return status == kStatusMoreData ? TDecodeResult::drNotEnoughData : TDecodeResult::drFailed;
  if (width <= 0 || height <= 0) return TDecodeResult::drFailed;
  // SetSize errors are turned into drFailed, so no exception leaves the decode call.
  try {
    target.SetSize(width, -height, 24);
  } catch (const std::exception&) {
    return TDecodeResult::drFailed;
  }
  const TDecodeResult result =
      ConvertFrame(frame.Frame, width, height, target) ? TDecodeResult::drOK : TDecodeResult::drFailed;
  // Counted even when the conversion failed. Software decoders never meter, so their rate stays 0.
  if (IsGPUCodec()) MeterPixels(std::int64_t{width} * height);
  return result;
}

// ---------------------------------------------------------------------------
// Software classes

bool TVideoDecoderH263FFMPEG::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
bool TVideoDecoderH264FFMPEG::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
bool TVideoDecoderH265FFMPEG::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
bool TVideoDecoderMPEG4FFMPEG::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }

TDecodeResult TVideoDecoderH264FFMPEG::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                       std::int32_t len, TBitmap& target) {
  // Leading bytes before the first start code are skipped; a packet with none is rejected.
  const std::int32_t start = FindStartCode(data, len);
  if (start < 0) return TDecodeResult::drFailed;
  return TVideoDecoderFFMPEG::DecodeFrameData(frameType, data + start, len - start, target);
}

TDecodeResult TVideoDecoderH265FFMPEG::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                       std::int32_t len, TBitmap& target) {
  std::uint8_t nalType = 0;
  const std::int32_t start = FindH265StartCode(data, len, 0, nalType);
  if (start < 0) return TDecodeResult::drFailed;
  return TVideoDecoderFFMPEG::DecodeFrameData(frameType, data + start, len - start, target);
}

// ---------------------------------------------------------------------------
// GPU classes

bool TPictureSizeWatch::Changed(std::uint32_t width, std::uint32_t height) {
  // The first size is only recorded, since Width and Height start at 0. Example: 1920x1080 then
  // 1280x720 reports a change.
  const bool changed = Width != 0 && Height != 0 && (width != Width || height != Height);
  Width = width;
  Height = height;
  return changed;
}

TVideoDecoderH264Cuda::TVideoDecoderH264Cuda()
    : TVideoDecoderH264FFMPEG(StaticClass()), parser_(std::make_unique<TH264StreamParser>()) {}

TVideoDecoderH264Cuda::~TVideoDecoderH264Cuda() = default;

bool TVideoDecoderH264Cuda::GetDecoderActivated() {
  return CudaDecodingEnabled.load() && CudaH264Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

TDecodeResult TVideoDecoderH264Cuda::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                     std::int32_t len, TBitmap& target) {
  // Parameter sets are parsed only on key frames. A size change re-creates the codec before that
  // key frame is decoded.
  if (IsKeyVideoFrameType(frameType)) {
    parser_->Reset();
    parser_->AddH264Frame(data, len, 0, 0);
    const auto& sps = parser_->Sps();
    if (size_.Changed(static_cast<std::uint32_t>(sps.GetWidth()), static_cast<std::uint32_t>(sps.GetHeight())))
      RecreateCodec();
  }
  return TVideoDecoderH264FFMPEG::DecodeFrameData(frameType, data, len, target);
}

TVideoDecoderH265Cuda::TVideoDecoderH265Cuda()
    : TVideoDecoderH265FFMPEG(StaticClass()), parser_(std::make_unique<TH265Parser>()) {}

TVideoDecoderH265Cuda::~TVideoDecoderH265Cuda() = default;

bool TVideoDecoderH265Cuda::GetDecoderActivated() {
  return CudaDecodingEnabled.load() && CudaH265Enabled.load() && ReadVideoDecoderActivated(GetDecoderType());
}

TDecodeResult TVideoDecoderH265Cuda::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                     std::int32_t len, TBitmap& target) {
  if (IsKeyVideoFrameType(frameType)) {
    parser_->Reset();
    parser_->AddH265Frame(data, len, 0);
    if (size_.Changed(parser_->GetWidth(), parser_->GetHeight())) RecreateCodec();
  }
  return TVideoDecoderH265FFMPEG::DecodeFrameData(frameType, data, len, target);
}

// ---------------------------------------------------------------------------
// The decoder list and the manager

TVideoDecoderFFMPEG* TVideoDecoderFFMPEGList::GetLowestDemandingDecoder(std::int64_t gpu) const {
  TVideoDecoderFFMPEG* lowest = nullptr;
  for (const auto& item : *this) {
    TVideoDecoderFFMPEG* decoder = item.get();
    if (decoder->GPUIndex() != gpu) continue;
    const std::int64_t rate = decoder->PixelRate();
    // The first pick needs a positive rate, so the result is null when the GPU has no decoders or
    // all of them are still at 0.
    if (lowest == nullptr ? rate > 0 : rate < lowest->PixelRate()) lowest = decoder;
  }
  return lowest;
}

TVideoDecoderFFMPEGCudaManager::TVideoDecoderFFMPEGCudaManager()
    : lastBalancing_(TickCount()),
      timer_(std::make_unique<sentrova::base::TThreadTimer>(sentrova::base::TThreadTimerPrecision::pcMedium,
                                                            "Cuda Manager")) {
  timer_->SetInterval(kTimerIntervalMs);
  // TimerPass runs on the timer's own thread, every 200 ms.
  timer_->SetOnTimer([this](sentrova::base::TThreadTimer&) { TimerPass(); });
  timer_->SetEnabled(true);
}

// Released in the body, so the timer is destroyed before any other member, whatever their order of
// declaration.
TVideoDecoderFFMPEGCudaManager::~TVideoDecoderFFMPEGCudaManager() { timer_.reset(); }

std::int32_t TVideoDecoderFFMPEGCudaManager::GetGPUScore(const TNVMLData& usage, std::int32_t gpu) const {
  // 100 marks a GPU as unusable. Otherwise the score is the mean of processor and decoder use,
  // e.g. 40 and 60 give 50.
  if (gpu < 0 || static_cast<std::size_t>(gpu) >= usage.GPUs.size()) return 100;
  const std::int32_t processor = usage.GPUs[static_cast<std::size_t>(gpu)].ProcessorUsage;
  if (processor >= CudaMaxGPUUsage.load()) return 100;
  const std::int32_t decoders = decoderUsage_.GetMean(gpu);
  if (CudaLoadBalancing.load() && decoders >= CudaMaxDecoderUsage.load()) return 100;
  return static_cast<std::int32_t>((std::int64_t{processor} + decoders) / 2);
}

std::int32_t TVideoDecoderFFMPEGCudaManager::GetLeastUsedGPUIndex(const TNVMLData& usage) const {
  std::int32_t best = 0;
  std::int32_t bestScore = 0;
  for (std::size_t i = 0; i < usage.GPUs.size(); ++i) {
    const auto gpu = static_cast<std::int32_t>(i);
    const std::int32_t score = GetGPUScore(usage, gpu);
    // Ties keep the lower index. An empty list gives 0, which GPUFits then rejects.
    if (i == 0 || score < bestScore) {
      best = gpu;
      bestScore = score;
    }
  }
  return best;
}

std::int32_t TVideoDecoderFFMPEGCudaManager::GetDecoderUsageMean(std::int32_t gpu) const {
  std::lock_guard lock(ManagerLock());
  return decoderUsage_.GetMean(gpu);
}

bool TVideoDecoderFFMPEGCudaManager::GPUFits(const TNVMLData& usage, std::int32_t gpu) const {
  if (gpu < 0 || static_cast<std::size_t>(gpu) >= usage.GPUs.size()) return false;
  // The same limits as the score, so even the best GPU may not fit; the decoder then gets no
  // codec.
  if (usage.GPUs[static_cast<std::size_t>(gpu)].ProcessorUsage >= CudaMaxGPUUsage.load()) return false;
  return !CudaLoadBalancing.load() || decoderUsage_.GetMean(gpu) < CudaMaxDecoderUsage.load();
}

codeclib::THandle TVideoDecoderFFMPEGCudaManager::CreateAVCodec(TVideoDecoderFFMPEG& decoder, std::int32_t codec) {
  codeclib::THandle avCodec = nullptr;
  {
    // The usage query and the GPU choice are made under the manager lock; the list lock is taken
    // only after it is released.
    std::lock_guard lock(ManagerLock());
    TNVMLData usage;
    if (query_.GetUsage(usage) == qrOK) {
      const std::int32_t gpu = GetLeastUsedGPUIndex(usage);
      if (GPUFits(usage, gpu)) avCodec = CodecsCreateVideoDecoder(codec, decoder.GetDecoderParams(gpu));
    }
  }
  if (avCodec != nullptr) {
    std::lock_guard lock(decoders_);
    decoders_.Add(&decoder);
  }
  return avCodec;
}

void TVideoDecoderFFMPEGCudaManager::ReleaseAVCodec(TVideoDecoderFFMPEG& decoder, codeclib::THandle avCodec) {
  // Called by the destructor under the manager lock, keeping the order manager lock before list
  // lock.
  CodecsFreeCodec(avCodec);
  std::lock_guard lock(decoders_);
  decoders_.Remove(&decoder);
}

void TVideoDecoderFFMPEGCudaManager::TimerPass() {
  std::vector<std::int32_t> overloaded;
  {
    std::lock_guard lock(ManagerLock());
    TNVMLData usage;
    // Nothing in this code enables the timer again, so one failed query ends sampling and
    // balancing.
    if (query_.GetUsage(usage) != qrOK) {
      timer_->SetEnabled(false);
      return;
    }
    for (std::size_t i = 0; i < usage.GPUs.size(); ++i)
      decoderUsage_.Add(static_cast<std::int32_t>(i), usage.GPUs[i].DecoderUsage);
    // Samples are taken on every 200 ms pass, but balancing runs at most about once per second.
    if (!CudaLoadBalancing.load() || TicksSince(lastBalancing_) <= kBalancingIntervalMs) return;
    for (std::size_t i = 0; i < decoderUsage_.GPUs.size(); ++i)
      if (decoderUsage_.GPUs[i].GetMean() > CudaMaxDecoderUsage.load())
        overloaded.push_back(static_cast<std::int32_t>(i));
    lastBalancing_ = TickCount();
  }
  // The list's lock only after the manager lock is released.
  for (const std::int32_t gpu : overloaded) {
    std::lock_guard lock(decoders_);
    // At most one decoder per overloaded GPU is marked in each balancing round.
    if (TVideoDecoderFFMPEG* decoder = decoders_.GetLowestDemandingDecoder(gpu)) decoder->MarkForRecreation();
  }
}

TVideoDecoderFFMPEGCudaManager& GetCudaManager() {
  std::lock_guard lock(ManagerLock());
  auto& manager = ManagerInstance();
  // Made lazily on first request, under the same lock that FreeCudaManager takes.
  if (!manager) manager = std::make_unique<TVideoDecoderFFMPEGCudaManager>();
  return *manager;
}

void FreeCudaManager() {
  std::unique_ptr<TVideoDecoderFFMPEGCudaManager> manager;
  {
    std::lock_guard lock(ManagerLock());
    // After the move, ManagerInstance is null, so destructors running from now on free their
    // codecs themselves.
    manager = std::move(ManagerInstance());
  }
  // Freed outside the lock: its timer's last pass may be waiting for it.
}

}  // namespace sentrova::media

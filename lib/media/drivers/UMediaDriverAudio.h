#pragma once
// Audio media drivers: TMediaDriverAudio; TMediaDriverAudioInput, the base of
// drivers that receive a camera's audio (with the per-model G.726 bit order);
// TMediaDriverAudioOutput, the base of drivers that play audio on a camera,
// with its encoder and the release timer that ends an output session.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "lib/base/USharedTimer.h"
#include "lib/media/codecs/UAudioEncoding.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UMediaDriver.h"
#include "lib/media/playback/UAudioLibrary.h"

namespace sentrova::media {

class TMediaDriverAudio : public TMediaDriver {
 public:
  using TMediaDriver::TMediaDriver;
  SENTROVA_CLASS_INFO(TMediaDriverAudio, TMediaDriver)
};

struct TMediaDriverAudioInputClassInfo : TMediaDriverClassInfo {
  bool (*IsPersistent)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TMediaDriverClassInfo::Fill<C>(name, parent);
    IsPersistent = &C::IsPersistent;
  }
};

// G.726 frame types rewritten by a bit-order choice: 0 none (the driver's
// default applies), 1 the first four types to the other four, 2 back.
std::uint16_t G726FrameTypeForChoice(std::uint16_t frameType, std::uint8_t choice);

class TMediaDriverAudioInput : public TMediaDriverAudio {
 public:
  using TInfo = TMediaDriverAudioInputClassInfo;
  using TAudioFrameEvent = std::function<void(TMediaDriverAudioInput& sender, const TAudioFrame& frame)>;

  using TMediaDriverAudio::TMediaDriverAudio;

  // Called by the derived driver for every received audio frame: a G.726
  // frame's type follows the model's bit-order choice (the registry value named
  // after the model under the G.726 key, read once per driver; 0, missing or
  // above 2: DefaultG726Endian), activity and media are counted, and
  // OnAudioFrame is raised.
  virtual void DoAudioFrame(const TAudioFrame& frame);
  static bool IsPersistent() { return true; }

  // The bit-order choice of the model (read on first use).
  std::uint8_t G726Endian();

  // 0, 1 or 2; set by a derived driver before it starts.
  std::uint8_t DefaultG726Endian = 0;
  // Raised on the thread that delivers the frame.
  TAudioFrameEvent OnAudioFrame;

  SENTROVA_CLASS_INFO(TMediaDriverAudioInput, TMediaDriverAudio)

 private:
  std::once_flag g726EndianRead_;
  std::uint8_t g726EndianCache_ = 0;
};

class TMediaDriverAudioOutput : public TMediaDriverAudio {
 public:
  using TNotifyEvent = std::function<void(TMediaDriverAudioOutput& sender)>;

  // The media driver; the release timer (500 ms, off) on the calling thread's
  // loop; the G.711 mu-law encoder at 64000 bit/s.
  explicit TMediaDriverAudioOutput(const TCameraConnectionData& connectionData);
  // Releases the timer (on any thread), frees the encoder.
  ~TMediaDriverAudioOutput() override;

  // Frees the encoder and makes the one of compression for 1 channel, 8000
  // samples per second, 16 bits. False (and no encoder) when there is none or
  // it is unavailable.
  bool SetEncoder(TAudioCompressionType compression, const TAudioBitstreamInfo& info);
  bool SetG711Encoder(TAudioLaw law) { return SetEncoder(TAudioCompressionType::actG711, {law, 64000}); }
  // True when the encoder makes a frame of pcmData (an encoder must be set).
  virtual bool EncodeAudio(const TPCMAudioData& pcmData, TAudioFrame& output);
  // After the release step; nothing in the base.
  virtual void AudioOutputReleased() {}
  virtual std::int32_t GetAudioOutputInterval() { return 30000; }
  virtual void SendAudio(const TPCMAudioData& pcmData) {}

  TAudioEncoder* Encoder() const { return encoder_.get(); }
  // Starts the release timer: the release step runs on the creating thread's
  // loop once the interval passes (derived drivers call it as audio goes out).
  sentrova::base::TSharedTimer& ReleaseTimer() { return *releaseTimer_; }

  std::atomic<bool> AudioOutputActive{false};
  TNotifyEvent OnAudioOutputReleased;

  SENTROVA_CLASS_INFO(TMediaDriverAudioOutput, TMediaDriverAudio)

 private:
  // The timer's event: stop it, end the session, tell the owner.
  void ReleaseStep();

  std::unique_ptr<TAudioEncoder> encoder_;
  std::unique_ptr<sentrova::base::TSharedTimer> releaseTimer_;
};

}  // namespace sentrova::media

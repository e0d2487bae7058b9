/*
 * Audio driver bases: input drivers pass each received frame through DoAudioFrame, which may
 * rewrite a G.726 frame type by a bit-order choice read once from the registry per model. Output
 * drivers hold one encoder, replaced as a whole by SetEncoder, and a shared timer whose
 * ReleaseStep clears AudioOutputActive and notifies the owner.
 */
#include "lib/media/drivers/UMediaDriverAudio.h"

#include <thread>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"

namespace sentrova::media {

// Choice 1 moves types 400..403 up by four (401 gives 405); choice 2 moves 404..407 down by four
// (405 gives 401); anything else returns the type unchanged.
std::uint16_t G726FrameTypeForChoice(std::uint16_t frameType, std::uint8_t choice) {
  if (choice == 1 && frameType >= 400 && frameType <= 403) return frameType + 4;
  if (choice == 2 && frameType >= 404 && frameType <= 407) return frameType - 4;
  return frameType;
}

std::uint8_t TMediaDriverAudioInput::G726Endian() {
  // The registry is read once per driver, even if several frame threads call this together.
  std::call_once(g726EndianRead_, [this] {
    const std::int32_t value = sentrova::base::ReadRegistryInteger(sentrova::base::ConfigKeys().DriversAudioG726Endian,
                                                                   ConnectionData().Model, 0);
    // A value below 0 or above 2 is stored as 0, so DoAudioFrame falls back to DefaultG726Endian.
    g726EndianCache_ = value >= 0 && value <= 2 ? static_cast<std::uint8_t>(value) : 0;
  });
  return g726EndianCache_;
}

void TMediaDriverAudioInput::DoAudioFrame(const TAudioFrame& frame) {
  TAudioFrame delivered = frame;
  if (AudioFrameTypeToCompression(frame.FrameType) == TAudioCompressionType::actG726) {
    std::uint8_t choice = G726Endian();
    if (choice == 0) choice = DefaultG726Endian;
    delivered.FrameType = G726FrameTypeForChoice(frame.FrameType, choice);
  }
  FrameReceived();
  if (OnAudioFrame) OnAudioFrame(*this, delivered);
}

TMediaDriverAudioOutput::TMediaDriverAudioOutput(const TCameraConnectionData& connectionData)
    : TMediaDriverAudio(connectionData), releaseTimer_(sentrova::base::CreateSharedTimer()) {
  releaseTimer_->SetInterval(500);
  releaseTimer_->OnTimer = [this](sentrova::base::TSharedTimer&) { ReleaseStep(); };
  SetG711Encoder(TAudioLaw::alULaw);
}

TMediaDriverAudioOutput::~TMediaDriverAudioOutput() {
  sentrova::base::FreeSharedTimer(releaseTimer_);  // on any thread
  encoder_.reset();
}

bool TMediaDriverAudioOutput::SetEncoder(TAudioCompressionType compression, const TAudioBitstreamInfo& info) {
  // The old encoder is dropped first, so a failure below leaves the driver with no encoder.
  encoder_.reset();
  auto encoder = NewAudioEncoder(compression);
  if (encoder == nullptr || !encoder->GetEncoderActivated()) return false;
  encoder->Initialize({1, 8000, 16}, info);
  encoder_ = std::move(encoder);
  return true;
}

bool TMediaDriverAudioOutput::EncodeAudio(const TPCMAudioData& pcmData, TAudioFrame& output) {
  return encoder_ != nullptr && encoder_->EncodePCMData(pcmData, output) == TAudioEncoderResult::arOK;
}

void TMediaDriverAudioOutput::ReleaseStep() {
  releaseTimer_->Stop();
  // The flag is cleared before the owner's event runs, so the handler already sees the session as
  // ended.
  AudioOutputActive = false;
  if (OnAudioOutputReleased) OnAudioOutputReleased(*this);
  AudioOutputReleased();
}

}  // namespace sentrova::media

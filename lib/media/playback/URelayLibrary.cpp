/*
 * Carries relay audio over the command channel and queues registration of the four relay messages
 * for when the unit loads. SaveParams writes the format as a nested record, then the samples,
 * timestamp and cameras; LoadParams reads them back and points AudioData at a buffer the command
 * keeps.
 */
#include "lib/media/playback/URelayLibrary.h"

#include <stdexcept>

#include "lib/base/USerialization.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

// The comma expression runs the registration call during static initialisation; the bool exists
// only to hold that call.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterRelayCommands), true);

}  // namespace

bool TCommCommandRelaySendAudio::SaveParams(TCommParams& params) {
  // A negative length, or a positive length with no buffer, fails before any parameter is written.
  if (AudioData.Len < 0 || (AudioData.Len > 0 && AudioData.Data == nullptr)) return false;
  try {
    params.CreateBytesParam("Info", TRecordSerialization::Serialize(AudioData.Info));
    params.CreateBytesParam("Data", TBytes(AudioData.Data, AudioData.Data + AudioData.Len));
    params.CreateDateTimeParam("Timestamp", AudioData.Timestamp);
    params.CreateStringParam("Cameras", Cameras);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandRelaySendAudio::LoadParams(TCommParams& params) {
  try {
    TCommParams info;
    // The format travels as a nested parameter set read by field name; bytes that do not
    // deserialize fail the load.
    if (!info.Deserialize(params.ReadBytesParam("Info", true))) return false;
    TPCMAudioInfo format;
    format.Channels = info.ReadIntegerParam("Channels");
    format.SamplesPerSecond = info.ReadIntegerParam("SamplesPerSecond");
    format.BitsPerSample = info.ReadIntegerParam("BitsPerSample");
    const TDateTime timestamp = params.ReadDateTimeParam("Timestamp");
    samples_ = params.ReadBytesParam("Data", true);
    Cameras = params.ReadStringParam("Cameras", true);
    AudioData.Info = format;
    AudioData.Timestamp = timestamp;
    // AudioData.Data points into samples_, so it stays valid only while this command lives and
    // until its next load.
    AudioData.Data = samples_.data();
    AudioData.Len = static_cast<std::int32_t>(samples_.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterRelayCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandStartRelay>());
  RegisterCommandClass(CommandClassOf<TCommCommandRelayOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandRelayError>());
  RegisterCommandClass(CommandClassOf<TCommCommandRelaySendAudio>());
}

}  // namespace sentrova::media

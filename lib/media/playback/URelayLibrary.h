#pragma once
// The messages between a client and a media relay: start relaying a camera,
// the relay's acceptance and refusal, and a block of PCM audio to play on
// cameras. The relay itself is not here.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/UMediaKinds.h"
#include "lib/media/playback/UAudioLibrary.h"

namespace sentrova::media {

enum class TRelayErrorCode : std::uint8_t { reLimitReached };
BOOST_DESCRIBE_ENUM(TRelayErrorCode, reLimitReached)

// String "Camera", String "Profile", Bytes "MediaKinds" (the set's byte),
// String "Multicast" ("True"/"False").
class TCommCommandStartRelay : public TCommCommand {
 public:
  TCommCommandStartRelay() = default;
  TCommCommandStartRelay(std::string camera, std::string profile, sentrova::base::TMediaKinds mediaKinds,
                         bool multicast)
      : Camera(std::move(camera)), Profile(std::move(profile)), MediaKinds(mediaKinds), Multicast(multicast) {}
  std::string Camera;
  std::string Profile;
  sentrova::base::TMediaKinds MediaKinds;
  bool Multicast = false;
  SENTROVA_CLASS(TCommCommandStartRelay, (TCommCommand), (Camera, Profile, MediaKinds, Multicast))
};

// Integer "MetadataOffset".
class TCommCommandRelayOK : public TCommCommand {
 public:
  TCommCommandRelayOK() = default;
  explicit TCommCommandRelayOK(std::int32_t metadataOffset) : MetadataOffset(metadataOffset) {}
  std::int32_t MetadataOffset = 0;
  SENTROVA_CLASS(TCommCommandRelayOK, (TCommCommand), (MetadataOffset))
};

// String "ErrorCode": the identifier.
class TCommCommandRelayError : public TCommCommand {
 public:
  TCommCommandRelayError() = default;
  explicit TCommCommandRelayError(TRelayErrorCode errorCode) : ErrorCode(errorCode) {}
  TRelayErrorCode ErrorCode = TRelayErrorCode::reLimitReached;
  SENTROVA_CLASS(TCommCommandRelayError, (TCommCommand), (ErrorCode))
};

// Bytes "Info" (a set of Integer "Channels", "SamplesPerSecond",
// "BitsPerSample"), Bytes "Data" (the Len bytes at AudioData.Data), DateTime
// "Timestamp", String "Cameras".
//
// A message made by the constructor keeps the caller's pointer, which must
// stay valid until the message is saved. A loaded message owns its samples:
// AudioData.Data then points into the message itself.
class TCommCommandRelaySendAudio : public TCommCommand {
 public:
  TCommCommandRelaySendAudio() = default;
  TCommCommandRelaySendAudio(const TPCMAudioData& audioData, std::string cameras)
      : AudioData(audioData), Cameras(std::move(cameras)) {}
  TPCMAudioData AudioData;
  std::string Cameras;

  // False when AudioData.Data is null with a positive Len, or Len is negative.
  bool SaveParams(TCommParams& params) override;
  // False when "Info" is missing or damaged, or "Channels",
  // "SamplesPerSecond", "BitsPerSample" or "Timestamp" is missing or of
  // another kind; "Data" and "Cameras" read as empty when missing.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandRelaySendAudio, (TCommCommand), (Cameras))

 private:
  std::vector<std::uint8_t> samples_;
};

// Registers the four messages; handed to the command-registration list when
// the unit loads.
void RegisterRelayCommands();

}  // namespace sentrova::media

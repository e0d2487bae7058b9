// Every compressed payload of the media library against the cap of its kind.
#include <gtest/gtest.h>

#include <memory>

#include "lib/base/UPayloadLimits.h"
#include "lib/events/tests/PayloadCaps.h"
#include "lib/media/cameras/UCamerasLibrary.h"
#include "lib/media/drivers/UClientObjectStatusLibrary.h"
#include "lib/media/drivers/UMediaProfilesLibrary.h"
#include "lib/media/playback/UAudioLibrary.h"
#include "lib/media/playback/UMobileCameraServerLibrary.h"
#include "lib/media/playback/UPlaybackLibrary.h"
#include "lib/media/server/UServerInfo.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using sentrova::events::test::OneItemListCase;
using sentrova::events::test::PackedMessageCase;
using sentrova::events::test::TPayloadCapCase;

// Gathers one case per compressed payload kind, each pairing that kind's cap constant with sample
// packed bytes and a check. ExpectCapsHold then runs all of them together.
TEST(LibMediaPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  std::vector<TPayloadCapCase> cases;

  // The member pointer names the list field the helper fills. The last string is that field's
  // parameter name.
  cases.push_back(OneItemListCase<TCommCommandServerInfo, &TCommCommandServerInfo::SlaveConnections>(
      "slave server connections", kMaxConnectionListSize, "SlaveConnections"));
  cases.push_back(OneItemListCase<TCommCommandMCSStatus, &TCommCommandMCSStatus::DeviceConnections>(
      "mobile device connections", kMaxConnectionListSize, "DeviceConnections"));
  cases.push_back(OneItemListCase<TCommCommandAudioOutputDeviceGroupDataList,
                                  &TCommCommandAudioOutputDeviceGroupDataList::List>(
      "audio output groups", kMaxAudioGroupListSize, "List"));
  cases.push_back(OneItemListCase<TCommCommandClientObjectStatusData, &TCommCommandClientObjectStatusData::List>(
      "client object status", kMaxClientObjectStatusListSize, "List"));

  // A message holding one named camera. The check passes only if the unpacked message still has
  // exactly one camera, named "Gate".
  TCommCommandSetCameras cameras;
  TCameraData camera;
  camera.General.Name = "Gate";
  cameras.Cameras->Add(camera);
  cases.push_back(PackedMessageCase<TCommCommandSetCameras>(
      "camera list", kMaxCameraListSize, cameras, "Cameras",
      [](const auto& m) { return m.Cameras->Count() == 1 && (*m.Cameras)[0].General.Name == "Gate"; }));

  // A single span half a day long. The serialize call passes false, while the check reads the
  // bytes back with the flag set to true and wants exactly one item.
  auto span = std::make_shared<TPlaybackTimelineRecordingData>();
  span->StartTimestamp = 45000;
  span->EndTimestamp = 45000.5;
  cases.push_back({"playback timeline", kMaxPlaybackTimelineSize, SerializePlaybackTimelineDataList({span}, false),
                   [](const TBytes& packed) {
                     TPlaybackTimelineDataList back;
                     return DeserializePlaybackTimelineDataList(packed, back, true) && back.size() == 1;
                   }});

  // The default profiles text goes in as raw bytes. Its check Base64-encodes them before parsing
  // and expects the default set of two profiles.
  const std::string profiles = GetDefaultMediaProfilesText();
  cases.push_back({"media profiles text", kMaxMediaProfilesTextSize, TBytes(profiles.begin(), profiles.end()),
                   [](const TBytes& packed) {
                     TMediaProfilesList back;
                     return MediaProfilesFromText(Base64EncodeBytes(packed), back, true) && back.Profiles.size() == 2;
                   }});

  sentrova::events::test::ExpectCapsHold(cases);
}

}  // namespace
}  // namespace sentrova::media

// Every compressed payload of the media library against the cap of its kind.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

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
using sentrova::events::test::PackedMessageCase;
using sentrova::events::test::TPayloadCapCase;

// One default item in list, and whether a list holds just one.
template <class TList>
void AddOne(TList& list) {
  list.Add(std::decay_t<decltype(list[0])>{});
}
template <class TList>
bool HoldsOne(const TList& list) {
  return list.Count() == 1;
}

TEST(LibMediaPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  std::vector<TPayloadCapCase> cases;

  TCommCommandServerInfo serverInfo;
  AddOne(serverInfo.SlaveConnections);
  cases.push_back(PackedMessageCase<TCommCommandServerInfo>(
      "slave server connections", kMaxConnectionListSize, serverInfo, "SlaveConnections",
      [](const auto& m) { return HoldsOne(m.SlaveConnections); }));

  TCommCommandMCSStatus mobileStatus;
  AddOne(mobileStatus.DeviceConnections);
  cases.push_back(PackedMessageCase<TCommCommandMCSStatus>(
      "mobile device connections", kMaxConnectionListSize, mobileStatus, "DeviceConnections",
      [](const auto& m) { return HoldsOne(m.DeviceConnections); }));

  TCommCommandAudioOutputDeviceGroupDataList audioGroups;
  AddOne(audioGroups.List);
  cases.push_back(PackedMessageCase<TCommCommandAudioOutputDeviceGroupDataList>(
      "audio output groups", kMaxAudioGroupListSize, audioGroups, "List",
      [](const auto& m) { return HoldsOne(m.List); }));

  TCommCommandClientObjectStatusData objectStatus;
  AddOne(objectStatus.List);
  cases.push_back(PackedMessageCase<TCommCommandClientObjectStatusData>(
      "client object status", kMaxClientObjectStatusListSize, objectStatus, "List",
      [](const auto& m) { return HoldsOne(m.List); }));

  TCommCommandSetCameras cameras;
  TCameraData camera;
  camera.General.Name = "Gate";
  cameras.Cameras->Add(camera);
  cases.push_back(PackedMessageCase<TCommCommandSetCameras>(
      "camera list", kMaxCameraListSize, cameras, "Cameras",
      [](const auto& m) { return m.Cameras->Count() == 1 && (*m.Cameras)[0].General.Name == "Gate"; }));

  auto span = std::make_shared<TPlaybackTimelineRecordingData>();
  span->StartTimestamp = 45000;
  span->EndTimestamp = 45000.5;
  cases.push_back({"playback timeline", kMaxPlaybackTimelineSize, SerializePlaybackTimelineDataList({span}, false),
                   [](const TBytes& packed) {
                     TPlaybackTimelineDataList back;
                     return DeserializePlaybackTimelineDataList(packed, back, true) && back.size() == 1;
                   }});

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

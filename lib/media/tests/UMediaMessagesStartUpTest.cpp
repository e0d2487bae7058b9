/*
 * Checks that the message classes of the client-status, playback, mobile-camera-server, audio,
 * relay and camera groups can be found by name only after the library's start-up has run. Every
 * name is first checked to be unknown. RunInitializationProcs then runs with a test registry in
 * place, and each name must resolve to a class whose created command reports that same name. The
 * finalization procs run last and, like start-up, are expected to return an empty result.
 */
#include <iterator>

#include <gtest/gtest.h>

#include "lib/base/UCommCommand.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/tests/TestFolders.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;

// The messages of the client-status, playback, mobile-camera-server, audio,
// relay and camera units are registered by the library's start-up, not while the
// program loads, and each can then be made from its name.
TEST(LibMediaMessagesStartUp, MessagesComeWithTheHostsStartUp) {
  // Names are grouped in the order of the sizes summed in the static_assert below.
  const char* const names[] = {
      "TCommCommandSetClientObjectStatusMonitor", "TCommCommandClientObjectStatusData",
      "TCommCommandPlaybackOpenSession", "TCommCommandPlaybackSessionOpened", "TCommCommandPlaybackCloseSession",
      "TCommCommandPlaybackExtendSession", "TCommCommandPlaybackSessionUpdated", "TCommCommandPlaybackSessionMessage",
      "TCommCommandPlaybackGetFrame", "TCommCommandPlaybackFrame", "TCommCommandPlaybackGetTimelineData",
      "TCommCommandPlaybackTimelineData", "TCommCommandPlaybackGetSnapshot", "TCommCommandPlaybackSnapshot",
      "TCommCommandPlaybackClearPendingSnapshots", "TCommCommandPlaybackExportStart", "TCommCommandPlaybackExportEnd",
      "TCommCommandPlaybackGetArchivedRecords", "TCommCommandPlaybackArchivedRecords",
      "TCommCommandPlaybackGetAvailableDays", "TCommCommandPlaybackAvailableDays",
      "TCommCommandMCSLoginRequired", "TCommCommandMCSLogin", "TCommCommandMCSLoginResponse", "TCommCommandMCSPing",
      "TCommCommandMCSPong", "TCommCommandMCSGetMobileDeviceList", "TCommCommandMCSMobileDeviceList",
      "TCommCommandMCSGetMobileDevice", "TCommCommandMCSMobileDevice", "TCommCommandMCSSetMobileDevice",
      "TCommCommandMCSDelMobileDevice", "TCommCommandMCSMobileDeviceResponse", "TCommCommandMCSSetMobileDeviceActive",
      "TCommCommandMCSGetConfig", "TCommCommandMCSConfig", "TCommCommandMCSSetConfig",
      "TCommCommandMCSSetConfigResponse", "TCommCommandMCSResetAdminPassword",
      "TCommCommandMCSResetAdminPasswordResponse", "TCommCommandMCSGetStatus", "TCommCommandMCSStatus",
      "TCommCommandGetAudioOutputDeviceGroup", "TCommCommandAudioOutputDeviceGroup",
      "TCommCommandSetAudioOutputDeviceGroup", "TCommCommandDelAudioOutputDeviceGroup",
      "TCommCommandGetAudioOutputDeviceGroupDataList", "TCommCommandAudioOutputDeviceGroupDataList",
      "TCommCommandStartRelay", "TCommCommandRelayOK", "TCommCommandRelayError", "TCommCommandRelaySendAudio",
      "TCommCommandGetCameraData", "TCommCommandCameraData", "TCommCommandSetCameras", "TCommCommandDelCameras",
      "TCommCommandDelCamerasResponse", "TCommCommandGetCamerasStatus", "TCommCommandCamerasStatus",
      "TCommCommandGetCameraSnapshot", "TCommCommandCameraSnapshot", "TCommCommandGetCameraPrivacyModeState",
      "TCommCommandCameraPrivacyModeState", "TCommCommandSetCameraPrivacyModeState", "TCommCommandSetCameraPreset",
      "TCommCommandSetCameraPresetResponse", "TCommCommandNotifyCameraPTZUsage", "TCommCommandGetCameraPTZUsage",
      "TCommCommandCameraPTZUsage", "TCommCommandCameraPTZOutOfSchedule"};
  // Ties the array's length to the group sizes at compile time, 70 names in all, so a name added
  // or dropped from a group fails the build.
  static_assert(std::size(names) == 2 + 19 + 21 + 6 + 4 + 18);
  // This holds only while nothing in the process has run the initialization procs yet.
  for (const char* name : names) EXPECT_EQ(LocateCommandClass(name), nullptr) << name;

  const sentrova::base::testing::TTestRegistry registry;  // the start-up reads settings
  // An empty result is what the test takes as a start-up with nothing reported.
  EXPECT_TRUE(RunInitializationProcs().empty());
  for (const char* name : names) {
    const TCommCommandClass cls = LocateCommandClass(name);
    ASSERT_NE(cls, nullptr) << name;
    // Creating from the located class and reading CommandName back shows that the name maps to the
    // right class, not just to any class.
    EXPECT_EQ(cls->Create()->CommandName(), name);
  }
  EXPECT_TRUE(RunFinalizationProcs().empty());
}

}  // namespace
}  // namespace sentrova::media

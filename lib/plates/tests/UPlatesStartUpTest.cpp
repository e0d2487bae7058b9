/*
 * Checks that the plate library's message classes and edge model catalogue appear only once the
 * start-up procedures run, and that finalization takes the catalogue away again. Each test first
 * confirms that lookup by name fails, opens a test registry for the settings the start-up reads,
 * runs initialization, exercises what it made and then runs finalization. Both procedure runs
 * return a collection that must be empty. The second test also saves, loads and saves each message
 * again to show that its parameters survive a round trip byte for byte.
 */
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "lib/base/UCommCommand.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/plates/ULPREdgeServersData.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::base;

// The bridge and plate-server messages are registered by the library's
// start-up, not while the program loads, and each can then be made from its
// name.
TEST(LibPlatesStartUp, MessagesComeWithTheHostsStartUp) {
  const char* const names[] = {
      "TCommCommandLPRLoginRequired", "TCommCommandLPRLogin", "TCommCommandLPRLoginResponse",
      "TCommCommandLPRPing", "TCommCommandLPRPong", "TCommCommandLPRGetServerHealth",
      "TCommCommandLPRServerHealth", "TCommCommandLPRGetServerConfig", "TCommCommandLPRServerConfig",
      "TCommCommandLPRSetServerConfig", "TCommCommandLPRSetServerConfigResponse",
      "TCommCommandLPRResetAdminPassword", "TCommCommandLPRResetAdminPasswordResponse",
      "TCommCommandLPRGetAPIKeys", "TCommCommandLPRAPIKeys", "TCommCommandLPRAddOrUpdateAPIKeys",
      "TCommCommandLPRAddOrUpdateAPIKeysResponse", "TCommCommandLPRDeleteAPIKeys",
      "TCommCommandLPRDeleteAPIKeysResponse", "TCommCommandLPRGetActiveSessions", "TCommCommandLPRActiveSessions",
      "TCommCommandLPRCreateSession", "TCommCommandLPRCreateSessionResponse", "TCommCommandLPRDeleteSession",
      "TCommCommandLPRDeleteSessionResponse", "TCommCommandLPRClearSessions",
      "TCommCommandLPRClearSessionsResponse", "TCommCommandLPRSessionReady", "TCommCommandLPRSessionInputData",
      "TCommCommandLPRSessionInputDataResponse", "TCommCommandLPRSessionRecognizeLicensePlate",
      "TCommCommandLPRSessionExternalSensorControl", "TCommCommandLPRSessionProcessSingleFrame",
      "TCommCommandLPRLicensePlateData", "TCommCommandLPRProcessSingleFrameResponse",
      "TCommCommandLPRBridgeGetSettings", "TCommCommandLPRBridgeSettings", "TCommCommandLPRBridgeSettingsResponse",
      "TCommCommandLPRBridgeGetServices", "TCommCommandLPRBridgeServices", "TCommCommandLPRBridgeGetConfigList",
      "TCommCommandLPRBridgeConfigDataList", "TCommCommandLPRBridgeSetConfigData",
      "TCommCommandLPRBridgeDelConfigData", "TCommCommandLPRBridgeOK", "TCommCommandLPRBridgeDelOK",
      "TCommCommandLPRBridgeGetStatus", "TCommCommandLPRBridgeStatus"};
  // Before the start-up runs, no name resolves to a class, which shows that registration does not
  // happen while the program loads.
  for (const char* name : names) EXPECT_EQ(LocateCommandClass(name), nullptr) << name;

  // The registry lives until the end of the test, past the finalization at 230, so both procedure
  // runs see it.
  const sentrova::base::testing::TTestRegistry registry;  // the start-up reads settings
  // The returned collection must be empty for the start-up to count as successful here.
  EXPECT_TRUE(RunInitializationProcs().empty());
  for (const char* name : names) {
    const TCommCommandClass cls = LocateCommandClass(name);
    // ASSERT_NE stops the test at the first name that is not registered, before Create is called
    // on a null class.
    ASSERT_NE(cls, nullptr) << name;
    // The object made from the name reports that same name, which ties each registration to the
    // right class.
    EXPECT_EQ(cls->Create()->CommandName(), name);
  }
  EXPECT_TRUE(RunFinalizationProcs().empty());
}

// The 82 plate, list, category, configuration, event and zone messages come
// with the start-up too; each made from its name saves, loads its own
// parameters back and saves the same bytes again.
TEST(LibPlatesStartUp, PlateConfigurationEventAndZoneMessagesComeWithTheStartUp) {
  const char* const names[] = {
      // Plates, lists and categories
      "TCommCommandLPRQueryLicensePlateData", "TCommCommandLPRQueryLicensePlateDataResponse",
      "TCommCommandLPRQueryLicensePlateDataError", "TCommCommandLPRQuerySearchComplete",
      "TCommCommandGetLPRListList", "TCommCommandLPRListList", "TCommCommandGetLPRList", "TCommCommandLPRList",
      "TCommCommandSetLPRList", "TCommCommandDelLPRLists", "TCommCommandLPRListOK",
      "TCommCommandLPRListAddLicensePlate", "TCommCommandLPRListRemoveLicensePlate",
      "TCommCommandGetLPRListLicensePlates", "TCommCommandLPRListLicensePlates", "TCommCommandGetLPRPlateNames",
      "TCommCommandLPRPlateNames", "TCommCommandGetLPRPlatesDataList", "TCommCommandLPRPlatesDataList",
      "TCommCommandGetLPRPlate", "TCommCommandLPRPlate", "TCommCommandSetLPRPlate",
      "TCommCommandLPRPlateImportFromFile", "TCommCommandDelLPRPlates", "TCommCommandLPRPlateOK",
      "TCommCommandGetLPRPlateCategoryGroups", "TCommCommandLPRPlateCategoryGroups",
      "TCommCommandGetLPRPlateCategoryGroupByCategoryText", "TCommCommandLPRPlateCategoryGroupByCategoryText",
      "TCommCommandGetLPRPlateCategoryGroup", "TCommCommandLPRPlateCategoryGroup",
      "TCommCommandSetLPRPlateCategoryGroup", "TCommCommandDelLPRPlateCategoryGroups",
      "TCommCommandLPRPlateCategoryGroupOK", "TCommCommandSetLPRCategoryToPlate",
      "TCommCommandModifyRecognizedLPRPlate", "TCommCommandModifyRecognizedLPRPlateOK", "TCommCommandLPRManualRead",
      "TCommCommandLPRManualReadOK",
      // Configurations, events and zones
      "TCommCommandGetLPRConfigurationCameraConnectionData", "TCommCommandLPRConfigurationCameraConnectionData",
      "TCommCommandGetLPRConfigurationList", "TCommCommandLPRConfigurationList",
      "TCommCommandGetLPRConfigurationDataList", "TCommCommandLPRConfigurationDataList",
      "TCommCommandGetLPRConfiguration", "TCommCommandLPRConfiguration", "TCommCommandGetLPRConfigurationStatus",
      "TCommCommandLPRConfigurationStatus", "TCommCommandGetLPRConfigurationCameraList",
      "TCommCommandLPRConfigurationCameraList", "TCommCommandSetLPRConfigurationRealTimeMonitor",
      "TCommCommandSetLPRConfigurationRealTimeMonitorResponse", "TCommCommandLPRConfigurationRealTimeMonitorData",
      "TCommCommandGetLPRNetworkNames", "TCommCommandLPRNetworkNames", "TCommCommandGetLPRConfigurationOptions",
      "TCommCommandSetLPRConfigurationOptions", "TCommCommandLPRConfigurationOptions",
      "TCommCommandLPRConfigurationOptionsOK", "TCommCommandServerLPRSpeedMetricConfig", "TCommCommandGetLPREvents",
      "TCommCommandLPREvents", "TCommCommandGetLPREvent", "TCommCommandLPREvent", "TCommCommandSetLPREvent",
      "TCommCommandDelLPREvents", "TCommCommandLPREventOK", "TCommCommandLPREventActivate",
      "TCommCommandLPRZoneSubscribe", "TCommCommandLPRZoneSubscribeResponse", "TCommCommandLPRZoneOK",
      "TCommCommandLPRZoneGroupSubscribe", "TCommCommandLPRZoneGroupSubscribeResponse", "TCommCommandLPRZoneGroupOK",
      "TCommCommandLPRZoneVehicleIn", "TCommCommandLPRZoneVehicleOut", "TCommCommandLPRZoneStatistics",
      "TCommCommandLPRZoneDeleteFromZone", "TCommCommandLPRZoneDeleteFromZoneOK", "TCommCommandLPRZoneAddToZone",
      "TCommCommandLPRZoneAddToZoneOK"};
  // The count check keeps the list in step with the 82 messages if a name is added or removed.
  ASSERT_EQ(std::size(names), 82u);
  // None of these names may resolve before the start-up either.
  for (const char* name : names) EXPECT_EQ(LocateCommandClass(name), nullptr) << name;

  const sentrova::base::testing::TTestRegistry registry;
  EXPECT_TRUE(RunInitializationProcs().empty());
  for (const char* name : names) {
    // SCOPED_TRACE attaches the name to every failure in this iteration, including failures from
    // the round trip.
    SCOPED_TRACE(name);
    const TCommCommandClass cls = LocateCommandClass(name);
    // A missing class is reported and skipped, so every other name is still checked and the
    // finalization at 294 still runs.
    if (cls == nullptr) {
      ADD_FAILURE() << "not registered";
      continue;
    }
    // Two separate instances are made so that LoadParams fills a fresh object rather than one that
    // already holds the values.
    const std::unique_ptr<TCommCommand> sent = cls->Create();
    EXPECT_EQ(sent->CommandName(), name);
    TCommParams params, again;
    EXPECT_TRUE(sent->SaveParams(params));
    const std::unique_ptr<TCommCommand> received = cls->Create();
    EXPECT_TRUE(received->LoadParams(params));
    EXPECT_TRUE(received->SaveParams(again));
    // Comparing the bytes of the first and second save shows that loading lost or changed nothing
    // in the default parameters.
    EXPECT_EQ(again.Serialize(), params.Serialize());
  }
  EXPECT_TRUE(RunFinalizationProcs().empty());
}

// The edge model catalogue lives from start-up to shut-down.
TEST(LibPlatesStartUp, EdgeModelCatalogueFollowsTheRegistry) {
  // The catalogue must be null before start-up, so any earlier test's finalization must have
  // cleared it.
  EXPECT_EQ(LPREdgeServerModels(), nullptr);
  const sentrova::base::testing::TTestRegistry registry;
  EXPECT_TRUE(RunInitializationProcs().empty());
  // Start-up creates the catalogue, and the finalization at 303 takes it down again, as the check
  // at 304 shows.
  EXPECT_NE(LPREdgeServerModels(), nullptr);
  EXPECT_TRUE(RunFinalizationProcs().empty());
  EXPECT_EQ(LPREdgeServerModels(), nullptr);
}

}  // namespace
}  // namespace sentrova::plates

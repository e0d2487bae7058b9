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
  for (const char* name : names) EXPECT_EQ(LocateCommandClass(name), nullptr) << name;

  const sentrova::base::testing::TTestRegistry registry;  // the start-up reads settings
  EXPECT_TRUE(RunInitializationProcs().empty());
  for (const char* name : names) {
    const TCommCommandClass cls = LocateCommandClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->Create()->CommandName(), name);
  }
  EXPECT_TRUE(RunFinalizationProcs().empty());
}

// The edge model catalogue lives from start-up to shut-down.
TEST(LibPlatesStartUp, EdgeModelCatalogueFollowsTheRegistry) {
  EXPECT_EQ(LPREdgeServerModels(), nullptr);
  const sentrova::base::testing::TTestRegistry registry;
  EXPECT_TRUE(RunInitializationProcs().empty());
  EXPECT_NE(LPREdgeServerModels(), nullptr);
  EXPECT_TRUE(RunFinalizationProcs().empty());
  EXPECT_EQ(LPREdgeServerModels(), nullptr);
}

}  // namespace
}  // namespace sentrova::plates

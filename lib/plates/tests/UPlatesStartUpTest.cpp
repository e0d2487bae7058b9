#include <gtest/gtest.h>

#include "lib/base/UCommCommand.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/tests/TestFolders.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::base;

// The bridge messages are registered by the library's start-up, not while the
// program loads, and each can then be made from its name.
TEST(LibPlatesStartUp, BridgeMessagesComeWithTheHostsStartUp) {
  const char* const names[] = {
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

}  // namespace
}  // namespace sentrova::plates

#include "lib/base/UConfig.h"

#include <gtest/gtest.h>

#include "lib/base/UMultiInstance.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::TTempFolder;
using sentrova::base::testing::TTestRegistry;

namespace {

namespace fs = std::filesystem;

TEST(LibBaseRegistryReads, OneCallReadsGiveStoredValuesOrDefaults) {
  TTestRegistry registry;
  {
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Sentrova\\Global\\Handles", true));
    config.WriteInteger("MaxMsgPerHandle", 600);
    config.WriteBoolean("Flag", true);
    config.WriteString("Text", "value");
  }
  EXPECT_EQ(ReadRegistryInteger("Software\\Sentrova\\Global\\Handles", "MaxMsgPerHandle", 400), 600);
  EXPECT_EQ(ReadRegistryInteger("Software\\Sentrova\\Global\\Handles", "Missing", 400), 400);
  EXPECT_TRUE(ReadRegistryBoolean("software\\sentrova\\global\\handles", "FLAG", false));
  EXPECT_EQ(ReadRegistryString("Software\\Sentrova\\Global\\Handles", "Text", "d"), "value");
  EXPECT_EQ(ReadRegistryString("Software\\Sentrova\\Global\\Handles", "MaxMsgPerHandle", "d"), "d");
}

TEST(LibBaseMultiInstance, SingleInstanceByDefault) {
  EXPECT_FALSE(TMultiInstance::IsMultiInstance());
  EXPECT_EQ(TMultiInstance::InstanceIDStr(), "");
  EXPECT_EQ(TMultiInstance::InstanceSubDir(), "");
  EXPECT_EQ(TMultiInstance::InstanceDisplayName(), "Sentrova Server - ");
  EXPECT_TRUE(TMultiInstance::CanAccessFolder("anything at all"));
  EXPECT_TRUE(TMultiInstance::CanAccessFolder("/"));
}

}  // namespace

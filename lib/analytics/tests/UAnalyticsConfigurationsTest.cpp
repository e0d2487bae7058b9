#include <string>

#include <gtest/gtest.h>

#include "lib/analytics/UAnalyticsLibrary.Configurations.h"

namespace sentrova::analytics {
namespace {

TEST(LibAnalyticsConfigurations, Defaults) {
  TAnalyticsConfigurationData data;
  data.Name = "Door";
  data.SetDefaults();
  EXPECT_TRUE(data.Active);
  EXPECT_TRUE(data.Name.empty());
}

}  // namespace
}  // namespace sentrova::analytics

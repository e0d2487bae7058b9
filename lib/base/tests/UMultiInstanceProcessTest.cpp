// Runs as a process started with "-instance 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
// from a folder of its own, whose settings file points the machine root of the
// configuration store at the "registry" folder beside it (which holds the
// instance's properties).
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/base/UConfigKeys.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/UMultiInstance.h"
#include "lib/base/URegistry.h"

using namespace sentrova::base;
namespace ip = sentrova::base::instance_properties;

namespace {

const std::string kId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

TEST(LibBaseInstanceProcess, IdentityAndPropertiesComeFromTheSwitch) {
  ASSERT_EQ(RegistryStoreFile(HKEY_LOCAL_MACHINE),
            std::filesystem::path(GetModuleDir()) / "registry" / "local_machine.store");
  ASSERT_TRUE(TMultiInstance::IsMultiInstance());
  EXPECT_EQ(TMultiInstance::InstanceID(), TQUID::CreateNew(kId));
  EXPECT_EQ(TMultiInstance::InstanceIDStr(), kId);
  EXPECT_EQ(TMultiInstance::InstanceSubDir(), "Instance " + kId);
  EXPECT_EQ(TMultiInstance::InstanceDisplayName(), "Sentrova Server - Process Test");
  EXPECT_EQ(TMultiInstance::InstanceDescription(), "Started with the instance switch");

  const TMultiInstanceProperties& p = TMultiInstance::Properties();
  EXPECT_EQ(p.GetIntegerValue(ip::kPortsServer), 9600);
  EXPECT_EQ(p.GetIntegerValue(ip::kPortsAPI), 8601) << "a value of another kind keeps the default";
  EXPECT_TRUE(p.GetBooleanValue(ip::kUsersAdminLock));
  EXPECT_EQ(p.GetStringValue(ip::kInstanceID), kId);
}

TEST(LibBaseInstanceProcess, KeyTableUsesTheInstanceBaseKey) {
  EXPECT_EQ(ConfigKeys().Base, "Software\\Sentrova " + kId);
  EXPECT_EQ(ConfigKeys().DriversAudioG726Endian, "Software\\Sentrova " + kId + "\\Drivers\\Audio\\G726Endian");
  EXPECT_EQ(ConfigKeys().Base32, "Software\\Wow6432Node\\Sentrova");
}

TEST(LibBaseInstanceProcess, FoldersOutsideTheProgramAreRefused) {
  EXPECT_TRUE(TMultiInstance::CanAccessFolder(GetModuleDir() + "logs"));
  EXPECT_FALSE(TMultiInstance::CanAccessFolder("/var/tmp"));
}

}  // namespace

#include "lib/media/devices/UMediaDeviceModels.h"

#include <gtest/gtest.h>

#include "lib/base/UObjectDictionary.h"

namespace sentrova::media {
namespace {

// The process's catalogue, created and freed around each test.
class LibMediaDeviceModels : public ::testing::Test {
 protected:
  void SetUp() override { InitializeMediaDeviceModels(); }
  void TearDown() override { FinalizeMediaDeviceModels(); }
};

TEST_F(LibMediaDeviceModels, LookupsAfterSetReady) {
  TMediaDeviceModel* model = nullptr;
  TFirmwareInfo* firmware = nullptr;
  TMediaDeviceModelsManager& catalogue = *MediaDeviceModels();

  TMediaDeviceModel* one = catalogue.AddModelData(TMediaDeviceType::dtIPCamera, 368, "One", "");
  one->VideoInputs = 1;
  TFirmwareInfo* v10 = one->AddFirmwareData("1.0");
  TMediaDeviceModel* four = catalogue.AddModelData(TMediaDeviceType::dtVideoServer, 368, "Four", "");
  four->VideoInputs = 4;
  TFirmwareInfo* a = four->AddFirmwareData("A");
  TFirmwareInfo* b = four->AddFirmwareData("b");
  catalogue.AddModelData(TMediaDeviceType::dtNVR, 368, "Bare", "");

  // Nothing while the catalogue is not ready.
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("One", "1.0", model, firmware));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(catalogue.LocateModel("One"), nullptr);

  catalogue.SetReady();
  ASSERT_TRUE(LocateMediaDeviceModelFirmware("one", "1.0", model, firmware));
  EXPECT_EQ(model, one);
  EXPECT_EQ(firmware, v10);
  EXPECT_EQ(firmware->Version, "1.0");
  EXPECT_FALSE(one->IsMultiChannelDevice());
  EXPECT_TRUE(four->IsMultiChannelDevice());

  // A firmware named without regard to case, else the latest.
  EXPECT_EQ(four->LocateFirmwareOrLatest("a"), a);
  EXPECT_EQ(four->LocateFirmwareOrLatest("9.9"), b);
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("FOUR", ""), b);
  EXPECT_EQ(four->GetFirmware(0), a);
  EXPECT_EQ(four->GetFirmware(2), nullptr);
  EXPECT_EQ(four->GetFirmware(-1), nullptr);

  // A model without firmware: False with the model set; an unknown one: both nil.
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Bare", "1", model, firmware));
  EXPECT_NE(model, nullptr);
  EXPECT_EQ(firmware, nullptr);
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Five", "1.0", model, firmware));
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Five", "1.0"), nullptr);
}

TEST_F(LibMediaDeviceModels, DuplicateNamesLeaveTheCatalogueNotReadyAndNoCatalogueFindsNothing) {
  TMediaDeviceModelsManager& catalogue = *MediaDeviceModels();
  catalogue.AddModelData(TMediaDeviceType::dtIPCamera, 1, "Cam X", "")->AddFirmwareData("1");
  catalogue.AddModelData(TMediaDeviceType::dtIPCamera, 1, "cam x", "");
  EXPECT_THROW(catalogue.SetReady(), sentrova::base::EDuplicateKey);
  EXPECT_FALSE(catalogue.Ready());
  EXPECT_EQ(catalogue.LocateModel("Cam X"), nullptr);

  FinalizeMediaDeviceModels();
  TMediaDeviceModel* model = nullptr;
  TFirmwareInfo* firmware = nullptr;
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Cam X", "1", model, firmware));
  EXPECT_EQ(model, nullptr);
}

}  // namespace
}  // namespace sentrova::media

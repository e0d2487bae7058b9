/*
 * Checks how camera command messages become named parameter sets and come back. Each test builds a
 * command and writes it with SaveParams or GetParams, then inspects the TCommParams by name or
 * compares it with bytes assembled by the ParamBytes helpers. It then loads a fresh command from
 * those parameters and checks which parameters are written, in what order, which are compressed
 * and when a load fails. A last test checks that translated default texts are replaced whole while
 * other threads read them.
 */
#include "lib/media/cameras/UCamerasLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

// Collects the parameter names in storage order, so a comparison against a vector checks both the
// set of names and their order.
std::vector<std::string> Names(const TCommParams& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params.GetParam(i)->Name());
  return names;
}

TEST(LibMediaCameraMessages, CameraDataCarriesItsModeOnlyInTheData) {
  TCameraData camera;
  camera.General.Name = "Gate";
  camera.General.Connection.Password = "s3cret";
  // The reply is built in cdsView mode, but no Mode parameter is written; the mode only shapes the
  // bytes that Serialize puts in Data.
  TCommCommandCameraData reply(camera, TCameraDataSerializationMode::cdsView);
  reply.RegistrationError = TRegistrationError::reObjectNotFound;
  TCommParams params;
  ASSERT_TRUE(reply.SaveParams(params));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"Data", "RegistrationError"}));
  EXPECT_EQ(params.ReadBytesParam("Data"), camera.Serialize(TCameraDataSerializationMode::cdsView));
  // reObjectNotFound travels as its integer value, which these tests pin at 2.
  EXPECT_EQ(params.ReadIntegerParam("RegistrationError"), 2);

  TCommCommandCameraData back;
  ASSERT_TRUE(back.LoadParams(params));
  // With no Mode parameter to read, the loaded command reports cdsFull even though the sender
  // serialized in cdsView.
  EXPECT_EQ(back.Mode, TCameraDataSerializationMode::cdsFull);
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reObjectNotFound);
  EXPECT_EQ(back.Data.General.Name, "Gate");

  TCommParams withoutResult;
  withoutResult.CreateBytesParam("Data", params.ReadBytesParam("Data"));
  // Data alone is not enough: a missing RegistrationError makes LoadParams return false.
  EXPECT_FALSE(back.LoadParams(withoutResult));
}

TEST(LibMediaCameraMessages, SetCamerasCompressesItsList) {
  TCommCommandSetCameras empty;
  empty.CustomAuditMsg = "why";
  TCommParams params;
  ASSERT_TRUE(empty.SaveParams(params));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"Cameras", "CustomAuditMsg"}));
  const TBytes cameras = params.ReadBytesParam("Cameras");
  // 1024 is the largest inflated size this check allows; an empty list inflates well below it.
  const TDecompressResult inflated = DecompressBytes(cameras, 1024);
  ASSERT_TRUE(inflated.Ok());
  // These are the serialized bytes of an empty list, the same bytes the client object status test
  // expects for its empty list.
  EXPECT_EQ(inflated.Data, (TBytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x43, 0x4F, 0x01, 0x04, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00}));

  TCommCommandSetCameras two;
  TCameraData a, b;
  a.General.Name = "A";
  b.General.Name = "B";
  two.Cameras->Add(a);
  two.Cameras->Add(b);
  TCommParams twoParams;
  ASSERT_TRUE(two.SaveParams(twoParams));
  TCommCommandSetCameras back;
  ASSERT_TRUE(back.LoadParams(twoParams));
  ASSERT_EQ(back.Cameras->Count(), 2);
  EXPECT_EQ((*back.Cameras)[1].General.Name, "B");

  // A payload that does not inflate reads as no bytes: an empty list; the
  // audit text is read in any case.
  TCommParams broken;
  // These bytes do not inflate. LoadParams still returns true and the list ends up empty.
  broken.CreateBytesParam("Cameras", {0x78, 0x9C, 0xFF});
  broken.CreateStringParam("CustomAuditMsg", "m");
  EXPECT_TRUE(back.LoadParams(broken));
  EXPECT_EQ(back.Cameras->Count(), 0);
  EXPECT_EQ(back.CustomAuditMsg, "m");
  // An inflated payload that is not a list fails, the audit text still read.
  TCommParams notAList;
  notAList.CreateBytesParam("Cameras", CompressBytes({0x07, 0x07}));
  // The inflated bytes are not a serialized list, so the load fails.
  EXPECT_FALSE(back.LoadParams(notAList));
  // notAList has no CustomAuditMsg, so reading it gives "", which replaces the "m" left by the
  // previous load; the field was read even though the load failed.
  EXPECT_EQ(back.CustomAuditMsg, "");
}

TEST(LibMediaCameraMessages, CamerasStatusNeedsEveryTotal) {
  TCommCommandCamerasStatus status;
  status.TotalActivated = 1;
  status.TotalFPS = 25;
  status.RecordedBPS = 9;
  status.DiskRateInfo = {1, 2};
  TCameraStatusData row;
  row.Name = "Gate";
  status.Cameras->Add(row);
  TCommParams params;
  ASSERT_TRUE(status.SaveParams(params));
  EXPECT_EQ(Names(params),
            (std::vector<std::string>{"TotalActivated", "TotalDeactivated", "TotalWorking", "TotalConfiguredToRecord",
                                      "TotalWrittingToDisk", "TotalFPS", "TotalFPSRecording",
                                      "HighestRecordingBuffer", "ReceivedBPS", "RecordedBPS", "DiskRateInfo",
                                      "Cameras"}));
  // Unlike TCommCommandSetCameras, the status list is stored as its plain serialization.
  EXPECT_EQ(params.ReadBytesParam("Cameras"), status.Cameras->Serialize());  // not compressed

  TCommCommandCamerasStatus back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.TotalFPS, 25);
  EXPECT_EQ(back.RecordedBPS, 9);
  EXPECT_EQ(back.DiskRateInfo, (TBytes{1, 2}));
  ASSERT_EQ(back.Cameras->Count(), 1);
  EXPECT_EQ((*back.Cameras)[0].Name, "Gate");

  TCommParams withoutFPS;
  // Copies every parameter except TotalFPS, keeping its type. DiskRateInfo and Cameras are the
  // only byte parameters, and all the totals are integers.
  for (const std::string& name : Names(params)) {
    if (name == "TotalFPS") continue;
    if (params.ParamType(name) == TCommParamType::ptInteger)
      withoutFPS.CreateIntegerParam(name, params.ReadIntegerParam(name));
    else
      withoutFPS.CreateBytesParam(name, params.ReadBytesParam(name));
  }
  // Every total is required, so dropping one fails the load.
  EXPECT_FALSE(back.LoadParams(withoutFPS));
}

TEST(LibMediaCameraMessages, DefaultRuleMessagesGolden) {
  TQUID id;
  ASSERT_TRUE(id.FromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  const TRectF crop{0.25f, 0.5f, 0.75f, 1.0f};
  TCommCommandGetCameraSnapshot request(id, "Gate", 45000.5, crop, 640, 480);
  const TBytes cropSet = Cat({Header(4), Entry("Left", kDouble, DoubleData(0.25)),
                              Entry("Top", kDouble, DoubleData(0.5)), Entry("Right", kDouble, DoubleData(0.75)),
                              Entry("Bottom", kDouble, DoubleData(1.0))});
  // The RequestID was parsed from upper-case text but is written in lower case. The crop rectangle
  // is nested as its own four-entry parameter set stored as bytes.
  EXPECT_EQ(request.GetParams().Serialize(),
            Cat({Header(6), Entry("RequestID", kString, TextData("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")),
                 Entry("Camera", kString, TextData("Gate")), Entry("Timestamp", kDouble, DoubleData(45000.5)),
                 Entry("Crop", kBytes, cropSet), Entry("Width", kInteger, IntData(640)),
                 Entry("Height", kInteger, IntData(480))}));
  TCommCommandGetCameraSnapshot back;
  ASSERT_TRUE(back.LoadParams(request.GetParams()));
  EXPECT_EQ(back.Crop, crop);
  EXPECT_EQ(back.RequestID, id);

  TCommCommandDelCameras del("A,B", true, "adm1n", "old");
  // The boolean is written as the text "True", not as an integer.
  EXPECT_EQ(del.GetParams().Serialize(),
            Cat({Header(4), Entry("Cameras", kString, TextData("A,B")),
                 Entry("DeleteRecordings", kString, TextData("True")),
                 Entry("DeleteRecordingsAdminPass", kString, TextData("adm1n")),
                 Entry("DeleteRecordingsReason", kString, TextData("old"))}));

  TCommCommandGetCameraData get("Gate", TCameraDataSerializationMode::cdsView);
  // The mode travels as the name of its enumerator.
  EXPECT_EQ(get.GetParams().Serialize(), Cat({Header(2), Entry("Camera", kString, TextData("Gate")),
                                              Entry("Mode", kString, TextData("cdsView"))}));

  TCommCommandSetCameraPreset preset("Gate", 2, TPreset::Create(7, "Door"));
  const TBytes presetSet =
      Cat({Header(2), Entry("ID", kInteger, IntData(7)), Entry("Description", kString, TextData("Door"))});
  // The preset is nested like the crop: its ID and Description form a parameter set carried in
  // Data.
  EXPECT_EQ(preset.GetParams().Serialize(),
            Cat({Header(3), Entry("Camera", kString, TextData("Gate")), Entry("VCam", kInteger, IntData(2)),
                 Entry("Data", kBytes, presetSet)}));

  TCommCommandCameraPrivacyModeState privacy("Gate", true);
  EXPECT_EQ(privacy.GetParams().Serialize(), Cat({Header(2), Entry("Camera", kString, TextData("Gate")),
                                                  Entry("State", kString, TextData("True"))}));
}

TEST(LibMediaCameraMessages, TranslatedTextsAreReplacedWhole) {
  TranslateCameraTexts();
  EXPECT_EQ(ProfileChangeBookmarkDefaultDescription(), "Troca de perfil de grava\xC3\xA7\xC3\xA3o");
  EXPECT_EQ(SelfHealingBookmarkDefaultDescription(), "Auto-Cura");
  // A default-constructed bookmark takes its Description from the translated text, not from a
  // fixed literal.
  EXPECT_EQ(TCameraDataRecordingSelfHealingBookmark{}.Description, "Auto-Cura");

  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([] {
      // Each read must see the complete translated text even while the main thread translates
      // again. A torn or half-replaced string would fail here.
      for (int i = 0; i < 500; ++i) EXPECT_EQ(SelfHealingBookmarkDefaultDescription(), "Auto-Cura");
    });
  for (int i = 0; i < 200; ++i) TranslateCameraTexts();
  for (std::thread& t : readers) t.join();
}

}  // namespace
}  // namespace sentrova::media

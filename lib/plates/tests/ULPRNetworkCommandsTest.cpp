/*
 * Checks the wire form of the plate-recognition server messages. Each message saves into a
 * parameter set, the set serializes to bytes, and LoadParams reads it back. Golden tests compare
 * those bytes with ones built from the shared entry helpers. Others check which enumeration values
 * and missing keys make loading fail, and how session creation picks its engine data class from
 * the engine type. A final test checks the floors applied to the announcement settings read from
 * the registry.
 */
#include <string>

#include <gtest/gtest.h>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.Carmen.h"
#include "lib/plates/ULPRNetworkCommands.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;

// EXPECT rather than ASSERT keeps the helper returning bytes, so the byte comparison that follows
// still reports.
TBytes Wire(TCommCommand& message) {
  TCommParams params;
  EXPECT_TRUE(message.SaveParams(params));
  return params.Serialize();
}

// Both steps must succeed: bytes that do not form a parameter block fail before the message sees
// them.
template <class M>
bool Load(M& message, const TBytes& bytes) {
  TCommParams params;
  return params.Deserialize(bytes) && message.LoadParams(params);
}

std::unique_ptr<TLPRLicensePlateData> Reading(const char* plate) {
  // Empty metadata except for the plate text, with a fixed timestamp and a small 24-bit picture.
  TLPRLicensePlateMetadata m = TLPRLicensePlateMetadata::Empty();
  m.LicensePlate = plate;
  // A plain black picture: its JPEG decodes and encodes again to the same bytes.
  return std::make_unique<TLPRLicensePlateData>(45000.5, TFastDIB(16, -16, 24), m);
}

TEST(LibPlatesServerMessages, GoldenLoginResponse) {
  TCommCommandLPRLoginResponse response(true, TLPRServerAuthenticationLevel::lalControl);
  // The level enumeration is written by its identifier as text and the boolean as the text True.
  // The fixed 38 bytes checks the encoding length.
  const TBytes golden = Cat({Header(2), Entry("Level", kString, TextData("lalControl")),
                             Entry("OK", kString, TextData("True"))});
  ASSERT_EQ(golden.size(), 38u);
  EXPECT_EQ(Wire(response), golden);
  TCommCommandLPRLoginResponse back;
  ASSERT_TRUE(Load(back, golden));
  EXPECT_TRUE(back.OK);
  EXPECT_EQ(back.Level, TLPRServerAuthenticationLevel::lalControl);

  TCommCommandLPRDeleteSessionResponse deleted("s1", true);
  EXPECT_EQ(Wire(deleted), Cat({Header(2), Entry("Name", kString, TextData("s1")),
                                Entry("OK", kString, TextData("True"))}));
}

TEST(LibPlatesServerMessages, GoldenSingleFrameResponseAndItsEnumerationForms) {
  // With a null plate list only three entries are written. The default TQUID is written as text,
  // and the error code as its ordinal, 7.
  TCommCommandLPRProcessSingleFrameResponse response("s1", TQUID(), TLPRSessionError::lsDiscardedBufferFull, nullptr);
  const TBytes golden =
      Cat({Header(3), Entry("Name", kString, TextData("s1")),
           Entry("RequestID", kString, TextData("00000000-0000-0000-0000-000000000000")),
           Entry("ErrorCode", kInteger, IntData(7))});
  ASSERT_EQ(golden.size(), 87u);
  EXPECT_EQ(Wire(response), golden);

  TCommCommandLPRProcessSingleFrameResponse back;
  // PlateList is filled beforehand to show that loading a response without plates resets it to
  // null.
  back.PlateList = std::make_unique<TLPRLicensePlateDataList>();
  ASSERT_TRUE(Load(back, golden));
  EXPECT_EQ(back.PlateList, nullptr);
  EXPECT_EQ(back.ErrorCode, TLPRSessionError::lsDiscardedBufferFull);

  // Ordinals without an identifier do not load.
  for (std::int32_t code : {3, 8, -1}) {
    const TBytes bad = Cat({Header(3), Entry("Name", kString, TextData("s1")),
                            Entry("RequestID", kString, TextData("00000000-0000-0000-0000-000000000000")),
                            Entry("ErrorCode", kInteger, IntData(code))});
    EXPECT_FALSE(Load(back, bad)) << code;
  }

  // The create-session response writes both enumerations by identifier as text, unlike the frame
  // response's integer error code.
  TCommCommandLPRCreateSessionResponse created("s1", TLPRCreateSessionResponseCode::crcOK,
                                               TLPRSessionError::lsDiscardedBufferFull);
  TCommParams params;
  ASSERT_TRUE(created.SaveParams(params));
  EXPECT_EQ(params.ReadStringParam("SessionErrorCode"), "lsDiscardedBufferFull");
  EXPECT_EQ(params.ReadStringParam("ResponseCode"), "crcOK");
}

TEST(LibPlatesServerMessages, SingleFrameResponseWithReadings) {
  TLPRLicensePlateDataList plates;
  plates.Add(Reading("AAA1111"));
  plates.Add(Reading("BBB2222"));
  const TQUID id = TQUID::CreateNew();
  // The response takes its own copies of the readings rather than the caller's pointers.
  TCommCommandLPRProcessSingleFrameResponse response("s1", id, TLPRSessionError::lsOK, &plates);
  ASSERT_NE(response.PlateList.get(), nullptr);
  EXPECT_NE((*response.PlateList)[0], plates[0]);  // copies

  TCommCommandLPRProcessSingleFrameResponse back;
  ASSERT_TRUE(Load(back, Wire(response)));
  // The request identifier and both readings survive the trip.
  EXPECT_EQ(back.RequestID, id);
  ASSERT_NE(back.PlateList, nullptr);
  ASSERT_EQ(back.PlateList->Count(), 2);
  EXPECT_EQ((*back.PlateList)[1]->LicensePlate, "BBB2222");
  // The JPEG bytes of the loaded reading equal those of the source reading.
  EXPECT_EQ((*back.PlateList)[1]->JPEGData(), plates[1]->JPEGData());
}

TEST(LibPlatesServerMessages, CreateSessionNeedsItsEngineType) {
  TLPRConfigurationEngineDataCarmen carmen;
  carmen.SetDefaults();
  carmen.CarmenData.EnableMMR = true;
  carmen.Options.Advanced.MotionSensitivity = 33;
  TCommCommandLPRCreateSession create("s1", TLPREngineType::lprCarmen, carmen);
  TCommCommandLPRCreateSession back;
  // EngineType chooses the concrete engine data class on load, and the Carmen-specific fields
  // arrive in it.
  ASSERT_TRUE(Load(back, Wire(create)));
  EXPECT_EQ(back.EngineType, TLPREngineType::lprCarmen);
  auto* loaded = dynamic_cast<TLPRConfigurationEngineDataCarmen*>(back.Data.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->CarmenData.EnableMMR);
  EXPECT_EQ(loaded->Options.Advanced.MotionSensitivity, 33);

  TCommParams noEngine;
  noEngine.CreateStringParam("Name", "s1");
  // Without EngineType, loading fails.
  EXPECT_FALSE(back.LoadParams(noEngine));

  TCommParams none;
  none.CreateStringParam("Name", "s2");
  // Engine type 0 loads the base engine data class.
  none.CreateIntegerParam("EngineType", 0);
  ASSERT_TRUE(back.LoadParams(none));
  EXPECT_EQ(back.Name, "s2");
  EXPECT_EQ(typeid(*back.Data), typeid(TLPRConfigurationEngineData));

  none.ClearParams();
  none.CreateStringParam("Name", "s3");
  // An engine type with no matching class fails to load.
  none.CreateIntegerParam("EngineType", 9);
  EXPECT_FALSE(back.LoadParams(none));
}

TEST(LibPlatesServerMessages, GenericFormsAndLists) {
  // The timestamp is written with the double kind and the frame data with the bytes kind.
  TCommCommandLPRSessionInputData input("s1", 45000.25, 3, {1, 2, 3});
  TCommParams params;
  ASSERT_TRUE(input.SaveParams(params));
  ASSERT_NE(params.FindParam("Timestamp"), nullptr);
  EXPECT_EQ(params.FindParam("Timestamp")->GetParamType(), sentrova::base::TCommParamType::ptDouble);
  EXPECT_EQ(params.FindParam("FrameData")->GetParamType(), sentrova::base::TCommParamType::ptBytes);
  EXPECT_EQ(params.ReadBytesParam("FrameData"), (TBytes{1, 2, 3}));

  TLPRServerConfig config;
  config.SetDefaults();
  // The admin password, held as a TSafeString, crosses the wire and reads back as the same text.
  config.General.AdminPassword = TSafeString("s3cret");
  TCommCommandLPRServerConfig configMessage(config, "eth0");
  TCommCommandLPRServerConfig configBack;
  ASSERT_TRUE(Load(configBack, Wire(configMessage)));
  EXPECT_EQ(configBack.ServerConfig.General.AdminPassword.AsString(), "s3cret");
  // The port is the value SetDefaults gave.
  EXPECT_EQ(configBack.ServerConfig.TCP.Port, 8611);
  EXPECT_EQ(configBack.NetworkNames, "eth0");

  TLPRServerHealth health{40, 2048, 37.5};
  TServerInfo info;
  info.UpTime = 99;
  info.DatabaseStatus = "OK";
  TCommCommandLPRServerHealth healthMessage(health, info);
  TCommParams healthParams;
  ASSERT_TRUE(healthMessage.SaveParams(healthParams));
  // The server info travels nested, as one bytes entry.
  EXPECT_EQ(healthParams.FindParam("ServerInfo")->GetParamType(), sentrova::base::TCommParamType::ptBytes);
  TCommCommandLPRServerHealth healthBack;
  ASSERT_TRUE(healthBack.LoadParams(healthParams));
  EXPECT_EQ(healthBack.ServerHealth.AverageGlobalCPUUsage, 37.5);
  EXPECT_EQ(healthBack.ServerInfo.UpTime, 99u);
  EXPECT_EQ(healthBack.ServerInfo.DatabaseStatus, "OK");

  TLPRServerAPIKeyData key;
  key.SetDefaults();
  key.Key = TQUID::CreateNew();
  key.Name = "Portaria";
  TCommCommandLPRAddOrUpdateAPIKeys add(key);
  TCommCommandLPRAddOrUpdateAPIKeys addBack;
  ASSERT_TRUE(Load(addBack, Wire(add)));
  ASSERT_EQ(addBack.Keys.Count(), 1);
  EXPECT_EQ(addBack.Keys[0].Key, key.Key);
  EXPECT_EQ(addBack.Keys[0].Name, "Portaria");
  TCommParams empty;
  // An empty parameter set still loads, and it leaves no keys, dropping the one loaded before.
  EXPECT_TRUE(addBack.LoadParams(empty));
  EXPECT_EQ(addBack.Keys.Count(), 0);

  TCommCommandLPRActiveSessions sessions;
  TLPRServerSessionStatus status;
  status.SetDefaults();
  status.Name = "s1";
  // A CPU time wider than 32 bits must survive the trip unchanged.
  status.CPUTime = 1234567890123;
  sessions.Sessions.Add(status);
  TCommCommandLPRActiveSessions sessionsBack;
  ASSERT_TRUE(Load(sessionsBack, Wire(sessions)));
  ASSERT_EQ(sessionsBack.Sessions.Count(), 1);
  EXPECT_EQ(sessionsBack.Sessions[0].CPUTime, 1234567890123);
  // A resolution left at its default reads back as 0x0.
  EXPECT_EQ(sessionsBack.Sessions[0].Resolution, "0x0");
}

TEST(LibPlatesServerMessages, AnnouncementSettingsHaveFloors) {
  const sentrova::base::testing::TTestRegistry registry;
  AnnouncementInterval = 5000;
  AnnouncementTimeout = 600000;
  // With nothing stored, loading keeps the current values.
  LoadServicesAnnouncementSettings();
  EXPECT_EQ(AnnouncementInterval, 5000);
  EXPECT_EQ(AnnouncementTimeout, 600000);
  {
    sentrova::base::TConfig config(sentrova::base::ctRegistry);
    ASSERT_TRUE(config.Open(sentrova::base::kGlobalServicesAnnouncementKey, true));
    // Stored values below the floors are raised to them: an interval of 200 becomes 1000, and a
    // timeout of 5000 becomes 10000.
    config.WriteInteger("AnnouncementInterval", 200);
    config.WriteInteger("AnnouncementTimeout", 5000);
  }
  LoadServicesAnnouncementSettings();
  EXPECT_EQ(AnnouncementInterval, 1000);
  EXPECT_EQ(AnnouncementTimeout, 10000);
  // Restoring the globals keeps later tests from seeing the raised values.
  AnnouncementInterval = 5000;
  AnnouncementTimeout = 600000;
}

}  // namespace
}  // namespace sentrova::plates

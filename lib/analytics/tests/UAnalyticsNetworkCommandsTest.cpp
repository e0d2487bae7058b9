/*
 * Checks the analytics server commands. It covers exact byte images, typed parameters, record
 * defaults, and loads that pick a concrete engine or event class from an integer type. It also
 * covers the limits on the packed zone list and lookup of every command by name. Constructors
 * throw for a base engine configuration or a base event, because neither has a type to send. The
 * load tests start from a constructed message, pass its parameter set to a default object and
 * compare fields. Hand-built sets check that a missing type, an unknown type or undecodable list
 * bytes are refused.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "lib/analytics/UAnalyticsNetworkCommands.h"
#include "lib/analytics/UTAnalyticsEngineVCA.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using namespace sentrova::base;

// A gzip stream of `mebibytes` MiB of zeros: one small member repeated.
TBytes GzipZeros(int mebibytes) {
  // One member is compressed once and then repeated, so the result unpacks to mebibytes MiB while
  // being cheap to build.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  // The bound plus spare room for the gzip header and trailer lets a single Z_FINISH call produce
  // the whole member.
  std::vector<std::uint8_t> member(compressBound(zeros.size()) + 32);
  z_stream z{};
  // A window-bits value of 31 selects the gzip wrapper in zlib instead of the plain zlib header.
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = const_cast<std::uint8_t*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = member.data();
  z.avail_out = static_cast<uInt>(member.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  member.resize(z.total_out);
  deflateEnd(&z);
  TBytes out;
  // Concatenated gzip members form one multi-member stream, so an unpacker that reads on past the
  // first member sees all of them.
  for (int i = 0; i < mebibytes; ++i) out.insert(out.end(), member.begin(), member.end());
  return out;
}

TEST(LibAnalyticsServerMessages, Golden) {
  auto own = CreateAnalyticsEngineConfigurationData(TAnalyticsEngineType::atSentrova);
  TCommCommandAnalyticsCreateSession create("s", *own);
  const TBytes data = own->Serialize();
  // The default engine data serializes to 96 bytes, and the whole message to 142 bytes.
  ASSERT_EQ(data.size(), 96u);
  // The engine type travels as an Integer ahead of the data, and the default engine is expected to
  // be sent as 1.
  const TBytes createGolden = Cat({Header(3), Entry("Name", kString, TextData("s")),
                                   Entry("EngineType", kInteger, IntData(1)), Entry("Data", kBytes, data)});
  ASSERT_EQ(createGolden.size(), 142u);
  EXPECT_EQ(create.GetParams().Serialize(), createGolden);

  TCommCommandAnalyticsLoginResponse login(true, TAnalyticsServerAuthenticationLevel::aalControl);
  const TBytes loginGolden =
      Cat({Header(2), Entry("Level", kString, TextData("aalControl")), Entry("OK", kString, TextData("True"))});
  ASSERT_EQ(loginGolden.size(), 38u);
  EXPECT_EQ(login.GetParams().Serialize(), loginGolden);
}

TEST(LibAnalyticsServerMessages, GenericForms) {
  TCommCommandAnalyticsCreateSessionResponse response("s", TAnalyticsCreateSessionResponseCode::crcOK,
                                                      TAnalyticsSessionError::seErrorDecoding);
  // The session error is sent by name, so a receiver reads the text "seErrorDecoding".
  EXPECT_EQ(response.GetParams().ReadStringParam("SessionErrorCode"), "seErrorDecoding");

  TCommCommandAnalyticsSessionInputData input("s", 45000.5, 3, TBytes{1, 2, 3});
  TCommParams& inputParams = input.GetParams();
  // The timestamp uses a Double entry and the frame a Bytes entry, not text.
  EXPECT_EQ(inputParams.ParamType("Timestamp"), TCommParamType::ptDouble);
  EXPECT_EQ(inputParams.ParamType("FrameData"), TCommParamType::ptBytes);
  TCommCommandAnalyticsSessionInputData inputBack;
  ASSERT_TRUE(inputBack.LoadParams(inputParams));
  EXPECT_EQ(inputBack.Timestamp, 45000.5);
  EXPECT_EQ(inputBack.FrameData, (TBytes{1, 2, 3}));

  // 0xFFFFFFFF fills all 32 bits; it travels in an Integer entry and must load back unchanged.
  TCommCommandAnalyticsSessionSetCounter counter("s", 2, 0xFFFFFFFFu);
  EXPECT_EQ(counter.GetParams().ParamType("Value"), TCommParamType::ptInteger);
  TCommCommandAnalyticsSessionSetCounter counterBack;
  ASSERT_TRUE(counterBack.LoadParams(counter.GetParams()));
  EXPECT_EQ(counterBack.Value, 0xFFFFFFFFu);

  // The configuration record travels whole, the password as a String.
  TAnalyticsServerConfig config;
  config.General.AdminPassword = "secret";
  config.TCP.SSL.UseSSL = true;
  config.TCP.SSL.MinVersion = TSSLVersionMethod::sslVerSSL3;
  // The network names are sent next to the record as a separate comma-joined text.
  TCommCommandAnalyticsServerConfig configMessage(config, "a,b");
  TCommCommandAnalyticsServerConfig configBack;
  ASSERT_TRUE(configBack.LoadParams(configMessage.GetParams()));
  EXPECT_EQ(configBack.ServerConfig, config);
  EXPECT_EQ(configBack.NetworkNames, "a,b");
}

TEST(LibAnalyticsServerMessages, ConfigDefaults) {
  TAnalyticsServerConfig config;
  config.TCP.Port = 1;
  config.General.Network.clear();
  // SetDefaults overwrites values already set: port 1 becomes 8610, and the empty network name is
  // filled in.
  config.SetDefaults();
  EXPECT_EQ(config.TCP.Port, 8610);
  EXPECT_EQ(config.TCP.SSL.Port, 8410);
  EXPECT_EQ(config.General.Network, "Sentrova Analytics");
  EXPECT_EQ(config.TCP.SSL.MinVersion, TSSLVersionMethod::sslVerTLS1_2);
  // GetPort gives 0 while UseSSL is false and the SSL port once it is true, here 8410.
  EXPECT_EQ(config.TCP.SSL.GetPort(), 0);
  config.TCP.SSL.UseSSL = true;
  EXPECT_EQ(config.TCP.SSL.GetPort(), 8410);

  TAnalyticsServerStatus status{"host", 1, 2, 3, 4};
  // Every field set in the brace list returns to its default.
  status.SetDefaults();
  EXPECT_EQ(status, TAnalyticsServerStatus{});
}

TEST(LibAnalyticsServerMessages, CreateSessionAndEventLoads) {
  TAnalyticsEngineConfigurationData none;
  try {
    // An engine configuration without a concrete engine type cannot be sent, so the constructor
    // throws.
    TCommCommandAnalyticsCreateSession bad("s", none);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid engine type");
  }
  TAnalyticsEvent baseEvent;
  try {
    TCommCommandAnalyticsEvent bad("s", baseEvent);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid event type");
  }

  TAnalyticsEngineConfigurationDataVCACore core;
  core.Width = 320;
  core.Data.Zones.Zones.resize(1);
  core.Data.Zones.Zones[0].Name = "Gate";
  TCommCommandAnalyticsCreateSession create("cam", core);
  TCommCommandAnalyticsCreateSession back;
  ASSERT_TRUE(back.LoadParams(create.GetParams()));
  // The loader built the VCA core class from the EngineType entry, which makes the static_cast
  // below valid.
  ASSERT_EQ(back.Data->EngineType(), TAnalyticsEngineType::atVCACore);
  EXPECT_EQ(back.Data->Width, 320);
  EXPECT_EQ(static_cast<TAnalyticsEngineConfigurationDataVCACore&>(*back.Data).Data, core.Data);

  // 0 sends an explicit EngineType of zero, while -1 stands for no EngineType entry at all; both
  // loads must fail.
  for (int engineType : {0, -1}) {
    TCommParams params;
    params.CreateStringParam("Name", "s");
    if (engineType == 0) params.CreateIntegerParam("EngineType", 0);
    TCommCommandAnalyticsCreateSession load;
    EXPECT_FALSE(load.LoadParams(params)) << engineType;
  }

  TAnalyticsEventCountingLineA line;
  line.ID = 4;
  line.StartTime = 45000;
  line.JPEGData = {0xFF, 0xD8};
  TCommCommandAnalyticsEvent event("cam", line);
  TCommParams& eventParams = event.GetParams();
  // The counting line A event is expected to be sent with type 15.
  EXPECT_EQ(eventParams.ReadIntegerParam("EventType"), 15);
  TCommCommandAnalyticsEvent eventBack;
  ASSERT_TRUE(eventBack.LoadParams(eventParams));
  // The loader must rebuild the same concrete class, not the base event.
  ASSERT_NE(dynamic_cast<TAnalyticsEventCountingLineA*>(eventBack.Data.get()), nullptr);
  EXPECT_EQ(eventBack.Data->ID, 4);
  EXPECT_EQ(eventBack.Data->JPEGData, line.JPEGData);

  TCommParams wrongType;
  wrongType.CreateStringParam("Name", "cam");
  // Type 63 with data from a counting line event is refused, so the loader does not infer the
  // class from the data.
  wrongType.CreateIntegerParam("EventType", 63);
  wrongType.CreateBytesParam("Data", line.Serialize());
  EXPECT_FALSE(eventBack.LoadParams(wrongType));
}

TEST(LibAnalyticsServerMessages, CompressedLists) {
  TAnalyticsZoneList zones;
  zones.Width = 640;
  zones.Height = 480;
  auto zone = std::make_unique<TAnalyticsZone>();
  zone->ID = 3;
  zone->Name = "Door";
  zones.Add(std::move(zone));
  TCommCommandAnalyticsZoneList message("cam", zones);
  TCommCommandAnalyticsZoneList back;
  ASSERT_TRUE(back.LoadParams(message.GetParams()));
  EXPECT_EQ(back.Name, "cam");
  ASSERT_EQ(back.List.Count(), 1);
  EXPECT_EQ(back.List[0]->Name, "Door");
  EXPECT_EQ(back.List.Width, 640);

  struct TCase {
    const char* Name;
    TBytes List;
  };
  // An unpacked list, a stream that unpacks past 256 MiB, and a stream cut off after its header
  // must each fail the load.
  const TCase cases[] = {
      {"uncompressed", zones.Serialize()},
      {"unpacks past 256 MiB", GzipZeros(257)},
      {"damaged", TBytes{0x78, 0x9C, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCommParams params;
    params.CreateStringParam("Name", "cam");
    params.CreateBytesParam("List", c.List);
    TCommCommandAnalyticsZoneList load;
    EXPECT_FALSE(load.LoadParams(params));
  }
}

TEST(LibAnalyticsServerMessages, AllRegisteredByName) {
  // Registration is run explicitly here before any name lookup.
  RegisterAnalyticsNetworkCommands();
  const char* names[] = {
      "TCommCommandAnalyticsLoginRequired", "TCommCommandAnalyticsLogin",
      "TCommCommandAnalyticsLoginResponse", "TCommCommandAnalyticsPing",
      "TCommCommandAnalyticsPong", "TCommCommandAnalyticsGetServerHealth",
      "TCommCommandAnalyticsServerHealth", "TCommCommandAnalyticsGetServerConfig",
      "TCommCommandAnalyticsServerConfig", "TCommCommandAnalyticsSetServerConfig",
      "TCommCommandAnalyticsSetServerConfigResponse", "TCommCommandAnalyticsResetAdminPassword",
      "TCommCommandAnalyticsResetAdminPasswordResponse", "TCommCommandAnalyticsCreateSession",
      "TCommCommandAnalyticsCreateSessionResponse", "TCommCommandAnalyticsDeleteSession",
      "TCommCommandAnalyticsDeleteSessionResponse", "TCommCommandAnalyticsClearSessions",
      "TCommCommandAnalyticsClearSessionsResponse", "TCommCommandAnalyticsSessionReady",
      "TCommCommandAnalyticsSessionStartTimeout", "TCommCommandAnalyticsSessionInputData",
      "TCommCommandAnalyticsSessionInputDataResponse", "TCommCommandAnalyticsSessionSetCounter",
      "TCommCommandAnalyticsObjectsList", "TCommCommandAnalyticsCounterList",
      "TCommCommandAnalyticsZoneList", "TCommCommandAnalyticsEvent",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const TCommCommandClass commandClass = LocateCommandClass(name);
    ASSERT_NE(commandClass, nullptr);
    EXPECT_EQ(commandClass->Create()->CommandName(), name);
  }
  // Empties the mapping so later lookups start without these classes.
  FreeCommandMapping();
}

}  // namespace
}  // namespace sentrova::analytics

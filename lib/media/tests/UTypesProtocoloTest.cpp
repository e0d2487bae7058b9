/*
 * Tests the connection records built from camera settings: TCameraConnectionData and the
 * analytics, LPR and I/O records beside it. The records serialize through TCommParams as one typed
 * parameter per three-letter key in a fixed order. Deserialize fails when a mandatory key is
 * missing or has another type. The loaders copy the camera's general connection fields and then
 * pick a media profile from the profile list stored as text in the camera's streaming settings,
 * throwing EErrorProfileNotFound when none can be chosen. Camera builds a fixed camera, Full
 * builds a record with every extra field set, and CopyExcept rebuilds a parameter set without one
 * key.
 */
#include "lib/media/drivers/UTypesProtocolo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/USerialization.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

TMediaProfileData Profile(std::string name, bool audio) {
  // Profiles differ only by name, compression and whether audio is on, which is enough to tell
  // which one a loader chose.
  TMediaProfileData p;
  p.Name = std::move(name);
  p.Video.Compression = TVideoCompressionType::vcH264;
  p.Audio.Activate = audio;
  return p;
}

// A camera with three profiles: "Rec" (audio on), "View", "Motion".
TCameraData Camera() {
  TCameraData c;
  c.General.Name = "Gate";
  c.General.Model = "One";
  c.General.Firmware = "1.0";
  c.General.Channel = 2;
  c.General.Connection.Address = "cam.local";
  c.General.Connection.Port = 8080;
  c.General.Connection.Username = "admin";
  c.General.Connection.Password = "s3cret";
  c.General.Connection.Timeout = 9000;
  c.General.Connection.Transport = TTransportType::ttUDP;
  c.General.Connection.ExtraPorts.push_back(TDeviceDriverExtraConnectionPort::Create("rtsp", 554, true));
  c.Image.CodecFilters.Rotation = TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise;
  c.Streaming.Visualization.InternalAddress = "10.1.1.1";
  c.Streaming.Visualization.InternalPort = 81;
  c.Streaming.Visualization.ExternalAddress = "gate.example";
  c.Streaming.Visualization.ExternalPort = 82;
  c.Streaming.Visualization.Timeout = 3000;
  TMediaProfilesList list;
  list.Add(Profile("Rec", true));
  list.Add(Profile("View", false));
  list.Add(Profile("Motion", true));
  // The list is stored as text in the order added, so "Rec" is the first profile.
  c.Streaming.MediaProfiles = MediaProfilesToText(list, false);
  c.Streaming.Recording.MediaProfile = "Rec";
  c.Streaming.Visualization.MediaProfile = "View";
  c.MotionDetection.Profile.Profile = "motion";  // names compare ignoring case
  return c;
}

// The set without the parameter named key.
TCommParams CopyExcept(const TCommParams& params, std::string_view key) {
  TCommParams out;
  for (int i = 0; i < params.GetCount(); ++i) {
    const std::string& name = params.GetParam(i)->Name();
    if (name == key) continue;
    // Each parameter is recreated with its own type so the copy serializes with the same types. An
    // unhandled type fails the test.
    switch (params.ParamType(name)) {
      case TCommParamType::ptInteger: out.CreateIntegerParam(name, params.ReadIntegerParam(name)); break;
      case TCommParamType::ptCardinal: out.CreateCardinalParam(name, params.ReadCardinalParam(name)); break;
      case TCommParamType::ptBoolean: out.CreateBooleanParam(name, params.ReadBooleanParam(name)); break;
      case TCommParamType::ptString: out.CreateStringParam(name, params.ReadStringParam(name)); break;
      case TCommParamType::ptBytes: out.CreateBytesParam(name, params.ReadBytesParam(name)); break;
      case TCommParamType::ptInt64: out.CreateInt64Param(name, params.ReadInt64Param(name)); break;
      case TCommParamType::ptDouble: out.CreateDoubleParam(name, params.ReadDoubleParam(name)); break;
      case TCommParamType::ptSingle: out.CreateSingleParam(name, params.ReadSingleParam(name)); break;
      default: ADD_FAILURE() << name;
    }
  }
  return out;
}

TCameraConnectionData Full() {
  TCameraConnectionData d;
  d.LoadRecording(Camera());
  // Fingerprint, relay, PTZ, analytics, LPR and extra parameters do not come from the camera, so
  // they are set here to cover every key.
  d.Fingerprint = {0xAB, 0xCD};
  d.UseRelay = true;
  d.UseRelayMetadata = true;
  d.PTZ.Driver = "Pelco-D";
  d.PTZ.Home = 4;
  d.AnalyticsCameraID = "a-1";
  d.AnalyticsProcessType = 3;
  d.LPRCameraID = "l-1";
  d.LPRProcessType = 5;
  d.ExtraParameters.push_back(TDeviceDriverExtraParameterDriver::Create(1, {{"Mode", "fast"}}));
  return d;
}

TEST(LibMediaConnectionRecords, GoldenByteFormKeyOrderAndTypes) {
  TCameraConnectionData d;
  d.Name = "N";
  d.VideoPort = 1;
  d.Port = 80;
  d.Password = "p";
  d.Timeout = 5000;
  d.Transport = TTransportType::ttTCP;
  // Only the fields the golden bytes need are set, and the rest keep their defaults.
  const TBytes bytes = d.Serialize();
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));

  // The head of the form, byte for byte, up to the transport.
  const TBytes head = Cat({Entry("NAM", kString, TextData("N")), Entry("MDL", kString, {}),
                           Entry("FWE", kString, {}), Entry("VPT", kInteger, IntData(1)),
                           Entry("ADS", kString, {}), Entry("PRT", kInteger, IntData(80)),
                           Entry("EXP", kBytes, ExtraConnectionPortsToBytes({})),
                           Entry("SSL", kBoolean, BoolData(false)), Entry("USR", kString, {}),
                           Entry("PWD", kString, TextData("p")), Entry("FGP", kBytes, {}),
                           Entry("TMO", kCardinal, IntData(5000)), Entry("TPT", kInteger, IntData(1)),
                           Entry("PFE", kBytes, TRecordSerialization::Serialize(TMediaProfileData{})),
                           Entry("CFI", kBytes, TRecordSerialization::Serialize(TCameraDataImageCodecFilters{}))});
  // A 5-byte header carries the parameter count, then the entries follow in key order. Empty
  // strings are written with no data, and ttTCP is written as the integer 1.
  ASSERT_GT(bytes.size(), 5 + head.size());
  EXPECT_EQ(Header(params.GetCount()), TBytes(bytes.begin(), bytes.begin() + 5));
  EXPECT_EQ(head, TBytes(bytes.begin() + 5, bytes.begin() + 5 + static_cast<std::ptrdiff_t>(head.size())));

  // The whole key order: the PTZ section (full mode) between "URT" and "AID".
  TCommParams ptz;
  // The PTZ section writes its own keys, which are read from a separate set so this test does not
  // fix their names.
  d.PTZ.SaveParams(ptz, "PTZ", TCameraDataSerializationMode::cdsFull);
  std::vector<std::string> expected{"NAM", "MDL", "FWE", "VPT", "ADS", "PRT", "EXP", "SSL", "USR", "PWD", "FGP",
                                    "TMO", "TPT", "PFE", "CFI", "URY", "URM", "URT"};
  for (int i = 0; i < ptz.GetCount(); ++i) expected.push_back(ptz.GetParam(i)->Name());
  // Five keys follow the PTZ section.
  for (const char* key : {"AID", "APT", "LPT", "LID", "EPM"}) expected.push_back(key);
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params.GetParam(i)->Name());
  EXPECT_EQ(names, expected);
  // The stored type matters, because Deserialize treats a key of another type as missing.
  EXPECT_EQ(params.ParamType("URY"), TCommParamType::ptBoolean);
  EXPECT_EQ(params.ParamType("APT"), TCommParamType::ptInteger);
  EXPECT_EQ(params.ParamType("EPM"), TCommParamType::ptBytes);
}

TEST(LibMediaConnectionRecords, RoundTripAndMandatoryKeys) {
  const TCameraConnectionData full = Full();
  TCameraConnectionData back;
  // A round trip must give the same bytes, and the password comes back as plain text through
  // AsString.
  ASSERT_TRUE(back.Deserialize(full.Serialize()));
  EXPECT_EQ(back.Serialize(), full.Serialize());
  EXPECT_EQ(back.Password.AsString(), "s3cret");
  EXPECT_EQ(back.Profile, full.Profile);
  EXPECT_EQ(back.ExtraPorts.size(), 1u);
  EXPECT_EQ(back.ExtraParameters.size(), 1u);
  EXPECT_EQ(back.PTZ.Driver, "Pelco-D");
  EXPECT_EQ(back.CodecFilters.Rotation, TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise);
  EXPECT_EQ(back.Timeout, 9000u);

  // Each of these keys is mandatory. Without it Deserialize returns false, and a string parameter
  // under the same key fails as well.
  for (const char* key : {"VPT", "PRT", "TMO", "TPT", "APT", "LPT", "PFE", "CFI"}) {
    SCOPED_TRACE(key);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(full.Serialize()));
    TCommParams without = CopyExcept(params, key);
    TCameraConnectionData d;
    EXPECT_FALSE(d.Deserialize(without.Serialize()));
    // Another kind counts as missing.
    without.CreateStringParam(key, "1");
    EXPECT_FALSE(d.Deserialize(without.Serialize()));
  }
  TCameraConnectionData d;
  // An empty buffer and two bytes that do not form a parameter set are both refused.
  EXPECT_FALSE(d.Deserialize({}));
  EXPECT_FALSE(d.Deserialize({0x01, 0xFF}));
}

TEST(LibMediaConnectionRecords, LoadersChooseProfilesAndAddresses) {
  const TCameraData camera = Camera();

  // CreateRecording copies the name, the channel as VideoPort, the address, port, user, timeout,
  // transport and extra ports. It takes the recording profile "Rec" with its audio on, and relay
  // stays off.
  TCameraConnectionData rec = TCameraConnectionData::CreateRecording(camera);
  EXPECT_EQ(rec.Name, "Gate");
  EXPECT_EQ(rec.VideoPort, 2);
  EXPECT_EQ(rec.Address, "cam.local");
  EXPECT_EQ(rec.Port, 8080);
  EXPECT_EQ(rec.User, "admin");
  EXPECT_EQ(rec.Timeout, 9000u);
  EXPECT_EQ(rec.Transport, TTransportType::ttUDP);
  EXPECT_EQ(rec.Profile.Name, "Rec");
  EXPECT_TRUE(rec.Profile.Audio.Activate);
  EXPECT_FALSE(rec.UseRelay);
  EXPECT_EQ(rec.ExtraPorts.size(), 1u);

  struct Case {
    const char* name;
    void (*change)(TCameraData&);
    void (*load)(TCameraConnectionData&, const TCameraData&);
    void (*check)(const TCameraConnectionData&);
  };
  // Each case changes a fresh copy of the camera, loads it into a fresh record and checks the
  // result.
  const Case cases[] = {
      {"named profile missing, recording profile missing: profile 1",
       [](TCameraData& c) { c.Streaming.Recording.MediaProfile = "gone"; },
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadRecording(c, "absent"); },
       [](const TCameraConnectionData& d) { EXPECT_EQ(d.Profile.Name, "Rec"); }},
      {"named profile wins", [](TCameraData&) {},
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadRecording(c, "VIEW"); },
       [](const TCameraConnectionData& d) { EXPECT_EQ(d.Profile.Name, "View"); }},
      {"audio input off turns the profile's audio off", [](TCameraData& c) { c.Audio.Input.Activate = false; },
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadRecording(c); },
       [](const TCameraConnectionData& d) { EXPECT_FALSE(d.Profile.Audio.Activate); }},
      {"motion detection profile, UseProfile ignored", [](TCameraData&) {},
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadMotionDetection(c); },
       [](const TCameraConnectionData& d) { EXPECT_EQ(d.Profile.Name, "Motion"); }},
      {"address source 0 keeps address and port", [](TCameraData&) {},
       [](TCameraConnectionData& d, const TCameraData& c) {
         d.Address = "kept";
         d.Port = 7;
         // Address source 0 leaves the record's own address and port, while the timeout and
         // profile still come from the visualization settings.
         d.LoadVisualization(c, 0, 0);
       },
       [](const TCameraConnectionData& d) {
         EXPECT_EQ(d.Address, "kept");
         EXPECT_EQ(d.Port, 7);
         EXPECT_EQ(d.Timeout, 3000u);
         EXPECT_EQ(d.Profile.Name, "View");
       }},
      {"address source 1 internal", [](TCameraData&) {},
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadVisualization(c, 1, 0); },
       [](const TCameraConnectionData& d) {
         // Source 1 takes the internal address and port, and source 2, below, takes the external
         // ones.
         EXPECT_EQ(d.Address, "10.1.1.1");
         EXPECT_EQ(d.Port, 81);
       }},
      {"address source 2 external", [](TCameraData&) {},
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadVisualization(c, 2, 0); },
       [](const TCameraConnectionData& d) {
         EXPECT_EQ(d.Address, "gate.example");
         EXPECT_EQ(d.Port, 82);
       }},
      {"relay mode 2 with relay on: multicast, no rotation",
       [](TCameraData& c) { c.Streaming.Visualization.Relay = true; },
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadVisualization(c, 1, 2); },
       [](const TCameraConnectionData& d) {
         // With relay on, mode 2 turns on relay and multicast, leaves metadata off and clears the
         // rotation filter. The next case shows the rotation is kept when relay is off.
         EXPECT_TRUE(d.UseRelay);
         EXPECT_TRUE(d.UseRelayMulticast);
         EXPECT_FALSE(d.UseRelayMetadata);
         EXPECT_EQ(d.CodecFilters.Rotation, TVideoFrameMetadataImageFilterRotationType::ifrNone);
       }},
      {"relay off keeps the rotation", [](TCameraData& c) { c.Streaming.Visualization.Relay = false; },
       [](TCameraConnectionData& d, const TCameraData& c) { d.LoadVisualization(c, 1, 2); },
       [](const TCameraConnectionData& d) {
         EXPECT_FALSE(d.UseRelay);
         EXPECT_EQ(d.CodecFilters.Rotation, TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCameraData changed = Camera();
    c.change(changed);
    TCameraConnectionData d;
    c.load(d, changed);
    c.check(d);
  }

  TCameraData empty = Camera();
  empty.Streaming.MediaProfiles.clear();
  using Load = void (*)(TCameraConnectionData&, const TCameraData&);
  // Each of the three loaders must fail on a camera whose profile list is empty.
  for (Load load : {Load([](TCameraConnectionData& d, const TCameraData& c) { d.LoadRecording(c); }),
                    Load([](TCameraConnectionData& d, const TCameraData& c) { d.LoadVisualization(c, 1, 0); }),
                    Load([](TCameraConnectionData& d, const TCameraData& c) { d.LoadMotionDetection(c); })}) {
    TCameraConnectionData d;
    try {
      load(d, empty);
      ADD_FAILURE() << "no exception";
    } catch (const EErrorProfileNotFound& e) {
      // The message is a fixed text that does not vary with the loader.
      EXPECT_STREQ(e.what(), "Cannot load the media profile data");
    }
    EXPECT_EQ(d.Name, "Gate");  // set before the choice
  }
  TAnalyticsConnectionData analytics;
  // The analytics record's loader from camera data also needs a profile.
  EXPECT_THROW(analytics.LoadFromCameraData(empty), EErrorProfileNotFound);
}

TEST(LibMediaConnectionRecords, DerivedRecordsClearAndDefaults) {
  const TCameraConnectionData full = Full();
  TAnalyticsConnectionData analytics;
  analytics.Data = {1};
  // The analytics record takes ExternalID and ProcessingType from the camera record's analytics
  // fields and keeps its own Data.
  analytics.LoadFromCameraConnectionData(full);
  EXPECT_EQ(analytics.ExternalID, "a-1");
  EXPECT_EQ(analytics.ProcessingType, 3);
  EXPECT_EQ(analytics.Password.AsString(), "s3cret");
  EXPECT_EQ(analytics.Profile, full.Profile);
  EXPECT_EQ(analytics.Data, TBytes{1});
  // Clear empties the strings, the password and Data, but ProcessingType stays 3.
  analytics.Clear();
  EXPECT_EQ(analytics.ExternalID, "");
  EXPECT_EQ(analytics.Address, "");
  EXPECT_TRUE(analytics.Password.IsEmpty());
  EXPECT_TRUE(analytics.Data.empty());
  EXPECT_EQ(analytics.ProcessingType, 3);

  TLPRConnectionData lpr;
  lpr.LoadFromCameraConnectionData(full);
  // The LPR record takes the LPR fields, and the camera channel as VideoPort.
  EXPECT_EQ(lpr.ExternalID, "l-1");
  EXPECT_EQ(lpr.ProcessingType, 5);
  EXPECT_EQ(lpr.VideoPort, 2);
  lpr.Clear();
  // Unlike the analytics record, LPR's Clear keeps ExternalID as well as ProcessingType.
  EXPECT_EQ(lpr.ExternalID, "l-1");
  EXPECT_EQ(lpr.ProcessingType, 5);
  EXPECT_EQ(lpr.Model, "");
  EXPECT_EQ(lpr.Port, 0);
  EXPECT_TRUE(lpr.ExtraPorts.empty());

  TIOConnectionData io;
  io.PoolingInterval = 1;
  io.Password = "x";
  // SetDefaults overwrites the interval of 1 and clears the password.
  io.SetDefaults();
  EXPECT_EQ(io.PoolingInterval, 2000);
  EXPECT_EQ(io.TimeoutInterval, 4000);
  EXPECT_EQ(io.VirtualState, -1);
  EXPECT_EQ(io.DeviceType, TSystemObjectType::soUnknown);
  EXPECT_TRUE(io.Password.IsEmpty());

  TCameraConnectionData defaults;
  defaults.Fingerprint = {1};
  // The camera record's defaults come from a default TCameraData. Fingerprint is emptied and the
  // profile is reset.
  defaults.SetDefaults();
  TCameraData camera;
  EXPECT_EQ(defaults.Model, camera.General.Model);
  EXPECT_EQ(defaults.Port, camera.General.Connection.Port);
  EXPECT_EQ(defaults.Timeout, static_cast<std::uint32_t>(camera.General.Connection.Timeout));
  EXPECT_EQ(defaults.UseRelay, camera.Streaming.Visualization.Relay);
  EXPECT_TRUE(defaults.Fingerprint.empty());
  EXPECT_EQ(defaults.Profile, TMediaProfileData{});

  TCameraConnectionData ansi;
  ansi.User = "jos\xC3\xA9";       // é
  ansi.Password = "\xE2\x82\xAC";  // €
  // UTF-8 becomes one byte per character, é as E9 and € as 80, as in Windows-1252.
  EXPECT_EQ(ansi.AnsiUsername(), "jos\xE9");
  EXPECT_EQ(ansi.AnsiPassword(), "\x80");
}

}  // namespace
}  // namespace sentrova::media

// The media driver bases over a small catalogue: "Generic One" (one video
// input, firmware "1.0") and "Generic Four" (four inputs).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Convert.h"
#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTickSource.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/media/devices/UMediaDeviceModels.h"
#include "lib/media/drivers/UMediaDriverAudio.h"
#include "lib/media/drivers/UMediaDriverVideo.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/USockets.h"
#include "lib/net/tests/ScriptedHTTPServer.h"
#include "platform/messages/MessageLoop.h"
#include "testing/SocketLoop.h"
#include "testing/TempFolder.h"
#include "testing/TestTls.h"

namespace sentrova::media {
namespace {

using enum TMediaDriverConnectionStatus;
using sentrova::base::TBytes;
using sentrova::net::testing::TScriptedServer;

// The catalogue as a loader fills it on the catalogue's thread: "Generic One"
// (one video input) and "Generic Four" (four inputs), each with firmware "1.0"
// served for H.264 by the video input base.
void LoadTestCatalogue() {
  // Each row adds a model with 368 as the second argument and the row's name as both name
  // arguments, sets its input count, and adds firmware "1.0" whose H.264 driver is the base video
  // input class. Sorting, the consistency check and SetReady run only after all rows are added.
  TMediaDeviceModelsManager& models = *MediaDeviceModels();
  const struct {
    const char* Name;
    TMediaDeviceType Type;
    std::int32_t Inputs;
  } rows[] = {{"Generic One", TMediaDeviceType::dtIPCamera, 1}, {"Generic Four", TMediaDeviceType::dtVideoServer, 4}};
  for (const auto& row : rows) {
    TMediaDeviceModel* model = models.AddModelData(row.Type, 368, row.Name, row.Name);
    model->VideoInputs = row.Inputs;
    model->AddFirmwareData("1.0")->MediaDrivers.Add(TVideoCompressionType::vcH264,
                                                    TMediaDriverVideoInput::StaticClass());
  }
  models.SortModels();
  models.CheckConsistency();
  models.SetReady();
}

// The library started the way a host starts it, with the test catalogue.
class TDriverEnvironment : public ::testing::Environment {
 public:
  // The initialization procs run before the shared timer manager starts and before the catalogue
  // load is handed its loader. TearDown undoes these steps in the reverse order.
  void SetUp() override {
    sentrova::base::RunInitializationProcs();
    sentrova::base::StartSharedTimerManager();
    MediaDeviceModels()->ThreadedLoad(&LoadTestCatalogue);
  }
  void TearDown() override {
    sentrova::base::StopSharedTimerManager();
    sentrova::base::RunFinalizationProcs();
  }
};
// Registering at static initialization lets gtest run SetUp before any test in this binary. gtest
// takes ownership of the environment, and the returned pointer is not used again.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TDriverEnvironment);

// Every test record points at loopback port 80 with a 5000 tick timeout. The timeout test's 2000
// results are 7000 minus this 5000.
TCameraConnectionData Record(const char* model = "Generic One", std::int32_t videoPort = 1) {
  TCameraConnectionData data;
  data.Model = model;
  data.Firmware = "1.0";
  data.VideoPort = videoPort;
  data.Address = "127.0.0.1";
  data.Port = 80;
  data.Timeout = 5000;
  return data;
}

// A video input that links to media drivers and counts the commands it gets.
class TLinkedVideo : public TMediaDriverVideoInput {
 public:
  using TMediaDriverVideoInput::TMediaDriverVideoInput;
  // Declaring the linkable media driver class lets two instances be joined with LinkDrivers.
  // ProcessCommand counts each command and then defers to the base, so a forwarded status is still
  // applied.
  static TLinkableDriverClasses GetLinkableDrivers() { return {TLinkableMediaDriver::StaticClass()}; }
  bool ProcessCommand(TLinkableDriverCommand& command) override {
    ++Commands;
    return TMediaDriverVideoInput::ProcessCommand(command);
  }
  int Commands = 0;
  SENTROVA_CLASS_INFO(TLinkedVideo, TMediaDriverVideoInput)
};

// The clock starts at 1000. Repeating the same status raises no event, and a new message with an
// unchanged status is dropped: the text keeps "a", not "A".
TEST(LibMediaDriver, StatusEventsOnceAndLinkedDriversWithoutEcho) {
  sentrova::base::TManualTickSource clock(1000);
  TLinkedVideo a(Record()), b(Record());
  int aEvents = 0, bEvents = 0;
  a.OnConnectionStatusChange = [&](TMediaDriver&) { ++aEvents; };
  b.OnConnectionStatusChange = [&](TMediaDriver&) { ++bEvents; };

  a.SetConnectionStatus(mcsConnecting, "a", false);
  a.SetConnectionStatus(mcsConnecting, "a", false);
  a.SetConnectionStatus(mcsConnecting, "A", false);
  EXPECT_EQ(aEvents, 1);
  EXPECT_EQ(a.ConnectionStatusText(), "Conexão: a");

  // Disconnected does not replace Error: status and message stay as Error "a". LastActivityTick is
  // still expected to read 1700, which is the start of 1000 plus the 700 advance.
  a.SetConnectionStatus(mcsError, "a", false);
  clock.Advance(700);
  a.SetConnectionStatus(mcsDisconnected, "", false);
  EXPECT_EQ(a.ConnectionStatus(), mcsError);
  EXPECT_EQ(a.ConnectionStatusMessage(), "a");
  EXPECT_EQ(a.ConnectionStatusText(), "Erro: a");
  EXPECT_EQ(a.LastActivityTick(), 1700u);

  // With the true argument, the status reaches b as one command and raises one event on b.
  // a.Commands staying 0 shows the status is not sent back to the driver it came from.
  a.LinkDrivers(b);
  aEvents = 0;
  a.SetConnectionStatus(mcsReceivingMedia, "rtsp", true);
  EXPECT_EQ(aEvents, 1);
  EXPECT_EQ(bEvents, 1);
  EXPECT_EQ(b.ConnectionStatus(), mcsReceivingMedia);
  EXPECT_EQ(b.ConnectionStatusMessage(), "rtsp");
  EXPECT_EQ(b.Commands, 1);
  EXPECT_EQ(a.Commands, 0);  // no echo
}

// With no frame yet, receiving media already counts as timed out. After a frame at tick 0 and 7000
// ticks, both times read 2000, which is 7000 minus the record's 5000 timeout. At tick 3000 the
// frame is still within the timeout, so the time over is 0.
TEST(LibMediaDriver, TimeOutsUseTheRecordsTimeout) {
  sentrova::base::TManualTickSource clock(0);
  TMediaDriverVideoInput driver(Record());
  driver.SetConnectionStatus(mcsReceivingMedia, "", false);
  EXPECT_TRUE(driver.TimedOut());  // no frame yet
  const TBytes bytes{0xAA, 0xBB};
  driver.DoVideoFrame({bytes.data(), 2, -1.0, vftJPEG}, 0, 0);
  clock.Advance(7000);
  EXPECT_TRUE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 2000u);
  EXPECT_EQ(driver.InactivityTime(), 2000u);
  clock.Set(3000);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 0u);
}

// The port is clamped into the model's input range: 0 on a one-input model becomes 1, and 9 on a
// four-input model becomes 4. A model missing from the catalogue, even an empty name, makes the
// constructor throw.
TEST(LibMediaDriver, VideoPortRunsOnAPortTheModelHas) {
  EXPECT_EQ(TMediaDriverVideoInput(Record("Generic One", 0)).ConnectionData().VideoPort, 1);
  EXPECT_EQ(TMediaDriverVideoInput(Record("Generic Four", 9)).ConnectionData().VideoPort, 4);
  EXPECT_EQ(TMediaDriverVideoInput(Record("Generic Four", 3)).ConnectionData().VideoPort, 3);
  for (const char* model : {"Unknown", ""}) {
    try {
      TMediaDriverVideoInput driver(Record(model));
      ADD_FAILURE() << model;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid camera model or firmware");
    }
  }
}

// A profile class of a driver class, and a driver that declares it.
class TTestProfile : public TMediaProfileVideo {
 public:
  // Keeps the raw text it is loaded from, so the test can see which text the driver passed in.
  void Load(const TVideoProfileRawData& rawData) override { Loaded = rawData; }
  std::string Loaded;
  SENTROVA_CLASS_INFO(TTestProfile, TMediaProfileVideo)
};

class TProfiledVideo : public TMediaDriverVideoInput {
 public:
  using TVideoProfileType = TTestProfile;
  // Passes its own class descriptor to the base constructor explicitly. The next class reaches the
  // same result through an inherited constructor.
  explicit TProfiledVideo(const TCameraConnectionData& data) : TMediaDriverVideoInput(data, StaticClass()) {}
  SENTROVA_CLASS_INFO(TProfiledVideo, TMediaDriverVideoInput)
};

// The same declaration with the constructor inherited.
class TInheritingProfiledVideo : public TMediaDriverVideoInput {
 public:
  using TVideoProfileType = TTestProfile;
  using TMediaDriverVideoInput::TMediaDriverVideoInput;
  SENTROVA_CLASS_INFO(TInheritingProfiledVideo, TMediaDriverVideoInput)
};

TEST(LibMediaDriver, VideoProfileClassOfTheDriverClass) {
  TCameraConnectionData data = Record();
  data.Profile.Video.Profile = "RES:640x480";
  TProfiledVideo driver(data);
  TInheritingProfiledVideo inheriting(data);
  TMediaDriverVideoInput* const drivers[] = {&driver, &inheriting};
  for (TMediaDriverVideoInput* d : drivers) {
    EXPECT_EQ(d->VideoProfileClass(), TTestProfile::StaticClass());
    // The profile is built from the record's video profile text. A second call returns the same
    // object instead of building a new one.
    auto* profile = dynamic_cast<TTestProfile*>(d->GetVideoProfile());
    ASSERT_NE(profile, nullptr) << d->ClassType()->Name;
    EXPECT_EQ(profile->Loaded, "RES:640x480");
    EXPECT_EQ(d->GetVideoProfile(), profile);  // one profile
  }
  // A driver that declares no profile type gets the base video profile class.
  TMediaDriverVideoInput plain(data);
  ASSERT_NE(plain.GetVideoProfile(), nullptr);
  EXPECT_EQ(plain.GetVideoProfile()->ClassType(), TMediaProfileVideo::StaticClass());
  EXPECT_EQ(GetVideoProfileClass(TMediaDriverVideoInput::StaticClass()), TMediaProfileVideo::StaticClass());

  // Descriptors that no declaration can make (a declaration is checked when compiled).
  TMediaDriverVideoInputClassInfo none = *TMediaDriverVideoInput::StaticClass();
  none.VideoProfileDeclared = false;
  TMediaDriverVideoInputClassInfo noDescriptor = *TMediaDriverVideoInput::StaticClass();
  noDescriptor.VideoProfileClass = nullptr;
  TMediaDriverVideoInputClassInfo notVideo = *TMediaDriverVideoInput::StaticClass();
  static const TMediaProfileVideoClassInfo stranger = [] {
    TMediaProfileVideoClassInfo info;
    info.Name = "TStranger";
    info.Parent = TMediaProfile::StaticClass();
    return info;
  }();
  notVideo.VideoProfileClass = &stranger;
  const struct {
    const TMediaDriverVideoInputClassInfo* Class;
    std::string Message;
  } cases[] = {{&none, "Video profile function not found"},
               {&noDescriptor, "Could not find RttiData for TMediaDriverVideoInput"},
               {&notVideo, "Video profile class is not derived from TMediaProfileVideo"}};
  for (const auto& c : cases) {
    try {
      GetVideoProfileClass(c.Class);
      ADD_FAILURE() << c.Message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
  }
}

TEST(LibMediaDriver, DoVideoFramePutsTheRotationInFront) {
  const TBytes bytes{0xAA, 0xBB};
  const TBytes golden = {0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x01, 0x00, 0x1A, 0x03, 0x00, 0x17, 0x01,
                         0x01, 0x00, 0x00, 0x00, 0x08, 'R',  'o',  't',  'a',  't',  'i',  'o',
                         'n',  0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAA, 0xBB};
  // With a rotation set, the delivered frame is the golden bytes, which end with the original
  // payload AA BB. With ifrNone the payload is delivered unchanged.
  for (const auto rotation : {TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise,
                              TVideoFrameMetadataImageFilterRotationType::ifrNone}) {
    TCameraConnectionData data = Record();
    data.CodecFilters.Rotation = rotation;
    TMediaDriverVideoInput driver(data);
    std::vector<TBytes> seen;
    driver.OnVideoFrame = [&](TMediaDriverVideoInput&, const TVideoFrame& frame) {
      seen.emplace_back(frame.Data, frame.Data + frame.Len);
    };
    driver.DoVideoFrame({bytes.data(), 2, -1.0, vftH264I}, 7, 8);
    driver.DoVideoFrame({nullptr, 0, -1.0, vftH264I}, 0, 0);  // counted, not delivered
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], rotation == TVideoFrameMetadataImageFilterRotationType::ifrNone ? bytes : golden);
    // The frame type vftH264I is recorded as vcH264 compression, and the frame marks media as
    // received.
    EXPECT_EQ(driver.LastFrameCompression(), TVideoCompressionType::vcH264);
    EXPECT_TRUE(driver.MediaReceived());
  }
}

TEST(LibMediaDriver, G726BitOrderChoice) {
  sentrova::base::testing::TTestRegistry registry;
  // The choice is stored per model name under the G726 endian key, so only the "Generic One" model
  // is affected.
  const auto writeChoice = [](std::int32_t choice) {
    sentrova::base::TConfig config(sentrova::base::ctRegistry);
    ASSERT_TRUE(config.Open(sentrova::base::ConfigKeys().DriversAudioG726Endian, true));
    config.WriteInteger("Generic One", choice);
  };
  // A row with Stored -1 writes nothing, so it runs with the value left by the row before it (3).
  // Stored 1 maps 402 to 406 and stored 2 maps 406 to 402, while 402 stays 402 under stored 2.
  // Stored 0 leaves the type alone, and type 101 passes through unchanged.
  const struct {
    std::int32_t Stored;  // -1: no value
    std::uint8_t Default;
    std::uint16_t In, Out;
  } cases[] = {{1, 0, 402, 406}, {2, 0, 406, 402}, {2, 0, 402, 402}, {3, 1, 402, 406},
               {-1, 2, 405, 401}, {0, 0, 402, 402}, {1, 0, 101, 101}};
  for (const auto& c : cases) {
    if (c.Stored >= 0) writeChoice(c.Stored);
    TMediaDriverAudioInput driver(Record());
    driver.DefaultG726Endian = c.Default;
    std::uint16_t delivered = 0;
    driver.OnAudioFrame = [&](TMediaDriverAudioInput&, const TAudioFrame& frame) { delivered = frame.FrameType; };
    driver.DoAudioFrame({nullptr, 0, -1.0, c.In});
    EXPECT_EQ(delivered, c.Out) << c.Stored << " " << c.In;
  }
}

// A new output driver already has an encoder. 320 bytes of 16-bit mono silence are 160 samples,
// which encode to 160 bytes of 0xFF with frame type 101.
TEST(LibMediaDriver, AudioOutputEncoderAndRelease) {
  TMediaDriverAudioOutput driver(Record());
  ASSERT_NE(driver.Encoder(), nullptr);
  const TBytes silence(320, 0);
  TPCMAudioData pcm;
  pcm.Info = {1, 8000, 16};
  pcm.Data = silence.data();
  pcm.Len = 320;
  TAudioFrame frame;
  ASSERT_TRUE(driver.EncodeAudio(pcm, frame));
  EXPECT_EQ(frame.FrameType, 101);
  EXPECT_EQ(TBytes(frame.Data, frame.Data + frame.Len), TBytes(160, 0xFF));

  // Asking for PCM with no law fails, clears the encoder, and makes later encoding fail.
  EXPECT_FALSE(driver.SetEncoder(TAudioCompressionType::actPCM, {TAudioLaw::alNone, 0}));
  EXPECT_EQ(driver.Encoder(), nullptr);
  EXPECT_FALSE(driver.EncodeAudio(pcm, frame));

  int released = 0;
  std::thread::id where;
  driver.OnAudioOutputReleased = [&](TMediaDriverAudioOutput&) {
    ++released;
    where = std::this_thread::get_id();
  };
  // Starting the release timer with the output active should call the release handler once. The
  // handler runs on the test's own thread through its message loop, then clears AudioOutputActive
  // and leaves the timer disabled.
  driver.AudioOutputActive = true;
  driver.ReleaseTimer().Start();
  ASSERT_TRUE(dossiva::testing::RunUntil([&] { return released > 0; }));
  // Three more intervals: the stopped timer stays quiet.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // Messages keep being pumped after the first call, so a timer that kept firing would raise the
  // count above 1.
  while (std::chrono::steady_clock::now() < until)
    dossiva::platform::messages::WaitMessage(std::chrono::milliseconds(20));
  EXPECT_EQ(released, 1);
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_FALSE(driver.AudioOutputActive);
  EXPECT_FALSE(driver.ReleaseTimer().Enabled());
}

// The flag is only read when ReadMediaDriversMaintenanceMode runs. A fresh test registry gives
// false.
TEST(LibMediaDriver, MaintenanceModeReadAtStartUp) {
  sentrova::base::testing::TTestRegistry registry;
  ReadMediaDriversMaintenanceMode();
  EXPECT_FALSE(MediaDriversMaintenanceMode());
  {
    // The block ends the config's lifetime before the value is read back.
    sentrova::base::TConfig config(sentrova::base::ctRegistry);
    ASSERT_TRUE(config.Open(sentrova::base::ConfigKeys().Drivers, true));
    config.WriteBoolean("MaintenanceMode", true);
  }
  ReadMediaDriversMaintenanceMode();
  EXPECT_TRUE(MediaDriversMaintenanceMode());
  // Reading again from an empty registry leaves the flag as an empty registry sets it, for the
  // tests that follow.
  sentrova::base::testing::TTestRegistry empty;
  ReadMediaDriversMaintenanceMode();
}

// ---- HTTP clients towards the camera

TCameraConnectionData HTTPRecord(const TScriptedServer& server) {
  // Points the base record at the scripted server's port and adds credentials, so an
  // authentication challenge can be answered.
  TCameraConnectionData data = Record();
  data.Port = server.Port();
  data.User = "user";
  data.Password = dossiva::base::TSafeString("pass");
  return data;
}

// Answers of one GET: "kind code" strings.
std::vector<std::string> Get(sentrova::net::THTTPProtocol& http) {
  // Only the first response is awaited. If RunUntil gives up, the returned vector is empty, which
  // callers check before indexing.
  std::vector<std::string> events;
  http.OnResponse = [&](sentrova::net::THTTPProtocol&, sentrova::net::THTTPMessage& response, std::uint8_t kind,
                        sentrova::net::THTTPResponseData*) {
    events.push_back(std::to_string(kind) + " " + std::to_string(response.ResultCode));
  };
  http.Get("/");
  dossiva::testing::RunUntil([&] { return !events.empty(); });
  return events;
}

// An IPv6 address is put in brackets in the protocol's Address.
TEST(LibMediaDriver, CreateHTTPProtocolFromTheRecord) {
  TCameraConnectionData ipv6 = Record();
  ipv6.Address = "::1";
  EXPECT_EQ(TMediaDriver(ipv6).CreateHTTPProtocol(0)->Address, "[::1]");

  TScriptedServer server;
  // The replies are used in order: a 401 with a Basic challenge, then two 200s.
  server.Replies.push_back({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                            "Content-Length: 0\r\n\r\n", true});
  for (int i = 0; i < 2; ++i) server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true});
  TMediaDriver driver(HTTPRecord(server));
  auto keepAlive = driver.CreateHTTPProtocol(1);
  EXPECT_EQ(keepAlive->Address, "127.0.0.1");
  EXPECT_EQ(keepAlive->Port, server.Port());
  // The 401 is answered by a second request with credentials, and only the final 200 reaches
  // OnResponse. So the first client uses two of the three replies.
  EXPECT_EQ(Get(*keepAlive), std::vector<std::string>{"1 200"});
  ASSERT_EQ(server.Requests.size(), 2u);
  // Argument 1 sends a Keep-Alive Connection header, the retry carries the Basic Authorization
  // header, and argument 5 leaves the header's value empty.
  EXPECT_NE(server.Requests[0].find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << server.Requests[0];
  EXPECT_NE(server.Requests[1].find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"), std::string::npos)
      << server.Requests[1];

  auto other = driver.CreateHTTPProtocol(5);
  EXPECT_EQ(Get(*other), std::vector<std::string>{"1 200"});
  ASSERT_EQ(server.Requests.size(), 3u);
  EXPECT_NE(server.Requests[2].find("\r\nConnection: \r\n"), std::string::npos) << server.Requests[2];
}

TEST(LibMediaDriver, DeviceTlsChecks) {
  // Our own keys folder holds no root, so only the system store and the
  // device CA file can vouch for the device.
  dossiva::testing::TTempFolder deviceKeys, localKeys, otherKeys;
  // The server is built while KeysRoot names the device folder, so it serves that certificate. The
  // client then runs with an empty keys folder.
  dossiva::testing::MakeLibraryTestKeys(deviceKeys.Path());
  dossiva::testing::MakeLibraryTestKeys(otherKeys.Path());
  sentrova::net::TSSLSettings::Reset();
  sentrova::net::TSSLSettings::KeysRoot = deviceKeys.Path().string();
  TScriptedServer server(true);  // the device, with its own certificate
  sentrova::net::TSSLSettings::Reset();
  sentrova::net::TSSLSettings::KeysRoot = localKeys.Path().string();
  // The correct pin is the device certificate's SHA-256. The wrong pin comes from a second,
  // separately generated key set.
  const std::string pin = dossiva::testing::CertificateSha256(deviceKeys.Path() / "SSLCert");
  const std::string wrongPin = dossiva::testing::CertificateSha256(otherKeys.Path() / "SSLCert");

  const struct {
    const char* Name;
    std::string Settings;
    std::string Fingerprint;
    bool Connects;
  } cases[] = {
      {"system store only", "", "", false},
      {"pinned", "", pin, true},
      {"wrong pin", "device_tls_verify = false\n", wrongPin, false},
      {"checks off", "device_tls_verify = false\n", "", true},
      {"device CA file", "device_ca_file = " + (deviceKeys.Path() / "SSLCert").string() + "\n", "", true},
  };
  for (const auto& c : cases) {
    sentrova::base::TLibrarySettingsOverride settings(c.Settings);
    server.Replies.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true});
    TCameraConnectionData data = HTTPRecord(server);
    data.UseSSL = true;
    data.Fingerprint.assign(c.Fingerprint.begin(), c.Fingerprint.end());
    auto http = TMediaDriver(data).CreateHTTPProtocol(0);
    const auto events = Get(*http);
    ASSERT_FALSE(events.empty()) << c.Name;
    EXPECT_EQ(events[0] == "1 200", c.Connects) << c.Name << ": " << events[0];
    // A refused handshake leaves its queued reply unused, so it is dropped before the next case
    // queues its own.
    if (!c.Connects) server.Replies.clear();
  }
  // Resetting keeps this test's keys folder out of the SSL settings seen by later tests.
  sentrova::net::TSSLSettings::Reset();
}

}  // namespace
}  // namespace sentrova::media

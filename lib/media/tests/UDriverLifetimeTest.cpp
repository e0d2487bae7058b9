// Every driver base made on one thread (with its loop running, its timers on
// and a connection of its own where it opens them) and freed on another: no
// destructor may raise, which would end the process.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lib/analytics/UTAnalyticsDriver.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/USharedTimer.h"
#include "lib/media/devices/UEdgeRecordingDriver.h"
#include "lib/media/devices/UEventsDriver.h"
#include "lib/media/devices/UIODriver.h"
#include "lib/media/devices/UMediaDeviceModels.h"
#include "lib/media/devices/UPTZDriver.h"
#include "lib/media/devices/USettingsDriver.h"
#include "lib/media/drivers/UMediaDriverAudio.h"
#include "lib/media/drivers/UMediaDriverVideo.h"
#include "lib/plates/ULPRDriver.h"
#include "platform/messages/tests/Pump.h"

namespace sentrova::media {
namespace {

using dossiva::platform::messages::testing::TLoopThread;
namespace analytics = sentrova::analytics;
namespace plates = sentrova::plates;

void LoadCatalogue() {
  TMediaDeviceModelsManager& models = *MediaDeviceModels();
  TMediaDeviceModel* model = models.AddModelData(TMediaDeviceType::dtIPCamera, 368, "Generic One", "Generic One");
  model->VideoInputs = 1;
  model->AddFirmwareData("1.0")->MediaDrivers.Add(TVideoCompressionType::vcH264,
                                                  TMediaDriverVideoInput::StaticClass());
  models.SortModels();
  models.SetReady();
}

class TLifetimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sentrova::base::RunInitializationProcs();
    sentrova::base::StartSharedTimerManager();
    MediaDeviceModels()->ThreadedLoad(&LoadCatalogue);
  }
  void TearDown() override {
    sentrova::base::StopSharedTimerManager();
    sentrova::base::RunFinalizationProcs();
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TLifetimeEnvironment);

TCameraConnectionData Camera() {
  TCameraConnectionData data;
  data.Model = "Generic One";
  data.Firmware = "1.0";
  data.VideoPort = 1;
  data.Address = "127.0.0.1";
  data.Port = 9;
  data.Timeout = 5000;
  return data;
}

// A timer that stays on while the driver lives.
void KeepOn(sentrova::base::TSharedTimer& timer) {
  timer.SetInterval(60000);
  timer.Start();
}

// A driver of a device at 127.0.0.1:9 with a socket of its own towards it.
template <class TDriver, class TData>
std::shared_ptr<TDriver> OnDevice() {
  TData data;
  data.Address = "127.0.0.1";
  data.Port = 9;
  auto driver = std::make_shared<TDriver>(data);
  driver->CreateTCPSocket();
  return driver;
}

// Each driver made on a thread of its own (its loop running until the end of
// the case) and freed on the test's thread.
TEST(LibMediaDriverLifetime, EveryDriverFreedOnAnotherThread) {
  using TMake = std::function<std::shared_ptr<void>()>;
  const struct {
    const char* Name;
    TMake Make;
  } cases[] = {
      {"video input", [] { return std::make_shared<TMediaDriverVideoInput>(Camera()); }},
      {"audio input", [] { return std::make_shared<TMediaDriverAudioInput>(Camera()); }},
      {"audio output",
       [] {
         auto d = std::make_shared<TMediaDriverAudioOutput>(Camera());
         KeepOn(d->ReleaseTimer());
         return d;
       }},
      {"settings",
       [] {
         auto d = std::make_shared<TSettingsDriver>(Camera());
         KeepOn(d->Timer());
         return d;
       }},
      {"edge recording",
       [] {
         auto d = std::make_shared<TEdgeRecordingDriver>(Camera());
         KeepOn(d->Timer());
         d->CreateTCPSocketThread();
         return d;
       }},
      {"events",
       [] {
         auto d = std::make_shared<TEventsDriver>(Camera());
         d->CreateTCPSocket();
         return d;
       }},
      {"PTZ", [] { return std::make_shared<TPTZDriver>(Camera()); }},
      {"I/O",
       [] {
         auto d = OnDevice<TIODriver, TIOConnectionData>();
         d->StartTimer();
         d->CreateUDPSocket();
         return d;
       }},
      {"analytics", [] { return OnDevice<analytics::TAnalyticsDriver, analytics::TAnalyticsConnectionData>(); }},
      {"plate recognition", [] { return OnDevice<plates::TLPRDriver, plates::TLPRConnectionData>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopThread maker;
    std::shared_ptr<void> driver;
    maker.Run([&] { driver = c.Make(); });
    ASSERT_NE(driver, nullptr);
    EXPECT_NO_THROW(driver.reset());  // a destructor that raised would end the process here
  }
}

}  // namespace
}  // namespace sentrova::media

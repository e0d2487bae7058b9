// The events driver's communication clock and its supported events.
#include "lib/media/devices/UEventsDriver.h"

#include <gtest/gtest.h>

#include "lib/base/UTickSource.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::media {
namespace {

// Supplies its own static GetSupportedEvents list, which the class info macro ties to the class,
// so SupportsEvent can answer from the class alone.
class TMotionDriver : public TEventsDriver {
 public:
  using TEventsDriver::TEventsDriver;
  static void GetSupportedEvents(TEventTypeArray& supportedEvents) { supportedEvents = {1, 7}; }
  SENTROVA_CLASS_INFO(TMotionDriver, TEventsDriver)
};

// The 4000 ms Timeout is the time-out that the clock steps count against.
TCameraConnectionData Record() {
  TCameraConnectionData data;
  data.Address = "10.0.0.9";
  data.Port = 554;
  data.Timeout = 4000;
  return data;
}

TEST(LibMediaEventsDriver, Clock) {
  sentrova::base::TManualTickSource clock(100000);
  TEventsDriver driver(Record());
  struct TStep {
    const char* Name;
    void (*Act)(TEventsDriver&, sentrova::base::TManualTickSource&);
    bool TimedOut;
    std::uint32_t TimedOutTime;
    std::uint32_t InactivityTime;
  };
  // Before Start the time-out time is the 100000 ms tick less the 4000 ms time-out, which gives
  // 96000. Start counts as already timed out with nothing over, and data resets both times. The
  // time-out is reached at exactly 4000 ms; past it both times grow by the excess, so they read
  // 2000 at 6000 ms.
  const TStep steps[] = {
      {"before start", [](TEventsDriver&, sentrova::base::TManualTickSource&) {}, true, 96000, 0},
      {"right after start", [](TEventsDriver& d, sentrova::base::TManualTickSource&) { d.Start(); }, true, 0, 0},
      {"silent 1500 ms", [](TEventsDriver&, sentrova::base::TManualTickSource& c) { c.Advance(1500); }, true, 1500,
       1500},
      {"data", [](TEventsDriver& d, sentrova::base::TManualTickSource&) { d.DataReceived(); }, false, 0, 0},
      {"3999 ms later", [](TEventsDriver&, sentrova::base::TManualTickSource& c) { c.Advance(3999); }, false, 0, 0},
      {"4000 ms later", [](TEventsDriver&, sentrova::base::TManualTickSource& c) { c.Advance(1); }, true, 0, 0},
      {"6000 ms later", [](TEventsDriver&, sentrova::base::TManualTickSource& c) { c.Advance(2000); }, true, 2000,
       2000},
      // A restart resets the time-out, not the inactivity.
      {"restarted", [](TEventsDriver& d, sentrova::base::TManualTickSource&) { d.Stop(); d.Start(); }, true, 0, 2000},
  };
  for (const TStep& step : steps) {
    step.Act(driver, clock);
    EXPECT_EQ(driver.TimedOut(), step.TimedOut) << step.Name;
    EXPECT_EQ(driver.TimedOutTime(), step.TimedOutTime) << step.Name;
    EXPECT_EQ(driver.InactivityTime(), step.InactivityTime) << step.Name;
  }
  EXPECT_TRUE(driver.Started);
}

TEST(LibMediaEventsDriver, SupportedEventsByClass) {
  // The base class supports no event, negative and zero codes included.
  for (TEventType code : {TEventType(-1), TEventType(0), TEventType(1), TEventType(7)})
    EXPECT_FALSE(TEventsDriver::StaticClass()->SupportsEvent(code)) << code;
  TEventsDriverClass motion = TMotionDriver::StaticClass();  // no driver is made
  EXPECT_TRUE(motion->SupportsEvent(7));
  EXPECT_FALSE(motion->SupportsEvent(2));
  // Asking about ancestry also works on the class alone.
  EXPECT_TRUE(motion->InheritsFrom(TLinkableDriver::StaticClass()));
}

TEST(LibMediaEventsDriver, Connections) {
  TMotionDriver driver(Record());
  // The socket takes the record's address, with its port as text.
  auto* socket = driver.CreateTCPSocket();
  EXPECT_EQ(socket->Addr, "10.0.0.9");
  EXPECT_EQ(socket->Port, "554");
  EXPECT_TRUE(driver.TCPSockets.Contains(socket));  // freed with the driver
  // The HTTP helper takes the same address, with the port as a number.
  const auto http = driver.CreateHTTPProtocol(false);
  EXPECT_EQ(http->Address, "10.0.0.9");
  EXPECT_EQ(http->Port, 554);
  EXPECT_EQ(http->ConnectionMode, 0);
}

}  // namespace
}  // namespace sentrova::media

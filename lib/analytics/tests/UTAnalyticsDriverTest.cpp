// The analytics driver base on a test clock, its event list and thread-count
// settings, and the driver configuration with its alarm-action list.
#include "lib/analytics/UTAnalyticsDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/UThreads.h"
#include "lib/base/UTickSource.h"
#include "lib/base/tests/TestFolders.h"

namespace sentrova::analytics {
namespace {

using S = TAnalyticsDriverStatus;

// Port defaults to 8410 unless a test picks its own.
TAnalyticsConnectionData Connection(std::string address, std::int32_t port = 8410) {
  TAnalyticsConnectionData data;
  data.Address = std::move(address);
  data.Port = port;
  return data;
}

// The clock starts at tick 5000. Under an active status the driver times out past 15000 ms: 14999
// ms is not yet a timeout, and 16000 ms gives a TimedOutTime of 1000, the time beyond that limit.
// Under an error, TimedOutTime is the whole time since the first error: 500 + 100 = 600.
TEST(LibAnalyticsDriver, StatusAndTimeOutsOnATestClock) {
  sentrova::base::TManualTickSource clock(5000);
  TAnalyticsDriver driver(Connection("10.0.0.5"));
  std::vector<S> seen;
  // Records the status each time OnConnectionStatus is raised, for the sequence checked at the
  // end.
  driver.OnConnectionStatus = [&](TAnalyticsDriver& sender) { seen.push_back(sender.Status()); };

  EXPECT_TRUE(driver.TimedOut()) << "a new driver is idle";
  EXPECT_EQ(driver.TimedOutTime(), 0u);

  driver.SetConnectionStatus(S::dcsActive, "x");
  // The text is the detail after a prefix chosen by status: "Dados: " when active, "Conexão: "
  // when connecting, "Erro: " on error.
  EXPECT_EQ(driver.StatusText(), "Dados: x");
  clock.Advance(14999);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  clock.Advance(1001);
  EXPECT_TRUE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 1000u);
  driver.SetConnectionStatus(S::dcsActive, "x");
  EXPECT_FALSE(driver.TimedOut()) << "a repeated data status counts as activity";

  driver.SetConnectionStatus(S::dcsConnecting, "x");
  EXPECT_EQ(driver.StatusText(), "Conexão: x");

  driver.SetConnectionStatus(S::dcsError, "first");
  const std::uint32_t errorTick = driver.LastActivityTick();
  clock.Advance(500);
  driver.SetConnectionStatus(S::dcsError, "second");
  EXPECT_EQ(driver.LastActivityTick(), errorTick) << "a repeated error keeps the tick of the first";
  EXPECT_EQ(driver.StatusText(), "Erro: second");
  clock.Advance(100);
  EXPECT_EQ(driver.TimedOutTime(), 600u);

  // Start and Stop toggle Active and leave the error status and its text in place.
  driver.Start();
  EXPECT_TRUE(driver.Active());
  driver.Stop();
  EXPECT_FALSE(driver.Active());
  EXPECT_EQ(driver.Status(), S::dcsError) << "a reset does not clear an error";
  EXPECT_EQ(driver.StatusText(), "Erro: second");

  driver.SetConnectionStatus(S::dcsConnecting, "y");
  driver.SetConnectionStatus(S::dcsDisconnected, "bye");
  EXPECT_EQ(driver.StatusText(), "bye") << "the idle status shows its detail";
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  // The reset in Stop raises nothing, so the sequence holds just the seven SetConnectionStatus
  // calls, repeats included.
  EXPECT_EQ(seen, (std::vector<S>{S::dcsActive, S::dcsActive, S::dcsConnecting, S::dcsError, S::dcsError,
                                  S::dcsConnecting, S::dcsDisconnected}))
      << "every applied status is raised; the reset of an error is not";
}

TEST(LibAnalyticsDriver, HostAddressAndClassReference) {
  // An IPv6 literal appears in brackets in the operation status, while a host name passes through
  // unchanged.
  EXPECT_EQ(TAnalyticsDriver(Connection("::1")).GetOperationStatus(), (TAnalyticsServerStatus{"[::1]", 0, 0, 0, 0}));
  EXPECT_EQ(TAnalyticsDriver(Connection("cam.local")).GetHostAddress(), "cam.local");
  // The class reference carries the class name, descends from TDeviceDriver, and has neither a
  // configuration class nor a factory.
  const TAnalyticsDriverClass info = TAnalyticsDriver::StaticClass();
  EXPECT_EQ(info->Name, "TAnalyticsDriver");
  EXPECT_TRUE(info->InheritsFrom(sentrova::media::TDeviceDriver::StaticClass()));
  EXPECT_EQ(info->DriverConfigurationClass(), nullptr);
  EXPECT_EQ(info->NewInstance, nullptr) << "a driver needs its connection data";
}

TEST(LibAnalyticsDriver, SocketsAreTheDriversAndFreedOnce) {
  TAnalyticsDriver driver(Connection("::1", 8610));
  // Each socket takes the driver's address (an IPv6 literal in brackets), the port as text, and no
  // TLS unless the connection asks for it. The driver keeps every socket it creates in TCPSockets.
  sentrova::net::TTCPSocket* first = driver.CreateTCPSocket();
  sentrova::net::TTCPSocket* second = driver.CreateTCPSocket();
  EXPECT_EQ(first->Addr, "[::1]");
  EXPECT_EQ(first->Port, "8610");
  EXPECT_FALSE(first->UseSSL());
  EXPECT_EQ(driver.TCPSockets().Count(), 2);

  // Releasing removes and frees only that socket. A socket the driver did not create is left to
  // its owner.
  driver.ReleaseTCPSocket(first);
  EXPECT_EQ(driver.TCPSockets().Count(), 1);
  EXPECT_TRUE(driver.TCPSockets().Contains(second));
  sentrova::net::TTCPSocket stranger;
  driver.ReleaseTCPSocket(&stranger);  // not the driver's: left alone
  EXPECT_EQ(driver.TCPSockets().Count(), 1);
  // The driver frees the second one when it goes (ASan catches a double free).
}

TEST(LibAnalyticsDriver, TlsSocketsFollowTheDeviceRule) {
  // The override turns device_tls_verify off, so the driver's TLS sockets skip peer verification.
  sentrova::base::TLibrarySettingsOverride settings("device_tls_verify = false\n");
  auto data = Connection("127.0.0.1");
  data.UseSSL = true;
  TAnalyticsDriver driver(data);
  sentrova::net::TTCPSocket* socket = driver.CreateTCPSocket();
  EXPECT_TRUE(socket->UseSSL());
  EXPECT_FALSE(socket->SSLVerifyPeer);
}

TEST(LibAnalyticsDriver, OpenEventsByID) {
  TAnalyticsEventDataList events;
  // IDs 9, 7, 7: the repeat of 7 adds no entry, and 7 coming first shows the list is ordered by
  // ID.
  events.Add(9, 3.0);
  events.Add(7, 1.0);
  events.Add(7, 2.0);
  ASSERT_EQ(events.Count(), 2);
  EXPECT_EQ(events[0].ID, 7);
  TDateTime start = 0;
  ASSERT_TRUE(events.GetStartTime(7, start));
  EXPECT_EQ(start, 1.0) << "a second start of an open event keeps the first";
  EXPECT_FALSE(events.GetStartTime(8, start));
  // Remove drops the open event with that ID, and a Remove of an absent ID changes nothing.
  events.Remove(7);
  EXPECT_EQ(events.Locate(7), -1);
  EXPECT_EQ(events.Locate(9), 0);
  events.Remove(7);  // absent: nothing
  EXPECT_EQ(events.Count(), 1);
}

TEST(LibAnalyticsDriver, ThreadCountSettings) {
  // A test registry keeps the settings written here apart from the real ones.
  sentrova::base::testing::TTestRegistry registry;
  SentrovaAnalyticsDriverThreads = EdgeAnalyticsDriverThreads = 4;
  // With nothing stored, the load keeps the counts already set.
  LoadAnalyticsDriverThreadSettings();
  EXPECT_EQ(SentrovaAnalyticsDriverThreads, 4);
  EXPECT_EQ(EdgeAnalyticsDriverThreads, 4);
  {
    sentrova::base::TConfig config(sentrova::base::ctRegistry);
    // The config is written in its own scope, so it is closed before the load reads the values
    // back.
    ASSERT_TRUE(config.Open(sentrova::base::ConfigKeys().DriversAnalytics, true));
    config.WriteInteger("EdgeAnalyticsDriverThreads", 0);
    config.WriteInteger("SentrovaAnalyticsDriverThreads", 12);
  }
  LoadAnalyticsDriverThreadSettings();
  // A stored 0 for the edge driver is read as 1, while 12 is taken as it is.
  EXPECT_EQ(EdgeAnalyticsDriverThreads, 1);
  EXPECT_EQ(SentrovaAnalyticsDriverThreads, 12);
  // The counts are globals that outlive the test, so they are set back to 4 for later tests.
  SentrovaAnalyticsDriverThreads = EdgeAnalyticsDriverThreads = 4;
}

TEST(LibAnalyticsDriver, ShutDownFreesTheHandedPools) {
  // A one-thread pool is handed over; freeing drops it and leaves the edge pool empty too, and a
  // second free finds nothing to do.
  AnalyticsDriverThreadPool() = std::make_unique<sentrova::base::TWorkerThreadsScheduler>(
      1, dossiva::platform::messages::TThreadPriority::tpNormal, "analytics test");
  FreeAnalyticsDriverThreadPools();
  EXPECT_EQ(AnalyticsDriverThreadPool(), nullptr);
  EXPECT_EQ(EdgeAnalyticsDriverThreadPool(), nullptr);
  FreeAnalyticsDriverThreadPools();  // nothing left: nothing done
}

// ---- Driver configuration and alarm actions

TAnalyticsDriverConfigurationEventAlarmActionData Entry(std::string zone, std::string rule, TAnalyticsEventType type) {
  // Builds an alarm-action entry from the three fields Locate compares: zone name, rule name and
  // event type.
  TAnalyticsDriverConfigurationEventAlarmActionData entry;
  entry.ZoneName = std::move(zone);
  entry.RuleName = std::move(rule);
  entry.EventType = type;
  return entry;
}

TEST(LibAnalyticsAlarmActions, LocateByTheChosenCriteria) {
  const auto presence = TAnalyticsEventType::aePresence, enter = TAnalyticsEventType::aeEnter;
  TAnalyticsDriverConfigurationEventAlarmActionDataList list;
  // LocateOptions picks the criteria and is 5 by default. The cases fit 1 for the zone name, 2 for
  // the rule name and 4 for the event type, with names compared without case. With 0 the first
  // entry matches anything.
  EXPECT_EQ(list.LocateOptions, 5);
  EXPECT_EQ(list.Locate("A", "R1", presence), -1) << "empty";
  list.Add(Entry("A", "R1", presence));
  list.Add(Entry("A", "R2", presence));

  const struct {
    std::uint8_t Options;
    const char* Zone;
    const char* Rule;
    TAnalyticsEventType Type;
    int Expected;
  } cases[] = {
      {5, "a", "whatever", presence, 0},
      {5, "B", "R1", presence, -1},
      {5, "A", "R1", enter, -1},
      {2, "x", "r2", enter, 1},
      {2, "A", "R3", presence, -1},
      {0, "z", "z", enter, 0},
      {7, "a", "r2", presence, 1},
  };
  for (const auto& c : cases) {
    list.LocateOptions = c.Options;
    EXPECT_EQ(list.Locate(c.Zone, c.Rule, c.Type), c.Expected)
        << int(c.Options) << " " << c.Zone << " " << c.Rule;
  }
}

TEST(LibAnalyticsAlarmActions, AssignCopiesEntriesAndOptions) {
  TAnalyticsDriverConfigurationEventAlarmActionDataList source, copy;
  source.LocateOptions = 7;
  source.Add(Entry("Z2", "R", TAnalyticsEventType::aeExit));
  source.Add(Entry("Z1", "R", TAnalyticsEventType::aeEnter));
  copy.Add(Entry("old", "", TAnalyticsEventType::aePresence));
  // Assign drops the copy's own entry and takes the source's entries in order, along with its
  // LocateOptions.
  copy.Assign(source);
  EXPECT_EQ(copy.LocateOptions, 7);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[0].ZoneName, "Z2");
  EXPECT_EQ(copy[1].ZoneName, "Z1");
}

TEST(LibAnalyticsAlarmActions, BaseConfigurationLeavesLoadAndSaveToItsClasses) {
  TAnalyticsDriverConfiguration configuration;
  // The base class leaves Load, Save and its creation to derived classes and throws EAbstractError
  // for each.
  EXPECT_THROW(configuration.Load({1, 2}), EAbstractError);
  EXPECT_THROW(configuration.Save(), EAbstractError);
  EXPECT_THROW(CreateAnalyticsDriverConfiguration<TAnalyticsDriverConfiguration>({}), EAbstractError);
  TAnalyticsDriverConfigurationEventAlarmActionDataList list;
  list.Add(Entry("A", "R", TAnalyticsEventType::aePresence));
  // Get reports false and leaves the list as it was, and Set does not change the list handed to
  // it.
  EXPECT_FALSE(configuration.GetEventAlarmActionList(list));
  EXPECT_EQ(list.Count(), 1);
  configuration.SetEventAlarmActionList(list);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace sentrova::analytics

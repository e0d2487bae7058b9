/*
 * Tests TIODriver: the byte form of port-state lists, operations and creation through the class
 * reference, notifications posted to the creating thread, the communication clock, and the sockets
 * and HTTP clients built from the connection data. Device builds the connection data that each
 * test starts from. TRelayBoardDriver is a concrete subclass whose static operations the class
 * reference must report instead of the base ones. Notifications are checked only after pumping the
 * message loop, because the driver posts them rather than calling handlers directly. The clock
 * test drives a manual tick source, so every time value it checks is exact.
 */
#include "lib/media/devices/UIODriver.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UTickSource.h"
#include "lib/net/UHTTPProtocol.h"
#include "platform/messages/tests/Pump.h"

namespace sentrova::media {
namespace {

using sentrova::base::TBytes;
using sentrova::base::TManualTickSource;
using dossiva::platform::messages::testing::PumpUntil;
namespace msgs = dossiva::platform::messages;

// virtualState seeds every virtual port: Device(2, 1, 3, 1) yields virtual states {1, 1, 1}, while
// the default of -1 leaves them unknown. TimeoutInterval 4000 is the limit CommunicationClock
// crosses: 3999 ticks after data the driver is not timed out, but at 4000 it is.
TIOConnectionData Device(int inputs, int outputs, int virtuals, int virtualState = -1) {
  TIOConnectionData data;
  data.InputCount = inputs;
  data.OutputCount = outputs;
  data.VirtualCount = virtuals;
  data.VirtualState = virtualState;
  data.Address = "fe80::1";
  data.Port = 8080;
  data.User = "admin";
  data.Password = dossiva::base::TSafeString("secret");
  data.TimeoutInterval = 4000;
  return data;
}

// A concrete driver that reads inputs and relays.
class TRelayBoardDriver : public TIODriver {
 public:
  using TIODriver::TIODriver;
  // These redeclared statics are what the class reference answers with, replacing TIODriver's
  // empty support list and port 80.
  static TIOSupportList GetIOSupportList() { return {TIOSupport::ioInput, TIOSupport::ioOutput}; }
  static std::int32_t GetDefaultIPPort() { return 9000; }
  SENTROVA_CLASS_INFO(TRelayBoardDriver, TIODriver)
};

// The byte for each port is its state plus one, so unknown -1 is 0, closed 0 is 1 and open 1 is 2.
// Items are indexed from zero, so SetItem(1, 1) sets the second port.
TEST(LibMediaIODriver, PortStateListBytes) {
  TIOPortStateList states(3);
  EXPECT_EQ(states.SaveStates(), (TBytes{0, 0, 0}));
  states.SetItem(1, 1);
  EXPECT_EQ(states.SaveStates(), (TBytes{0, 2, 0}));
  // Port 1 open, port 2 kept (7 is no state), port 3 closed, the fourth byte ignored.
  states.LoadStates({2, 7, 1, 1});
  EXPECT_EQ(states.States(), (TIOPortStates{1, 1, 0}));
  // A shorter byte list touches only the leading ports. Byte 0 makes port 1 unknown and leaves {1,
  // 0} after it, and the empty list that follows changes nothing.
  states.LoadStates({0});
  EXPECT_EQ(states.States(), (TIOPortStates{-1, 1, 0}));
  states.LoadStates({});
  EXPECT_EQ(states.SaveStates(), (TBytes{0, 2, 1}));
  // Initialize returns every port to unknown (-1), and a list of zero ports saves to no bytes.
  states.Initialize();
  EXPECT_EQ(states.States(), (TIOPortStates{-1, -1, -1}));
  EXPECT_TRUE(TIOPortStateList(0).SaveStates().empty());
}

TEST(LibMediaIODriver, ClassOperationsAndCreationThroughTheClassReference) {
  EXPECT_EQ(TIODriver::StaticClass()->GetDefaultIPPort(), 80);
  EXPECT_TRUE(TIODriver::StaticClass()->GetIOSupportList().IsEmpty());
  // AsIODriverClass narrows a device-driver class reference. It gives nullptr for TDeviceDriver's
  // class and for null, so callers must check before use.
  const TIODriverClass board = AsIODriverClass(TRelayBoardDriver::StaticClass());
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->GetDefaultIPPort(), 9000);
  EXPECT_TRUE(board->GetIOSupportList().Contains(TIOSupport::ioOutput));
  EXPECT_EQ(AsIODriverClass(TDeviceDriver::StaticClass()), nullptr);
  EXPECT_EQ(AsIODriverClass(nullptr), nullptr);

  ASSERT_NE(board->Create, nullptr);
  // Device(2, 1, 3, 1) gives 2 unknown inputs, 1 unknown output and 3 virtual ports seeded open,
  // which save as {2, 2, 2}.
  std::unique_ptr<TIODriver> driver = board->Create(Device(2, 1, 3, 1));
  EXPECT_EQ(driver->ClassType(), TRelayBoardDriver::StaticClass());
  EXPECT_EQ(driver->InputStates(), (TIOPortStates{-1, -1}));
  EXPECT_EQ(driver->OutputStates(), (TIOPortStates{-1}));
  EXPECT_EQ(driver->VirtualStates(), (TIOPortStates{1, 1, 1}));
  EXPECT_EQ(driver->SaveVirtualPortStates(), (TBytes{2, 2, 2}));
  // Loading two bytes sets virtual port 1 to unknown (byte 0) and port 2 to closed (byte 1), and
  // leaves port 3 open.
  driver->LoadVirtualPortStates({0, 1});
  EXPECT_EQ(driver->VirtualStates(), (TIOPortStates{-1, 0, 1}));
  EXPECT_FALSE(driver->TimerEnabled());
  driver->StartTimer();
  EXPECT_TRUE(driver->TimerEnabled());
  driver->StopTimer();
  EXPECT_FALSE(driver->TimerEnabled());
}

TEST(LibMediaIODriver, NotificationsRunOnTheCreatingThreadAfterTheCall) {
  TIODriver driver(Device(2, 1, 2, 0));
  std::vector<std::string> seen;
  TIOPortStates inputsSeen;
  driver.OnInputPortsUpdated = [&](TIODriver& sender) {
    seen.push_back("inputs");
    inputsSeen = sender.InputStates();
  };
  driver.OnOutputPortsUpdated = [&](TIODriver&) { seen.push_back("outputs"); };
  driver.OnVirtualPortsUpdated = [&](TIODriver&) { seen.push_back("virtual"); };
  driver.OnOutputControlResult = [&](TIODriver&, int output, bool success) {
    seen.push_back("output " + std::to_string(output) + (success ? " ok" : " failed"));
  };

  // Out of range: false and nothing posted.
  EXPECT_FALSE(driver.ControlVirtualPort(0, 1));
  // Virtual ports are numbered from 1, so with two ports both 0 and 3 are refused. Number 2 is the
  // second entry of VirtualStates.
  EXPECT_FALSE(driver.ControlVirtualPort(3, 1));
  EXPECT_EQ(driver.VirtualStates(), (TIOPortStates{0, 0}));
  EXPECT_TRUE(driver.ControlVirtualPort(2, 1));
  EXPECT_EQ(driver.VirtualStates(), (TIOPortStates{0, 1}));

  // A worker thread sets the inputs; the handler reads them on this thread.
  std::thread worker([&] {
    // The worker edits the input list through ChangePortStates and then posts the update. The true
    // argument is the one that ends the time-out in CommunicationClock.
    driver.ChangePortStates(TIOPortKind::pkInput, [](TIOPortStateList& states) { states.SetItem(1, 1); });
    driver.InputPortsUpdated(true);
  });
  worker.join();
  driver.OutputPortsUpdated();
  driver.OutputControlResult(1, false);
  // Every handler is still pending here, even though the worker has joined, because handlers run
  // only when this thread processes messages.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 4; }));
  // Delivery follows posting order: the virtual update from ControlVirtualPort was posted before
  // the worker's input update.
  EXPECT_EQ(seen, (std::vector<std::string>{"virtual", "inputs", "outputs", "output 1 failed"}));
  // The input handler reads the states at delivery time, so it sees the second input that the
  // worker opened.
  EXPECT_EQ(inputsSeen, (TIOPortStates{-1, 1}));

  // A driver gone before its loop ran drops what it posted.
  {
    TIODriver gone(Device(1, 0, 0));
    gone.OnInputPortsUpdated = [&](TIODriver&) { seen.push_back("gone"); };
    // This notification is posted, but the driver is destroyed before ProcessMessages runs. The
    // handler never fires, so seen stays at 4.
    gone.InputPortsUpdated(false);
  }
  msgs::ProcessMessages();
  EXPECT_EQ(seen.size(), 4u);
}

TEST(LibMediaIODriver, CommunicationClock) {
  TManualTickSource clock(0xFFFFF000);  // across the wrap of the counter
  TIODriver driver(Device(1, 0, 0));
  // Timed out from the start until the first data.
  driver.StartPortMonitoring();
  EXPECT_TRUE(driver.PortMonitoring());
  EXPECT_TRUE(driver.TimedOut());
  // Monitoring starts in the timed-out state, with both times counted from the start call.
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  EXPECT_EQ(driver.InactivityTime(), 0u);
  clock.Advance(300);
  EXPECT_EQ(driver.TimedOutTime(), 300u);
  EXPECT_EQ(driver.InactivityTime(), 300u);

  // Data ends the time-out. Inactivity then counts only from the next time-out: after 3999 ticks
  // it is 0, and 500 ticks after the limit both times are 500.
  driver.InputPortsUpdated(true);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  clock.Advance(3999);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(driver.InactivityTime(), 0u);
  clock.Advance(1);
  EXPECT_TRUE(driver.TimedOut());
  clock.Advance(500);
  EXPECT_EQ(driver.TimedOutTime(), 500u);
  EXPECT_EQ(driver.InactivityTime(), 500u);

  // A restart resets the time-out, not the inactivity.
  driver.StopPortMonitoring();
  EXPECT_FALSE(driver.PortMonitoring());
  // Restarting zeroes the time-out clock, but the inactivity time keeps its 500.
  driver.StartPortMonitoring();
  EXPECT_EQ(driver.TimedOutTime(), 0u);
  EXPECT_EQ(driver.InactivityTime(), 500u);
}

TEST(LibMediaIODriver, SocketsAndHTTPClientsTowardsTheDevice) {
  TIOConnectionData data = Device(1, 0, 0);
  data.UseSSL = true;
  TIODriver driver(data);
  // The IPv6 literal is bracketed wherever it is used as a host, here and in the TCP socket and
  // HTTP client.
  EXPECT_EQ(driver.GetHostAddress(), "[fe80::1]");

  // The driver keeps each socket it creates in its own list. The TCP socket gets the port as a
  // string, SSL from UseSSL and peer verification switched on.
  sentrova::net::TTCPSocket* tcp = driver.CreateTCPSocket();
  EXPECT_EQ(tcp->Addr, "[fe80::1]");
  EXPECT_EQ(tcp->Port, "8080");
  EXPECT_TRUE(tcp->UseSSL());
  EXPECT_TRUE(tcp->SSLVerifyPeer);
  // A handler's exception is answered so that the socket stays open.
  bool canClose = true;
  // The installed background-exception handler clears canClose, so the socket is not closed after
  // a handler failure.
  tcp->OnBgException(*tcp, std::runtime_error("x"), canClose);
  EXPECT_FALSE(canClose);
  sentrova::net::TUDPSocket* udp = driver.CreateUDPSocket();
  EXPECT_FALSE(udp->UseSSL());
  EXPECT_EQ(driver.TCPSockets().Count(), 1);
  EXPECT_EQ(driver.UDPSockets().Count(), 1);
  driver.ReleaseTCPSocket(tcp);
  // Releasing null removes nothing, so the UDP list still holds its socket.
  driver.ReleaseUDPSocket(nullptr);
  EXPECT_EQ(driver.TCPSockets().Count(), 0);
  EXPECT_EQ(driver.UDPSockets().Count(), 1);

  for (const bool keepAlive : {true, false}) {
    // The caller owns the HTTP client, which is not added to the socket lists. ConnectionMode is 1
    // with keep-alive and 0 without.
    std::unique_ptr<sentrova::net::THTTPProtocol> http = driver.CreateHTTPProtocol(keepAlive);
    EXPECT_EQ(http->Address, "[fe80::1]");
    EXPECT_EQ(http->Port, 8080);
    EXPECT_EQ(http->Username(), "admin");
    EXPECT_EQ(http->Password(), "secret");
    EXPECT_TRUE(http->UseSSL());
    EXPECT_EQ(http->ConnectionMode, keepAlive ? 1 : 0);
  }
}

}  // namespace
}  // namespace sentrova::media

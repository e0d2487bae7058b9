#pragma once
// TEventsDriver: the base of the drivers that receive events (motion,
// tampering, inputs and the like) from a camera or encoder. It keeps the
// device's connection record, opens TCP sockets and HTTP clients towards the
// device, runs a communication clock (timed out until data arrives, then again
// once Timeout passes without data) and answers, per driver class and without
// an object, which event types it supports (SupportsEvent of the class
// reference).
//
// The driver belongs to the thread that creates it: its sockets and deferred
// queue run on that thread's loop. The clock's ticks may be touched from any
// thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "lib/events/UEventsLibrary.h"
#include "lib/media/drivers/ULinkableDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UBaseSocket.h"

namespace sentrova::base {
class TDeferredExecute;
}

namespace sentrova::net {
class THTTPProtocol;
}

namespace sentrova::media {

using sentrova::events::TEventType;
using sentrova::events::TEventTypeArray;

// The class reference of events driver classes.
struct TEventsDriverClassInfo : TLinkableDriverClassInfo {
  void (*GetSupportedEvents)(TEventTypeArray& supportedEvents) = nullptr;

  // The class's GetSupportedEvents holds eventType.
  bool SupportsEvent(TEventType eventType) const;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TLinkableDriverClassInfo::Fill<C>(name, parent);
    GetSupportedEvents = &C::GetSupportedEvents;
  }
};
using TEventsDriverClass = const TEventsDriverClassInfo*;

class TEventsDriver : public TLinkableDriver {
 public:
  using TInfo = TEventsDriverClassInfo;

  explicit TEventsDriver(const TCameraConnectionData& connectionData);
  // The deferred queue (entries unrun are dropped), then the sockets.
  ~TEventsDriver() override;

  // An HTTP client towards the device (see UDeviceConnections.h).
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);
  // A socket towards the device, owned by TCPSockets.
  virtual sentrova::net::TTCPSocket* CreateTCPSocket();
  // The clock reads timed out at once; the first call also starts the
  // inactivity count.
  virtual void StartTimeoutClock();
  // The device answered.
  virtual void DataReceived();
  virtual void Start();
  virtual void Stop() { Started = false; }
  virtual bool TimedOut() const;
  // How long past the time-out; 0 when not timed out.
  virtual std::uint32_t TimedOutTime() const;
  // How long the device has been silent past the time-out since the clock was
  // first started or data last arrived; 0 when not timed out or never started.
  virtual std::uint32_t InactivityTime() const;

  // Class-level: no event in the base.
  static void GetSupportedEvents(TEventTypeArray& supportedEvents) { supportedEvents.clear(); }

  const TCameraConnectionData& ConnectionData() const { return connectionData_; }
  sentrova::base::TDeferredExecute& DeferredExecute() const { return *deferred_; }

  // Sockets towards the device; the list owns them.
  sentrova::net::TTCPSocketList TCPSockets{true};
  std::atomic<bool> Started{false};

  SENTROVA_CLASS_INFO(TEventsDriver, TLinkableDriver)

 private:
  TCameraConnectionData connectionData_;
  std::unique_ptr<sentrova::base::TDeferredExecute> deferred_;
  std::atomic<std::uint32_t> lastDataTick_{0};
  std::atomic<std::uint32_t> inactiveSinceTick_{0};
  std::atomic<bool> monitoringStarted_{false};
};

}  // namespace sentrova::media

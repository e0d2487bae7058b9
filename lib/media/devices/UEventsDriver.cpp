/*
 * Implements the events-driver base: a class-level check of supported event types, device sockets
 * and HTTP clients built from the stored connection record, and a tick-based communication clock.
 * Start sets Started and backdates the clock so it reads timed out, while DataReceived moves both
 * ticks to now. TimedOut, TimedOutTime and InactivityTime then all measure from those ticks
 * against connectionData_.Timeout.
 */
#include "lib/media/devices/UEventsDriver.h"

#include "lib/base/UDeferredExecute.h"
#include "lib/base/UFuncoes.h"
#include "lib/media/devices/UDeviceConnections.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::media {

using sentrova::base::TickCount;
using sentrova::base::TicksSince;

// Builds the class's list anew on each call through the stored function pointer, which Fill sets
// to the class's own GetSupportedEvents.
bool TEventsDriverClassInfo::SupportsEvent(TEventType eventType) const {
  TEventTypeArray supported;
  GetSupportedEvents(supported);
  return sentrova::events::ContainsEventType(supported, eventType);
}

TEventsDriver::TEventsDriver(const TCameraConnectionData& connectionData)
    : connectionData_(connectionData), deferred_(std::make_unique<sentrova::base::TDeferredExecute>()) {}

TEventsDriver::~TEventsDriver() {
  // Drops the deferred queue before the sockets are cleared.
  deferred_.reset();
  TCPSockets.Clear();
}

std::unique_ptr<sentrova::net::THTTPProtocol> TEventsDriver::CreateHTTPProtocol(bool keepAlive) {
  return CreateDeviceHTTPProtocol(connectionData_, HTTPConnectionMode(keepAlive));
}

sentrova::net::TTCPSocket* TEventsDriver::CreateTCPSocket() {
  auto socket = CreateDeviceTCPSocket(connectionData_);
  auto* result = socket.get();
  TCPSockets.Add(std::move(socket));
  return result;
}

void TEventsDriver::StartTimeoutClock() {
  // Backdating by Timeout makes the clock read timed out at once: with Timeout 5000 at tick
  // 100000, lastDataTick_ becomes 95000.
  const std::uint32_t start = TickCount() - connectionData_.Timeout;
  lastDataTick_ = start;
  if (!monitoringStarted_) {
    // Only the first call sets this. Later calls keep the inactivity count running from the first
    // start or the last data.
    inactiveSinceTick_ = start;
    monitoringStarted_ = true;
  }
}

void TEventsDriver::DataReceived() {
  const std::uint32_t now = TickCount();
  lastDataTick_ = now;
  inactiveSinceTick_ = now;
}

void TEventsDriver::Start() {
  Started = true;
  StartTimeoutClock();
}

bool TEventsDriver::TimedOut() const { return TicksSince(lastDataTick_) >= connectionData_.Timeout; }

std::uint32_t TEventsDriver::TimedOutTime() const {
  const std::uint32_t since = TicksSince(lastDataTick_);
  // With Timeout 5000 and 7200 ticks since the last data, this gives 2200.
  return since >= connectionData_.Timeout ? since - connectionData_.Timeout : 0;
}

std::uint32_t TEventsDriver::InactivityTime() const {
  // A driver that is not timed out reports 0, even if inactiveSinceTick_ is old.
  if (!monitoringStarted_ || !TimedOut()) return 0;
  const std::uint32_t since = TicksSince(inactiveSinceTick_);
  return since < connectionData_.Timeout ? 0 : since - connectionData_.Timeout;
}

}  // namespace sentrova::media

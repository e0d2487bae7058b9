/*
 * Implements the media driver base. Construction resolves the camera model and firmware or throws.
 * Status and time-out queries delegate to the shared connection state using the connection's
 * Timeout. Status changes fan out to the change event and, as commands, to linked drivers. A
 * process-wide maintenance flag is read from the registry.
 */
#include "lib/media/drivers/UMediaDriver.h"

#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"
#include "lib/media/devices/UDeviceConnections.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::media {

namespace {

std::atomic<bool> maintenanceMode{false};

// Hands the flag reader to a TUnitProcs object constructed during static initialization.
const sentrova::base::TUnitProcs unitProcs(&ReadMediaDriversMaintenanceMode, nullptr);

// The plain cast relies on both enums sharing ordinals; the asserts below check two of them at
// compile time.
constexpr TDriverConnectionStatus ToDriverStatus(TMediaDriverConnectionStatus status) {
  return static_cast<TDriverConnectionStatus>(status);
}
static_assert(ToDriverStatus(TMediaDriverConnectionStatus::mcsReceivingMedia) == TDriverConnectionStatus::dcsActive);
static_assert(ToDriverStatus(TMediaDriverConnectionStatus::mcsError) == TDriverConnectionStatus::dcsError);

}  // namespace

bool MediaDriversMaintenanceMode() { return maintenanceMode; }

void ReadMediaDriversMaintenanceMode() {
  maintenanceMode =
      sentrova::base::ReadRegistryBoolean(sentrova::base::ConfigKeys().Drivers, "MaintenanceMode", false);
}

TMediaDriver::TMediaDriver(const TCameraConnectionData& connectionData) : connectionData_(connectionData) {
  TMediaDeviceModel* model = nullptr;
  TFirmwareInfo* firmware = nullptr;
  // Looks up into locals and throws before the members are set.
  if (!LocateMediaDeviceModelFirmware(connectionData_.Model, connectionData_.Firmware, model, firmware))
    throw std::runtime_error("Invalid camera model or firmware");
  deviceModel_ = model;
  firmwareInfo_ = firmware;
}

TMediaDriver::~TMediaDriver() { FreeSocketThreads(); }

void TMediaDriver::FreeSocketThreads() {
  // Each socket thread is deleted here before its list is cleared.
  for (int i = 0; i < TCPSocketThreads.Count(); ++i) delete TCPSocketThreads.Items(i).get();
  TCPSocketThreads.Clear();
  for (int i = 0; i < UDPSocketThreads.Count(); ++i) delete UDPSocketThreads.Items(i).get();
  UDPSocketThreads.Clear();
}

std::unique_ptr<sentrova::net::THTTPProtocol> TMediaDriver::CreateHTTPProtocol(std::uint8_t connectionMode) {
  return CreateDeviceHTTPProtocol(connectionData_, connectionMode);
}

bool TMediaDriver::TimedOut() const { return state_.TimedOut(connectionData_.Timeout); }

std::uint32_t TMediaDriver::TimedOutTime() const { return state_.TimedOutTime(connectionData_.Timeout); }

std::uint32_t TMediaDriver::InactivityTime() const { return state_.InactivityTime(connectionData_.Timeout); }

TMediaDriverConnectionStatus TMediaDriver::ConnectionStatus() const {
  return static_cast<TMediaDriverConnectionStatus>(state_.Status());
}

void TMediaDriver::SetConnectionStatus(TMediaDriverConnectionStatus status, std::string_view msg, bool notifyLinked) {
  const TDriverStatusChange change = state_.SetStatus(ToDriverStatus(status), msg);
  // dscKept skips the change event but still informs linked drivers; dscNone does neither.
  if (change == TDriverStatusChange::dscNone) return;
  if (change == TDriverStatusChange::dscChanged && OnConnectionStatusChange) OnConnectionStatusChange(*this);
  if (notifyLinked)
    SendCommandToLinkedDrivers(std::make_unique<TMediaDriverCommandSetConnectionStatus>(status, std::string(msg)));
}

bool TMediaDriver::ProcessCommand(TLinkableDriverCommand& command) {
  if (auto* set = dynamic_cast<TMediaDriverCommandSetConnectionStatus*>(&command)) {
    // Passes notifyLinked false, so a status received from a partner is not sent back and two
    // linked drivers do not echo it between them.
    SetConnectionStatus(set->Status, set->Msg, false);
    return true;
  }
  return TLinkableMediaDriver::ProcessCommand(command);
}

}  // namespace sentrova::media

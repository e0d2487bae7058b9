#pragma once
// The I/O driver: the base of the drivers of input/output devices (alarm boxes,
// relay boards), with one state list per port kind (inputs, outputs and the
// virtual ports the system sets itself), the sockets and HTTP clients the
// concrete driver opens towards the device, a communication time-out clock and
// a one-shot timer. It tells its owner when port states change or an output
// command ends.
//
// Threads: a driver belongs to the thread that creates it, which must dispatch
// its messages. Its notifications and its timer run on that thread's loop, after
// the call that caused them. The state lists sit under the driver's lock, so the
// concrete driver may change them from its socket workers; readers get copies.
// The clock and the monitoring flags are atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/base/UDeferredExecute.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UIOLibrary.h"
#include "lib/media/drivers/UDeviceDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UBaseSocket.h"

namespace sentrova::net {
class THTTPProtocol;
}

namespace sentrova::media {

using sentrova::events::TIOSupport;
using sentrova::events::TIOSupportList;

// -1 not yet known, 0 closed, 1 open.
using TIOPortState = std::int8_t;
using TIOPortStates = std::vector<TIOPortState>;

// The states of the ports of one kind; index 0 is port 1.
class TIOPortStateList : public sentrova::base::TSimpleDataList<TIOPortState> {
 public:
  // ioPorts entries, each -1.
  explicit TIOPortStateList(int ioPorts = 0);
  // Every entry back to -1.
  void Initialize();
  // One byte per port: the state + 1 (0 not yet known, 1 closed, 2 open).
  sentrova::base::TBytes SaveStates() const;
  // For each index below both lengths a byte of 0, 1 or 2 sets the state to the
  // byte - 1; larger bytes leave the entry as it is.
  void LoadStates(const sentrova::base::TBytes& data);
  TIOPortStates States() const;
};

enum class TIOPortKind : std::uint8_t { pkInput, pkOutput, pkVirtual };

class TIODriver;

// The class reference of I/O driver classes.
struct TIODriverClassInfo : TDeviceDriverClassInfo {
  TIOSupportList (*GetIOSupportList)() = nullptr;
  std::int32_t (*GetDefaultIPPort)() = nullptr;
  // A new driver of the class for a device; nullptr for an abstract class.
  std::unique_ptr<TIODriver> (*Create)(const TIOConnectionData& connectionData) = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TDeviceDriverClassInfo::Fill<C>(name, parent);
    GetIOSupportList = &C::GetIOSupportList;
    GetDefaultIPPort = &C::GetDefaultIPPort;
    if constexpr (std::is_constructible_v<C, const TIOConnectionData&> && !std::is_abstract_v<C>)
      Create = [](const TIOConnectionData& data) -> std::unique_ptr<TIODriver> { return std::make_unique<C>(data); };
  }
};
using TIODriverClass = const TIODriverClassInfo*;

// The I/O driver class behind a catalogue entry's driver class; nullptr when it
// is none.
TIODriverClass AsIODriverClass(TDeviceDriverClass driverClass);

class TIODriver : public TDeviceDriver {
 public:
  using TInfo = TIODriverClassInfo;
  using TNotifyEvent = std::function<void(TIODriver& sender)>;
  using TOutputControlResultEvent = std::function<void(TIODriver& sender, int output, bool success)>;

  // The timer is off; every virtual port starts at the record's VirtualState.
  explicit TIODriver(const TIOConnectionData& connectionData);
  // Releases the timer, frees the sockets and drops notifications not yet run.
  // On any thread.
  ~TIODriver() override;

  // The record's address as a URL host (an IPv6 address in brackets).
  virtual std::string GetHostAddress() const;
  // A socket towards the device (address, port and TLS from the record, TLS
  // checked by the device rule); the driver keeps it until ReleaseTCPSocket or
  // its end. Its errors are ignored and its handlers' exceptions keep it open.
  virtual sentrova::net::TTCPSocket* CreateTCPSocket();
  // The same without TLS.
  virtual sentrova::net::TUDPSocket* CreateUDPSocket();
  // A new HTTP client towards the device (normal sockets, this thread's loop),
  // "Keep-Alive" or "Close"; the caller owns it.
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);
  // Frees a socket the driver made; nothing for another.
  virtual void ReleaseTCPSocket(sentrova::net::TTCPSocket* socket);
  virtual void ReleaseUDPSocket(sentrova::net::TUDPSocket* socket);

  // Post the matching notification; data received also counts as the device
  // talking (both clock ticks now).
  virtual void InputPortsUpdated(bool dataReceived);
  virtual void OutputPortsUpdated();
  virtual void VirtualPortsUpdated();
  virtual void OutputControlResult(int output, bool success);

  // The one-shot timer: StartTimer arms a fresh 5000 ms; TimerElapsed runs once
  // when it passes (a hook for the concrete driver).
  virtual void StartTimer();
  virtual void StopTimer();
  virtual void TimerElapsed() {}

  // From the start the device counts as timed out until its first data; a
  // restart resets the time-out but not the inactivity time.
  virtual void StartPortMonitoring();
  virtual void StopPortMonitoring() { portMonitoring_ = false; }
  // Concrete drivers switch an output (1-based) and report with
  // OutputControlResult; nothing in the base.
  virtual void ControlOutput(int output, bool active) {}
  // No data for the record's TimeoutInterval or longer.
  virtual bool TimedOut() const;
  // How far past the time-out; 0 when not timed out.
  virtual std::uint32_t TimedOutTime() const;
  // While timed out after monitoring started: how long the device has been
  // silent beyond the time-out since it last sent data; 0 otherwise.
  virtual std::uint32_t InactivityTime() const;

  // Class-level operations.
  static TIOSupportList GetIOSupportList() { return {}; }
  static std::int32_t GetDefaultIPPort() { return 80; }

  // port counts from 1; false, with nothing changed or posted, outside the
  // virtual ports. Otherwise stores the state and posts VirtualPortsUpdated.
  bool ControlVirtualPort(int port, TIOPortState state);
  sentrova::base::TBytes SaveVirtualPortStates() const;
  void LoadVirtualPortStates(const sentrova::base::TBytes& data);

  // Copies of the state lists.
  TIOPortStates InputStates() const { return PortStates(TIOPortKind::pkInput); }
  TIOPortStates OutputStates() const { return PortStates(TIOPortKind::pkOutput); }
  TIOPortStates VirtualStates() const { return PortStates(TIOPortKind::pkVirtual); }
  TIOPortStates PortStates(TIOPortKind kind) const;
  // Runs change on one list under the driver's lock (the concrete driver's way
  // to set states); post the matching notification afterwards.
  void ChangePortStates(TIOPortKind kind, const std::function<void(TIOPortStateList& states)>& change);

  const TIOConnectionData& ConnectionData() const { return connectionData_; }
  bool PortMonitoring() const { return portMonitoring_; }
  bool MonitoringStarted() const { return monitoringStarted_; }
  std::uint32_t LastDataTick() const { return lastDataTick_; }
  std::uint32_t InactiveSinceTick() const { return inactiveSinceTick_; }
  bool TimerEnabled() const { return timer_ && timer_->Enabled(); }
  const sentrova::net::TTCPSocketList& TCPSockets() const { return tcpSockets_; }
  const sentrova::net::TUDPSocketList& UDPSockets() const { return udpSockets_; }
  sentrova::base::TDeferredExecute& DeferredExecute() { return *deferredExecute_; }

  // Set on the creating thread; run there, each only when set when it runs.
  TNotifyEvent OnInputPortsUpdated;
  TNotifyEvent OnOutputPortsUpdated;
  TNotifyEvent OnVirtualPortsUpdated;
  TOutputControlResultEvent OnOutputControlResult;

  SENTROVA_CLASS_INFO(TIODriver, TDeviceDriver)

 private:
  TIOPortStateList& ListOf(TIOPortKind kind);
  const TIOPortStateList& ListOf(TIOPortKind kind) const;
  void Post(std::function<void()> notification);
  void ApplySocketTLS(sentrova::net::TBaseSocket& socket) const;

  TIOConnectionData connectionData_;
  mutable std::mutex statesLock_;
  TIOPortStateList inputStates_;
  TIOPortStateList outputStates_;
  TIOPortStateList virtualStates_;
  std::atomic<bool> portMonitoring_{false};
  std::atomic<bool> monitoringStarted_{false};
  std::atomic<std::uint32_t> lastDataTick_{0};
  std::atomic<std::uint32_t> inactiveSinceTick_{0};
  sentrova::net::TTCPSocketList tcpSockets_{true};
  sentrova::net::TUDPSocketList udpSockets_{true};
  std::unique_ptr<sentrova::base::TSharedTimer> timer_;
  // Last: gone first, so no notification outlives what it reads.
  std::unique_ptr<sentrova::base::TDeferredExecute> deferredExecute_;
};

}  // namespace sentrova::media

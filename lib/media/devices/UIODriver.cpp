/*
 * Provides port state lists that save and load as one byte per port, the check that a driver class
 * is an I/O one, and the TIODriver base. A concrete driver opens sockets and HTTP clients through
 * the driver, changes states through ChangePortStates under statesLock_, then calls the matching
 * Updated method, which posts the owner's handler through deferredExecute_. Data arrival stamps
 * lastDataTick_ and inactiveSinceTick_, from which TimedOut, TimedOutTime and InactivityTime are
 * computed by unsigned tick differences. The timer stops itself in its handler, so each StartTimer
 * gives one TimerElapsed call.
 */
#include "lib/media/devices/UIODriver.h"

#include <exception>
#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/net/UDeviceTLS.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TExecuteType;
using sentrova::base::TickCount;
using sentrova::base::TicksSince;

namespace {

// Milliseconds between StartTimer and TimerElapsed.
constexpr std::uint32_t kTimerInterval = 5000;
constexpr TIOPortState kUnknown = -1;

}  // namespace

// ---------------------------------------------------------------------------
// Port states

TIOPortStateList::TIOPortStateList(int ioPorts) {
  // Zero or a negative count gives an empty list.
  for (int i = 0; i < ioPorts; ++i) Add(kUnknown);
}

void TIOPortStateList::Initialize() {
  for (int i = 0; i < Count(); ++i) SetItem(i, kUnknown);
}

TBytes TIOPortStateList::SaveStates() const {
  TBytes out;
  out.reserve(static_cast<std::size_t>(Count()));
  // Maps -1, 0 and 1 to the bytes 0, 1 and 2.
  for (const TIOPortState state : *this) out.push_back(static_cast<std::uint8_t>(state + 1));
  return out;
}

void TIOPortStateList::LoadStates(const TBytes& data) {
  // Data {2, 0, 7} on four ports sets port 1 open and port 2 unknown, and leaves ports 3 and 4 as
  // they were.
  for (std::size_t i = 0; i < data.size() && i < static_cast<std::size_t>(Count()); ++i)
    if (data[i] <= 2) SetItem(static_cast<int>(i), static_cast<TIOPortState>(data[i] - 1));
}

TIOPortStates TIOPortStateList::States() const { return TIOPortStates(begin(), end()); }

TIODriverClass AsIODriverClass(TDeviceDriverClass driverClass) {
  // Any driver class outside TIODriver's hierarchy, or null, gives nullptr.
  if (driverClass == nullptr || !driverClass->InheritsFrom(TIODriver::StaticClass())) return nullptr;
  return static_cast<TIODriverClass>(driverClass);
}

// ---------------------------------------------------------------------------
// The driver

TIODriver::TIODriver(const TIOConnectionData& connectionData)
    : connectionData_(connectionData),
      inputStates_(connectionData.InputCount),
      outputStates_(connectionData.OutputCount),
      virtualStates_(connectionData.VirtualCount),
      timer_(sentrova::base::CreateSharedTimer()),
      deferredExecute_(std::make_unique<sentrova::base::TDeferredExecute>()) {
  // Every virtual port starts at the record's VirtualState rather than unknown.
  for (int i = 0; i < virtualStates_.Count(); ++i)
    virtualStates_.SetItem(i, static_cast<TIOPortState>(connectionData_.VirtualState));
  timer_->SetInterval(kTimerInterval);
  timer_->OnTimer = [this](sentrova::base::TSharedTimer& timer) {
    // Stopping inside the handler makes the timer one-shot; StartTimer re-arms it.
    timer.Stop();
    TimerElapsed();
  };
}

TIODriver::~TIODriver() {
  // The timer first, on any thread: a tick under way on its thread ends before the rest goes.
  sentrova::base::FreeSharedTimer(timer_);
  deferredExecute_.reset();  // notifications not yet run are dropped
  tcpSockets_.Clear();
  udpSockets_.Clear();
}

std::string TIODriver::GetHostAddress() const { return sentrova::net::FormatURLHost(connectionData_.Address); }

void TIODriver::ApplySocketTLS(sentrova::net::TBaseSocket& socket) const {
  // The device policy built from an empty argument; its three fields are copied onto the socket.
  const sentrova::net::TDeviceTLSPolicy policy = sentrova::net::DeviceTLSPolicy({});
  socket.SSLVerifyPeer = policy.VerifyPeer;
  socket.SSLPeerFingerprint = policy.PeerFingerprint;
  socket.SSLCALines = policy.CALines;
}

sentrova::net::TTCPSocket* TIODriver::CreateTCPSocket() {
  auto socket = std::make_unique<sentrova::net::TTCPSocket>();
  socket->Addr = GetHostAddress();
  socket->Port = std::to_string(connectionData_.Port);
  socket->SetUseSSL(connectionData_.UseSSL);
  ApplySocketTLS(*socket);
  socket->Owner = this;
  socket->OnError = [](sentrova::net::TBaseSocket&) {};
  socket->OnBgException = [](sentrova::net::TBaseSocket&, const std::exception&, bool& canClose) { canClose = false; };
  // The raw pointer is taken before ownership moves into the list; it stays valid until
  // ReleaseTCPSocket or the destructor.
  sentrova::net::TTCPSocket* made = socket.get();
  tcpSockets_.Add(std::move(socket));
  return made;
}

sentrova::net::TUDPSocket* TIODriver::CreateUDPSocket() {
  auto socket = std::make_unique<sentrova::net::TUDPSocket>();
  socket->Addr = GetHostAddress();
  socket->Port = std::to_string(connectionData_.Port);
  socket->Owner = this;
  socket->OnError = [](sentrova::net::TBaseSocket&) {};
  socket->OnBgException = [](sentrova::net::TBaseSocket&, const std::exception&, bool& canClose) { canClose = false; };
  sentrova::net::TUDPSocket* made = socket.get();
  udpSockets_.Add(std::move(socket));
  return made;
}

std::unique_ptr<sentrova::net::THTTPProtocol> TIODriver::CreateHTTPProtocol(bool keepAlive) {
  auto http = std::make_unique<sentrova::net::THTTPProtocol>(sentrova::net::hsNormal);
  http->Address = GetHostAddress();
  http->Port = connectionData_.Port;
  http->SetUsername(connectionData_.User);
  http->SetPassword(connectionData_.Password.AsString());
  http->SetUseSSL(connectionData_.UseSSL);
  http->ConnectionMode = keepAlive ? 1 : 0;
  sentrova::net::ApplyDeviceTLS(*http, {});
  return http;
}

void TIODriver::ReleaseTCPSocket(sentrova::net::TTCPSocket* socket) { tcpSockets_.Remove(socket); }

void TIODriver::ReleaseUDPSocket(sentrova::net::TUDPSocket* socket) { udpSockets_.Remove(socket); }

void TIODriver::Post(std::function<void()> notification) {
  // After the destructor resets deferredExecute_, posts are dropped instead of dereferencing null.
  if (deferredExecute_) deferredExecute_->Execute(std::move(notification), TExecuteType::etPost);
}

void TIODriver::InputPortsUpdated(bool dataReceived) {
  if (dataReceived) {
    const std::uint32_t now = TickCount();
    lastDataTick_ = now;
    inactiveSinceTick_ = now;
  }
  // The handler is read when the post runs, so one cleared in between is skipped.
  Post([this] {
    if (OnInputPortsUpdated) OnInputPortsUpdated(*this);
  });
}

void TIODriver::OutputPortsUpdated() {
  Post([this] {
    if (OnOutputPortsUpdated) OnOutputPortsUpdated(*this);
  });
}

void TIODriver::VirtualPortsUpdated() {
  Post([this] {
    if (OnVirtualPortsUpdated) OnVirtualPortsUpdated(*this);
  });
}

void TIODriver::OutputControlResult(int output, bool success) {
  Post([this, output, success] {
    if (OnOutputControlResult) OnOutputControlResult(*this, output, success);
  });
}

void TIODriver::StartTimer() {
  // Stopping first gives a full fresh interval even when the timer was already running.
  StopTimer();
  timer_->Start();
}

void TIODriver::StopTimer() { timer_->Stop(); }

void TIODriver::StartPortMonitoring() {
  // Backdating by TimeoutInterval makes TimedOut true at once: with timeout 30000 at tick 100000,
  // lastDataTick_ is 70000 and 30000 have elapsed.
  const std::uint32_t then = TickCount() - static_cast<std::uint32_t>(connectionData_.TimeoutInterval);
  lastDataTick_ = then;
  // exchange sets inactiveSinceTick_ only on the first start, so a restart keeps the inactivity
  // clock running.
  if (!monitoringStarted_.exchange(true)) inactiveSinceTick_ = then;
  portMonitoring_ = true;
}

bool TIODriver::TimedOut() const {
  return TicksSince(lastDataTick_) >= static_cast<std::uint32_t>(connectionData_.TimeoutInterval);
}

std::uint32_t TIODriver::TimedOutTime() const {
  const std::uint32_t timeout = static_cast<std::uint32_t>(connectionData_.TimeoutInterval);
  const std::uint32_t elapsed = TicksSince(lastDataTick_);
  // Returns 0 rather than letting the unsigned subtraction wrap.
  return elapsed >= timeout ? elapsed - timeout : 0;
}

std::uint32_t TIODriver::InactivityTime() const {
  if (!TimedOut() || !monitoringStarted_) return 0;
  const std::uint32_t timeout = static_cast<std::uint32_t>(connectionData_.TimeoutInterval);
  // Timeout 30000 and 45000 ticks since the last data give 15000.
  const std::uint32_t elapsed = TicksSince(inactiveSinceTick_);
  return elapsed >= timeout ? elapsed - timeout : 0;
}

TIOPortStateList& TIODriver::ListOf(TIOPortKind kind) {
  switch (kind) {
    case TIOPortKind::pkInput: return inputStates_;
    case TIOPortKind::pkOutput: return outputStates_;
    // pkVirtual and any other value select the virtual list.
    default: return virtualStates_;
  }
}

const TIOPortStateList& TIODriver::ListOf(TIOPortKind kind) const {
  // Reuses the non-const lookup; nothing is written through it.
  return const_cast<TIODriver*>(this)->ListOf(kind);
}

TIOPortStates TIODriver::PortStates(TIOPortKind kind) const {
  // The copy is taken under the lock, so the caller gets a consistent snapshot.
  std::lock_guard guard(statesLock_);
  return ListOf(kind).States();
}

void TIODriver::ChangePortStates(TIOPortKind kind, const std::function<void(TIOPortStateList& states)>& change) {
  std::lock_guard guard(statesLock_);
  // change runs with statesLock_ held; calling a locking member such as PortStates from it would
  // deadlock on the non-recursive mutex.
  change(ListOf(kind));
}

bool TIODriver::ControlVirtualPort(int port, TIOPortState state) {
  {
    std::lock_guard guard(statesLock_);
    // Ports are 1-based; 0 and anything above the count are refused.
    if (port < 1 || port > virtualStates_.Count()) return false;
    virtualStates_.SetItem(port - 1, state);
  }
  // Posted after the lock is released.
  VirtualPortsUpdated();
  return true;
}

TBytes TIODriver::SaveVirtualPortStates() const {
  std::lock_guard guard(statesLock_);
  return virtualStates_.SaveStates();
}

void TIODriver::LoadVirtualPortStates(const TBytes& data) {
  std::lock_guard guard(statesLock_);
  virtualStates_.LoadStates(data);
}

}  // namespace sentrova::media

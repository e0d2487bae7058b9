/*
 * Builds the driver base's sockets and HTTP clients from the connection data, and keeps its
 * status, status text and activity tick under one mutex. Sockets made here live in tcpSockets_
 * until ReleaseTCPSocket or the driver's destruction. SetConnectionStatus updates the state under
 * lock_ and only then raises OnConnectionStatus, and TimedOut and TimedOutTime read the same
 * state. The registered start-up procedure reads the pool thread counts; the shut-down procedure
 * frees the pools.
 */
#include "lib/plates/ULPRDriver.h"

#include <algorithm>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"
#include "lib/media/drivers/UDeviceDriverStatus.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/UDeviceTLS.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/UTThreadedSocketPool.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::plates {

using sentrova::net::THTTPProtocol;
using sentrova::net::TTCPSocket;

std::atomic<std::int32_t> SentrovaLPRDriverThreads{4};
std::atomic<std::int32_t> EdgeLPRDriverThreads{4};
std::unique_ptr<sentrova::net::TThreadedSocketPool> LPRDriverThreadPool;
std::unique_ptr<sentrova::net::TThreadedSocketPool> EdgeLPRDriverThreadPool;

namespace {

// The comma expression runs both registrations while this unit's statics are initialized; the bool
// exists only to make that happen.
const bool kProcsQueued = (sentrova::base::RegisterInitializationProc(&LoadLPRDriverThreadSettings),
                           sentrova::base::RegisterFinalizationProc(&FreeLPRDriverThreadPools), true);

// The texts of statuses 1 to 3; idle shows its detail as it is.
constexpr sentrova::media::TDriverStatusTexts kLPRDriverStatusTexts{"", "IDS_209001", "IDS_209002", "IDS_209003"};

// The HTTP client's connection modes.
constexpr std::uint8_t kConnectionClose = 0;
constexpr std::uint8_t kConnectionKeepAlive = 1;

}  // namespace

TLPRDriver::TLPRDriver(const TLPRConnectionData& connectionData) : ConnectionData(connectionData) {}

TLPRDriver::~TLPRDriver() = default;

std::string TLPRDriver::GetHostAddress() const { return sentrova::net::FormatURLHost(ConnectionData.Address); }

TTCPSocket* TLPRDriver::CreateTCPSocket() {
  auto socket = std::make_unique<TTCPSocket>();
  socket->Addr = GetHostAddress();
  socket->Port = std::to_string(ConnectionData.Port);
  const sentrova::net::TDeviceTLSPolicy tls = sentrova::net::DeviceTLSPolicy({});
  socket->SSLVerifyPeer = tls.VerifyPeer;
  socket->SSLPeerFingerprint = tls.PeerFingerprint;
  socket->SSLCALines = tls.CALines;
  socket->SetUseSSL(ConnectionData.UseSSL);
  socket->OnError = [](sentrova::net::TBaseSocket&) {};
  socket->OnBgException = [](sentrova::net::TBaseSocket&, const std::exception&, bool& canClose) { canClose = false; };
  // The raw pointer is taken before the move, because the unique_ptr is empty after it.
  TTCPSocket* result = socket.get();
  // Only the push is locked, since several threads may create or release sockets at once.
  std::lock_guard guard(lock_);
  tcpSockets_.push_back(std::move(socket));
  return result;
}

void TLPRDriver::ReleaseTCPSocket(TTCPSocket* socket) {
  std::unique_ptr<TTCPSocket> released;
  {
    std::lock_guard guard(lock_);
    const auto it = std::find_if(tcpSockets_.begin(), tcpSockets_.end(),
                                 [socket](const std::unique_ptr<TTCPSocket>& s) { return s.get() == socket; });
    // A pointer this driver does not hold is ignored.
    if (it == tcpSockets_.end()) return;
    // Moved into a local so that the socket is destroyed when the function ends, after lock_ has
    // been released.
    released = std::move(*it);
    tcpSockets_.erase(it);
  }
}

int TLPRDriver::TCPSocketCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(tcpSockets_.size());
}

std::unique_ptr<THTTPProtocol> TLPRDriver::CreateHTTPProtocol(bool keepAlive) {
  auto http = std::make_unique<THTTPProtocol>(sentrova::net::hsNormal);
  http->Address = GetHostAddress();
  http->Port = ConnectionData.Port;
  http->SetUsername(ConnectionData.User);
  http->SetPassword(ConnectionData.Password.AsString());
  http->SetUseSSL(ConnectionData.UseSSL);
  sentrova::net::ApplyDeviceTLS(*http, {});
  http->ConnectionMode = keepAlive ? kConnectionKeepAlive : kConnectionClose;
  return http;
}

void TLPRDriver::TouchActivity() {
  std::lock_guard guard(lock_);
  lastActivityTick_ = sentrova::base::TickCount();
}

void TLPRDriver::Stop() {
  active_ = false;
  ResetConnectionStatus();
}

void TLPRDriver::SetConnectionStatus(std::uint8_t status, const std::string& statusParam) {
  {
    std::lock_guard guard(lock_);
    // Example: 2 then 3 restarts the clock; 3 then 3 again does not.
    if (status == 1 || status == 2 || (status == 3 && status_ != 3)) lastActivityTick_ = sentrova::base::TickCount();
    // Returns before the fields change and before the event, so an ignored reset raises nothing.
    if (status == 0 && status_ == 3) return;
    status_ = status;
    statusParam_ = statusParam;
    // A status above 3 shows its detail as it is, like idle.
    statusText_ = status == 0 || status > 3
                      ? statusParam
                      : sentrova::media::DriverStatusText(
                            kLPRDriverStatusTexts, static_cast<sentrova::media::TDriverConnectionStatus>(status),
                            statusParam);
  }
  // The handler runs outside lock_, so it can call Status or StatusText without deadlocking on the
  // non-recursive mutex.
  if (OnConnectionStatus) OnConnectionStatus(*this);
}

std::uint8_t TLPRDriver::Status() const {
  std::lock_guard guard(lock_);
  return status_;
}

std::string TLPRDriver::StatusParam() const {
  std::lock_guard guard(lock_);
  return statusParam_;
}

std::string TLPRDriver::StatusText() const {
  std::lock_guard guard(lock_);
  return statusText_;
}

std::uint32_t TLPRDriver::LastActivityTick() const {
  std::lock_guard guard(lock_);
  return lastActivityTick_;
}

TLPRServerStatus TLPRDriver::GetOperationStatus() const {
  TLPRServerStatus status;
  status.SetDefaults();
  status.Address = GetHostAddress();
  return status;
}

bool TLPRDriver::TimedOut() const {
  std::lock_guard guard(lock_);
  // Any status other than 2 counts as timed out at once.
  return status_ != 2 || sentrova::base::TicksSince(lastActivityTick_) >= kActivityTimeout;
}

std::uint32_t TLPRDriver::TimedOutTime() const {
  // TimedOut takes lock_ itself, so it is called before this method locks.
  if (!TimedOut()) return 0;
  std::lock_guard guard(lock_);
  const std::uint32_t idle = sentrova::base::TicksSince(lastActivityTick_);
  switch (status_) {
    case 1:
    case 3: return idle;
    // Example: 20000 ms idle with data status gives 5000.
    case 2: return idle - kActivityTimeout;
    default: return 0;
  }
}

void LoadLPRDriverThreadSettings() {
  const std::string& key = sentrova::base::ConfigKeys().DriversLPR;
  // The current value is the default, so a missing registry value keeps 4; zero or negative values
  // become 1.
  SentrovaLPRDriverThreads = std::max<std::int32_t>(
      1, sentrova::base::ReadRegistryInteger(key, "SentrovaLPRDriverThreads", SentrovaLPRDriverThreads));
  EdgeLPRDriverThreads =
      std::max<std::int32_t>(1, sentrova::base::ReadRegistryInteger(key, "EdgeLPRDriverThreads", EdgeLPRDriverThreads));
}

void FreeLPRDriverThreadPools() {
  for (auto* pool : {&LPRDriverThreadPool, &EdgeLPRDriverThreadPool}) {
    // Moving out clears the global before the pool is destroyed, so anything reading it during
    // destruction sees null.
    std::unique_ptr<sentrova::net::TThreadedSocketPool> freed = std::move(*pool);
    freed.reset();
  }
}

}  // namespace sentrova::plates

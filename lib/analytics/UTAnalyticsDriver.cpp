/*
 * Keeps a sorted list of event IDs with their start times. It also provides a base analytics
 * driver that owns its TCP sockets and tracks connection status and activity timeouts. Finally, it
 * holds process-wide thread counts and two worker pools. The thread counts are read from the
 * registry and the pools are freed through a static TUnitProcs object. Sockets come from
 * CreateTCPSocket and must be handed back to ReleaseTCPSocket or left for the destructor.
 */
#include "lib/analytics/UTAnalyticsDriver.h"

#include <algorithm>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/UThreads.h"
#include "lib/net/UDeviceTLS.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::analytics {

namespace {

// Statuses 1 to 3 take the translated text with the detail in it; the idle
// status shows the detail itself.
constexpr sentrova::media::TDriverStatusTexts kAnalyticsDriverStatusTexts{"", "IDS_39001", "IDS_39002", "IDS_39003"};

// This three-way comparison on ID serves both for sorting items and for locating an item by a bare
// ID.
int CompareIDs(const TAnalyticsEventData& item, std::int32_t id) { return item.ID < id ? -1 : (item.ID > id ? 1 : 0); }

std::unique_ptr<sentrova::base::TWorkerThreadsScheduler> analyticsPool;
std::unique_ptr<sentrova::base::TWorkerThreadsScheduler> edgeAnalyticsPool;

}  // namespace

// ---- TAnalyticsEventDataList

TAnalyticsEventDataList::TAnalyticsEventDataList()
    : TSimpleDataList(sentrova::base::TSimpleDataListOptions{sentrova::base::TSimpleDataListOption::loSorted}) {}

// Orders items by ascending ID, which the loSorted option keeps the list in.
int TAnalyticsEventDataList::Compare(const TAnalyticsEventData& left, const TAnalyticsEventData& right) const {
  return CompareIDs(left, right.ID);
}

void TAnalyticsEventDataList::Add(std::int32_t id, TDateTime startTime) {
  // A duplicate ID is ignored, so an existing event keeps its first start time.
  if (Locate(id) < 0) TSimpleDataList::Add(TAnalyticsEventData{id, startTime});
}

// Searches the sorted list with CompareIDs against the bare ID; callers treat a negative result as
// absent.
int TAnalyticsEventDataList::Locate(std::int32_t id) const { return TSimpleDataList::Locate(id, &CompareIDs, 0); }

void TAnalyticsEventDataList::Remove(std::int32_t id) {
  // Removing an absent ID does nothing.
  if (const int index = Locate(id); index >= 0) Delete(index);
}

bool TAnalyticsEventDataList::GetStartTime(std::int32_t id, TDateTime& value) const {
  const int index = Locate(id);
  // On false, value is left untouched.
  if (index < 0) return false;
  value = (*this)[index].StartTime;
  return true;
}

// ---- TAnalyticsDriver

TAnalyticsDriver::TAnalyticsDriver(const TAnalyticsConnectionData& connectionData)
    : connectionData_(connectionData),
      state_(kAnalyticsDriverStatusTexts, sentrova::media::TDriverStatusRule::dsrActivity) {}

TAnalyticsDriver::~TAnalyticsDriver() {
  // The list of raw pointers is cleared before the owning vector frees the sockets, so it never
  // points at destroyed sockets.
  tcpSockets_.Clear();
  ownedSockets_.clear();
}

std::string TAnalyticsDriver::GetHostAddress() const { return sentrova::net::FormatURLHost(connectionData_.Address); }

// The returned pointer is owned by the driver and stays valid until ReleaseTCPSocket or
// destruction.
sentrova::net::TTCPSocket* TAnalyticsDriver::CreateTCPSocket() {
  auto socket = std::make_unique<sentrova::net::TTCPSocket>();
  socket->Addr = GetHostAddress();
  socket->Port = std::to_string(connectionData_.Port);
  socket->SetUseSSL(connectionData_.UseSSL);
  // TLS settings are applied only when the connection uses SSL.
  if (connectionData_.UseSSL) sentrova::net::ApplyDeviceTLS(*socket, {});
  socket->Owner = this;
  // Socket errors are the subclass's to notice (its own events); a failing
  // event handler never closes the socket.
  socket->OnError = [](sentrova::net::TBaseSocket&) {};
  socket->OnBgException = [](sentrova::net::TBaseSocket&, const std::exception&, bool& canClose) {
    // The flag keeps the socket open after a background exception.
    canClose = false;
  };
  sentrova::net::TTCPSocket* result = socket.get();
  ownedSockets_.push_back(std::move(socket));
  tcpSockets_.Add(result);
  return result;
}

void TAnalyticsDriver::ReleaseTCPSocket(sentrova::net::TTCPSocket* socket) {
  const auto owned = std::find_if(ownedSockets_.begin(), ownedSockets_.end(),
                                  [socket](const auto& item) { return item.get() == socket; });
  // A pointer this driver did not create is ignored.
  if (owned == ownedSockets_.end()) return;
  // The socket is unlisted before its unique_ptr is erased and destroys it.
  tcpSockets_.Remove(socket);
  ownedSockets_.erase(owned);
}

TAnalyticsServerStatus TAnalyticsDriver::GetOperationStatus() {
  TAnalyticsServerStatus status;
  // Apart from the defaults, only the host address is filled in.
  status.SetDefaults();
  status.Address = GetHostAddress();
  return status;
}

void TAnalyticsDriver::TouchActivity() { state_.TouchActivity(); }

void TAnalyticsDriver::Start() { active_ = true; }

void TAnalyticsDriver::Stop() {
  active_ = false;
  // Clears the active flag, then resets the connection status.
  ResetConnectionStatus();
}

bool TAnalyticsDriver::TimedOut() const { return state_.TimedOut(kActivityTimeout); }

std::uint32_t TAnalyticsDriver::TimedOutTime() const { return state_.TimedOutTime(kActivityTimeout); }

void TAnalyticsDriver::SetConnectionStatus(TAnalyticsDriverStatus status, std::string_view statusParam) {
  // The handler fires only when it is assigned and state_ reports dscChanged, so a status that
  // state_ deems unchanged raises nothing.
  if (state_.SetStatus(status, statusParam) == sentrova::media::TDriverStatusChange::dscChanged && OnConnectionStatus)
    OnConnectionStatus(*this);
}

// ---- Process-wide settings and pools

std::int32_t SentrovaAnalyticsDriverThreads = 4;
// Both thread counts default to 4 until LoadAnalyticsDriverThreadSettings overwrites them.
std::int32_t EdgeAnalyticsDriverThreads = 4;

// Returns a reference to the owning pointer, which stays empty until a pool is assigned to it.
std::unique_ptr<sentrova::base::TWorkerThreadsScheduler>& AnalyticsDriverThreadPool() { return analyticsPool; }
std::unique_ptr<sentrova::base::TWorkerThreadsScheduler>& EdgeAnalyticsDriverThreadPool() { return edgeAnalyticsPool; }

void LoadAnalyticsDriverThreadSettings() {
  const std::string& key = sentrova::base::ConfigKeys().DriversAnalytics;
  SentrovaAnalyticsDriverThreads =
      std::max(1, sentrova::base::ReadRegistryInteger(key, "SentrovaAnalyticsDriverThreads", SentrovaAnalyticsDriverThreads));
  EdgeAnalyticsDriverThreads =
      std::max(1, sentrova::base::ReadRegistryInteger(key, "EdgeAnalyticsDriverThreads", EdgeAnalyticsDriverThreads));
}

void FreeAnalyticsDriverThreadPools() {
  for (auto* pool : {&analyticsPool, &edgeAnalyticsPool}) {
    // Moving out clears the reference before the pool is freed.
    std::unique_ptr<sentrova::base::TWorkerThreadsScheduler> freed = std::move(*pool);
    // Resetting the local pointer frees the pool after the shared pointer has already been
    // emptied.
    freed.reset();
  }
}

namespace {
// Hands the settings loader and the pool release function to a static TUnitProcs object built at
// static initialisation.
const sentrova::base::TUnitProcs unitProcs(&LoadAnalyticsDriverThreadSettings, &FreeAnalyticsDriverThreadPools);
}

}  // namespace sentrova::analytics

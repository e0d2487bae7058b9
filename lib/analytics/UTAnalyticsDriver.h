#pragma once
// TAnalyticsDriver: the base of the analytics drivers. One driver serves one
// analytics connection (an analytics server, or a camera that analyses its own
// video): it keeps the connection data, the connection status with its text and
// the activity clock time-outs are judged by, the events still open, and makes
// TCP sockets aimed at the device for its subclasses. The analytics operations
// do nothing here; concrete drivers override them.
//
// The driver alone owns the sockets it makes: ReleaseTCPSocket frees one, the
// destructor frees the rest; TCPSockets only lists them.
//
// The unit also keeps the worker-thread counts of the two analytics driver
// pools (read by a start-up procedure) and the references to the pools, which
// whoever makes them hands over and the shut-down procedure frees.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/analytics/UAnalyticsTypes.h"
#include "lib/analytics/UTAnalyticsDriverConfiguration.h"
#include "lib/base/USimpleDataList.h"
#include "lib/media/drivers/UDeviceDriver.h"
#include "lib/media/drivers/UDeviceDriverStatus.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UBaseSocket.h"

namespace sentrova::base {
class TWorkerThreadsScheduler;
}
namespace sentrova::media {
struct TVideoFrame;
}

namespace sentrova::analytics {

using sentrova::media::TAnalyticsConnectionData;

struct TAnalyticsEventData {
  std::int32_t ID = 0;
  TDateTime StartTime = 0;
};

// The events that have begun and not yet ended, sorted by ID, each ID once.
class TAnalyticsEventDataList : public sentrova::base::TSimpleDataList<TAnalyticsEventData> {
 public:
  TAnalyticsEventDataList();
  // Nothing when the ID is already there.
  void Add(std::int32_t id, TDateTime startTime);
  using sentrova::base::TSimpleDataList<TAnalyticsEventData>::Add;
  int Locate(std::int32_t id) const;
  void Remove(std::int32_t id);
  bool GetStartTime(std::int32_t id, TDateTime& value) const;

 protected:
  int Compare(const TAnalyticsEventData& left, const TAnalyticsEventData& right) const override;
};

// The class reference of analytics driver classes.
struct TAnalyticsDriverClassInfo : sentrova::media::TDeviceDriverClassInfo {
  TAnalyticsDriverConfigurationClass (*DriverConfigurationClass)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TDeviceDriverClassInfo::Fill<C>(name, parent);
    DriverConfigurationClass = &C::DriverConfigurationClass;
  }
};
using TAnalyticsDriverClass = const TAnalyticsDriverClassInfo*;

// Connection statuses: 0 idle, 1 connecting, 2 data, 3 error.
using TAnalyticsDriverStatus = sentrova::media::TDriverConnectionStatus;

class TAnalyticsDriver : public sentrova::media::TDeviceDriver {
 public:
  using TInfo = TAnalyticsDriverClassInfo;
  using TConnectionStatusEvent = std::function<void(TAnalyticsDriver& sender)>;

  // Past this long without activity a connection in the data status is timed out.
  static constexpr std::uint32_t kActivityTimeout = 15000;

  explicit TAnalyticsDriver(const TAnalyticsConnectionData& connectionData);
  // Frees every socket still listed.
  ~TAnalyticsDriver() override;

  // The host text of the connection's address (an IPv6 address in brackets).
  virtual std::string GetHostAddress() const;
  // A new socket aimed at the device (address, port, TLS by the device rule),
  // listed in TCPSockets and owned by the driver; not connected yet.
  virtual sentrova::net::TTCPSocket* CreateTCPSocket();
  // Unlists and frees a socket this driver made; nothing for any other.
  virtual void ReleaseTCPSocket(sentrova::net::TTCPSocket* socket);
  virtual void TouchActivity();
  virtual void Start();
  // Inactive, then the idle status (an error status stays).
  virtual void Stop();
  virtual void InputVideoFrame(const sentrova::media::TVideoFrame& videoFrame) {}
  virtual void SetCounterValue(std::int32_t id, std::int32_t value) {}
  // Zero counters and the host address.
  virtual TAnalyticsServerStatus GetOperationStatus();
  virtual std::int32_t GetLostFramesCount() { return 0; }
  // Not in the data status, or without activity for kActivityTimeout.
  virtual bool TimedOut() const;
  // 0 unless timed out; else the time since the last activity (in the data
  // status, the part beyond kActivityTimeout); 0 when idle.
  virtual std::uint32_t TimedOutTime() const;

  static TAnalyticsDriverConfigurationClass DriverConfigurationClass() { return nullptr; }

  // Statuses 1 and 2 (and 3 when an error begins) count as activity; 0 does not
  // clear an error. Raises OnConnectionStatus after every applied change.
  void SetConnectionStatus(TAnalyticsDriverStatus status, std::string_view statusParam);
  void ResetConnectionStatus() { SetConnectionStatus(TAnalyticsDriverStatus::dcsDisconnected, {}); }

  const TAnalyticsConnectionData& ConnectionData() const { return connectionData_; }
  // The sockets this driver made and has not released (not owning).
  const sentrova::net::TTCPSocketList& TCPSockets() const { return tcpSockets_; }
  bool Active() const { return active_; }
  TAnalyticsDriverStatus Status() const { return state_.Status(); }
  std::string StatusParam() const { return state_.Snapshot().Message; }
  std::string StatusText() const { return state_.Snapshot().Text; }
  std::uint32_t LastActivityTick() const { return state_.Snapshot().LastActivityTick; }
  TAnalyticsEventDataList& EventDataList() { return eventDataList_; }

  TConnectionStatusEvent OnConnectionStatus;

  SENTROVA_CLASS_INFO(TAnalyticsDriver, sentrova::media::TDeviceDriver)

 private:
  TAnalyticsConnectionData connectionData_;
  std::vector<std::unique_ptr<sentrova::net::TTCPSocket>> ownedSockets_;
  sentrova::net::TTCPSocketList tcpSockets_{false};
  bool active_ = false;
  sentrova::media::TDriverConnectionState state_;
  TAnalyticsEventDataList eventDataList_;
};

// Worker-thread counts of the pool for drivers of analytics servers and of the
// pool for cameras that analyse their own video (at least 1; 4 until read).
extern std::int32_t SentrovaAnalyticsDriverThreads;
extern std::int32_t EdgeAnalyticsDriverThreads;

// The two process-wide pools; this library makes neither. Whoever makes one
// hands it over here; the shut-down procedure frees it.
std::unique_ptr<sentrova::base::TWorkerThreadsScheduler>& AnalyticsDriverThreadPool();
std::unique_ptr<sentrova::base::TWorkerThreadsScheduler>& EdgeAnalyticsDriverThreadPool();

// Start-up procedure: reads both counts from the analytics driver key.
void LoadAnalyticsDriverThreadSettings();
// Shut-down procedure: for each pool, clears the reference, then frees the pool.
void FreeAnalyticsDriverThreadPools();

}  // namespace sentrova::analytics

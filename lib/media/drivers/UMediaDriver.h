#pragma once
// The media driver: the base of every driver that talks to one camera stream.
// It is made from the camera's connection record, checks the camera model and
// firmware against the device catalogue, keeps a connection status that the
// linked drivers of the camera (video, audio, events) share, measures time-outs
// and opens HTTP clients towards the camera. Concrete drivers derive from the
// video and audio bases (UMediaDriverVideo.h, UMediaDriverAudio.h).
//
// Threads: status, message, text and ticks sit under the driver's own lock, so
// the socket workers that deliver frames and linked drivers calling in from
// their own workers may all set and read them. OnConnectionStatusChange and the
// status command to the linked drivers go out after that lock is released.
// Everything else (the connection record, the socket-thread lists, links)
// belongs to the thread that owns the driver.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/media/devices/UMediaDeviceModels.h"
#include "lib/media/drivers/UDeviceDriverStatus.h"
#include "lib/media/drivers/ULinkableDriver.h"
#include "lib/media/drivers/UMediaDriverMessages.h"
#include "lib/media/drivers/UTUDPSocketThread.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UTTCPSocketThread.h"

namespace sentrova::net {
class THTTPProtocol;
}

namespace sentrova::media {

enum class TMediaDriverConnectionStatus : std::uint8_t { mcsDisconnected, mcsConnecting, mcsReceivingMedia, mcsError };
BOOST_DESCRIBE_ENUM(TMediaDriverConnectionStatus, mcsDisconnected, mcsConnecting, mcsReceivingMedia, mcsError)

// The translation keys of the media drivers' status texts.
inline constexpr TDriverStatusTexts kMediaDriverStatusTexts{"IDS_34047", "IDS_34024", "IDS_34025", "IDS_34026"};

// Read at library start-up from "MaintenanceMode" under the drivers key
// (default False); for drivers that behave differently while the installation
// is under maintenance.
bool MediaDriversMaintenanceMode();
// The start-up procedure that reads it (registered by the unit).
void ReadMediaDriversMaintenanceMode();

// The common base other drivers name as a linkable class to cooperate with
// media drivers.
class TLinkableMediaDriver : public TLinkableDriver {
 public:
  SENTROVA_CLASS_INFO(TLinkableMediaDriver, TLinkableDriver)
};

// Passed to the linked drivers when a media driver's status is set.
class TMediaDriverCommandSetConnectionStatus : public TLinkableDriverCommand {
 public:
  TMediaDriverCommandSetConnectionStatus(TMediaDriverConnectionStatus status, std::string msg)
      : Status(status), Msg(std::move(msg)) {}
  TMediaDriverConnectionStatus Status;
  std::string Msg;
};

class TMediaDriver;

// The class reference of media driver classes.
struct TMediaDriverClassInfo : TLinkableDriverClassInfo {
  std::int32_t (*GetDefaultIPPort)() = nullptr;
  TMediaDriverMessageList (*GetMessageList)() = nullptr;
  bool (*GetSupportSSL)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TLinkableDriverClassInfo::Fill<C>(name, parent);
    GetDefaultIPPort = &C::GetDefaultIPPort;
    GetMessageList = &C::GetMessageList;
    GetSupportSSL = &C::GetSupportSSL;
  }
};
using TMediaDriverClass = const TMediaDriverClassInfo*;

class TMediaDriver : public TLinkableMediaDriver {
 public:
  using TInfo = TMediaDriverClassInfo;
  using TNotifyEvent = std::function<void(TMediaDriver& sender)>;

  // Raises "Invalid camera model or firmware" when the catalogue does not know
  // the record's model, or neither its firmware nor a latest one.
  explicit TMediaDriver(const TCameraConnectionData& connectionData);
  // FreeSocketThreads, then the links go.
  ~TMediaDriver() override;

  // A new HTTP client towards the camera (normal sockets, on the calling
  // thread's loop): host, port, user, password and TLS from the record, TLS
  // checked by the device rule (UDeviceTLS.h), and connectionMode (0 "Close",
  // 1 "Keep-Alive", others an empty Connection header). The caller owns it.
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(std::uint8_t connectionMode);
  virtual void Start() {}
  virtual void Stop() {}
  // The time-out rule (UDeviceDriverStatus.h) with the record's Timeout.
  virtual bool TimedOut() const;
  virtual std::uint32_t TimedOutTime() const;
  virtual std::uint32_t InactivityTime() const;

  // Class-level operations.
  static std::int32_t GetDefaultIPPort() { return 80; }
  static TMediaDriverMessageList GetMessageList() { return {}; }
  static bool GetSupportSSL() { return false; }

  // Frees every socket thread of both lists and empties them.
  void FreeSocketThreads();
  // Same status and message (ignoring case): nothing. Otherwise the status is
  // applied (an error is not replaced by "disconnected") and
  // OnConnectionStatusChange raised; activity is counted (a new media status
  // waits for its first frame instead); with notifyLinked the linked drivers
  // get the status as a command, which they apply without passing it on.
  void SetConnectionStatus(TMediaDriverConnectionStatus status, std::string_view msg, bool notifyLinked);
  void TouchActivity() { state_.TouchActivity(); }
  void MarkMediaReceived() { state_.MarkMediaReceived(); }
  bool ProcessCommand(TLinkableDriverCommand& command) override;
  void ReplaceConnectionData(const TCameraConnectionData& data) { connectionData_ = data; }

  const TCameraConnectionData& ConnectionData() const { return connectionData_; }
  // Catalogue entries; not owned.
  const TMediaDeviceModel& DeviceModel() const { return *deviceModel_; }
  const TFirmwareInfo& FirmwareInfo() const { return *firmwareInfo_; }

  TMediaDriverConnectionStatus ConnectionStatus() const;
  std::string ConnectionStatusMessage() const { return state_.Snapshot().Message; }
  std::string ConnectionStatusText() const { return state_.Snapshot().Text; }
  std::uint32_t LastActivityTick() const { return state_.Snapshot().LastActivityTick; }
  std::uint32_t LastMediaTick() const { return state_.Snapshot().LastMediaTick; }
  bool MediaReceived() const { return state_.Snapshot().MediaReceived; }

  // Socket threads the driver opened; the lists do not own them, the driver
  // frees them.
  sentrova::net::TTCPSocketThreadList TCPSocketThreads{false};
  TUDPSocketThreadList UDPSocketThreads{false};
  // Set before the driver starts; raised on the thread that set the status.
  TNotifyEvent OnConnectionStatusChange;

  SENTROVA_CLASS_INFO(TMediaDriver, TLinkableMediaDriver)

 protected:
  // Every received frame: activity and media received, under one lock.
  void FrameReceived() { state_.FrameReceived(); }

 private:
  TCameraConnectionData connectionData_;
  const TMediaDeviceModel* deviceModel_ = nullptr;
  const TFirmwareInfo* firmwareInfo_ = nullptr;
  TDriverConnectionState state_{kMediaDriverStatusTexts};
};

}  // namespace sentrova::media

#pragma once
// TLPRDriver: the base of the plate-recognition drivers in the device-driver
// tree. One driver serves one plate-recognition connection (a recognition
// server, or a camera that reads plates itself): it keeps the connection data,
// a connection status with its display text and an activity clock from which
// time-outs are judged, and makes TCP sockets and HTTP clients aimed at the
// device for its subclasses. The recognition operations do nothing here; the
// concrete drivers override them.
//
// Statuses: 0 idle, 1 connection, 2 data, 3 error. The activity clock
// restarts on every connection or data status and when an error begins, not
// while an error repeats; an error is not cleared by a reset to idle.
//
// Also here: the worker-thread counts of the two plate-recognition driver
// pools, read by a start-up procedure, and the pools' release at shut-down.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/base/UQUID.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/plates/ULPRLibrary.h"
#include "lib/plates/ULPRNetworkCommands.h"
#include "lib/plates/ULPRTypes.h"

namespace sentrova::net {
class TTCPSocket;
class THTTPProtocol;
class TThreadedSocketPool;
}  // namespace sentrova::net

namespace sentrova::plates {

using sentrova::media::TLPRConnectionData;
using sentrova::media::TVideoFrame;

// The class reference of plate-recognition driver classes.
struct TLPRDriverClassInfo : sentrova::media::TDeviceDriverClassInfo {
  TLPRFeatures (*GetLPRFeatures)() = nullptr;
  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TDeviceDriverClassInfo::Fill<C>(name, parent);
    GetLPRFeatures = &C::GetLPRFeatures;
  }
};
using TLPRDriverClass = const TLPRDriverClassInfo*;

class TLPRDriver : public sentrova::media::TDeviceDriver {
 public:
  using TInfo = TLPRDriverClassInfo;
  using TConnectionStatusEvent = std::function<void(TLPRDriver& sender)>;

  // Time without activity after which a driver with data flowing is timed out.
  static constexpr std::uint32_t kActivityTimeout = 15000;

  // Idle, not active, no sockets.
  explicit TLPRDriver(const TLPRConnectionData& connectionData);
  // Frees every socket still held.
  ~TLPRDriver() override;

  const TLPRConnectionData ConnectionData;

  // FormatURLHost of the connection's address.
  virtual std::string GetHostAddress() const;
  // A new socket aimed at the device (address, port, TLS from the connection
  // data; TLS peers checked by the device rule), not yet connected. Errors go
  // to an empty handler; a background exception never closes it. The driver
  // owns it until ReleaseTCPSocket or its own end.
  virtual sentrova::net::TTCPSocket* CreateTCPSocket();
  // Frees a socket made by CreateTCPSocket; nothing for any other pointer.
  virtual void ReleaseTCPSocket(sentrova::net::TTCPSocket* socket);
  // A new HTTP client (hsNormal) for the device: address, port, user,
  // password and TLS from the connection data, TLS peers checked by the device
  // rule; Keep-Alive or Close. The caller owns it.
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);
  // The activity clock restarts now.
  virtual void TouchActivity();

  virtual void Start() { active_ = true; }
  // Not active, then a reset to idle (which leaves an error standing).
  virtual void Stop();

  virtual void InputVideoFrame(const TVideoFrame& videoFrame) {}
  virtual void LPRRecognizeLicensePlate() {}
  virtual void LPRExternalSensorControl(TLPRExternalSensorAction action) {}
  virtual void LPRProcessSingleFrame(const TQUID& requestID, const TVideoFrame& videoFrame) {}
  // Defaults with the host address.
  virtual TLPRServerStatus GetOperationStatus() const;
  virtual std::int32_t GetLostFramesCount() const { return 0; }
  // True unless data flows (status 2) with activity in the last 15000 ms.
  virtual bool TimedOut() const;
  // 0 unless timed out; then the time since the last activity for statuses 1
  // and 3, the time beyond the limit for 2, and 0 for idle.
  virtual std::uint32_t TimedOutTime() const;

  // Class-level: what the driver's readings carry besides the plate; none here.
  static TLPRFeatures GetLPRFeatures() { return {}; }

  // Statuses 1 and 2, and 3 when it begins, restart the activity clock; a
  // reset (0) while in error changes nothing. Otherwise the status, its detail
  // and its text ("IDS_209001".."IDS_209003" with the detail for 1 to 3, the
  // detail itself for 0) are set and OnConnectionStatus is raised on this
  // thread.
  void SetConnectionStatus(std::uint8_t status, const std::string& statusParam);
  void ResetConnectionStatus() { SetConnectionStatus(0, {}); }

  bool Active() const { return active_; }
  std::uint8_t Status() const;
  std::string StatusParam() const;
  std::string StatusText() const;
  std::uint32_t LastActivityTick() const;
  int TCPSocketCount() const;

  TConnectionStatusEvent OnConnectionStatus;

  SENTROVA_CLASS_INFO(TLPRDriver, TDeviceDriver)

 private:
  std::atomic<bool> active_{false};
  mutable std::mutex lock_;
  std::uint8_t status_ = 0;
  std::string statusParam_;
  std::string statusText_;
  std::uint32_t lastActivityTick_ = 0;
  std::vector<std::unique_ptr<sentrova::net::TTCPSocket>> tcpSockets_;
};

// Worker-thread counts of the pool for drivers that talk to recognition
// servers and of the pool for cameras that read plates themselves; 4 each
// until the start-up procedure reads them.
extern std::atomic<std::int32_t> SentrovaLPRDriverThreads;
extern std::atomic<std::int32_t> EdgeLPRDriverThreads;
// The two pools; made by the concrete drivers' code, freed at shut-down.
extern std::unique_ptr<sentrova::net::TThreadedSocketPool> LPRDriverThreadPool;
extern std::unique_ptr<sentrova::net::TThreadedSocketPool> EdgeLPRDriverThreadPool;

// Reads both counts under the plate-recognition driver key, each defaulting to
// its current value, never below 1. A start-up procedure.
void LoadLPRDriverThreadSettings();
// Clears each pool's reference, then frees the pool. A shut-down procedure.
void FreeLPRDriverThreadPools();

}  // namespace sentrova::plates

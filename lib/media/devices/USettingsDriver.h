#pragma once
// TSettingsDriver: the base of the drivers that read and write a device's
// configuration. It keeps the settings as a tree of the device settings model
// and, on SaveSettings, sends every changed value to the device, one line at a
// time or all in one request, each attempt timed out after 10000 ms and given
// up after the second, with a connection status and a translated text. The
// concrete driver of a device model overrides the hooks that query the device
// and send lines; when the device accepts a line (or the batch) it calls
// ParameterSaved.
//
// Threads: the driver belongs to the thread that creates it. Its deferred
// queue and its time-out timer run on that thread's loop, so the save steps
// and the time-outs never race. Notifications are posted to that loop and run
// after the call that posted them has returned. A device answer that arrives
// on another thread is handed over with Post.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/media/devices/UDeviceSettings.h"
#include "lib/media/drivers/ULinkableDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"

namespace sentrova::base {
class TDeferredExecute;
class TSharedTimer;
}  // namespace sentrova::base

namespace sentrova::net {
class THTTPProtocol;
}

namespace sentrova::media {

// The statuses of a settings driver.
inline constexpr std::uint8_t sdsDisconnected = 0;
inline constexpr std::uint8_t sdsRequesting = 1;
inline constexpr std::uint8_t sdsConfiguring = 2;
inline constexpr std::uint8_t sdsComplete = 3;
inline constexpr std::uint8_t sdsError = 4;

// The translated text of a status; an error's text takes param (as data).
std::string SettingsDriverStatusText(std::uint8_t status, std::string_view param);

class TSettingsDriver : public TLinkableDriver {
 public:
  using TNotifyEvent = std::function<void(TSettingsDriver& sender)>;
  using TParameterEvent = std::function<void(TSettingsDriver& sender, const std::string& parameter)>;

  static constexpr std::uint32_t kSaveTimeout = 10000;

  explicit TSettingsDriver(const TCameraConnectionData& connectionData);
  // The timer first, then the deferred queue (posted notifications not yet run
  // are dropped). On any thread.
  ~TSettingsDriver() override;

  // An HTTP client towards the device (see UDeviceConnections.h).
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);
  // Sends one raw line "path=value" to the device; nothing in the base.
  virtual void SendParameter(const std::string& parameter) {}
  // Sends every pending line in one request; nothing in the base.
  virtual void SendParameters(const TDeviceSettingsRawValuesList& list) {}
  // After every time-out, once its retry or give-up has started.
  virtual void SaveTimedOut() {}
  // Reads the device's settings into Settings; nothing in the base.
  virtual void QuerySettings() {}
  // Starts a save of every changed value.
  virtual void SaveSettings();

  // The device accepted the line being sent (or the whole batch): counted in
  // SavedCount, its values' Changed flags cleared, and the save goes on with
  // the next line or completes. Nothing when no save waits for an answer.
  void ParameterSaved();
  // Same status and param (case ignored): nothing; an error is not replaced by
  // the disconnected status; otherwise applied and OnConnectionStatus posted.
  void SetConnectionStatus(std::uint8_t status, std::string_view param);
  // Runs proc on the driver's thread, after the current call (device answers
  // from socket threads come in this way).
  void Post(std::function<void()> proc);

  // The time-out timer (its interval may be changed, as tests do).
  sentrova::base::TSharedTimer& Timer() const { return *timer_; }
  const TCameraConnectionData& ConnectionData() const { return connectionData_; }
  std::uint8_t Status() const { return status_; }
  const std::string& StatusParam() const { return statusParam_; }
  const std::string& StatusText() const { return statusText_; }
  // From SaveSettings until the completion of that save (or of a later one)
  // has run; the completion of an earlier save leaves a save under way alone.
  bool Saving() const { return saving_; }
  int RetryCount() const { return retryCount_; }
  int SavedCount() const { return savedCount_; }
  int FailedCount() const { return failedCount_; }

  bool SaveAllAtOnce = false;
  // The root of the settings tree (empty name).
  TDeviceSettingsGroup Settings{std::string()};
  // The lines of the save under way, in tree order.
  TDeviceSettingsRawValuesList PendingValues;

  TNotifyEvent OnConnectionStatus;
  TNotifyEvent OnSaveComplete;
  TParameterEvent OnSaveParameter;
  TParameterEvent OnSaveParameterFailed;

  SENTROVA_CLASS_INFO(TSettingsDriver, TLinkableDriver)

 private:
  void SaveOneParameter(bool first);
  void SaveAllParameters(bool first);
  void SaveComplete();
  void TimerElapsed();
  void PostParameterEvent(const TParameterEvent TSettingsDriver::*event, std::string parameter);
  void ClearChangedOf(std::string_view line);

  TCameraConnectionData connectionData_;
  std::unique_ptr<sentrova::base::TDeferredExecute> deferred_;
  std::unique_ptr<sentrova::base::TSharedTimer> timer_;
  bool saving_ = false;
  // Counts the saves started: a completion clears Saving only for its own save.
  std::uint64_t saveNumber_ = 0;
  bool awaitingAnswer_ = false;
  int retryCount_ = 0;
  int savedCount_ = 0;
  int failedCount_ = 0;
  std::uint8_t status_ = sdsDisconnected;
  std::string statusParam_;
  std::string statusText_;
};

}  // namespace sentrova::media

#pragma once
// TDriverConnectionState: the connection status a device driver keeps and the
// time-out rule drivers share. The status goes disconnected, connecting, active
// (the device's data flows) or error; each carries a detail message and a
// localized text made from the translation key the caller gives for it (its
// "%s" replaced by the message, taken as data). An error is not replaced by
// "disconnected".
//
// Everything sits under one mutex, so any thread may set or read it. Set answers
// what the caller must do next, outside the lock: raise its change event, tell
// its linked drivers.
//
// Ticks are TickCount's (32-bit milliseconds, differences taken unsigned).
//
// Analytics drivers count activity by another rule (TDriverStatusRule::
// dsrActivity): every connecting or active status counts, an error only when it
// begins; a status is applied (and its event raised) even when it repeats; the
// time-out is judged on the active status alone, with nothing beyond it for a
// disconnected driver.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sentrova::media {

// Ordinals match the statuses of the driver families.
enum class TDriverConnectionStatus : std::uint8_t { dcsDisconnected, dcsConnecting, dcsActive, dcsError };

// How a family counts activity and judges time-outs (see above).
enum class TDriverStatusRule : std::uint8_t { dsrMedia, dsrActivity };

// Translation keys of the status texts ("IDS_" keys; a "%s" takes the message).
// An empty Disconnected key makes the message itself the disconnected text.
struct TDriverStatusTexts {
  std::string_view Disconnected;
  std::string_view Connecting;
  std::string_view Active;
  std::string_view Error;
};

// What a SetStatus asks of its caller.
enum class TDriverStatusChange : std::uint8_t {
  dscNone,     // same status and message (ignoring case): nothing at all
  dscKept,     // not applied (error stays) but activity counted: notify linked
  dscChanged,  // applied: raise the change event, then notify linked
};

class TDriverConnectionState {
 public:
  struct TSnapshot {
    TDriverConnectionStatus Status = TDriverConnectionStatus::dcsDisconnected;
    std::string Message;
    std::string Text;
    std::uint32_t LastActivityTick = 0;
    std::uint32_t LastMediaTick = 0;
    bool MediaReceived = false;
  };

  // Disconnected, no text; both ticks now.
  explicit TDriverConnectionState(const TDriverStatusTexts& texts,
                                  TDriverStatusRule rule = TDriverStatusRule::dsrMedia);

  TDriverStatusChange SetStatus(TDriverConnectionStatus status, std::string_view message);
  // Last activity now; while active also the last media tick.
  void TouchActivity();
  // A frame arrived since the status last became active.
  void MarkMediaReceived();
  // Both of the above, under one lock (every received frame).
  void FrameReceived();

  TSnapshot Snapshot() const;
  TDriverConnectionStatus Status() const;

  // Not active, or active without a frame yet: true. Otherwise true once the
  // time since the last activity reaches timeout.
  bool TimedOut(std::uint32_t timeout) const;
  // 0 when not timed out; else the time since the last activity, less the
  // time-out while active with a frame received.
  std::uint32_t TimedOutTime(std::uint32_t timeout) const;
  // 0 when not timed out; else the time since the last media tick beyond the
  // time-out (0 while within it).
  std::uint32_t InactivityTime(std::uint32_t timeout) const;

 private:
  TDriverStatusChange SetStatusByActivityLocked(TDriverConnectionStatus status, std::string_view message);
  void TouchActivityLocked(std::uint32_t now);
  bool TimedOutLocked(std::uint32_t timeout, std::uint32_t now) const;

  const TDriverStatusTexts texts_;
  const TDriverStatusRule rule_;
  mutable std::mutex lock_;
  TSnapshot state_;
};

// The text of a status: the translation of its key with the first "%s" replaced
// by message (message is never read as a format).
std::string DriverStatusText(const TDriverStatusTexts& texts, TDriverConnectionStatus status,
                             std::string_view message);

}  // namespace sentrova::media

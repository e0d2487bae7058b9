/*
 * Builds status texts and keeps one driver's connection state under its mutex. Each public method
 * takes lock_ and then calls a Locked helper, which assumes the lock is already held and so must
 * only be called from a locking method. SetStatus branches on the rule fixed at construction, and
 * the time-out queries compare the stored ticks with a fresh TickCount taken under the same lock.
 */
#include "lib/media/drivers/UDeviceDriverStatus.h"

#include "lib/base/UFuncoes.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {

using sentrova::base::TickCount;
using sentrova::base::TickDiff;

std::string DriverStatusText(const TDriverStatusTexts& texts, TDriverConnectionStatus status,
                             std::string_view message) {
  std::string_view key;
  switch (status) {
    case TDriverConnectionStatus::dcsDisconnected: key = texts.Disconnected; break;
    case TDriverConnectionStatus::dcsConnecting: key = texts.Connecting; break;
    case TDriverConnectionStatus::dcsActive: key = texts.Active; break;
    case TDriverConnectionStatus::dcsError: key = texts.Error; break;
  }
  // A disconnected status with no key returns the message untranslated; with a key, the
  // disconnected text is the plain translation and ignores the message.
  if (status == TDriverConnectionStatus::dcsDisconnected && key.empty()) return std::string(message);
  std::string text = sentrova::base::TranslateText(key);
  if (status == TDriverConnectionStatus::dcsDisconnected) return text;
  // Only the first "%s" is replaced, by plain substitution; for example a translated "Error: %s"
  // with message "timeout" gives "Error: timeout".
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, message);
  return text;
}

TDriverConnectionState::TDriverConnectionState(const TDriverStatusTexts& texts, TDriverStatusRule rule)
    : texts_(texts), rule_(rule) {
  // Both ticks start at construction, so idle times are measured from then rather than from tick
  // zero.
  state_.LastActivityTick = state_.LastMediaTick = TickCount();
}

TDriverStatusChange TDriverConnectionState::SetStatus(TDriverConnectionStatus status, std::string_view message) {
  std::lock_guard guard(lock_);
  if (rule_ == TDriverStatusRule::dsrActivity) return SetStatusByActivityLocked(status, message);
  if (status == state_.Status && sentrova::base::TextEquals(message, state_.Message))
    return TDriverStatusChange::dscNone;
  auto change = TDriverStatusChange::dscKept;
  if (!(status == TDriverConnectionStatus::dcsDisconnected && state_.Status == TDriverConnectionStatus::dcsError)) {
    state_.Status = status;
    state_.Message = message;
    state_.Text = DriverStatusText(texts_, status, message);
    change = TDriverStatusChange::dscChanged;
  }
  // Becoming active only clears MediaReceived and does not move LastActivityTick, so the idle time
  // keeps counting from the previous status until a frame arrives. In the other branch the stored
  // status is never active, so only LastActivityTick moves.
  if (status == TDriverConnectionStatus::dcsActive)
    state_.MediaReceived = false;
  else
    TouchActivityLocked(TickCount());
  return change;
}

TDriverStatusChange TDriverConnectionState::SetStatusByActivityLocked(TDriverConnectionStatus status,
                                                                      std::string_view message) {
  // Captured before the overwrite below, so an error counts as activity only on the call where it
  // begins.
  const bool wasError = state_.Status == TDriverConnectionStatus::dcsError;
  // The touch runs before the status is stored, so it sees the old status: going from connecting
  // to active leaves LastMediaTick alone, while repeating active moves it.
  if (status == TDriverConnectionStatus::dcsConnecting || status == TDriverConnectionStatus::dcsActive ||
      (status == TDriverConnectionStatus::dcsError && !wasError))
    TouchActivityLocked(TickCount());
  // Returns dscNone rather than dscKept, so under this rule linked drivers are not told of a
  // disconnect that arrives while in error.
  if (status == TDriverConnectionStatus::dcsDisconnected && wasError) return TDriverStatusChange::dscNone;
  state_.Status = status;
  state_.Message = message;
  state_.Text = DriverStatusText(texts_, status, message);
  return TDriverStatusChange::dscChanged;
}

void TDriverConnectionState::TouchActivityLocked(std::uint32_t now) {
  state_.LastActivityTick = now;
  if (state_.Status == TDriverConnectionStatus::dcsActive) state_.LastMediaTick = now;
}

void TDriverConnectionState::TouchActivity() {
  std::lock_guard guard(lock_);
  TouchActivityLocked(TickCount());
}

void TDriverConnectionState::MarkMediaReceived() {
  std::lock_guard guard(lock_);
  state_.MediaReceived = true;
}

void TDriverConnectionState::FrameReceived() {
  std::lock_guard guard(lock_);
  TouchActivityLocked(TickCount());
  state_.MediaReceived = true;
}

// Copies the whole state under the lock, so status, message and text always belong to the same
// SetStatus.
TDriverConnectionState::TSnapshot TDriverConnectionState::Snapshot() const {
  std::lock_guard guard(lock_);
  return state_;
}

TDriverConnectionStatus TDriverConnectionState::Status() const {
  std::lock_guard guard(lock_);
  return state_.Status;
}

// For example, with a timeout of 5000, LastActivityTick 1000 and now 7000, the idle time is 6000,
// so the state counts as timed out.
bool TDriverConnectionState::TimedOutLocked(std::uint32_t timeout, std::uint32_t now) const {
  if (state_.Status != TDriverConnectionStatus::dcsActive) return true;
  if (!state_.MediaReceived && rule_ == TDriverStatusRule::dsrMedia) return true;
  return TickDiff(state_.LastActivityTick, now) >= timeout;
}

bool TDriverConnectionState::TimedOut(std::uint32_t timeout) const {
  std::lock_guard guard(lock_);
  return TimedOutLocked(timeout, TickCount());
}

// Each subtraction of timeout happens only where TimedOutLocked has already shown idle >= timeout,
// so it cannot wrap. For example, with a timeout of 5000 and an idle time of 6000, an active
// driver with a frame gives 1000, and a connecting one gives 6000.
std::uint32_t TDriverConnectionState::TimedOutTime(std::uint32_t timeout) const {
  std::lock_guard guard(lock_);
  const std::uint32_t now = TickCount();
  if (!TimedOutLocked(timeout, now)) return 0;
  const std::uint32_t idle = TickDiff(state_.LastActivityTick, now);
  if (rule_ == TDriverStatusRule::dsrActivity) {
    if (state_.Status == TDriverConnectionStatus::dcsDisconnected) return 0;
    return state_.Status == TDriverConnectionStatus::dcsActive ? idle - timeout : idle;
  }
  if (state_.Status == TDriverConnectionStatus::dcsActive && state_.MediaReceived) return idle - timeout;
  return idle;
}

std::uint32_t TDriverConnectionState::InactivityTime(std::uint32_t timeout) const {
  std::lock_guard guard(lock_);
  const std::uint32_t now = TickCount();
  if (!TimedOutLocked(timeout, now)) return 0;
  // Measured from LastMediaTick, which can be closer than the timeout even when TimedOutLocked is
  // true, for example while not active; the check below keeps the unsigned result from wrapping.
  const std::uint32_t idle = TickDiff(state_.LastMediaTick, now);
  return idle >= timeout ? idle - timeout : 0;
}

}  // namespace sentrova::media

/*
 * Runs the timer thread's loop: it sleeps a step set by the precision, then checks under the lock
 * whether the timer is enabled and the interval is up, and copies the handler. It calls the
 * handler outside the lock, then restarts the interval. SetEnabled restarts the interval and wakes
 * the sleep, and SetOnTimer swaps the handler under the same lock.
 */
#include "lib/base/UTThreadTimer.h"

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

std::uint32_t ThreadTimerStep(TThreadTimerPrecision precision) {
  switch (precision) {
    case TThreadTimerPrecision::pcLow: return 500;
    case TThreadTimerPrecision::pcMedium: return 100;
    case TThreadTimerPrecision::pcHigh: return 10;
    case TThreadTimerPrecision::pcHighest: return 1;
  }
  // Reached only for a value outside the four enumerators.
  return 1000;
}

TThreadTimer::TThreadTimer(TThreadTimerPrecision precision, const std::string& debugName)
    : TSimpleThread(debugName), precision_(precision), intervalStart_(TickCount()) {
  Start();
}

TThreadTimer::~TThreadTimer() { Stop(); }

void TThreadTimer::SetEnabled(bool value) {
  std::lock_guard lock(lock_);
  if (enabled_ == value) return;
  intervalStart_ = TickCount();
  enabled_ = value;
  Wake();
}

void TThreadTimer::SetOnTimer(TTimerEvent onTimer) {
  std::lock_guard lock(lock_);
  onTimer_ = std::move(onTimer);
}

void TThreadTimer::Execute() {
  const std::uint32_t step = ThreadTimerStep(precision_);
  while (!Terminated()) {
    dossiva::platform::messages::SleepAlertable(step);
    if (Terminated()) continue;
    TTimerEvent onTimer;
    {
      // Under the lock of SetEnabled: a restart comes before this look or after it.
      std::lock_guard lock(lock_);
      // continue skips the reset at the bottom, so a disabled or not-yet-due timer keeps its
      // interval start.
      if (!enabled_ || TicksLeft(intervalStart_, interval_, TickCount()) != 0) continue;
      // A copy lets the handler run without the non-recursive lock, so it can call SetEnabled or
      // SetOnTimer without deadlocking.
      onTimer = onTimer_;
    }
    if (onTimer) {
      try {
        onTimer(*this);
      } catch (...) {
      }
      // The handler may have freed the timer.
      if (FreedOnItsThread()) return;
    }
    std::lock_guard lock(lock_);
    // Counting from the handler's end keeps a slow handler from firing again at once.
    intervalStart_ = TickCount();
  }
}

}  // namespace sentrova::base

#pragma once
// TThreadTimer: a timer with a thread of its own, which calls OnTimer on that
// thread. The thread sleeps a step set by the precision and, once Interval ms
// have passed since the interval start, calls the event; the next interval
// counts from the end of the handler. The event can therefore come up to one
// step late, never early. SetEnabled and the destructor wake the thread at once.
// Any thread may switch, retune or free the timer, the handler too: freed from
// its own handler, the timer fires no more and its thread ends when the handler
// returns (see TThread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "lib/base/UThreads.h"

namespace sentrova::base {

// Sleep step: pcLow 500 ms, pcMedium 100 ms, pcHigh 10 ms, pcHighest 1 ms; any
// other value 1000 ms.
enum class TThreadTimerPrecision { pcLow = 0, pcMedium = 1, pcHigh = 2, pcHighest = 3 };

std::uint32_t ThreadTimerStep(TThreadTimerPrecision precision);

class TThreadTimer final : public TSimpleThread {
 public:
  using TTimerEvent = std::function<void(TThreadTimer& sender)>;

  // A running timer thread, disabled, with an interval of 1000 ms.
  TThreadTimer(TThreadTimerPrecision precision, const std::string& debugName);
  // Ends the thread without waiting for its step (a running handler finishes;
  // from the handler itself it does not wait).
  ~TThreadTimer() override;

  bool Enabled() const { return enabled_; }
  // On a change: stores it, restarts the interval and wakes the thread.
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t value) { interval_ = value; }
  TThreadTimerPrecision Precision() const { return precision_; }
  std::uint32_t IntervalStart() const { return intervalStart_; }
  // The event, with the timer as sender; its exceptions are swallowed. Anything
  // it carries (data of its own) rides in the callable.
  void SetOnTimer(TTimerEvent onTimer);

 protected:
  void Execute() override;
  void TerminatedSet() override { Wake(); }

 private:
  const TThreadTimerPrecision precision_;
  std::atomic<std::uint32_t> interval_{1000};
  std::atomic<bool> enabled_{false};
  std::atomic<std::uint32_t> intervalStart_{0};
  std::mutex lock_;  // onTimer_, and one SetEnabled at a time
  TTimerEvent onTimer_;
};

}  // namespace sentrova::base

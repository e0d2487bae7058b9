/*
 * Keeps the process-wide clock as an atomic function pointer: ReadTickSource calls the installed
 * function, or the steady clock when none is set. TManualTickSource installs a reader of an atomic
 * counter and puts back the previous source when it goes.
 */
#include "lib/base/UTickSource.h"

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace sentrova::base {

namespace {

// nullptr stands for the system clock; acquire and acq_rel make a source installed on one thread
// usable whole on another.
std::atomic<TTickSource> gSource{nullptr};
std::atomic<std::uint32_t> gManualTicks{0};
std::atomic<bool> gManualInForce{false};

std::uint32_t ManualTicks() { return gManualTicks.load(std::memory_order_relaxed); }

}  // namespace

std::uint32_t SystemTickCount() {
  using namespace std::chrono;
  // Milliseconds since the steady clock's epoch, kept to their low 32 bits, so the value wraps
  // every 2^32 ms, about 49.7 days.
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t ReadTickSource() {
  const TTickSource source = gSource.load(std::memory_order_acquire);
  return source ? source() : SystemTickCount();
}

TTickSource SetTickSource(TTickSource source) { return gSource.exchange(source, std::memory_order_acq_rel); }

TManualTickSource::TManualTickSource(std::uint32_t start) {
  // exchange returns the earlier flag, so a second live instance throws before it touches the
  // counter or the installed source.
  if (gManualInForce.exchange(true)) throw std::logic_error("Only one manual tick source at a time");
  gManualTicks = start;
  // The replaced source is kept for the destructor to put back.
  previous_ = SetTickSource(&ManualTicks);
}

TManualTickSource::~TManualTickSource() {
  SetTickSource(previous_);
  gManualInForce = false;
}

void TManualTickSource::Set(std::uint32_t ticks) { gManualTicks = ticks; }
void TManualTickSource::Advance(std::uint32_t ms) { gManualTicks.fetch_add(ms); }
std::uint32_t TManualTickSource::Now() const { return gManualTicks; }

}  // namespace sentrova::base

#pragma once
// The clock behind TickCount: the monotonic clock in milliseconds, cut to 32
// bits. A test may put a clock of its own in its place for the whole process,
// to start near the wrap of the counter or to let time pass without waiting:
//
//   TManualTickSource clock(0xFFFFFF00);
//   clock.Advance(500);   // TickCount() is now 0x000000F4
//
// Code that waits (timers, the worker pool) still sleeps in real time; it reads
// the clock in force each time it wakes.
#include <cstdint>

namespace sentrova::base {

using TTickSource = std::uint32_t (*)();

// The monotonic clock in milliseconds, cut to 32 bits.
std::uint32_t SystemTickCount();
// What the clock in force answers (TickCount).
std::uint32_t ReadTickSource();
// Puts source in place of the clock (nullptr: the system clock again) and
// answers the one it replaced. Any thread.
TTickSource SetTickSource(TTickSource source);

// A clock that moves only when told, in force while the object lives (one at a
// time); the previous clock is put back after it.
class TManualTickSource {
 public:
  explicit TManualTickSource(std::uint32_t start = 0);
  ~TManualTickSource();
  TManualTickSource(const TManualTickSource&) = delete;
  TManualTickSource& operator=(const TManualTickSource&) = delete;

  void Set(std::uint32_t ticks);
  // Moves the clock on, wrapping past 0xFFFFFFFF.
  void Advance(std::uint32_t ms);
  std::uint32_t Now() const;

 private:
  TTickSource previous_;
};

}  // namespace sentrova::base

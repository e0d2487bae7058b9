// General helpers of the class library: the 32-bit millisecond tick counter.
#include "lib/base/UFuncoes.h"

#include "lib/base/UTickSource.h"

namespace sentrova::base {

// ---------------------------------------------------------------------------
// Ticks

// The clock in force: the monotonic clock unless a test replaced it.
std::uint32_t TickCount() { return ReadTickSource(); }

std::uint32_t TicksSince(std::uint32_t start) { return TickDiff(start, TickCount()); }

}  // namespace sentrova::base

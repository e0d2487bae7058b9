#pragma once
// Whether a debugger is attached to the process: the tracer named in
// /proc/self/status ("TracerPid:" other than 0). Checks that only matter to a
// developer (catalogue consistency) run while one is attached. Tests put an
// answer of their own in place for as long as a TDebuggerPresenceOverride lives.
#include <optional>

namespace sentrova::base {

bool DebuggerPresent();

class TDebuggerPresenceOverride {
 public:
  explicit TDebuggerPresenceOverride(bool present);
  ~TDebuggerPresenceOverride();
  TDebuggerPresenceOverride(const TDebuggerPresenceOverride&) = delete;
  TDebuggerPresenceOverride& operator=(const TDebuggerPresenceOverride&) = delete;

 private:
  std::optional<bool> previous_;
};

}  // namespace sentrova::base

/*
 * Answers whether the process is being traced, from the TracerPid line of /proc/self/status,
 * unless an override object has put a forced answer in an atomic. Each override restores, when
 * destroyed, whatever was in force when it was made.
 */
#include "lib/base/UDebugger.h"

#include <atomic>
#include <fstream>
#include <string>
#include <string_view>

namespace sentrova::base {

namespace {

// -1: no override; 0 or 1: the answer in force.
std::atomic<int> overridden{-1};

bool TracerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  constexpr std::string_view kTracer = "TracerPid:";
  while (std::getline(status, line)) {
    if (line.compare(0, kTracer.size(), kTracer) != 0) continue;
    const std::size_t digit = line.find_first_not_of(" \t", kTracer.size());
    // Any value other than exactly "0" after the blanks counts as traced; a line with no value
    // does not. An unreadable file counts as untraced.
    return digit != std::string::npos && line.compare(digit, std::string::npos, "0") != 0;
  }
  return false;
}

}  // namespace

bool DebuggerPresent() {
  const int forced = overridden.load();
  return forced >= 0 ? forced == 1 : TracerAttached();
}

TDebuggerPresenceOverride::TDebuggerPresenceOverride(bool present) {
  const int old = overridden.exchange(present ? 1 : 0);
  if (old >= 0) previous_ = old == 1;
}

TDebuggerPresenceOverride::~TDebuggerPresenceOverride() {
  overridden.store(previous_ ? (*previous_ ? 1 : 0) : -1);
}

}  // namespace sentrova::base

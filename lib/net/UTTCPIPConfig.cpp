/*
 * Loads and saves the shared TCP/IP tuning values in the "TCPIP" section under the owner's
 * registry key. Load and Save both go through OpenSection, which throws on an empty Key and
 * returns early, leaving every field untouched, when the key or section cannot be opened. Stored
 * counts are forced to at least 1 and stored priorities are clamped into the priority range.
 * TCPIPConfig returns one function-local instance, which a namespace-scope reference creates while
 * the library initialises.
 */
#include "lib/net/UTTCPIPConfig.h"

#include <algorithm>
#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/URtti.h"

namespace sentrova::net {

namespace {

constexpr char kSection[] = "TCPIP";

// Any stored integer is clamped into the range from tpIdle to tpTimeCritical, so an out-of-range
// value becomes the nearer end rather than an undefined enumerator.
TThreadPriority ReadPriority(const sentrova::base::TConfig& config, const char* ident, TThreadPriority defaultValue) {
  const int value = config.ReadInteger(ident, static_cast<int>(defaultValue));
  return static_cast<TThreadPriority>(std::clamp(value, static_cast<int>(TThreadPriority::tpIdle),
                                                 static_cast<int>(TThreadPriority::tpTimeCritical)));
}

// A stored count is at least 1; without one, the processor count when known.
int ReadCount(const sentrova::base::TConfig& config, const char* ident, int defaultValue, int processors) {
  // A stored 0 or a negative count reads as 1. When no value is stored, the processor count is
  // used, for example 8, and the passed default is used only when that count is not positive.
  if (config.ValueExists(ident)) return std::max(config.ReadInteger(ident, defaultValue), 1);
  return processors > 0 ? processors : defaultValue;
}

// Opens the owner's key and its section, creating both when missing.
bool OpenSection(sentrova::base::TConfig& config, const TTCPIPConfig& settings) {
  // This check runs before any registry access, so an empty Key throws even when the registry
  // could be opened.
  if (settings.Key.empty()) throw std::runtime_error("Key not assigned");
  config.SetRootKey(settings.RootKey);
  // The second true creates the key and the section when they are missing. Short-circuit
  // evaluation skips the section when the key cannot be opened.
  return config.Open(settings.Key, true) && config.OpenSection(kSection, true);
}

}  // namespace

// Each value is initialised from its Default member. This works because the Default members are
// declared earlier and are therefore already set when these initialisers run.
TTCPIPConfig::TTCPIPConfig()
    : TCPConnectionTimeout(DefaultTCPConnectionTimeout),
      ThreadedSocketsCount(DefaultThreadedSocketsCount),
      ThreadedSocketsPriority(DefaultThreadedSocketsPriority),
      ThreadedSocketsPoolSize(DefaultThreadedSocketsPoolSize),
      ThreadedSocketsPoolPriority(DefaultThreadedSocketsPoolPriority),
      UseNagleAlgorithm(DefaultUseNagleAlgorithm),
      UDPPortPoolRangeStart(DefaultUDPPortPoolRangeStart),
      UDPPortPoolRangeEnd(DefaultUDPPortPoolRangeEnd),
      TCPPortPoolRangeStart(DefaultTCPPortPoolRangeStart),
      TCPPortPoolRangeEnd(DefaultTCPPortPoolRangeEnd) {}

void TTCPIPConfig::Load() {
  sentrova::base::TConfig config(sentrova::base::ctRegistry);
  if (!OpenSection(config, *this)) return;
  TCPConnectionTimeout = config.ReadInteger("TCPConnectionTimeout", DefaultTCPConnectionTimeout);
  UseNagleAlgorithm = config.ReadBoolean("UseNagleAlgorithm", DefaultUseNagleAlgorithm);

  // The defaults are raised only after the section has opened. Once raised they stay raised for
  // later Loads and for every caller that reads them.
  const int processors = sentrova::base::GetProcessorCount();
  DefaultThreadedSocketsCount = std::max(DefaultThreadedSocketsCount, processors);
  DefaultThreadedSocketsPoolSize = std::max(DefaultThreadedSocketsPoolSize, processors);

  // The raised default matters here only as the ReadInteger fallback. A missing value takes the
  // processor count inside ReadCount.
  ThreadedSocketsCount = ReadCount(config, "ThreadedSocketsCount", DefaultThreadedSocketsCount, processors);
  ThreadedSocketsPriority = ReadPriority(config, "ThreadedSocketsPriority", DefaultThreadedSocketsPriority);
  ThreadedSocketsPoolSize = ReadCount(config, "ThreadedSocketsPoolSize", DefaultThreadedSocketsPoolSize, processors);
  ThreadedSocketsPoolPriority = ReadPriority(config, "ThreadedSocketsPoolPriority", DefaultThreadedSocketsPoolPriority);

  UDPPortPoolRangeStart = config.ReadInteger("UDPPortPoolRangeStart", DefaultUDPPortPoolRangeStart);
  UDPPortPoolRangeEnd = config.ReadInteger("UDPPortPoolRangeEnd", DefaultUDPPortPoolRangeEnd);
  TCPPortPoolRangeStart = config.ReadInteger("TCPPortPoolRangeStart", DefaultTCPPortPoolRangeStart);
  TCPPortPoolRangeEnd = config.ReadInteger("TCPPortPoolRangeEnd", DefaultTCPPortPoolRangeEnd);
}

void TTCPIPConfig::Save() {
  sentrova::base::TConfig config(sentrova::base::ctRegistry);
  if (!OpenSection(config, *this)) return;
  config.WriteInteger("TCPConnectionTimeout", TCPConnectionTimeout);
  config.WriteInteger("ThreadedSocketsCount", ThreadedSocketsCount);
  // Priorities are stored as their integer values, which is the form ReadPriority reads back.
  config.WriteInteger("ThreadedSocketsPriority", static_cast<int>(ThreadedSocketsPriority));
  config.WriteInteger("ThreadedSocketsPoolSize", ThreadedSocketsPoolSize);
  config.WriteInteger("ThreadedSocketsPoolPriority", static_cast<int>(ThreadedSocketsPoolPriority));
  config.WriteBoolean("UseNagleAlgorithm", UseNagleAlgorithm);
  config.WriteInteger("UDPPortPoolRangeStart", UDPPortPoolRangeStart);
  config.WriteInteger("UDPPortPoolRangeEnd", UDPPortPoolRangeEnd);
  config.WriteInteger("TCPPortPoolRangeStart", TCPPortPoolRangeStart);
  config.WriteInteger("TCPPortPoolRangeEnd", TCPPortPoolRangeEnd);
}

TTCPIPConfig& TCPIPConfig() {
  // C++ initialises a function-local static once, on first call, even with concurrent callers.
  static TTCPIPConfig instance;
  return instance;
}

namespace {
// The shared instance exists once the library has loaded.
[[maybe_unused]] const TTCPIPConfig& loadedConfig = TCPIPConfig();
}  // namespace

}  // namespace sentrova::net

#pragma once
// The server's health monitor: the events it raises when processor or memory
// use passes a limit and when it falls back, with the actions each runs, and
// the messages that read and replace that configuration. The unit registers
// its four messages with the command registry.
#include <cstdint>

#include <boost/describe.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/events/UEventActions.h"

namespace sentrova::media {

// The processor event fires when use stays above CPUUsageLimit for
// CPUMinimumDuration and may fire again after CPURetriggerInterval; the memory
// event fires above RAMUsageLimit. Each restored event fires when use falls
// back. The units are those of the server that evaluates them.
struct TServerConfigHealthEvents {
  bool CPUEventEnabled = true;
  bool CPURestoredEventEnabled = true;
  std::int32_t CPUUsageLimit = 80;
  std::int32_t CPUMinimumDuration = 10;
  std::int32_t CPURetriggerInterval = 60;
  sentrova::events::TEventActions CPUEventActions;
  sentrova::events::TEventActions CPURestoredEventActions;
  bool RAMEventEnabled = true;
  bool RAMRestoredEventEnabled = true;
  std::int32_t RAMUsageLimit = 3000;
  sentrova::events::TEventActions RAMEventActions;
  sentrova::events::TEventActions RAMRestoredEventActions;

  void SetDefaults() { *this = TServerConfigHealthEvents{}; }
  // The generic record form, the event actions as nested records.
  sentrova::base::TBytes Serialize() const;
  bool Deserialize(const sentrova::base::TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TServerConfigHealthEvents, (),
                      (CPUEventEnabled, CPURestoredEventEnabled, CPUUsageLimit, CPUMinimumDuration,
                       CPURetriggerInterval, CPUEventActions, CPURestoredEventActions, RAMEventEnabled,
                       RAMRestoredEventEnabled, RAMUsageLimit, RAMEventActions, RAMRestoredEventActions))

class TCommCommandGetServerHealthMonitor : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetServerHealthMonitor, (TCommCommand), ())
};

class TCommCommandGetServerHealthMonitorResponse : public sentrova::base::TCommCommand {
 public:
  TCommCommandGetServerHealthMonitorResponse() = default;
  explicit TCommCommandGetServerHealthMonitorResponse(const TServerConfigHealthEvents& data) : Data(data) {}
  TServerConfigHealthEvents Data;
  SENTROVA_CLASS(TCommCommandGetServerHealthMonitorResponse, (TCommCommand), (Data))
};

class TCommCommandSetServerHealthMonitor : public sentrova::base::TCommCommand {
 public:
  TCommCommandSetServerHealthMonitor() = default;
  explicit TCommCommandSetServerHealthMonitor(const TServerConfigHealthEvents& data) : Data(data) {}
  TServerConfigHealthEvents Data;
  SENTROVA_CLASS(TCommCommandSetServerHealthMonitor, (TCommCommand), (Data))
};

class TCommCommandSetServerHealthMonitorResponse : public sentrova::base::TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandSetServerHealthMonitorResponse, (TCommCommandOK), ())
};

// Registers the four message classes above.
void RegisterServerHealthMonitorCommands();

}  // namespace sentrova::media

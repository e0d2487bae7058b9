/*
 * Gives the health-event configuration record its binary form through the generic record
 * serializer. It also queues the registration of the four health-monitor messages, which runs when
 * the command-registration list is processed.
 */
#include "lib/media/server/UServerHealthMonitor.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

// The comma expression lets this constant's initializer run the queuing call once, during static
// initialization.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterServerHealthMonitorCommands), true);

}  // namespace

TBytes TServerConfigHealthEvents::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TServerConfigHealthEvents::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

void RegisterServerHealthMonitorCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerHealthMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetServerHealthMonitorResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetServerHealthMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetServerHealthMonitorResponse>());
}

}  // namespace sentrova::media

/*
 * Queues the registration of the global-event trigger message, so its one class reaches the
 * command registry when the registration list is processed.
 */
#include "lib/media/server/UGlobalEvents.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterGlobalEventCommands), true);

}  // namespace

void RegisterGlobalEventCommands() { RegisterCommandClass(CommandClassOf<TCommCommandTriggerGlobalEvent>()); }

}  // namespace sentrova::media

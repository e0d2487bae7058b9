#pragma once
// The message that triggers a global event by its id; the unit registers it
// with the command registry.
#include "lib/base/UCommCommand.h"
#include "lib/base/UQUID.h"

namespace sentrova::media {

class TCommCommandTriggerGlobalEvent : public sentrova::base::TCommCommand {
 public:
  TCommCommandTriggerGlobalEvent() = default;
  explicit TCommCommandTriggerGlobalEvent(const sentrova::base::TQUID& event) : Event(event) {}
  sentrova::base::TQUID Event;  // travels as its 36-character text
  SENTROVA_CLASS(TCommCommandTriggerGlobalEvent, (TCommCommand), (Event))
};

void RegisterGlobalEventCommands();

}  // namespace sentrova::media

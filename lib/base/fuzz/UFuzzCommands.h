#pragma once
// For fuzz targets: every registered message class loads the given parameter
// set, and what loads must save again. The registration procedures of the
// units linked in are run once, on the first call.
#include <memory>

#include "lib/base/UCommCommand.h"

namespace sentrova::base {

inline void FuzzEveryRegisteredCommand(TCommParams& params) {
  static const bool registered = (RunCommandRegistrationProcs(), true);
  (void)registered;
  const TCommCommandMapping* mapping = CommandMapping();
  for (int i = 0; mapping && i < mapping->Count(); ++i) {
    const std::unique_ptr<TCommCommand> command = mapping->Item(i)->Create();
    if (command->LoadParams(params)) {
      TCommParams again;
      command->SaveParams(again);
    }
  }
}

// The same for arbitrary bytes, read first as a parameter set.
inline void FuzzEveryRegisteredCommand(const TBytes& bytes) {
  TCommParams params;
  params.Deserialize(bytes);
  FuzzEveryRegisteredCommand(params);
}

}  // namespace sentrova::base

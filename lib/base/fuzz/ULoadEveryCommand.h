#pragma once
// For the fuzz targets: every registered message class loads one parameter set,
// and each that loads saves itself again.
#include <memory>

#include "lib/base/UCommCommand.h"

namespace sentrova::base {

inline void LoadEveryRegisteredCommand(TCommParams& params) {
  const TCommCommandMapping* mapping = CommandMapping();
  for (int i = 0; mapping && i < mapping->Count(); ++i) {
    const std::unique_ptr<TCommCommand> command = mapping->Item(i)->Create();
    if (command->LoadParams(params)) {
      TCommParams again;
      command->SaveParams(again);
    }
  }
}

}  // namespace sentrova::base

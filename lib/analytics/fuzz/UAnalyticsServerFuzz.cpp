// Feeds arbitrary bytes to the readers of the analytics server's messages and
// of the analytics configuration messages (each of the 51 classes loads the
// bytes as its parameter set) and of the engine configuration objects (the
// engine type from the first byte). Nothing may raise or crash, and what loads
// must save again.
#include <cstddef>
#include <cstdint>

#include "lib/analytics/UAnalyticsLibrary.Commands.h"
#include "lib/analytics/UAnalyticsNetworkCommands.h"

using namespace sentrova::base;
using namespace sentrova::analytics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterAnalyticsNetworkCommands(), RegisterAnalyticsLibraryCommands(), true);
  (void)registered;
  const TBytes bytes(data, data + size);

  if (auto engine = CreateAnalyticsEngineConfigurationData(size ? data[0] % 5 : 0)) {
    if (engine->Deserialize(bytes)) engine->Clone()->Serialize();
  }

  TCommParams params;
  if (!params.Deserialize(bytes)) return 0;
  const TCommCommandMapping* mapping = CommandMapping();
  for (int i = 0; i < mapping->Count(); ++i) {
    auto command = mapping->Item(i)->Create();
    TCommParams loaded;
    if (command->LoadParams(params)) command->SaveParams(loaded);
  }
  return 0;
}

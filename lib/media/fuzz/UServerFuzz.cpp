// Feeds arbitrary bytes to the readers of the server records and messages: the
// server information and operational map in their own forms, the records and
// lists in the generic form, and every message of the server units, which load
// them as their parameter set. Nothing may raise or crash, and what loads must
// save again.
#include <cstddef>
#include <cstdint>

#include "lib/base/UCommCommand.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/media/server/UGlobalEvents.h"
#include "lib/media/server/UOperationalMaps.h"
#include "lib/media/server/UServerHealthMonitor.h"
#include "lib/media/server/UServerInfo.h"

using namespace sentrova::base;
using namespace sentrova::media;

namespace {

template <class T>
void Reread(const TBytes& bytes) {
  T record;
  if (record.Deserialize(bytes)) record.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  Reread<TServerInfo>(bytes);
  Reread<TOperationalMapData>(bytes);
  Reread<TServerFeatures>(bytes);
  Reread<TServerConfigHealthEvents>(bytes);
  Reread<TOperationalMapObjectData>(bytes);
  Reread<TServerDiskUsageList>(bytes);
  Reread<TSlaveServerConnectionInfoList>(bytes);

  FuzzEveryRegisteredCommand(bytes);
  return 0;
}

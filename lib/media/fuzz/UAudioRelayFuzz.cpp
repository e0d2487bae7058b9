// Feeds arbitrary bytes to the readers of the audio and relay units: every
// registered message class loads them as its parameter set, and the device id,
// the group and both lists read them as their binary form. Nothing may raise
// or crash, and what loads must save again.
#include <cstddef>
#include <cstdint>

#include "lib/base/UCommCommand.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/media/playback/UAudioLibrary.h"
#include "lib/media/playback/URelayLibrary.h"

using namespace sentrova::base;
using namespace sentrova::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  FuzzEveryRegisteredCommand(bytes);

  TAudioOutputDeviceID id;
  if (id.Deserialize(bytes)) id.Serialize();
  TAudioOutputDeviceGroupData group{"g", "", bytes};
  group.GetServerIDs();
  if (group.Deserialize(bytes)) group.Serialize();
  TAudioOutputDeviceIDList devices;
  if (devices.Deserialize(bytes)) devices.IndexOf("a", "b");
  TAudioOutputDeviceGroupDataList groups;
  if (groups.Deserialize(bytes)) groups.Serialize();
  TPCMAudioData block;
  block.Info = {1, 8000, 16};
  block.Data = data;
  block.Len = static_cast<std::int32_t>(size);
  block.GetPeakVolumeValue();
  return 0;
}

// Feeds arbitrary bytes to the readers of the I/O device records and messages:
// the device configuration and status in their own forms, the status list, and
// every message of the unit, which loads them as its
// parameter set. Nothing may raise or crash, and what loads must save again.
#include <cstddef>
#include <cstdint>

#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/media/devices/UIODeviceData.h"

using namespace sentrova::base;
using namespace sentrova::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  TIODeviceData device;
  if (device.Deserialize(bytes)) {
    device.Serialize();
    device.ExtendedColumns();
  }
  TIODeviceStatusData status;
  if (status.Deserialize(bytes)) status.GetExtendedColumns();
  TIODeviceStatusDataList list;
  if (list.Deserialize(bytes)) list.Serialize();

  FuzzEveryRegisteredCommand(bytes);
  return 0;
}

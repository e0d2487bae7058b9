// Feeds arbitrary bytes to the readers of the client-status, playback and
// mobile-camera-server units: every registered message class loads them as its
// parameter set, and the timeline, recording-day, configuration, device and
// status records read them as their binary form. Nothing may raise or crash,
// and what loads must save again.
#include <cstddef>
#include <cstdint>

#include "lib/base/UCommCommand.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/media/drivers/UClientObjectStatusLibrary.h"
#include "lib/media/playback/UMobileCameraServerLibrary.h"
#include "lib/media/playback/UPlaybackLibrary.h"

using namespace sentrova::base;
using namespace sentrova::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  FuzzEveryRegisteredCommand(bytes);

  TPlaybackTimelineDataList timeline;
  for (const bool compressed : {false, true})
    if (DeserializePlaybackTimelineDataList(bytes, timeline, compressed))
      SerializePlaybackTimelineDataList(timeline, compressed);
  TPlaybackAvailableDaysCamera days;
  if (days.Deserialize(bytes)) days.Serialize();
  TPlaybackAvailableDaysCameraList dayList;
  dayList.Deserialize(bytes);
  TPlaybackSnapshotResponseList snapshots;
  snapshots.Deserialize(bytes);
  TClientObjectStatusList statuses(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  if (statuses.Deserialize(bytes)) statuses.IndexOf(sentrova::events::TSystemObjectType::soCamera, "x");
  TMobileCameraServerConfigData config;
  if (config.Deserialize(bytes)) config.Validate();
  TMobileDeviceData device;
  if (device.Deserialize(bytes)) device.Serialize();
  TMobileCameraServerDeviceConnectionInfoList connections;
  if (connections.Deserialize(bytes)) connections.TotalTraffic();
  return 0;
}

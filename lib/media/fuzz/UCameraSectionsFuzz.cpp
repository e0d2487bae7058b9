// Feeds arbitrary bytes, as a parameter set, to every camera section's
// ReadParams, to the whole camera record and the status row, to the camera
// messages and the connection record, and as text to the image text reader.
// Nothing may crash, and what reads must save again in each mode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/media/cameras/UCameraData.h"
#include "lib/media/cameras/UCameraDataList.h"
#include "lib/media/cameras/UCameraDataSections.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/media/drivers/UTypesProtocolo.h"

using namespace sentrova::media;

namespace {
template <class T>
void Feed(const TCommParams& params) {
  T record;
  try {
    record.ReadParams(params, "");
  } catch (const std::exception&) {
    return;  // inconsistent driver lists raise by design
  }
  for (auto mode : {TCameraDataSerializationMode::cdsFull, TCameraDataSerializationMode::cdsView,
                    TCameraDataSerializationMode::cdsFilters}) {
    TCommParams out;
    if constexpr (requires { record.SaveParams(out, "", mode); }) record.SaveParams(out, "", mode);
    else if constexpr (requires { record.SaveParams(out, "", mode, false); }) record.SaveParams(out, "", mode, false);
    else record.SaveParams(out, "");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TCommParams params;
  params.Deserialize(data, size);
  Feed<TCameraDataGeneral>(params);
  Feed<TCameraDataMotionDetection>(params);
  Feed<TCameraDataAudio>(params);
  Feed<TCameraDataImage>(params);
  Feed<TCameraDataLens>(params);
  Feed<TCameraDataStreaming>(params);
  Feed<TCameraDataRecording>(params);
  Feed<TCameraDataRights>(params);
  Feed<TCameraDataPTZ>(params);
  Feed<TCameraDataIO>(params);
  Feed<TCameraDataEvents>(params);
  Feed<TCameraDataPrivacy>(params);
  Feed<TCameraDataObjectLinks>(params);
  Feed<TCameraDataOperationalMaps>(params);
  Feed<TCameraDataExtraParameters>(params);

  TCameraDataImage image;
  if (image.LoadStringParams(std::string_view(reinterpret_cast<const char*>(data), size))) (void)image.SaveStringParams();
  TCameraDataEvents events;
  events.ManualEvents.assign(reinterpret_cast<const char*>(data), size);
  (void)events.MakeLiveViewManualEvents();

  TCameraData camera;
  if (camera.Deserialize(TBytes(data, data + size))) (void)camera.Serialize(TCameraDataSerializationMode::cdsFull);
  TCameraStatusData status;
  if (status.Deserialize(TBytes(data, data + size))) (void)status.GetExtendedColumns();
  TCameraConnectionData connection;
  if (connection.Deserialize(TBytes(data, data + size))) (void)connection.Serialize();
  sentrova::base::FuzzEveryRegisteredCommand(params);
  return 0;
}

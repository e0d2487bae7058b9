/*
 * Video input driver base: the constructor clamps the record's video port and checks the class's
 * profile declaration. The profile is made lazily from the stored profile text. DoVideoFrame
 * records each frame's compression and values, counts it, and forwards it, adding filter metadata
 * when the camera's codec filters are not default.
 */
#include "lib/media/drivers/UMediaDriverVideo.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "lib/media/drivers/UVideoFrameMetadata.h"

namespace sentrova::media {

TMediaProfileVideoClass GetVideoProfileClass(TMediaDriverVideoInputClass driverClass) {
  if (driverClass == nullptr || !driverClass->VideoProfileDeclared)
    throw std::runtime_error("Video profile function not found");
  if (driverClass->VideoProfileClass == nullptr)
    throw std::runtime_error("Could not find RttiData for " + std::string(driverClass->Name));
  if (!driverClass->VideoProfileClass->InheritsFrom(TMediaProfileVideo::StaticClass()))
    throw std::runtime_error("Video profile class is not derived from TMediaProfileVideo");
  return driverClass->VideoProfileClass;
}

TMediaDriverVideoInput::TMediaDriverVideoInput(const TCameraConnectionData& connectionData,
                                               TMediaDriverVideoInputClass actualClass)
    : TMediaDriverVideo(connectionData), videoProfileText_(connectionData.Profile.Video.Profile) {
  // A model reporting zero inputs still allows port 1; with 4 inputs, port 5 becomes 4 and port 0
  // becomes 1.
  const std::int32_t inputs = std::max<std::int32_t>(DeviceModel().VideoInputs, 1);
  if (ConnectionData().VideoPort < 1 || ConnectionData().VideoPort > inputs) {
    TCameraConnectionData clamped = ConnectionData();
    clamped.VideoPort = std::clamp<std::int32_t>(clamped.VideoPort, 1, inputs);
    ReplaceConnectionData(clamped);
  }
  // The result is discarded; the call is made only so that a bad profile declaration raises during
  // construction.
  GetVideoProfileClass(actualClass);
}

TMediaDriverVideoInput::~TMediaDriverVideoInput() = default;

TMediaProfileVideo* TMediaDriverVideoInput::GetVideoProfile() {
  std::call_once(videoProfileMade_, [this] {
    // A profile class without NewInstance leaves videoProfile_ null, and the function then returns
    // nullptr on every call.
    if (const TMediaProfileVideoClass profileClass = VideoProfileClass())
      videoProfile_ = profileClass->Create(videoProfileText_);
  });
  return videoProfile_.get();
}

void TMediaDriverVideoInput::DoVideoFrame(const TVideoFrame& frame, std::int32_t value1, std::int32_t value2) {
  // These are noted, and the frame counted, before the null-data check, so a frame without data
  // still updates them.
  lastFrameCompression_ = VideoFrameTypeToCompression(frame.FrameType);
  lastFrameValue1_ = value1;
  lastFrameValue2_ = value2;
  FrameReceived();
  if (frame.Data == nullptr) return;
  const TCameraDataImageCodecFilters& filters = ConnectionData().CodecFilters;
  // Default filters: the caller's frame is passed on as is, with no copy.
  if (filters.IsDefault()) {
    if (OnVideoFrame) OnVideoFrame(*this, frame);
    return;
  }
  const TVideoFrame rebuilt = AddImageFiltersMetadataToFrame(frame, filters.ToVideoFrameImageFilterMetadata(), FrameBuffer);
  if (OnVideoFrame) OnVideoFrame(*this, rebuilt);
}

}  // namespace sentrova::media

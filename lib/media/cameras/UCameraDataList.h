#pragma once
// The list of camera configurations, searched by camera name, and the runtime
// status row of a camera with its list and its status columns.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/USimpleDataList.h"
#include "lib/media/cameras/UCameraData.h"

namespace sentrova::media {

using TCameraDataArray = std::vector<TCameraData>;

// Each item travels as its full configuration bytes.
class TCameraDataList : public sentrova::base::TSerializableSimpleDataList<TCameraData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  // The first camera whose name equals name ignoring case; -1 when none.
  int IndexOf(std::string_view name) const;
  // Deletes the first camera of that name; False when there is none.
  bool Remove(std::string_view name);
  TCameraDataArray GetDataArray() const;

 protected:
  int Compare(const TCameraData& left, const TCameraData& right) const override;
  TBytes SerializeItem(const TCameraData& item) override;
  bool DeserializeItem(TCameraData& item, const TBytes& data) override;
};

enum class TRecordingOperation : std::uint8_t { roDoNotRecord, roContinuous, roMotion, roEvent, roEventMotion };
BOOST_DESCRIBE_ENUM(TRecordingOperation, roDoNotRecord, roContinuous, roMotion, roEvent, roEventMotion)

// One camera's runtime status, written under short keys in declaration order.
struct TCameraStatusData {
  std::string Name;
  std::string Description;
  bool Activated = false;
  bool Working = false;
  std::string Model;
  std::string Address;
  std::int64_t ActiveTime = 0;    // milliseconds
  std::int64_t InactiveTime = 0;  // milliseconds
  bool ConfiguredToRecord = false;
  bool WrittingToDisk = false;
  bool RecordingError = false;
  TVideoCompressionType RecordingVideoCodec = TVideoCompressionType::vcNone;
  std::string RecordingResolution;
  std::int64_t RecordedVideoFrames = 0;
  std::int64_t RecordedAudioFrames = 0;
  std::int32_t VideoFPS = 0;
  std::int32_t TotalBPS = 0;
  std::int32_t RecordedBPS = 0;
  TBytes Connections;  // opaque here
  TRecordingOperation RecordingScheduling = TRecordingOperation::roDoNotRecord;
  TEstadoAtivoInativo IOScheduling = TEstadoAtivoInativo::toInativo;
  std::array<std::string, 3> IOPortStates;
  std::string DeviceEventsStatus;
  std::int64_t RecordedBytes = 0;
  float RecordingDays = 0;           // hours
  float RecordingDaysEstimated = 0;  // hours
  std::int32_t RecordingLimit = 0;   // megabytes
  std::int64_t UsedDiskSpace = 0;
  std::int32_t RecordingBuffer = 0;

  TBytes Serialize() const;
  // True also for bytes that do not parse (every field then reads empty).
  bool Deserialize(const TBytes& data);
  void Clear() { *this = TCameraStatusData{}; }
  // Replaces the content of columns with the 24 status columns.
  void GetExtendedColumns(TRegistrationExtendedColumns& columns) const;
  TBytes GetExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TCameraStatusData, (),
                      (Name, Description, Activated, Working, Model, Address, ActiveTime, InactiveTime,
                       ConfiguredToRecord, WrittingToDisk, RecordingError, RecordingVideoCodec, RecordingResolution,
                       RecordedVideoFrames, RecordedAudioFrames, VideoFPS, TotalBPS, RecordedBPS, Connections,
                       RecordingScheduling, IOScheduling, IOPortStates, DeviceEventsStatus, RecordedBytes,
                       RecordingDays, RecordingDaysEstimated, RecordingLimit, UsedDiskSpace, RecordingBuffer))

class TCameraStatusDataList : public sentrova::base::TSerializableSimpleDataList<TCameraStatusData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

 protected:
  TBytes SerializeItem(const TCameraStatusData& item) override { return item.Serialize(); }
  bool DeserializeItem(TCameraStatusData& item, const TBytes& data) override { return item.Deserialize(data); }
};

}  // namespace sentrova::media

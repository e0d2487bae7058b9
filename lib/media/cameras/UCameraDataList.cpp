/*
 * Holds the list of camera configurations and the camera runtime-status row. TCameraDataList
 * orders and finds cameras by name and stores each item as its full-mode configuration bytes. The
 * status row is written and read by the camera walker's Save and Read, using the short keys that
 * CameraFieldsOf supplies. The row also renders itself as the status columns of the registration
 * list.
 */
#include "lib/media/cameras/UCameraDataList.h"

#include <exception>

#include "lib/base/UFuncoes.h"
#include "lib/media/cameras/UCameraDataWalker.h"

namespace sentrova::media {

using sentrova::base::TextCompare;
using sentrova::base::TextEquals;

// ---------------------------------------------------------------------------
// TCameraDataList

int TCameraDataList::Compare(const TCameraData& left, const TCameraData& right) const {
  // Sorting follows this name comparison, and IndexOf's binary search relies on that same order.
  return TextCompare(left.General.Name, right.General.Name);
}

TBytes TCameraDataList::SerializeItem(const TCameraData& item) {
  // List items always carry the full configuration, whatever mode is used elsewhere.
  return item.Serialize(TCameraDataSerializationMode::cdsFull);
}

bool TCameraDataList::DeserializeItem(TCameraData& item, const TBytes& data) { return item.Deserialize(data); }

int TCameraDataList::IndexOf(std::string_view name) const {
  // A sorted list is searched with Locate using the same TextCompare as Compare. An unsorted list
  // is scanned from the start with TextEquals, giving the first match.
  if (Sorted())
    return Locate(name, [](const TCameraData& item, std::string_view n) { return TextCompare(item.General.Name, n); },
                  0);
  return FindIndex(name, [](const TCameraData& item, std::string_view n) { return TextEquals(item.General.Name, n); });
}

bool TCameraDataList::Remove(std::string_view name) {
  const int index = IndexOf(name);
  // An unknown name leaves the list untouched.
  if (index < 0) return false;
  Delete(index);
  return true;
}

// Copies every item, in list order, into a new vector.
TCameraDataArray TCameraDataList::GetDataArray() const { return TCameraDataArray(begin(), end()); }

// ---------------------------------------------------------------------------
// TCameraStatusData

using namespace camera_walker;

// The status row's values in write order with their keys (found by the walker).
std::span<const TField> CameraFieldsOf(const TCameraStatusData*) {
  // One entry per described member, 29 in the same order. The short key in each entry is what ends
  // up in the bytes, so changing a key makes previously written rows read that field as empty. The
  // array is static, so the returned span stays valid.
  static constexpr TField fields[] = {
      {"Name", kAll, "NA"},
      {"Description", kAll, "DE"},
      {"Activated", kAll, "AC"},
      {"Working", kAll, "WO"},
      {"Model", kAll, "MO"},
      {"Address", kAll, "IP"},
      {"ActiveTime", kAll, "AT"},
      {"InactiveTime", kAll, "IT"},
      {"ConfiguredToRecord", kAll, "CR"},
      {"WrittingToDisk", kAll, "WD"},
      {"RecordingError", kAll, "RER"},
      {"RecordingVideoCodec", kAll, "RVC"},
      {"RecordingResolution", kAll, "RR"},
      {"RecordedVideoFrames", kAll, "RVF"},
      {"RecordedAudioFrames", kAll, "RAF"},
      {"VideoFPS", kAll, "FPS"},
      {"TotalBPS", kAll, "BPS"},
      {"RecordedBPS", kAll, "RBS"},
      {"Connections", kAll, "CN"},
      {"RecordingScheduling", kAll, "RS"},
      {"IOScheduling", kAll, "IOS"},
      {"IOPortStates", kAll, "IOP"},
      {"DeviceEventsStatus", kAll, "DES"},
      {"RecordedBytes", kAll, "RB"},
      {"RecordingDays", kAll, "RD"},
      {"RecordingDaysEstimated", kAll, "RE"},
      {"RecordingLimit", kAll, "RL"},
      {"UsedDiskSpace", kAll, "US"},
      {"RecordingBuffer", kAll, "BS"},
  };
  return fields;
}

TBytes TCameraStatusData::Serialize() const {
  TCommParams params;
  // Empty prefix and a default context: each value is written under its short key alone.
  Save(*this, params, "", TContext{});
  return params.Serialize();
}

bool TCameraStatusData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that do not parse leave the set empty
    // Exceptions from Read are caught; fields read before the failure keep their values.
    Read(*this, params, "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TCameraStatusData::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  using namespace sentrova::events::column_helpers;
  using enum sentrova::events::TRegistrationExtendedColumnType;
  using sentrova::base::BoolToLocalizedText;
  using sentrova::base::FormatBitRate;
  using sentrova::base::FormatByteSize;
  using sentrova::base::FormatDuration;
  using sentrova::base::FormatHoursAsDays;
  // Clearing first makes this a replacement rather than an append. RecordingError, Connections,
  // both schedulings and IOPortStates get no column.
  columns.Clear();
  const auto shown = [&](sentrova::events::TRegistrationExtendedColumnType type, std::string text) {
    columns.Add(type, std::move(text), true, false, kColumnWidth);
  };
  const auto integer = [&](sentrova::events::TRegistrationExtendedColumnType type, std::string text,
                           std::int64_t value) {
    columns.AddInteger(type, std::move(text), value, false, true, kColumnWidth);
  };
  const auto hours = [&](sentrova::events::TRegistrationExtendedColumnType type, float value) {
    columns.AddFloat(type, FormatHoursAsDays(value), value, false, true, kColumnWidth);
  };
  shown(rcName, Name);
  shown(rcWorking, BoolToLocalizedText(Working));
  shown(rcAddress, Address);
  columns.Add(rcDescription, Description, true, true, kDescriptionWidth);
  AddYesNo(columns, rcActivated, Activated);
  AddText(columns, rcModel, Model);
  // The milliseconds are divided by 1000 for the displayed duration, while the raw milliseconds
  // stay as the sort value. For 90500 ms the text is formatted from 90 seconds and the value is
  // 90500.
  integer(rcActiveTime, FormatDuration(ActiveTime / 1000, 0), ActiveTime);
  integer(rcInactiveTime, FormatDuration(InactiveTime / 1000, 0), InactiveTime);
  AddYesNo(columns, rcConfiguredToRecord, ConfiguredToRecord);
  AddYesNo(columns, rcWrittingToDisk, WrittingToDisk);
  AddText(columns, rcVideoCodec, VideoCompressionTypeToString(RecordingVideoCodec));
  AddText(columns, rcResolution, RecordingResolution);
  integer(rcRecordedVideoFrames, std::to_string(RecordedVideoFrames), RecordedVideoFrames);
  integer(rcRecordedAudioFrames, std::to_string(RecordedAudioFrames), RecordedAudioFrames);
  integer(rcRecordedBytes, FormatByteSize(RecordedBytes), RecordedBytes);
  integer(rcFPS, std::to_string(VideoFPS), VideoFPS);
  integer(rcBitrate, FormatBitRate(TotalBPS), TotalBPS);
  integer(rcRecordingBitrate, FormatBitRate(RecordedBPS), RecordedBPS);
  AddText(columns, rcDeviceEventStatus, DeviceEventsStatus);
  // Stored as hours and shown through FormatHoursAsDays; the hour value is kept as the float
  // value.
  hours(rcRecordingDays, RecordingDays);
  hours(rcRecordingDaysEstimated, RecordingDaysEstimated);
  // The limit is in megabytes, so its text is the thousands-formatted number followed by " MB".
  // The sort value is the plain megabyte count.
  integer(rcRecordingLimit, sentrova::base::FormatThousands(std::to_string(RecordingLimit)) + " MB", RecordingLimit);
  integer(rcUsedDiskSpace, FormatByteSize(UsedDiskSpace), UsedDiskSpace);
  integer(rcRecordingBuffer, std::to_string(RecordingBuffer), RecordingBuffer);
}

TBytes TCameraStatusData::GetExtendedColumns() const {
  // Builds a fresh column list, fills it, and returns its serialized bytes.
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

}  // namespace sentrova::media

/*
 * Implements the PCM arithmetic, the device and group lists with their wire forms, and the group
 * messages, and ties the unit into start-up. The four PCM conversions all go through Ratio, which
 * handles the 64-bit arithmetic, the zero divisor and the 32-bit clamp in one place. A group
 * carries its devices as the serialized bytes of a device list, which GetServerIDs parses again on
 * each call. At static initialisation the unit queues RegisterAudioCommands and hands
 * ReadAudioSettings to its start-up procedures, which set the MIME byte-order flag.
 */
#include "lib/media/playback/UAudioLibrary.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"
#include "lib/base/USerialization.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/media/UPackedLists.h"

namespace sentrova::media {

using namespace sentrova::base;

bool ReinterpretMIMEAsBigEndian = true;

namespace {

// The comma operator makes the call run during this unit's static initialisation and still yields
// a bool to initialise the constant.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterAudioCommands), true);
// ReadAudioSettings is the unit's start-up procedure; the second slot is left empty.
const TUnitProcs kUnitProcs(&ReadAudioSettings, nullptr);

// numerator / denominator truncated toward zero, 0 for a zero denominator,
// clamped into 32 bits.
std::int32_t Ratio(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 0) return 0;
  // Integer division truncates toward zero, so Ratio(-7, 2) is -3, and a quotient of 3000000000 is
  // clamped to 2147483647.
  const std::int64_t result = numerator / denominator;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(result, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------
// PCM values

std::int32_t TPCMAudioInfo::BlockAlign() const { return BitsPerSample == 8 ? Channels : Channels * 2; }

std::int32_t TPCMAudioInfo::AvgBytesPerSec() const {
  // Dividing by 1 serves only to clamp: 2 channels of 16 bits at 44100 Hz give 4 * 44100 = 176400.
  return Ratio(std::int64_t{BlockAlign()} * SamplesPerSecond, 1);
}

std::int32_t TPCMAudioInfo::SamplesToBytes(std::int32_t samples) const {
  // Uses BitsPerSample, not BlockAlign: 1000 samples of 16-bit stereo give 1000 * 16 * 2 / 8 =
  // 4000 bytes.
  return Ratio(std::int64_t{samples} * BitsPerSample * Channels, 8);
}

std::int32_t TPCMAudioInfo::BytesToSamples(std::int32_t bytes) const {
  // Equal to bytes / BlockAlign, but a zero SamplesPerSecond also makes the divisor zero and the
  // result 0; 4000 bytes of 16-bit stereo give 1000.
  return Ratio(std::int64_t{bytes} * SamplesPerSecond, std::int64_t{BlockAlign()} * SamplesPerSecond);
}

std::int32_t TPCMAudioInfo::SamplesToMilliseconds(std::int32_t samples) const {
  // 22050 samples at 44100 Hz give 500.
  return Ratio(std::int64_t{samples} * 1000, SamplesPerSecond);
}

std::int32_t TPCMAudioData::GetPeakVolumeValue() const {
  int width = 0;
  if (Info.BitsPerSample == 8) width = 1;
  else if (Info.BitsPerSample == 16) width = 2;
  // One step per frame, so only the first channel's sample of each frame is read; a zero or
  // negative channel count gives a step of at most 0 and the early return.
  const std::int64_t step = Info.BlockAlign();
  if (width == 0 || Data == nullptr || Len <= 0 || step <= 0) return 0;
  std::int32_t peak = 0;
  // offset + width <= Len keeps both bytes of a 16-bit sample inside the block; with 16-bit stereo
  // and Len 9 the offsets are 0 and 4, and the frame at 8 is skipped.
  for (std::int64_t offset = 0; offset + width <= Len; offset += step) {
    std::int32_t level;
    if (width == 1) {
      // The byte is read as signed, so 127 gives 99 and -128 gives -100.
      level = static_cast<std::int8_t>(Data[offset]) * 100 / 128;
    } else {
      // Low byte first; bytes 0x00 0x80 give -32768, and 32767 maps to 100.
      const auto sample = static_cast<std::int16_t>(Data[offset] | (Data[offset + 1] << 8));
      level = sample * 100 / 32767;
    }
    // Peak starts at 0, so a block of only negative samples reports 0.
    peak = std::max(peak, level);
  }
  return peak;
}

// ---------------------------------------------------------------------------
// Device ids and their list

TAudioOutputDeviceID& TAudioOutputDeviceID::SetData(std::string name, std::string serverID) {
  Name = std::move(name);
  ServerID = std::move(serverID);
  return *this;
}

TBytes TAudioOutputDeviceID::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAudioOutputDeviceID::Deserialize(const TBytes& data) {
  // Defaults first, so fields not reached before an exception hold defaults rather than earlier
  // values.
  SetDefaults();
  try {
    TCommParams params;
    params.Deserialize(data);  // bytes that are not a set read as an empty one
    Name = params.ReadStringParam("Name", true);
    ServerID = params.ReadStringParam("ServerID", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TAudioOutputDeviceIDList::TAudioOutputDeviceIDList()
    : TSerializableSimpleDataList(TSimpleDataListOptions{TSimpleDataListOption::loSorted}) {}

int TAudioOutputDeviceIDList::Compare(const TAudioOutputDeviceID& left, const TAudioOutputDeviceID& right) const {
  // ServerID plays no part, so devices of one name compare equal and sit next to each other.
  return TextCompare(left.Name, right.Name);
}

int TAudioOutputDeviceIDList::IndexOf(std::string_view name, std::string_view serverID) const {
  const auto byName = [](const TAudioOutputDeviceID& item, std::string_view value) {
    return TextCompare(item.Name, value);
  };
  // Locate may land on any of several devices sharing the name, hence the walk back to the first
  // of them before scanning forward for the server; with [A/s1, a/s2, B/s1], IndexOf("A", "s2")
  // walks to 0, skips s1 and returns 1.
  int i = Locate(name, byName, 0);
  if (i < 0) return -1;
  while (i > 0 && byName((*this)[i - 1], name) == 0) --i;
  for (; i < Count() && byName((*this)[i], name) == 0; ++i)
    if ((*this)[i].ServerID == serverID) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Groups and their list

bool TAudioOutputDeviceGroupData::operator==(const TAudioOutputDeviceGroupData& other) const {
  return TextEquals(Name, other.Name) && TextEquals(Description, other.Description) && Devices == other.Devices;
}

TBytes TAudioOutputDeviceGroupData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TAudioOutputDeviceGroupData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

sentrova::events::TSystemObjectData TAudioOutputDeviceGroupData::ToSystemObject(bool includeData) const {
  return sentrova::events::TSystemObjectData::Create(sentrova::events::TSystemObjectType::soAudioOutputDeviceGroup,
                                                     TQUID{}, Name, Description, TQUID{},
                                                     includeData ? Serialize() : TBytes{});
}

bool TAudioOutputDeviceGroupData::FromSystemObject(const sentrova::events::TSystemObjectData& data) {
  // Short-circuit: an object without data returns false before Deserialize, leaving the record
  // untouched.
  return !data.ObjectData.empty() && Deserialize(data.ObjectData);
}

std::string TAudioOutputDeviceGroupData::GetServerIDs() const {
  TAudioOutputDeviceIDList devices;
  // The group's Devices bytes are parsed afresh on every call; unreadable bytes give an empty
  // result.
  if (!devices.Deserialize(Devices)) return {};
  std::vector<std::string> seen;
  std::string result;
  for (const auto& device : devices) {
    const std::string id = Trim(device.ServerID);
    // Duplicates are detected on the trimmed id without regard to case, but the id is appended as
    // stored, and in the list's name order: ServerIDs " s1", "S1", "s2" give " s1,s2,".
    if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return TextEquals(s, id); })) continue;
    seen.push_back(id);
    result += device.ServerID + ",";
  }
  return result;
}

TAudioOutputDeviceGroupDataList::TAudioOutputDeviceGroupDataList()
    : TSerializableSimpleDataList(TSimpleDataListOptions{TSimpleDataListOption::loSorted}) {}

int TAudioOutputDeviceGroupDataList::Compare(const TAudioOutputDeviceGroupData& left,
                                             const TAudioOutputDeviceGroupData& right) const {
  return TextCompare(left.Name, right.Name);
}

int TAudioOutputDeviceGroupDataList::IndexOf(std::string_view name) const {
  return Locate(name, [](const TAudioOutputDeviceGroupData& item, std::string_view value) {
    return TextCompare(item.Name, value);
  }, 0);
}

int TAudioOutputDeviceGroupDataList::Add(TAudioOutputDeviceGroupData data) {
  const int i = IndexOf(data.Name);
  if (i < 0) return TSerializableSimpleDataList::Add(std::move(data));
  // The new name equals the old one without regard to case, so replacing in place keeps the list
  // sorted and the names unique.
  SetItem(i, std::move(data));
  return i;
}

void TAudioOutputDeviceGroupDataList::Remove(std::string_view name) {
  const int i = IndexOf(name);
  // A name that is not present is ignored.
  if (i >= 0) Delete(i);
}

// ---------------------------------------------------------------------------
// Messages

bool TCommCommandAudioOutputDeviceGroup::SaveParams(TCommParams& params) {
  return SaveRecordParam(params, "Data", Data);
}
bool TCommCommandAudioOutputDeviceGroup::LoadParams(TCommParams& params) {
  return LoadRecordParam(params, "Data", Data);
}
bool TCommCommandSetAudioOutputDeviceGroup::SaveParams(TCommParams& params) {
  return SaveRecordParam(params, "Data", Data);
}
bool TCommCommandSetAudioOutputDeviceGroup::LoadParams(TCommParams& params) {
  return LoadRecordParam(params, "Data", Data);
}

bool TCommCommandAudioOutputDeviceGroupDataList::SaveParams(TCommParams& params) {
  // Any exception from packing the list becomes a false result.
  try {
    sentrova::events::WritePackedList(params, "List", List);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAudioOutputDeviceGroupDataList::LoadParams(TCommParams& params) {
  try {
    // The strict read fails rather than loading a block over kMaxAudioGroupListSize; exceptions
    // also give false.
    return ReadPackedListStrict(params, "List", List, sentrova::base::kMaxAudioGroupListSize);
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Start-up

void RegisterAudioCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetAudioOutputDeviceGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandAudioOutputDeviceGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetAudioOutputDeviceGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelAudioOutputDeviceGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetAudioOutputDeviceGroupDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandAudioOutputDeviceGroupDataList>());
}

void ReadAudioSettings() {
  // A missing value reads as true, the same as the initial value.
  ReinterpretMIMEAsBigEndian =
      ReadRegistryBoolean(ConfigKeys().DriversAudioG726Endian, "ReinterpretMIMEAsBigEndian", true);
}

}  // namespace sentrova::media

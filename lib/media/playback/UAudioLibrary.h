#pragma once
// Plain audio values (PCM format and blocks, compressed bitstream parameters)
// and audio output groups: named sets of output devices (loudspeakers on some
// server) with their list, their system-object form and the six messages with
// which a client reads, writes and deletes them.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommParams;

// ---------------------------------------------------------------------------
// PCM values

struct TPCMAudioInfo {
  std::int32_t Channels = 0;
  std::int32_t SamplesPerSecond = 0;
  std::int32_t BitsPerSample = 0;

  bool operator==(const TPCMAudioInfo&) const = default;

  // Channels for 8-bit samples, else two bytes per channel.
  std::int32_t BlockAlign() const;
  // The conversions compute in 64 bits and truncate toward zero; a zero
  // divisor gives 0, a result beyond 32 bits is clamped.
  std::int32_t AvgBytesPerSec() const;
  std::int32_t SamplesToBytes(std::int32_t samples) const;
  std::int32_t BytesToSamples(std::int32_t bytes) const;
  std::int32_t SamplesToMilliseconds(std::int32_t samples) const;
};
BOOST_DESCRIBE_STRUCT(TPCMAudioInfo, (), (Channels, SamplesPerSecond, BitsPerSample))

// A block of little-endian interleaved samples; Data is not owned.
struct TPCMAudioData {
  TPCMAudioInfo Info;
  const std::uint8_t* Data = nullptr;
  std::int32_t Len = 0;
  double Timestamp = 0;  // days since 1899-12-30

  // The peak level in percent over the first channel of every whole frame
  // sample (8 or 16 bits; other widths give 0); negative samples never raise it.
  std::int32_t GetPeakVolumeValue() const;
};

enum class TAudioLaw : std::uint8_t { alNone, alALaw, alULaw };
BOOST_DESCRIBE_ENUM(TAudioLaw, alNone, alALaw, alULaw)

struct TAudioBitstreamInfo {
  TAudioLaw Law = TAudioLaw::alNone;
  std::int32_t Bitrate = 0;

  static TAudioBitstreamInfo Create(TAudioLaw law, std::int32_t bitrate) { return {law, bitrate}; }
};

// ---------------------------------------------------------------------------
// Audio output groups

struct TAudioOutputDeviceID {
  std::string Name;      // the output device's name
  std::string ServerID;  // the server that holds it

  void SetDefaults() { *this = {}; }
  TAudioOutputDeviceID& SetData(std::string name, std::string serverID);
  // A parameter set of String "Name" and String "ServerID".
  TBytes Serialize() const;
  // Defaults, then both strings (empty when missing); bytes that are not a
  // parameter set read as an empty id. True unless an exception occurs.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TAudioOutputDeviceID, (), (Name, ServerID))

// Sorted by Name (case-insensitive); several devices may share a name.
class TAudioOutputDeviceIDList : public sentrova::base::TSerializableSimpleDataList<TAudioOutputDeviceID> {
 public:
  TAudioOutputDeviceIDList();
  // The device of that name (any case) on that server (exact case); -1 when none.
  int IndexOf(std::string_view name, std::string_view serverID) const;

  TBytes SerializeItem(const TAudioOutputDeviceID& item) override { return item.Serialize(); }
  bool DeserializeItem(TAudioOutputDeviceID& item, const TBytes& data) override { return item.Deserialize(data); }

 protected:
  int Compare(const TAudioOutputDeviceID& left, const TAudioOutputDeviceID& right) const override;
};

struct TAudioOutputDeviceGroupData {
  std::string Name;  // the group's key
  std::string Description;
  TBytes Devices;  // a TAudioOutputDeviceIDList's Serialize form

  // Name and Description without regard to case, Devices byte for byte.
  bool operator==(const TAudioOutputDeviceGroupData& other) const;

  void SetDefaults() { *this = {}; }
  // The record rules over "Name", "Description", "Devices".
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // An soAudioOutputDeviceGroup object with no ids, the name and description
  // and, with includeData, the Serialize form as its data.
  sentrova::events::TSystemObjectData ToSystemObject(bool includeData) const;
  // False for an object without data, else Deserialize of it.
  bool FromSystemObject(const sentrova::events::TSystemObjectData& data);
  // The distinct server ids of the devices (trimmed, any case), each followed
  // by ","; empty when Devices cannot be read.
  std::string GetServerIDs() const;
};
BOOST_DESCRIBE_STRUCT(TAudioOutputDeviceGroupData, (), (Name, Description, Devices))

// Sorted by Name (case-insensitive), names unique.
class TAudioOutputDeviceGroupDataList
    : public sentrova::base::TSerializableSimpleDataList<TAudioOutputDeviceGroupData> {
 public:
  TAudioOutputDeviceGroupDataList();
  // Replaces the group of that name (any case) or inserts it; its index.
  int Add(TAudioOutputDeviceGroupData data) override;
  int IndexOf(std::string_view name) const;
  void Remove(std::string_view name);

 protected:
  int Compare(const TAudioOutputDeviceGroupData& left, const TAudioOutputDeviceGroupData& right) const override;
};

// ---------------------------------------------------------------------------
// Messages

// String "Name".
class TCommCommandGetAudioOutputDeviceGroup : public TCommCommand {
 public:
  TCommCommandGetAudioOutputDeviceGroup() = default;
  explicit TCommCommandGetAudioOutputDeviceGroup(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetAudioOutputDeviceGroup, (TCommCommand), (Name))
};

// Bytes "Data" only (the group's form); the registration error does not travel.
class TCommCommandAudioOutputDeviceGroup : public sentrova::base::TCommCommandRegistrationResult {
 public:
  TCommCommandAudioOutputDeviceGroup() = default;
  explicit TCommCommandAudioOutputDeviceGroup(const TAudioOutputDeviceGroupData& data) : Data(data) {}
  TAudioOutputDeviceGroupData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandAudioOutputDeviceGroup, (sentrova::base::TCommCommandRegistrationResult), (Data))
};

// Bytes "Data" (the group's form).
class TCommCommandSetAudioOutputDeviceGroup : public TCommCommand {
 public:
  TCommCommandSetAudioOutputDeviceGroup() = default;
  explicit TCommCommandSetAudioOutputDeviceGroup(const TAudioOutputDeviceGroupData& data) : Data(data) {}
  TAudioOutputDeviceGroupData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetAudioOutputDeviceGroup, (TCommCommand), (Data))
};

// String "Name".
class TCommCommandDelAudioOutputDeviceGroup : public TCommCommand {
 public:
  TCommCommandDelAudioOutputDeviceGroup() = default;
  explicit TCommCommandDelAudioOutputDeviceGroup(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandDelAudioOutputDeviceGroup, (TCommCommand), (Name))
};

class TCommCommandGetAudioOutputDeviceGroupDataList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetAudioOutputDeviceGroupDataList, (TCommCommand), ())
};

// Bytes "List": the list's form, zlib-compressed; a block that does not
// inflate (or inflates beyond 256 MiB) fails the load.
class TCommCommandAudioOutputDeviceGroupDataList : public TCommCommand {
 public:
  TAudioOutputDeviceGroupDataList List;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandAudioOutputDeviceGroupDataList, (TCommCommand), (List))
};

// ---------------------------------------------------------------------------
// Start-up

// Read by the audio paths that handle MIME audio; true until ReadAudioSettings.
extern bool ReinterpretMIMEAsBigEndian;

// Registers the six messages; handed to the command-registration list when the
// unit loads.
void RegisterAudioCommands();
// Reads "ReinterpretMIMEAsBigEndian" (default true) under the drivers' G.726
// byte-order key; a start-up procedure of the unit.
void ReadAudioSettings();

}  // namespace sentrova::media

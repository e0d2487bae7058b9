#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "lib/base/UFuncoes.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/plates/ULPRLibrary.PlateCommands.h"

namespace sentrova::plates {

using namespace sentrova::base;

namespace {

const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterLPRLibraryCommands), true);

// Bytes name = the serialized form of value (a record or a list), zlib-
// compressed when asked. False when writing raises.
template <class T>
bool SaveForm(TCommParams& params, std::string_view name, T& value, bool compressed) {
  try {
    const TBytes bytes = value.Serialize();
    params.CreateBytesParam(name, compressed ? CompressBytes(bytes) : bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The optional Bytes name (missing: no bytes), inflated when compressed. A
// block that does not inflate, or would inflate past the cap of unpacked
// lists, gives false.
bool ReadForm(const TCommParams& params, std::string_view name, bool compressed, TBytes& bytes) {
  bytes = params.ReadBytesParam(name, true);
  if (!compressed || bytes.empty()) return true;
  TDecompressResult unpacked = DecompressBytes(bytes, sentrova::events::kMaxUnpackedListBytes);
  if (!unpacked.Ok()) return false;
  bytes = std::move(unpacked.Data);
  return true;
}

// The value's reading of the form ReadForm gives; false when either fails or raises.
template <class T>
bool LoadForm(const TCommParams& params, std::string_view name, T& value, bool compressed) {
  try {
    TBytes bytes;
    return ReadForm(params, name, compressed, bytes) && value.Deserialize(bytes);
  } catch (const std::exception&) {
    return false;
  }
}

// The zone and zone-group responses differ only in whether the plate list is
// compressed.
bool SaveZoneResponse(TCommParams& params, TLPRZoneSubscribeResult result, TLPRZoneDBList& plateList,
                      const TLPRZoneStatistics& statistics, bool compressed) {
  try {
    params.CreateIntegerParam("SubscribeResult", static_cast<std::int32_t>(result));
    return SaveForm(params, "PlateList", plateList, compressed) && SaveForm(params, "Statistics", statistics, false);
  } catch (const std::exception&) {
    return false;
  }
}

// A missing "PlateList" or "Statistics" reads as an empty list or cleared
// statistics; one that is present has to decode.
bool LoadZoneResponse(TCommParams& params, TLPRZoneSubscribeResult& result, TLPRZoneDBList& plateList,
                      TLPRZoneStatistics& statistics, bool compressed) {
  try {
    const std::int32_t ordinal = params.ReadIntegerParam("SubscribeResult");
    if (ordinal < 0 || ordinal > static_cast<std::int32_t>(TLPRZoneSubscribeResult::srNotFound)) return false;
    result = static_cast<TLPRZoneSubscribeResult>(ordinal);
    if (!LoadForm(params, "PlateList", plateList, compressed)) return false;
    const TBytes bytes = params.ReadBytesParam("Statistics", true);
    statistics.Clear();
    return bytes.empty() || statistics.Deserialize(bytes);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Zone statistics

TBytes TLPRZoneStatistics::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRZoneStatistics::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

std::int32_t TLPRZoneStatistics::FreeSpaces() const {
  const std::int64_t free = std::int64_t{AvailableSpaces} - VehicleCount;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(free, 0, std::numeric_limits<std::int32_t>::max()));
}

TLPRZoneStatistics operator+(const TLPRZoneStatistics& a, const TLPRZoneStatistics& b) {
  // Sums of 32-bit counters wrap as the counters' own arithmetic does.
  const auto sum = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
  };
  TLPRZoneStatistics result;
  result.VehicleCount = sum(a.VehicleCount, b.VehicleCount);
  result.TodayEntries = sum(a.TodayEntries, b.TodayEntries);
  result.TodayExits = sum(a.TodayExits, b.TodayExits);
  result.AvailableSpaces = sum(a.AvailableSpaces, b.AvailableSpaces);
  result.OccupationAverageCars = sum(a.OccupationAverageCars, b.OccupationAverageCars);
  if (result.OccupationAverageCars > 0) {
    // Each product fits in 64 bits; their sum wraps there rather than overflow.
    const std::int64_t weightA = std::int64_t{a.OccupationAverageCars} * a.OccupationAverageSecs;
    const std::int64_t weightB = std::int64_t{b.OccupationAverageCars} * b.OccupationAverageSecs;
    const auto total = static_cast<std::int64_t>(static_cast<std::uint64_t>(weightA) + static_cast<std::uint64_t>(weightB));
    result.OccupationAverageSecs = static_cast<std::uint32_t>(total / result.OccupationAverageCars);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Own forms

bool TCommCommandLPRConfigurationCameraConnectionData::SaveParams(TCommParams& params) {
  return SaveForm(params, "Data", Data, false);
}

bool TCommCommandLPRConfigurationCameraConnectionData::LoadParams(TCommParams& params) {
  return LoadForm(params, "Data", Data, false);
}

bool TCommCommandLPRConfigurationRealTimeMonitorData::SaveParams(TCommParams& params) {
  try {
    if (!SaveForm(params, "Data", Data, false)) return false;
    params.CreateBooleanParam("Update", Update);
    params.CreateBooleanParam("QueryingData", QueryingData);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRConfigurationRealTimeMonitorData::LoadParams(TCommParams& params) {
  try {
    Update = params.ReadBooleanParam("Update", true, false);
    QueryingData = params.ReadBooleanParam("QueryingData", true, false);
    return LoadForm(params, "Data", Data, false);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRNetworkNames::SaveParams(TCommParams& params) { return SaveForm(params, "Networks", Networks, false); }

bool TCommCommandLPRNetworkNames::LoadParams(TCommParams& params) { return LoadForm(params, "Networks", Networks, false); }

bool TCommCommandLPREvent::SaveParams(TCommParams& params) { return SaveForm(params, "Data", Data, true); }

bool TCommCommandLPREvent::LoadParams(TCommParams& params) { return LoadForm(params, "Data", Data, true); }

bool TCommCommandSetLPREvent::SaveParams(TCommParams& params) { return SaveForm(params, "Data", Data, true); }

bool TCommCommandSetLPREvent::LoadParams(TCommParams& params) { return LoadForm(params, "Data", Data, true); }

TCommCommandLPRZoneSubscribeResponse::TCommCommandLPRZoneSubscribeResponse(TLPRZoneSubscribeResult subscribeResult,
                                                                           const TLPRZoneDBList& plateList,
                                                                           const TLPRZoneStatistics& statistics)
    : SubscribeResult(subscribeResult), Statistics(statistics) {
  PlateList.Assign(plateList);
}

bool TCommCommandLPRZoneSubscribeResponse::SaveParams(TCommParams& params) {
  return SaveZoneResponse(params, SubscribeResult, PlateList, Statistics, true);
}

bool TCommCommandLPRZoneSubscribeResponse::LoadParams(TCommParams& params) {
  return LoadZoneResponse(params, SubscribeResult, PlateList, Statistics, true);
}

TCommCommandLPRZoneGroupSubscribeResponse::TCommCommandLPRZoneGroupSubscribeResponse(
    TLPRZoneSubscribeResult subscribeResult, const TLPRZoneDBList& plateList, const TLPRZoneStatistics& statistics)
    : SubscribeResult(subscribeResult), Statistics(statistics) {
  PlateList.Assign(plateList);
}

bool TCommCommandLPRZoneGroupSubscribeResponse::SaveParams(TCommParams& params) {
  return SaveZoneResponse(params, SubscribeResult, PlateList, Statistics, false);
}

bool TCommCommandLPRZoneGroupSubscribeResponse::LoadParams(TCommParams& params) {
  return LoadZoneResponse(params, SubscribeResult, PlateList, Statistics, false);
}

// ---------------------------------------------------------------------------
// Registration

void RegisterLPRLibraryCommands() {
  RegisterLPRPlateCommandClasses();
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfiguration>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationCameraList>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRConfigurationRealTimeMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRConfigurationRealTimeMonitorResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationRealTimeMonitorData>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationOptionsOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPREvents>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPREvents>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPREvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPREvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPREvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelLPREvents>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPREventOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPREventActivate>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneSubscribe>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneSubscribeResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneGroupSubscribe>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneGroupSubscribeResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneGroupOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneVehicleIn>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneVehicleOut>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneStatistics>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneDeleteFromZone>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneDeleteFromZoneOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneAddToZone>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRZoneAddToZoneOK>());
}

}  // namespace sentrova::plates

/*
 * Gives their own parameter forms to the plate-recognition messages that carry lists or records,
 * adds the zone statistics arithmetic, and hands RegisterLPRLibraryCommands to the
 * command-registration list. A list or record travels as one Bytes parameter. Plain ones use
 * SaveBytesParam and LoadBytesParam, and compressed ones use SavePackedParam and LoadPackedParam,
 * where each load is capped by its payload kind's size limit. The two zone subscribe responses
 * share SaveZoneResponse and LoadZoneResponse and differ only in the compression flag. These local
 * helpers turn an exception into a false result.
 */
#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "lib/base/UFuncoes.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/media/UPackedLists.h"
#include "lib/media/server/UServerCommandParams.h"
#include "lib/plates/ULPRLibrary.PlateCommands.h"

namespace sentrova::plates {

using namespace sentrova::base;
using sentrova::media::detail::LoadBytesParam;
using sentrova::media::detail::SaveBytesParam;
using sentrova::media::SavePackedParam;

namespace {

// The comma expression puts the call into this constant's dynamic initialization, so it runs once
// as the unit is initialized; the stored true only carries the call.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterLPRLibraryCommands), true);

// The object's reading of the Bytes parameter name inflated (no bytes when it
// is missing). A block that does not inflate, or would inflate past limit (the
// payload kind's cap), gives false, as does an exception.
template <class T>
bool LoadPackedParam(const TCommParams& params, std::string_view name, T& object, std::size_t limit) {
  try {
    const TBytes bytes = params.ReadBytesParam(name, true);
    // No bytes go straight to the object's own Deserialize, since there is no compressed block to
    // inflate; any other content goes through DeserializePacked with the limit.
    return bytes.empty() ? object.Deserialize(bytes) : sentrova::media::DeserializePacked(bytes, object, limit);
  } catch (const std::exception&) {
    return false;
  }
}

// The zone and zone-group responses differ only in whether the plate list is
// compressed.
bool SaveZoneResponse(TCommParams& params, TLPRZoneSubscribeResult result, TLPRZoneDBList& plateList,
                      const TLPRZoneStatistics& statistics, bool compressed) {
  try {
    // The result travels as its ordinal, so srNotFound is written as 1.
    params.CreateIntegerParam("SubscribeResult", static_cast<std::int32_t>(result));
    // The && stops at the first failed write, so a failing PlateList leaves Statistics unwritten
    // and params partly filled.
    return (compressed ? SavePackedParam(params, "PlateList", plateList) : SaveBytesParam(params, "PlateList", plateList)) &&
           SaveBytesParam(params, "Statistics", statistics);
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
    // Only ordinals of the enumeration pass: 0 and 1 do, while 2 or -1 give false with result
    // unchanged.
    if (ordinal < 0 || ordinal > static_cast<std::int32_t>(TLPRZoneSubscribeResult::srNotFound)) return false;
    result = static_cast<TLPRZoneSubscribeResult>(ordinal);
    // The plate list is read after result has been set, so a list that fails to decode still
    // leaves the new result behind.
    if (!(compressed ? LoadPackedParam(params, "PlateList", plateList, kMaxPlateListSize)
                     : LoadBytesParam(params, "PlateList", plateList)))
      return false;
    const TBytes bytes = params.ReadBytesParam("Statistics", true);
    // Clearing first makes a missing Statistics read as all zeros and gives a present one a zeroed
    // base, since Deserialize writes over the current values.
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

// The counterpart of Serialize above, through the same TRecordSerialization record form.
bool TLPRZoneStatistics::Deserialize(const TBytes& data) { return TRecordSerialization::Deserialize(*this, data); }

std::int32_t TLPRZoneStatistics::FreeSpaces() const {
  // Widening to 64 bits keeps the difference exact: 10 - 15 = -5 clamps to 0, and 2147483647 -
  // (-1) = 2147483648 clamps to 2147483647.
  const std::int64_t free = std::int64_t{AvailableSpaces} - VehicleCount;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(free, 0, std::numeric_limits<std::int32_t>::max()));
}

TLPRZoneStatistics operator+(const TLPRZoneStatistics& a, const TLPRZoneStatistics& b) {
  // Sums of 32-bit counters wrap as the counters' own arithmetic does.
  const auto sum = [](std::int32_t x, std::int32_t y) {
    // Adding as unsigned gives the wrap without signed overflow: 2147483647 + 1 becomes
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
  };
  TLPRZoneStatistics result;
  // Each counter sums on its own; for example TodayEntries of 5 and 7 give 12, and FreeSpaces of
  // the sum then works on the summed AvailableSpaces and VehicleCount.
  result.VehicleCount = sum(a.VehicleCount, b.VehicleCount);
  result.TodayEntries = sum(a.TodayEntries, b.TodayEntries);
  result.TodayExits = sum(a.TodayExits, b.TodayExits);
  result.AvailableSpaces = sum(a.AvailableSpaces, b.AvailableSpaces);
  result.OccupationAverageCars = sum(a.OccupationAverageCars, b.OccupationAverageCars);
  // A summed car count of 0 or less skips the division, leaving OccupationAverageSecs at 0 from
  // the fresh result.
  if (result.OccupationAverageCars > 0) {
    // Each product fits in 64 bits; their sum wraps there rather than overflow.
    const std::int64_t weightA = std::int64_t{a.OccupationAverageCars} * a.OccupationAverageSecs;
    const std::int64_t weightB = std::int64_t{b.OccupationAverageCars} * b.OccupationAverageSecs;
    const auto total = static_cast<std::int64_t>(static_cast<std::uint64_t>(weightA) + static_cast<std::uint64_t>(weightB));
    // Integer division truncates toward zero, and the cast keeps the low 32 bits of the quotient.
    result.OccupationAverageSecs = static_cast<std::uint32_t>(total / result.OccupationAverageCars);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Own forms

bool TCommCommandLPRConfigurationCameraConnectionData::SaveParams(TCommParams& params) {
  return SaveBytesParam(params, "Data", Data);
}

bool TCommCommandLPRConfigurationCameraConnectionData::LoadParams(TCommParams& params) {
  return LoadBytesParam(params, "Data", Data);
}

bool TCommCommandLPRConfigurationDataList::SaveParams(TCommParams& params) {
  return SavePackedParam(params, "List", List);
}

bool TCommCommandLPRConfigurationDataList::LoadParams(TCommParams& params) {
  // Inflation stops at kMaxConfigurationListSize, the cap shared by the configuration, status and
  // camera lists.
  return LoadPackedParam(params, "List", List, kMaxConfigurationListSize);
}

bool TCommCommandLPRConfiguration::SaveParams(TCommParams& params) {
  return SaveBytesParam(params, "Data", Data) && SaveRegistrationResult(params);
}

bool TCommCommandLPRConfiguration::LoadParams(TCommParams& params) {
  // The result is read first and && stops at a failure. A bad registration result leaves Data
  // untouched, while a bad Data leaves the new result in place.
  return LoadRegistrationResult(params) && LoadBytesParam(params, "Data", Data);
}

bool TCommCommandLPRConfigurationStatus::SaveParams(TCommParams& params) {
  return SavePackedParam(params, "StatusList", StatusList);
}

bool TCommCommandLPRConfigurationStatus::LoadParams(TCommParams& params) {
  // The status list is capped like the configuration list.
  return LoadPackedParam(params, "StatusList", StatusList, kMaxConfigurationListSize);
}

bool TCommCommandLPRConfigurationCameraList::SaveParams(TCommParams& params) {
  return SavePackedParam(params, "Cameras", Cameras);
}

bool TCommCommandLPRConfigurationCameraList::LoadParams(TCommParams& params) {
  // The camera list also inflates under kMaxConfigurationListSize.
  return LoadPackedParam(params, "Cameras", Cameras, kMaxConfigurationListSize);
}

bool TCommCommandLPRConfigurationRealTimeMonitorData::SaveParams(TCommParams& params) {
  try {
    // Data goes first, so a record that fails to save leaves neither flag written.
    if (!SaveBytesParam(params, "Data", Data)) return false;
    params.CreateBooleanParam("Update", Update);
    params.CreateBooleanParam("QueryingData", QueryingData);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRConfigurationRealTimeMonitorData::LoadParams(TCommParams& params) {
  try {
    // The flags are set before Data is read, so they keep their new values when Data fails to
    // load.
    Update = params.ReadBooleanParam("Update", true, false);
    QueryingData = params.ReadBooleanParam("QueryingData", true, false);
    return LoadBytesParam(params, "Data", Data);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRNetworkNames::SaveParams(TCommParams& params) { return SaveBytesParam(params, "Networks", Networks); }

bool TCommCommandLPRNetworkNames::LoadParams(TCommParams& params) { return LoadBytesParam(params, "Networks", Networks); }

bool TCommCommandLPREvent::SaveParams(TCommParams& params) { return SavePackedParam(params, "Data", Data); }

bool TCommCommandLPREvent::LoadParams(TCommParams& params) {
  // Event data inflates under the plate-list cap kMaxPlateListSize, not the configuration cap.
  return LoadPackedParam(params, "Data", Data, kMaxPlateListSize);
}

bool TCommCommandSetLPREvent::SaveParams(TCommParams& params) { return SavePackedParam(params, "Data", Data); }

bool TCommCommandSetLPREvent::LoadParams(TCommParams& params) {
  // Same form and cap as TCommCommandLPREvent, which the registration result does not change.
  return LoadPackedParam(params, "Data", Data, kMaxPlateListSize);
}

TCommCommandLPRZoneSubscribeResponse::TCommCommandLPRZoneSubscribeResponse(TLPRZoneSubscribeResult subscribeResult,
                                                                           const TLPRZoneDBList& plateList,
                                                                           const TLPRZoneStatistics& statistics)
    : SubscribeResult(subscribeResult), Statistics(statistics) {
  PlateList.Assign(plateList);
}

bool TCommCommandLPRZoneSubscribeResponse::SaveParams(TCommParams& params) {
  // True: the zone's plate list travels compressed and loads under kMaxPlateListSize.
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
  // False: the group's plate list travels as plain Bytes through SaveBytesParam and
  // LoadBytesParam.
  return SaveZoneResponse(params, SubscribeResult, PlateList, Statistics, false);
}

bool TCommCommandLPRZoneGroupSubscribeResponse::LoadParams(TCommParams& params) {
  return LoadZoneResponse(params, SubscribeResult, PlateList, Statistics, false);
}

// ---------------------------------------------------------------------------
// Registration

void RegisterLPRLibraryCommands() {
  // The classes registered by RegisterLPRPlateCommandClasses go in before this unit's
  // configuration, event and zone classes.
  RegisterLPRPlateCommandClasses();
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationCameraConnectionData>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfiguration>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfiguration>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationCameraList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationCameraList>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRConfigurationRealTimeMonitor>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRConfigurationRealTimeMonitorResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationRealTimeMonitorData>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRNetworkNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationOptions>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRConfigurationOptionsOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandServerLPRSpeedMetricConfig>());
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

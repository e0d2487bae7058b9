#pragma once
// The messages with which a client of the video-management server works with
// plate-recognition configurations (one per camera that recognizes plates),
// their status and real-time monitor, the options of the plate-recognition
// service, the plate events and the plate-recognition zones (areas whose
// entries and exits are counted by plate); the zone statistics and zone
// change records they carry; and RegisterLPRLibraryCommands, which registers
// every message class of the plate, list, category, configuration, event and
// zone families.
//
// Each message travels under its class name as a parameter set. Most use the
// generic class form (one parameter per public field, own fields first, then
// the ancestors'; Booleans and enumerations, RegistrationError among them, as
// identifier text; TQUID as its 36-character text; records as Bytes in the
// generic record form). Those with a form of their own say so beside them;
// there a registration result is the Integer ordinal, an owned list or record
// one Bytes parameter (some zlib-compressed), and a missing Bytes parameter
// reads as no bytes. Loads report failure by a false result, never by an
// exception; fields read before a failure keep their new values.
//
// None of these requests is answered here. A receiver takes the rights of a
// request from the session it arrived on, never from a field of the message
// (Admin of TCommCommandGetLPRConfiguration is the client's wish, not a right).
#include <cstdint>
#include <string>

#include <boost/describe.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/UQUID.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/plates/ULPRLibrary.Configurations.h"
#include "lib/plates/ULPRLibrary.Lists.h"
#include "lib/plates/ULPRLibrary.Readings.h"

namespace sentrova::plates {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TSerializableStringList;
using sentrova::events::TCommCommandObjectDescriptionList;
using sentrova::media::TCameraConnectionData;

// ---------------------------------------------------------------------------
// Records

enum class TLPRConfigurationRealTimeMonitorResponseCode : std::uint8_t { lmrOk = 0, lmrNotFound = 1, lmrNoRights = 2 };
BOOST_DESCRIBE_ENUM(TLPRConfigurationRealTimeMonitorResponseCode, lmrOk, lmrNotFound, lmrNoRights)

enum class TLPRZoneSubscribeResult : std::uint8_t { srSuccess = 0, srNotFound = 1 };
BOOST_DESCRIBE_ENUM(TLPRZoneSubscribeResult, srSuccess, srNotFound)

// The counters of a zone (or of the zones of a group). The generic record
// form: Integers "VehicleCount", "TodayEntries", "TodayExits",
// "AvailableSpaces", "OccupationAverageCars", "OccupationAverageSecs".
struct TLPRZoneStatistics {
  std::int32_t VehicleCount = 0;
  std::int32_t TodayEntries = 0;
  std::int32_t TodayExits = 0;
  std::int32_t AvailableSpaces = 0;
  std::int32_t OccupationAverageCars = 0;   // the vehicles the average is taken over
  std::uint32_t OccupationAverageSecs = 0;  // the average stay in seconds

  void Clear() { *this = TLPRZoneStatistics{}; }
  TBytes Serialize() const;
  // Over the current values; false when data is no parameter set or a counter
  // is missing or of another kind (the counters before it keep their new values).
  bool Deserialize(const TBytes& data);
  // The spaces left: AvailableSpaces - VehicleCount, never below 0.
  std::int32_t FreeSpaces() const;

  // The statistics of two zones together: the counters summed as 32-bit
  // values (wrapping), the average stay weighted by each side's
  // OccupationAverageCars (64-bit, truncated toward zero; 0 when the summed
  // cars are 0 or less).
  friend TLPRZoneStatistics operator+(const TLPRZoneStatistics& a, const TLPRZoneStatistics& b);
  friend bool operator==(const TLPRZoneStatistics&, const TLPRZoneStatistics&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRZoneStatistics, (),
                      (VehicleCount, TodayEntries, TodayExits, AvailableSpaces, OccupationAverageCars,
                       OccupationAverageSecs))

// A plate taken out of a zone by hand, with or without keeping its history.
struct TLPRZoneRemovePlateFromZoneData {
  TQUID ZoneID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  bool KeepHistory = false;
  TDateTime DateTime = 0;
  friend bool operator==(const TLPRZoneRemovePlateFromZoneData&, const TLPRZoneRemovePlateFromZoneData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRZoneRemovePlateFromZoneData, (),
                      (ZoneID, LicensePlateCode, LicensePlate, KeepHistory, DateTime))
SENTROVA_DATETIME_FIELDS(TLPRZoneRemovePlateFromZoneData, DateTime)

// A plate put into a zone by hand.
struct TLPRZoneAddPlateToZoneData {
  TQUID ZoneID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  TDateTime DateTime = 0;
  friend bool operator==(const TLPRZoneAddPlateToZoneData&, const TLPRZoneAddPlateToZoneData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRZoneAddPlateToZoneData, (), (ZoneID, LicensePlateCode, LicensePlate, DateTime))
SENTROVA_DATETIME_FIELDS(TLPRZoneAddPlateToZoneData, DateTime)

// ---------------------------------------------------------------------------
// Camera connection data

class TCommCommandGetLPRConfigurationCameraConnectionData : public TCommCommand {
 public:
  TCommCommandGetLPRConfigurationCameraConnectionData() = default;
  TCommCommandGetLPRConfigurationCameraConnectionData(std::string cameraName, std::string mediaProfile)
      : CameraName(std::move(cameraName)), MediaProfile(std::move(mediaProfile)) {}
  std::string CameraName;
  std::string MediaProfile;
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationCameraConnectionData, (TCommCommand), (CameraName, MediaProfile))
};

// Bytes "Data": the connection record's own form. Loading gives the record's
// reading result.
class TCommCommandLPRConfigurationCameraConnectionData : public TCommCommand {
 public:
  TCommCommandLPRConfigurationCameraConnectionData() = default;
  explicit TCommCommandLPRConfigurationCameraConnectionData(const TCameraConnectionData& data) : Data(data) {}
  TCameraConnectionData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfigurationCameraConnectionData, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Configurations

class TCommCommandGetLPRConfigurationList : public TCommCommand {
 public:
  TCommCommandGetLPRConfigurationList() = default;
  explicit TCommCommandGetLPRConfigurationList(bool allRecords) : AllRecords(allRecords) {}
  bool AllRecords = false;
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationList, (TCommCommand), (AllRecords))
};

// The configurations as object descriptions (Bytes "List").
class TCommCommandLPRConfigurationList : public TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandLPRConfigurationList, (TCommCommandObjectDescriptionList), ())
};

class TCommCommandGetLPRConfigurationDataList : public TCommCommand {
 public:
  TCommCommandGetLPRConfigurationDataList() = default;
  explicit TCommCommandGetLPRConfigurationDataList(bool allRecords) : AllRecords(allRecords) {}
  bool AllRecords = false;
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationDataList, (TCommCommand), (AllRecords))
};

// Admin: the client asks for the administrator's view; it grants nothing.
// Bytes "List": the configurations, compressed.
class TCommCommandLPRConfigurationDataList : public TCommCommand {
 public:
  TCommCommandLPRConfigurationDataList() = default;
  explicit TCommCommandLPRConfigurationDataList(const TLPRConfigurationDataList& list) { List.Assign(list); }
  TLPRConfigurationDataList List;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfigurationDataList, (TCommCommand), ())
};

class TCommCommandGetLPRConfiguration : public TCommCommand {
 public:
  TCommCommandGetLPRConfiguration() = default;
  TCommCommandGetLPRConfiguration(std::string name, bool admin) : Name(std::move(name)), Admin(admin) {}
  std::string Name;
  bool Admin = false;
  SENTROVA_CLASS(TCommCommandGetLPRConfiguration, (TCommCommand), (Name, Admin))
};

// Bytes "Data": the configuration (not compressed), then Integer
// "RegistrationError" (the ordinal). Loading needs the result first, then
// gives the configuration's reading result.
class TCommCommandLPRConfiguration : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRConfiguration() = default;
  explicit TCommCommandLPRConfiguration(const TLPRConfigurationData& data) : Data(data) {}
  TLPRConfigurationData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfiguration, (TCommCommandRegistrationResult), ())
};

class TCommCommandGetLPRConfigurationStatus : public TCommCommand {
 public:
  TCommCommandGetLPRConfigurationStatus() = default;
  TCommCommandGetLPRConfigurationStatus(std::string groupFilter, std::string filter)
      : GroupFilter(std::move(groupFilter)), Filter(std::move(filter)) {}
  std::string GroupFilter;
  std::string Filter;
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationStatus, (TCommCommand), (GroupFilter, Filter))
};

// Bytes "StatusList": the status of the configurations, compressed.
class TCommCommandLPRConfigurationStatus : public TCommCommand {
 public:
  TCommCommandLPRConfigurationStatus() = default;
  explicit TCommCommandLPRConfigurationStatus(const TLPRConfigurationStatusList& statusList) {
    StatusList.Assign(statusList);
  }
  TLPRConfigurationStatusList StatusList;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfigurationStatus, (TCommCommand), ())
};

class TCommCommandGetLPRConfigurationCameraList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationCameraList, (TCommCommand), ())
};

// Bytes "Cameras": the cameras usable by plate recognition, compressed.
class TCommCommandLPRConfigurationCameraList : public TCommCommand {
 public:
  TCommCommandLPRConfigurationCameraList() = default;
  explicit TCommCommandLPRConfigurationCameraList(const TLPRConfigurationCameraList& cameras) {
    Cameras.Assign(cameras);
  }
  TLPRConfigurationCameraList Cameras;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfigurationCameraList, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Real-time monitor

class TCommCommandSetLPRConfigurationRealTimeMonitor : public TCommCommand {
 public:
  TCommCommandSetLPRConfigurationRealTimeMonitor() = default;
  explicit TCommCommandSetLPRConfigurationRealTimeMonitor(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandSetLPRConfigurationRealTimeMonitor, (TCommCommand), (Name))
};

class TCommCommandSetLPRConfigurationRealTimeMonitorResponse : public TCommCommand {
 public:
  TCommCommandSetLPRConfigurationRealTimeMonitorResponse() = default;
  explicit TCommCommandSetLPRConfigurationRealTimeMonitorResponse(TLPRConfigurationRealTimeMonitorResponseCode code)
      : ResponseCode(code) {}
  TLPRConfigurationRealTimeMonitorResponseCode ResponseCode = TLPRConfigurationRealTimeMonitorResponseCode::lmrOk;
  SENTROVA_CLASS(TCommCommandSetLPRConfigurationRealTimeMonitorResponse, (TCommCommand), (ResponseCode))
};

// Bytes "Data" (the monitor record's form), Boolean "Update", Boolean
// "QueryingData". Loading reads the two flags (False when missing), then
// gives the record's reading result.
class TCommCommandLPRConfigurationRealTimeMonitorData : public TCommCommand {
 public:
  TCommCommandLPRConfigurationRealTimeMonitorData() = default;
  TCommCommandLPRConfigurationRealTimeMonitorData(const TLPRRealtimeMonitorData& data, bool update, bool queryingData)
      : Data(data), Update(update), QueryingData(queryingData) {}
  TLPRRealtimeMonitorData Data;
  bool Update = false;
  bool QueryingData = false;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRConfigurationRealTimeMonitorData, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Networks and options

class TCommCommandGetLPRNetworkNames : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRNetworkNames, (TCommCommand), ())
};

// Bytes "Networks": the string list (not compressed).
class TCommCommandLPRNetworkNames : public TCommCommand {
 public:
  TCommCommandLPRNetworkNames() = default;
  explicit TCommCommandLPRNetworkNames(const TSerializableStringList& networks) { Networks.Assign(networks); }
  TSerializableStringList Networks;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRNetworkNames, (TCommCommand), ())
};

class TCommCommandGetLPRConfigurationOptions : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRConfigurationOptions, (TCommCommand), ())
};

class TCommCommandSetLPRConfigurationOptions : public TCommCommand {
 public:
  TCommCommandSetLPRConfigurationOptions() = default;
  explicit TCommCommandSetLPRConfigurationOptions(const TLPRConfigurationOptions& data) : Data(data) {}
  TLPRConfigurationOptions Data;
  SENTROVA_CLASS(TCommCommandSetLPRConfigurationOptions, (TCommCommand), (Data))
};

class TCommCommandLPRConfigurationOptions : public TCommCommand {
 public:
  TCommCommandLPRConfigurationOptions() = default;
  explicit TCommCommandLPRConfigurationOptions(const TLPRConfigurationOptions& data) : Data(data) {}
  TLPRConfigurationOptions Data;
  SENTROVA_CLASS(TCommCommandLPRConfigurationOptions, (TCommCommand), (Data))
};

class TCommCommandLPRConfigurationOptionsOK : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRConfigurationOptionsOK, (TCommCommand), ())
};

// The speed unit the server shows plate speeds in.
class TCommCommandServerLPRSpeedMetricConfig : public TCommCommand {
 public:
  TCommCommandServerLPRSpeedMetricConfig() = default;
  explicit TCommCommandServerLPRSpeedMetricConfig(TLPRSpeedMetric speedMetric) : LPRSpeedMetric(speedMetric) {}
  TLPRSpeedMetric LPRSpeedMetric = TLPRSpeedMetric::smKMh;
  SENTROVA_CLASS(TCommCommandServerLPRSpeedMetricConfig, (TCommCommand), (LPRSpeedMetric))
};

// ---------------------------------------------------------------------------
// Events

class TCommCommandGetLPREvents : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPREvents, (TCommCommand), ())
};

// The events as object descriptions (Bytes "List").
class TCommCommandLPREvents : public TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandLPREvents, (TCommCommandObjectDescriptionList), ())
};

class TCommCommandGetLPREvent : public TCommCommand {
 public:
  TCommCommandGetLPREvent() = default;
  explicit TCommCommandGetLPREvent(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetLPREvent, (TCommCommand), (Name))
};

// Bytes "Data": the event's form, compressed. The registration result does
// not travel: after loading it keeps its value.
class TCommCommandLPREvent : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPREvent() = default;
  explicit TCommCommandLPREvent(const TLPREventData& data) : Data(data) {}
  TLPREventData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPREvent, (TCommCommandRegistrationResult), ())
};

// Bytes "Data": the event's form, compressed.
class TCommCommandSetLPREvent : public TCommCommand {
 public:
  TCommCommandSetLPREvent() = default;
  explicit TCommCommandSetLPREvent(const TLPREventData& data) : Data(data) {}
  TLPREventData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetLPREvent, (TCommCommand), ())
};

// Events: the names of the events, carried as the client wrote them.
class TCommCommandDelLPREvents : public TCommCommand {
 public:
  TCommCommandDelLPREvents() = default;
  explicit TCommCommandDelLPREvents(std::string events) : Events(std::move(events)) {}
  std::string Events;
  SENTROVA_CLASS(TCommCommandDelLPREvents, (TCommCommand), (Events))
};

class TCommCommandLPREventOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPREventOK, (TCommCommandRegistrationResult), ())
};

// Switches the named events (carried as the client wrote them) on or off.
class TCommCommandLPREventActivate : public TCommCommand {
 public:
  TCommCommandLPREventActivate() = default;
  TCommCommandLPREventActivate(bool activate, std::string events) : Activate(activate), Events(std::move(events)) {}
  bool Activate = false;
  std::string Events;
  SENTROVA_CLASS(TCommCommandLPREventActivate, (TCommCommand), (Activate, Events))
};

// ---------------------------------------------------------------------------
// Zones

class TCommCommandLPRZoneSubscribe : public TCommCommand {
 public:
  TCommCommandLPRZoneSubscribe() = default;
  explicit TCommCommandLPRZoneSubscribe(const TQUID& quid) : QUID(quid) {}
  TQUID QUID;
  SENTROVA_CLASS(TCommCommandLPRZoneSubscribe, (TCommCommand), (QUID))
};

// Integer "SubscribeResult" (the ordinal), Bytes "PlateList" (the zone list,
// compressed), Bytes "Statistics" (the statistics record). Loading needs a
// "SubscribeResult" of the enumeration; a missing "PlateList" or
// "Statistics" reads as an empty list or cleared statistics, one that does not
// decode gives false.
class TCommCommandLPRZoneSubscribeResponse : public TCommCommand {
 public:
  TCommCommandLPRZoneSubscribeResponse() = default;
  // A copy of plateList and of statistics.
  TCommCommandLPRZoneSubscribeResponse(TLPRZoneSubscribeResult subscribeResult, const TLPRZoneDBList& plateList,
                                       const TLPRZoneStatistics& statistics);
  TLPRZoneSubscribeResult SubscribeResult = TLPRZoneSubscribeResult::srSuccess;
  TLPRZoneDBList PlateList;
  TLPRZoneStatistics Statistics;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRZoneSubscribeResponse, (TCommCommand), ())
};

class TCommCommandLPRZoneOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRZoneOK, (TCommCommandRegistrationResult), ())
};

class TCommCommandLPRZoneGroupSubscribe : public TCommCommand {
 public:
  TCommCommandLPRZoneGroupSubscribe() = default;
  explicit TCommCommandLPRZoneGroupSubscribe(const TQUID& quid) : QUID(quid) {}
  TQUID QUID;
  SENTROVA_CLASS(TCommCommandLPRZoneGroupSubscribe, (TCommCommand), (QUID))
};

// As the zone response, but "PlateList" travels uncompressed.
class TCommCommandLPRZoneGroupSubscribeResponse : public TCommCommand {
 public:
  TCommCommandLPRZoneGroupSubscribeResponse() = default;
  TCommCommandLPRZoneGroupSubscribeResponse(TLPRZoneSubscribeResult subscribeResult,
                                            const TLPRZoneDBList& plateList, const TLPRZoneStatistics& statistics);
  TLPRZoneSubscribeResult SubscribeResult = TLPRZoneSubscribeResult::srSuccess;
  TLPRZoneDBList PlateList;
  TLPRZoneStatistics Statistics;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRZoneGroupSubscribeResponse, (TCommCommand), ())
};

class TCommCommandLPRZoneGroupOK : public TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandLPRZoneGroupOK, (TCommCommandRegistrationResult), ())
};

class TCommCommandLPRZoneVehicleIn : public TCommCommand {
 public:
  TCommCommandLPRZoneVehicleIn() = default;
  explicit TCommCommandLPRZoneVehicleIn(const TLPRZoneDB& data) : Data(data) {}
  TLPRZoneDB Data;
  SENTROVA_CLASS(TCommCommandLPRZoneVehicleIn, (TCommCommand), (Data))
};

class TCommCommandLPRZoneVehicleOut : public TCommCommand {
 public:
  TCommCommandLPRZoneVehicleOut() = default;
  explicit TCommCommandLPRZoneVehicleOut(const TLPRZoneDB& data) : Data(data) {}
  TLPRZoneDB Data;
  SENTROVA_CLASS(TCommCommandLPRZoneVehicleOut, (TCommCommand), (Data))
};

class TCommCommandLPRZoneStatistics : public TCommCommand {
 public:
  TCommCommandLPRZoneStatistics() = default;
  explicit TCommCommandLPRZoneStatistics(const TLPRZoneStatistics& data) : Data(data) {}
  TLPRZoneStatistics Data;
  SENTROVA_CLASS(TCommCommandLPRZoneStatistics, (TCommCommand), (Data))
};

class TCommCommandLPRZoneDeleteFromZone : public TCommCommand {
 public:
  TCommCommandLPRZoneDeleteFromZone() = default;
  explicit TCommCommandLPRZoneDeleteFromZone(const TLPRZoneRemovePlateFromZoneData& data) : Data(data) {}
  TLPRZoneRemovePlateFromZoneData Data;
  SENTROVA_CLASS(TCommCommandLPRZoneDeleteFromZone, (TCommCommand), (Data))
};

class TCommCommandLPRZoneDeleteFromZoneOK : public TCommCommand {
 public:
  TCommCommandLPRZoneDeleteFromZoneOK() = default;
  explicit TCommCommandLPRZoneDeleteFromZoneOK(const TLPRZoneRemovePlateFromZoneData& data) : Data(data) {}
  TLPRZoneRemovePlateFromZoneData Data;
  SENTROVA_CLASS(TCommCommandLPRZoneDeleteFromZoneOK, (TCommCommand), (Data))
};

class TCommCommandLPRZoneAddToZone : public TCommCommand {
 public:
  TCommCommandLPRZoneAddToZone() = default;
  explicit TCommCommandLPRZoneAddToZone(const TLPRZoneAddPlateToZoneData& data) : Data(data) {}
  TLPRZoneAddPlateToZoneData Data;
  SENTROVA_CLASS(TCommCommandLPRZoneAddToZone, (TCommCommand), (Data))
};

class TCommCommandLPRZoneAddToZoneOK : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRZoneAddToZoneOK, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Registration

// Registers the 82 message classes of the plate, list, category,
// configuration, event and zone families; handed to the command-registration
// list once, when the unit loads.
void RegisterLPRLibraryCommands();

}  // namespace sentrova::plates

#pragma once
// The messages with which a client of the video-management server lists, reads
// and watches analytics configurations: the configuration list, one
// configuration, the run-time status, the cameras offered for analytics and a
// camera's connection data, the real-time monitor of one configuration (its
// objects, counters, zones and events), setting a counter, the processing
// network names and the global analytics options.
//
// Messages without their own SaveParams/LoadParams travel in the generic class
// form: one parameter per field in declaration order; Booleans and
// enumerations as their identifier text, sets as the bytes of their storage,
// records as nested record bytes. The others write exactly the parameters told
// beside them. Loads report failure by a false result, never by an exception.
// The unit queues RegisterAnalyticsLibraryCommands with the command registry.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsLibrary.Configurations.h"
#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/analytics/UAnalyticsZones.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/media/drivers/UTypesProtocolo.h"

namespace sentrova::analytics {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TCommParams;

enum class TAnalyticsRealTimeMonitorItem : std::uint8_t { miObjects, miCounters, miZones, miEvents };
BOOST_DESCRIBE_ENUM(TAnalyticsRealTimeMonitorItem, miObjects, miCounters, miZones, miEvents)
// One byte: bit 0 objects, 1 counters, 2 zones, 3 events.
using TAnalyticsRealTimeMonitorItems = sentrova::base::TSet<TAnalyticsRealTimeMonitorItem, 1>;

enum class TAnalyticsConfigurationRealTimeMonitorResponseCode : std::uint8_t { amrOk, amrNotFound, amrNoRights };
BOOST_DESCRIBE_ENUM(TAnalyticsConfigurationRealTimeMonitorResponseCode, amrOk, amrNotFound, amrNoRights)

// Declares a message without fields.
#define SENTROVA_ANALYTICS_EMPTY_COMMAND(Name) \
  class Name : public TCommCommand {           \
   public:                                     \
    SENTROVA_CLASS(Name, (TCommCommand), ())   \
  };

// ---------------------------------------------------------------------------
// Configuration list and one configuration

// AllRecords: every configuration, not only those the asking user may see.
class TCommCommandGetAnalyticsConfigurationDataList : public TCommCommand {
 public:
  TCommCommandGetAnalyticsConfigurationDataList() = default;
  explicit TCommCommandGetAnalyticsConfigurationDataList(bool allRecords) : AllRecords(allRecords) {}
  bool AllRecords = false;
  SENTROVA_CLASS(TCommCommandGetAnalyticsConfigurationDataList, (TCommCommand), (AllRecords))
};

// Bytes "List": the list's bytes, zlib-compressed. A missing "List" loads an
// empty list; one that does not unpack (or would unpack past 256 MiB) or does
// not decode gives false.
class TCommCommandAnalyticsConfigurationDataList : public TCommCommand {
 public:
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsConfigurationDataList List;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationDataList, (TCommCommand), ())
};

// Admin is the client's own claim to administrator rights and decides nothing
// by itself: a receiver takes the rights from the session the request came on,
// never from this flag.
class TCommCommandGetAnalyticsConfiguration : public TCommCommand {
 public:
  TCommCommandGetAnalyticsConfiguration() = default;
  TCommCommandGetAnalyticsConfiguration(std::string name, bool admin) : Name(std::move(name)), Admin(admin) {}
  std::string Name;
  bool Admin = false;
  SENTROVA_CLASS(TCommCommandGetAnalyticsConfiguration, (TCommCommand), (Name, Admin))
};

// Bytes "Data" (the configuration's Serialize), then Integer
// "RegistrationError" (the ordinal). Loading reads the registration result
// first (required: without it false, the configuration untouched), then "Data"
// (empty when missing) and gives the configuration's Deserialize.
class TCommCommandAnalyticsConfiguration : public TCommCommandRegistrationResult {
 public:
  TCommCommandAnalyticsConfiguration() = default;
  explicit TCommCommandAnalyticsConfiguration(const TAnalyticsConfigurationData& data) : Data(data) {}
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsConfigurationData Data;
  SENTROVA_CLASS(TCommCommandAnalyticsConfiguration, (TCommCommandRegistrationResult), ())
};

// ---------------------------------------------------------------------------
// Status and cameras

class TCommCommandGetAnalyticsConfigurationStatus : public TCommCommand {
 public:
  TCommCommandGetAnalyticsConfigurationStatus() = default;
  TCommCommandGetAnalyticsConfigurationStatus(std::string groupFilter, std::string filter)
      : GroupFilter(std::move(groupFilter)), Filter(std::move(filter)) {}
  std::string GroupFilter;
  std::string Filter;
  SENTROVA_CLASS(TCommCommandGetAnalyticsConfigurationStatus, (TCommCommand), (GroupFilter, Filter))
};

// Bytes "StatusList", compressed as the configuration list is.
class TCommCommandAnalyticsConfigurationStatus : public TCommCommand {
 public:
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsConfigurationStatusList StatusList;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationStatus, (TCommCommand), ())
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandGetAnalyticsConfigurationCameraList)

// Bytes "Cameras", compressed as the configuration list is.
class TCommCommandAnalyticsConfigurationCameraList : public TCommCommand {
 public:
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsConfigurationCameraList Cameras;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationCameraList, (TCommCommand), ())
};

class TCommCommandGetAnalyticsConfigurationCameraConnectionData : public TCommCommand {
 public:
  TCommCommandGetAnalyticsConfigurationCameraConnectionData() = default;
  TCommCommandGetAnalyticsConfigurationCameraConnectionData(std::string cameraName, std::string mediaProfile)
      : CameraName(std::move(cameraName)), MediaProfile(std::move(mediaProfile)) {}
  std::string CameraName;
  std::string MediaProfile;
  SENTROVA_CLASS(TCommCommandGetAnalyticsConfigurationCameraConnectionData, (TCommCommand),
                 (CameraName, MediaProfile))
};

// Bytes "Data": the connection record's own Serialize form; loading gives its
// Deserialize (no bytes when missing).
class TCommCommandAnalyticsConfigurationCameraConnectionData : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationCameraConnectionData() = default;
  explicit TCommCommandAnalyticsConfigurationCameraConnectionData(const sentrova::media::TCameraConnectionData& data)
      : Data(data) {}
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  sentrova::media::TCameraConnectionData Data;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationCameraConnectionData, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Real-time monitor

class TCommCommandSetAnalyticsConfigurationRealTimeMonitor : public TCommCommand {
 public:
  TCommCommandSetAnalyticsConfigurationRealTimeMonitor() = default;
  TCommCommandSetAnalyticsConfigurationRealTimeMonitor(std::string name, TAnalyticsRealTimeMonitorItems monitoringItems)
      : Name(std::move(name)), MonitoringItems(monitoringItems) {}
  std::string Name;
  TAnalyticsRealTimeMonitorItems MonitoringItems;
  SENTROVA_CLASS(TCommCommandSetAnalyticsConfigurationRealTimeMonitor, (TCommCommand), (Name, MonitoringItems))
};

class TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse : public TCommCommand {
 public:
  TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse() = default;
  explicit TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse(
      TAnalyticsConfigurationRealTimeMonitorResponseCode responseCode)
      : ResponseCode(responseCode) {}
  TAnalyticsConfigurationRealTimeMonitorResponseCode ResponseCode =
      TAnalyticsConfigurationRealTimeMonitorResponseCode::amrOk;
  SENTROVA_CLASS(TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse, (TCommCommand), (ResponseCode))
};

// The three monitor lists travel uncompressed under one Bytes parameter each;
// loading gives the list's own Deserialize (no bytes when missing).

// Bytes "ObjectsList".
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList() = default;
  // ObjectsList holds a copy of list's content.
  explicit TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList(const TAnalyticsObjectsList& list) {
    ObjectsList.Assign(list);
  }
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsObjectsList ObjectsList;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList, (TCommCommand), ())
};

// Bytes "CounterList".
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList() = default;
  // CounterList holds a copy of list's content.
  explicit TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList(const TAnalyticsCounterList& list) {
    CounterList.Assign(list);
  }
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsCounterList CounterList;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList, (TCommCommand), ())
};

// Bytes "ZoneList".
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList() = default;
  // ZoneList holds a copy of list's content.
  explicit TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList(const TAnalyticsZoneList& list) {
    ZoneList.Assign(list);
  }
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  TAnalyticsZoneList ZoneList;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList, (TCommCommand), ())
};

// Integer "EventType" (the event's number), then Bytes "Event" (the event's
// Serialize). Loading needs "EventType" (missing: false, the held event kept);
// it then drops the held event and makes a new one of that number (no class:
// false, no event) and gives its Deserialize of "Event" (no bytes when missing).
// Saving without an event gives false.
class TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent : public TCommCommand {
 public:
  // Without an event; the registry makes the message this way before loading it.
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent() = default;
  // Event is a new event of event's class holding a copy of it, metadata
  // included; the caller keeps its own. Raises "Invalid event type" when
  // event's type has no class.
  explicit TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent(const TAnalyticsEvent& event);
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  std::unique_ptr<TAnalyticsEvent> Event;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent, (TCommCommand), ())
};

// Sets counter ID of configuration Name to Value.
class TCommCommandAnalyticsConfigurationSetCounter : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationSetCounter() = default;
  TCommCommandAnalyticsConfigurationSetCounter(std::string name, std::int32_t id, std::uint32_t value)
      : Name(std::move(name)), ID(id), Value(value) {}
  std::string Name;
  std::int32_t ID = 0;
  std::uint32_t Value = 0;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationSetCounter, (TCommCommand), (Name, ID, Value))
};

// ---------------------------------------------------------------------------
// Processing networks and global options

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandGetAnalyticsNetworkNames)

// Bytes "Networks": the name list's bytes, uncompressed.
class TCommCommandAnalyticsNetworkNames : public TCommCommand {
 public:
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  sentrova::base::TSerializableStringList Networks;
  SENTROVA_CLASS(TCommCommandAnalyticsNetworkNames, (TCommCommand), ())
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandGetAnalyticsConfigurationOptions)

class TCommCommandSetAnalyticsConfigurationOptions : public TCommCommand {
 public:
  TCommCommandSetAnalyticsConfigurationOptions() = default;
  explicit TCommCommandSetAnalyticsConfigurationOptions(const TAnalyticsConfigurationOptions& data) : Data(data) {}
  TAnalyticsConfigurationOptions Data;
  SENTROVA_CLASS(TCommCommandSetAnalyticsConfigurationOptions, (TCommCommand), (Data))
};

class TCommCommandAnalyticsConfigurationOptions : public TCommCommand {
 public:
  TCommCommandAnalyticsConfigurationOptions() = default;
  explicit TCommCommandAnalyticsConfigurationOptions(const TAnalyticsConfigurationOptions& data) : Data(data) {}
  TAnalyticsConfigurationOptions Data;
  SENTROVA_CLASS(TCommCommandAnalyticsConfigurationOptions, (TCommCommand), (Data))
};

SENTROVA_ANALYTICS_EMPTY_COMMAND(TCommCommandAnalyticsConfigurationOptionsOK)

#undef SENTROVA_ANALYTICS_EMPTY_COMMAND

// Registers the 23 message classes above, in the order they are declared.
void RegisterAnalyticsLibraryCommands();

}  // namespace sentrova::analytics

#pragma once
// Operational maps: geographic maps an operator watches live, showing cameras,
// other maps and further objects at their coordinates inside an area, drawn by
// one of two map engines, and receiving the events of chosen categories. The
// map record as stored and exchanged (with its audit text, system-object form
// and list columns), the record of an object placed on a map, and the messages
// that ask for a map's objects, subscribe to its live monitoring and carry
// object updates and events. The unit registers its seven messages with the
// command registry.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/ULatLng.h"
#include "lib/base/UQUID.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventsLibrary.h"
#include "lib/events/USystemObjectMessages.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TCommParams;
using sentrova::base::TLatLngValue;
using sentrova::base::TQUID;

enum class TMapEngineType : std::uint8_t { etNone, etGoogleMaps, etOpenStreetMaps };
BOOST_DESCRIBE_ENUM(TMapEngineType, etNone, etGoogleMaps, etOpenStreetMaps)

// "Google maps", "OpenStreetMap"; empty for etNone.
std::string MapEngineTypeToText(TMapEngineType value);
// The engine whose text equals text without regard to case (an empty text gives
// etNone); an unknown text leaves value unchanged.
void TextToMapEngineType(std::string_view text, TMapEngineType& value);

// Which kinds of objects a map shows.
struct TOperationalMapDataShowObjects {
  bool Cameras = true;
  bool Maps = true;

  void SetDefaults() { *this = TOperationalMapDataShowObjects{}; }
  // Boolean prefix + "Cameras" and prefix + "Maps" (no separator).
  void SaveParams(std::string_view prefix, TCommParams& params) const;
  // The same names, each False when missing.
  void ReadParams(std::string_view prefix, const TCommParams& params);
};
BOOST_DESCRIBE_STRUCT(TOperationalMapDataShowObjects, (), (Cameras, Maps))

// The rectangle Boundary, or with LimitRadius the circle of Radius around
// (Latitude, Longitude); the units are those of the map screens.
struct TOperationalMapDataArea {
  sentrova::base::TLatLngBoundsValues Boundary;
  bool LimitRadius = false;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::int32_t Radius = 0;

  sentrova::base::TLatLngValues Coordinates() const { return {Latitude, Longitude}; }
  void SetDefaults() { *this = TOperationalMapDataArea{}; }
  // Single prefix + "BoundaryNWLatitude", "BoundaryNWLongitude",
  // "BoundarySELatitude", "BoundarySELongitude", Boolean "LimitRadius",
  // Single "Latitude", "Longitude", Integer "Radius".
  void SaveParams(std::string_view prefix, TCommParams& params) const;
  // The same names; "LimitRadius" is False when missing, every coordinate and
  // the radius are required: a missing or mistyped one raises the parameter
  // set's exception, the fields read before keeping their new values.
  void ReadParams(std::string_view prefix, const TCommParams& params);
};
BOOST_DESCRIBE_STRUCT(TOperationalMapDataArea, (), (Boundary, LimitRadius, Latitude, Longitude, Radius))

struct TOperationalMapData {
  bool Activated = true;
  TQUID QUID;
  std::string Name;
  std::string Description;
  TMapEngineType MapEngineType = TMapEngineType::etGoogleMaps;
  bool MapEngineOffline = false;  // use the engine's offline server
  TQUID Group;                    // the object group the map belongs to
  TOperationalMapDataShowObjects ShowObjects;
  TOperationalMapDataArea Area;
  sentrova::events::TEventCategoryTypes Events;  // the categories shown on the map
  std::string UserRights;       // users with rights on the map, ","-separated
  std::string UserGroupRights;  // user groups with rights on the map, ","-separated

  void SetDefaults() { *this = TOperationalMapData{}; }
  // Boolean "Activated", String "QUID", "Name", "Description", "Group",
  // "Events" (category codes each followed by ","), "UserRights",
  // "UserGroupRights", "MapEngine" (its text), Boolean "MapEngineOffline", then
  // the "ShowObjects" pair and the "Area" parameters.
  TBytes Serialize() const;
  // False for bytes that are not a parameter set and for a "QUID" that is
  // missing or not an id; the record is then untouched. Otherwise reads the
  // other values with their defaults when missing (a "Group" that is not an id
  // gives the zero id, an unknown "MapEngine" keeps the engine), then the area,
  // whose missing coordinate or radius gives false with the fields read so far
  // kept, then the event categories. Never raises.
  bool Deserialize(const TBytes& data);

  // The audit text of the change to newData (the rights lists as the items
  // added and removed); true when something differs.
  bool AnalyseDiff(const TOperationalMapData& newData, std::string& diff) const;
  // An soOperationalMap object with the map's id, name, description and group;
  // its data is Serialize() with includeData, else empty.
  sentrova::events::TSystemObjectData ToSystemObject(bool includeData) const;
  // False when the object carries no data; otherwise Deserialize of it.
  bool FromSystemObject(const sentrova::events::TSystemObjectData& data);
  static bool CreateFromSystemObject(TOperationalMapData& data,
                                     const sentrova::events::TSystemObjectData& systemObjectData) {
    return data.FromSystemObject(systemObjectData);
  }
  // A map needs an id and a name that is not blank.
  static bool Validate(const TOperationalMapData& data);
  // The list columns: name, description, id, activated, group.
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TOperationalMapData, (),
                      (Activated, QUID, Name, Description, MapEngineType, MapEngineOffline, Group, ShowObjects,
                       Area, Events, UserRights, UserGroupRights))

// An object placed on a map and the object it leads to. IconFilename is data
// for the map screens; nothing here opens it.
struct TOperationalMapObjectData {
  sentrova::events::TSystemObjectData ObjData;
  sentrova::events::TSystemObjectData LinkedObject;
  std::string Memo;
  bool AlwaysShowMemo = false;
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::string IconFilename;

  void Clear() { *this = TOperationalMapObjectData{}; }
  // The generic record form, the system objects as nested records.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TOperationalMapObjectData, (),
                      (ObjData, LinkedObject, Memo, AlwaysShowMemo, Latitude, Longitude, IconFilename))

class TOperationalMapObjectDataList : public sentrova::base::TSerializableSimpleDataList<TOperationalMapObjectData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// ---------------------------------------------------------------------------
// Messages

// Asks for the objects of the map QUID of the kinds Objects selects.
class TCommCommandGetOperationalMapObjects : public sentrova::base::TCommCommand {
 public:
  TCommCommandGetOperationalMapObjects() = default;
  TCommCommandGetOperationalMapObjects(const TQUID& quid, const TOperationalMapDataShowObjects& objects)
      : QUID(quid), Objects(objects) {}
  TQUID QUID;
  TOperationalMapDataShowObjects Objects;
  SENTROVA_CLASS(TCommCommandGetOperationalMapObjects, (TCommCommand), (QUID, Objects))
};

// The objects found. QUID is for the receiver's own use and does not travel.
class TCommCommandOperationalMapObjects : public sentrova::base::TCommCommand {
 public:
  TQUID QUID;
  TOperationalMapObjectDataList List;
  // Bytes "List" = the list's binary form.
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandOperationalMapObjects, (TCommCommand), ())
};

class TCommCommandOperationalMapRealTimeMonitorSubscribe : public sentrova::base::TCommCommand {
 public:
  TCommCommandOperationalMapRealTimeMonitorSubscribe() = default;
  explicit TCommCommandOperationalMapRealTimeMonitorSubscribe(const TOperationalMapData& mapData)
      : MapData(mapData) {}
  TOperationalMapData MapData;
  // Bytes "MapData" = MapData.Serialize().
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandOperationalMapRealTimeMonitorSubscribe, (TCommCommand), ())
};

class TCommCommandOperationalMapRealTimeMonitorSubscribeOK : public sentrova::base::TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandOperationalMapRealTimeMonitorSubscribeOK, (TCommCommand), ())
};

// An object of a monitored map was added, changed or deleted.
class TCommCommandOperationalMapObjectUpdated : public sentrova::base::TCommCommand {
 public:
  TCommCommandOperationalMapObjectUpdated() = default;
  TCommCommandOperationalMapObjectUpdated(const TOperationalMapObjectData& obj,
                                          sentrova::events::TSystemObjectUpdateType updateType)
      : Obj(obj), UpdateType(updateType) {}
  TOperationalMapObjectData Obj;
  sentrova::events::TSystemObjectUpdateType UpdateType = sentrova::events::TSystemObjectUpdateType::souNone;
  // Bytes "Obj" = Obj.Serialize(), Integer "UpdateType" (the ordinal).
  bool SaveParams(TCommParams& params) override;
  // "UpdateType" first, required and inside the enumeration, then "Obj".
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandOperationalMapObjectUpdated, (TCommCommand), ())
};

// An event of a monitored map.
class TCommCommandOperationalMapEvent : public sentrova::base::TCommCommand {
 public:
  TCommCommandOperationalMapEvent() = default;
  explicit TCommCommandOperationalMapEvent(const sentrova::events::TEventData& event) : Event(event) {}
  sentrova::events::TEventData Event;
  // Bytes "Event" = Event.Serialize().
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandOperationalMapEvent, (TCommCommand), ())
};

// Asks for the events cached for the map MapID.
class TCommCommandOperationalMapDownloadCachedEvents : public sentrova::base::TCommCommand {
 public:
  TCommCommandOperationalMapDownloadCachedEvents() = default;
  explicit TCommCommandOperationalMapDownloadCachedEvents(const TQUID& mapID) : MapID(mapID) {}
  TQUID MapID;
  SENTROVA_CLASS(TCommCommandOperationalMapDownloadCachedEvents, (TCommCommand), (MapID))
};

// Registers the seven message classes above.
void RegisterOperationalMapCommands();

}  // namespace sentrova::media

/*
 * Converts operational-map records to and from parameter sets and bytes, and implements the
 * hand-written parameter forms of the map messages. TOperationalMapData writes its show-objects
 * and area parts into the same parameter set under name prefixes. On reading, it checks the QUID
 * first, so a bad id leaves the record untouched. The messages wrap a record's own binary form in
 * one Bytes parameter through the shared helpers. The unit queues the registration of its seven
 * message classes at load.
 */
#include "lib/media/server/UOperationalMaps.h"

#include <exception>
#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/URecordDiff.h"
#include "lib/media/server/UServerCommandParams.h"

namespace sentrova::media {

using namespace sentrova::base;
using namespace sentrova::events;

namespace {

// The initializer of this namespace-scope constant runs the queuing call once, during static
// initialization of the unit.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterOperationalMapCommands), true);

// Joins the two parts with no separator, so prefix "Area" and name "Radius" give "AreaRadius".
std::string Prefixed(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  out += name;
  return out;
}

}  // namespace

std::string MapEngineTypeToText(TMapEngineType value) {
  switch (value) {
    case TMapEngineType::etGoogleMaps: return "Google maps";
    case TMapEngineType::etOpenStreetMaps: return "OpenStreetMap";
    // Both etNone and any value outside the enumeration fall here and give the empty text.
    default: return {};
  }
}

// Compares text against the three engine texts in order and stops at the first match; value is
// written only on that match.
void TextToMapEngineType(std::string_view text, TMapEngineType& value) {
  for (const TMapEngineType type :
       {TMapEngineType::etNone, TMapEngineType::etGoogleMaps, TMapEngineType::etOpenStreetMaps}) {
    if (TextEquals(MapEngineTypeToText(type), text)) {
      value = type;
      return;
    }
  }
}

void TOperationalMapDataShowObjects::SaveParams(std::string_view prefix, TCommParams& params) const {
  params.CreateBooleanParam(Prefixed(prefix, "Cameras"), Cameras);
  params.CreateBooleanParam(Prefixed(prefix, "Maps"), Maps);
}

void TOperationalMapDataShowObjects::ReadParams(std::string_view prefix, const TCommParams& params) {
  Cameras = params.ReadBooleanParam(Prefixed(prefix, "Cameras"), true, false);
  Maps = params.ReadBooleanParam(Prefixed(prefix, "Maps"), true, false);
}

void TOperationalMapDataArea::SaveParams(std::string_view prefix, TCommParams& params) const {
  params.CreateSingleParam(Prefixed(prefix, "BoundaryNWLatitude"), Boundary.NW.Lat);
  params.CreateSingleParam(Prefixed(prefix, "BoundaryNWLongitude"), Boundary.NW.Lng);
  params.CreateSingleParam(Prefixed(prefix, "BoundarySELatitude"), Boundary.SE.Lat);
  params.CreateSingleParam(Prefixed(prefix, "BoundarySELongitude"), Boundary.SE.Lng);
  params.CreateBooleanParam(Prefixed(prefix, "LimitRadius"), LimitRadius);
  params.CreateSingleParam(Prefixed(prefix, "Latitude"), Latitude);
  params.CreateSingleParam(Prefixed(prefix, "Longitude"), Longitude);
  params.CreateIntegerParam(Prefixed(prefix, "Radius"), Radius);
}

void TOperationalMapDataArea::ReadParams(std::string_view prefix, const TCommParams& params) {
  Boundary.NW.Lat = params.ReadSingleParam(Prefixed(prefix, "BoundaryNWLatitude"));
  Boundary.NW.Lng = params.ReadSingleParam(Prefixed(prefix, "BoundaryNWLongitude"));
  Boundary.SE.Lat = params.ReadSingleParam(Prefixed(prefix, "BoundarySELatitude"));
  Boundary.SE.Lng = params.ReadSingleParam(Prefixed(prefix, "BoundarySELongitude"));
  LimitRadius = params.ReadBooleanParam(Prefixed(prefix, "LimitRadius"), true, false);
  // When a missing "Latitude" raises here, LimitRadius and the four boundary values have already
  // been assigned, while Latitude, Longitude and Radius keep their old values.
  Latitude = params.ReadSingleParam(Prefixed(prefix, "Latitude"));
  Longitude = params.ReadSingleParam(Prefixed(prefix, "Longitude"));
  Radius = params.ReadIntegerParam(Prefixed(prefix, "Radius"));
}

TBytes TOperationalMapData::Serialize() const {
  TCommParams params;
  // These names must match the ones Deserialize reads. ShowObjects and Area add their own prefixed
  // names, such as "ShowObjectsCameras" and "AreaRadius".
  params.CreateBooleanParam("Activated", Activated);
  params.CreateStringParam("QUID", QUID.ToString());
  params.CreateStringParam("Name", Name);
  params.CreateStringParam("Description", Description);
  params.CreateStringParam("Group", Group.ToString());
  params.CreateStringParam("Events", EventCategoryTypesToStr(Events));
  params.CreateStringParam("UserRights", UserRights);
  params.CreateStringParam("UserGroupRights", UserGroupRights);
  params.CreateStringParam("MapEngine", MapEngineTypeToText(MapEngineType));
  params.CreateBooleanParam("MapEngineOffline", MapEngineOffline);
  ShowObjects.SaveParams("ShowObjects", params);
  Area.SaveParams("Area", params);
  return params.Serialize();
}

bool TOperationalMapData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    // Parsed aside, so that a text that is not an id leaves the record as it was.
    TQUID quid;
    if (!quid.FromString(params.ReadStringParam("QUID", true, ""))) return false;
    QUID = quid;

    Activated = params.ReadBooleanParam("Activated", true, false);
    Name = params.ReadStringParam("Name", true, "");
    Description = params.ReadStringParam("Description", true, "");
    TQUID group;
    // Unlike a bad QUID, a Group text that does not parse does not fail the record; the group
    // falls back to the cleared id.
    if (!group.FromString(params.ReadStringParam("Group", true, ""))) group.Clear();
    Group = group;
    UserRights = params.ReadStringParam("UserRights", true, "");
    UserGroupRights = params.ReadStringParam("UserGroupRights", true, "");
    ShowObjects.ReadParams("ShowObjects", params);
    TextToMapEngineType(params.ReadStringParam("MapEngine", true, ""), MapEngineType);
    MapEngineOffline = params.ReadBooleanParam("MapEngineOffline", true, false);
    // Area is read before Events, so a missing area value returns false while Events still holds
    // its old value.
    Area.ReadParams("Area", params);
    Events = StrToEventCategoryTypes(params.ReadStringParam("Events", true, ""));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TOperationalMapData::AnalyseDiff(const TOperationalMapData& newData, std::string& diff) const {
  return TRecordDiffAnalyser<TOperationalMapData>::AnalyseDiff(
      *this, newData, diff, [](std::string& field, std::string& oldValue, std::string& newValue) {
        if (TextContains(field, "Rights")) TDiffAnalyserUtils::DiffSubstrings(oldValue, newValue, ',');
        return 0;
      });
}

TSystemObjectData TOperationalMapData::ToSystemObject(bool includeData) const {
  // Builds the parameter set only when includeData is true; otherwise the object carries empty
  // data.
  return TSystemObjectData::Create(TSystemObjectType::soOperationalMap, QUID, Name, Description, Group,
                                   includeData ? Serialize() : TBytes{});
}

bool TOperationalMapData::FromSystemObject(const TSystemObjectData& data) {
  // An object made by ToSystemObject(false) has empty data, so it is refused here instead of being
  // deserialized.
  if (data.ObjectData.empty()) return false;
  return Deserialize(data.ObjectData);
}

bool TOperationalMapData::Validate(const TOperationalMapData& data) {
  return !data.QUID.IsEmpty() && !Trim(data.Name).empty();
}

TBytes TOperationalMapData::ExtendedColumns() const {
  using enum TRegistrationExtendedColumnType;
  TRegistrationExtendedColumns columns;
  columns.Add(rcName, Name, true, false, 150);
  columns.Add(rcDescription, Description, true, false, 300);
  columns.Add(rcQUID, QUID.ToString(), false, true, 200);
  // Activated goes into the columns as localized text rather than as a Boolean value.
  columns.Add(rcActivated, BoolToLocalizedText(Activated), false, true, 150);
  columns.Add(rcGroup, Group.ToString(), false, true, 150);
  return columns.Serialize();
}

TBytes TOperationalMapObjectData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TOperationalMapObjectData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

bool TCommCommandOperationalMapObjects::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "List", List);
}

bool TCommCommandOperationalMapObjects::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "List", List);
}

bool TCommCommandOperationalMapRealTimeMonitorSubscribe::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "MapData", MapData);
}

bool TCommCommandOperationalMapRealTimeMonitorSubscribe::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "MapData", MapData);
}

bool TCommCommandOperationalMapObjectUpdated::SaveParams(TCommParams& params) {
  // The object is written first. If its serialization raises, no "UpdateType" parameter is added
  // and the message reports failure.
  if (!detail::SaveBytesParam(params, "Obj", Obj)) return false;
  params.CreateIntegerParam("UpdateType", static_cast<std::int32_t>(UpdateType));
  return true;
}

bool TCommCommandOperationalMapObjectUpdated::LoadParams(TCommParams& params) {
  try {
    // A missing or mistyped "UpdateType" raises here, and the catch below turns that into false.
    const std::int32_t updateType = params.ReadIntegerParam("UpdateType");
    // Checks the range before the cast, so only ordinals from zero through souDeleted's ordinal
    // become an UpdateType. Any other integer is refused instead of becoming a value outside the
    // enumerators.
    if (updateType < 0 || updateType > static_cast<std::int32_t>(TSystemObjectUpdateType::souDeleted)) return false;
    UpdateType = static_cast<TSystemObjectUpdateType>(updateType);
  } catch (const std::exception&) {
    return false;
  }
  // UpdateType is already set when this runs, so a false return from loading Obj leaves the
  // message half-filled.
  return detail::LoadBytesParam(params, "Obj", Obj);
}

bool TCommCommandOperationalMapEvent::SaveParams(TCommParams& params) {
  return detail::SaveBytesParam(params, "Event", Event);
}

bool TCommCommandOperationalMapEvent::LoadParams(TCommParams& params) {
  return detail::LoadBytesParam(params, "Event", Event);
}

// Only the classes listed here are registered by this unit, so a new message class needs its own
// line.
void RegisterOperationalMapCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetOperationalMapObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapObjects>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapRealTimeMonitorSubscribe>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapRealTimeMonitorSubscribeOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapObjectUpdated>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapEvent>());
  RegisterCommandClass(CommandClassOf<TCommCommandOperationalMapDownloadCachedEvents>());
}

}  // namespace sentrova::media

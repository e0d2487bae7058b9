/*
 * Writes counters and zones out as named parameters, reads them back, and looks them up in their
 * lists by ID or by name. Loading catches any exception thrown by a read and reports it as false.
 * When the reads succeed, the result of the final rectangle or point conversion becomes the load
 * result.
 */
#include "lib/analytics/UAnalyticsZones.h"

namespace sentrova::analytics {

using namespace sentrova::base;

bool TAnalyticsCounter::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("ID", ID);
  params.CreateStringParam("Name", Name);
  params.CreateIntegerParam("Value", Value);
  // The rectangle is stored as raw bytes, and LoadParams reads it back from "Rect" when no
  // "Position" is present.
  params.CreateBytesParam("Rect", RectToBytes(Rect));
  params.CreateIntegerParam("Color", Color);
  return true;
}

bool TAnalyticsCounter::LoadParams(TCommParams& params) {
  try {
    ID = params.ReadIntegerParam("ID");
    Name = params.ReadStringParam("Name", true, "");
    Value = params.ReadIntegerParam("Value");
    Color = params.ReadIntegerParam("Color");
    // "Position" wins over "Rect", so a parameter set holding both is read in the older record
    // form through RecordBytesToRect.
    if (params.ParamExists("Position")) return RecordBytesToRect(params.ReadBytesParam("Position", true), Rect);
    return BytesToRect(params.ReadBytesParam("Rect", true), Rect);
  } catch (...) {
    // Fields read before the failing read keep their newly loaded values; nothing is rolled back.
    return false;
  }
}

bool TAnalyticsZone::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("ID", ID);
  params.CreateStringParam("Name", Name);
  params.CreateIntegerParam("Color", Color);
  params.CreateIntegerParam("ZoneStyle", static_cast<std::int32_t>(ZoneStyle));
  params.CreateBytesParam("Area", PointArrayToBytes(Area));
  return true;
}

bool TAnalyticsZone::LoadParams(TCommParams& params) {
  try {
    ID = params.ReadIntegerParam("ID");
    Name = params.ReadStringParam("Name", true, "");
    Color = params.ReadIntegerParam("Color");
    // The integer is cast without a range check, so unlisted numbers are kept as they are.
    ZoneStyle = static_cast<TAnalyticsZoneStyle>(params.ReadIntegerParam("ZoneStyle"));
    if (params.ParamExists("Position")) return ParamsToPointArray(params.ReadBytesParam("Position", true), Area);
    return BytesToPointArray(params.ReadBytesParam("Area", true), Area);
  } catch (...) {
    return false;
  }
}

int TAnalyticsCounterList::Locate(std::int32_t id) const {
  // This is a linear scan, so with duplicate IDs only the first counter is ever found.
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i]->ID == id) return i;
  return -1;
}

TAnalyticsZone* TAnalyticsZoneList::Locate(std::int32_t zoneID) const {
  for (const auto& zone : *this)
    if (zone->ID == zoneID) return zone.get();
  return nullptr;
}

TAnalyticsZone* TAnalyticsZoneList::Locate(std::string_view zoneName) const {
  for (const auto& zone : *this)
    if (TextEquals(zone->Name, zoneName)) return zone.get();
  return nullptr;
}

}  // namespace sentrova::analytics

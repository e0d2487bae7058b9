#pragma once
// Counters and zones an analytics engine reports for a stream, with their
// owning lists and the size of the reference frame their coordinates refer to.
// The older key "Position" is a rectangle record for counters but a point list
// for zones.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/analytics/UAnalyticsObjects.h"

namespace sentrova::analytics {

// Integer on the wire; other numbers are carried as they are.
enum class TAnalyticsZoneStyle : std::int32_t { azsNotDefined = 0, azsTripwire = 1, azsPolygon = 2 };

class TAnalyticsCounter : public TSerializableObject {
 public:
  // "ID", "Name", "Value", "Rect" (16 bytes), "Color".
  bool SaveParams(TCommParams& params) override;
  // "ID", "Value" and "Color" are required; the rectangle comes from "Position"
  // (record form) when present, else from "Rect".
  bool LoadParams(TCommParams& params) override;

  std::int32_t ID = 0;
  std::string Name;
  std::int32_t Value = 0;
  TRect Rect;
  std::int32_t Color = 0;
};

class TAnalyticsZone : public TSerializableObject {
 public:
  // "ID", "Name", "Color", "ZoneStyle", "Area" (raw point array).
  bool SaveParams(TCommParams& params) override;
  // "ID", "Color" and "ZoneStyle" are required; the points come from "Position"
  // (older point list) when present, else from "Area" (none when missing).
  bool LoadParams(TCommParams& params) override;

  std::int32_t ID = 0;
  std::string Name;
  std::int32_t Color = 0;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  TPointArray Area;
};

class TAnalyticsCounterList : public TAnalyticsFrameList<TAnalyticsCounter> {
 public:
  using TAnalyticsFrameList::TAnalyticsFrameList;
  // Index of the first counter with that ID; -1 when none.
  int Locate(std::int32_t id) const;
};

class TAnalyticsZoneList : public TAnalyticsFrameList<TAnalyticsZone> {
 public:
  using TAnalyticsFrameList::TAnalyticsFrameList;
  // The first zone with that ID, or nullptr.
  TAnalyticsZone* Locate(std::int32_t zoneID) const;
  // The first zone whose Name equals zoneName without regard to letter case.
  TAnalyticsZone* Locate(std::string_view zoneName) const;
};

}  // namespace sentrova::analytics

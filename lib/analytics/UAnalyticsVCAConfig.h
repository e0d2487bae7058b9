#pragma once
// The configuration of one camera channel of the VCA engine: engine features
// and tracker, camera tamper detection, camera calibration, zones (each with
// its thirteen rules and an object class filter), counters that count rule
// events per zone, and the object classes the engine tells apart. Several of
// these records serve the VCA Core configuration too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/analytics/UAnalyticsLibrary.h"
#include "lib/analytics/UAnalyticsVCARules.h"
#include "lib/analytics/UAnalyticsZones.h"
#include "lib/analytics/UVirtualScene.Types.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics {

// Ordinals travel; numbers outside a list are carried as they are.
enum class TAnalyticsVCAZoneType : std::uint8_t { vztDetection, vztNonDetection };
BOOST_DESCRIBE_ENUM(TAnalyticsVCAZoneType, vztDetection, vztNonDetection)
enum class TAnalyticsVCATrackerDetectionPoint : std::uint8_t { tdpDefault, tdpCentroid, tdpMidbottom };
BOOST_DESCRIBE_ENUM(TAnalyticsVCATrackerDetectionPoint, tdpDefault, tdpCentroid, tdpMidbottom)
enum class TAnalyticsVCAObjectClassLogic : std::uint8_t { vclInclude, vclExclude };
BOOST_DESCRIBE_ENUM(TAnalyticsVCAObjectClassLogic, vclInclude, vclExclude)

// "OBT", "ARO", "CTL", "CSC".
struct TAnalyticsVCAFeatures : TAnalyticsKeyedRecord<TAnalyticsVCAFeatures> {
  bool ObjectTracking = true;
  bool AbRmObjects = true;
  bool CountingLine = true;
  bool CameraShakeCancellation = false;
  friend bool operator==(const TAnalyticsVCAFeatures&, const TAnalyticsVCAFeatures&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAFeatures, (), (ObjectTracking, AbRmObjects, CountingLine, CameraShakeCancellation))

// "MOS", "OHT", "TDP".
struct TAnalyticsVCATracker : TAnalyticsKeyedRecord<TAnalyticsVCATracker> {
  std::int32_t MinimumObjectSize = 10;
  std::int32_t ObjectHoldOnTime = 60;
  TAnalyticsVCATrackerDetectionPoint DetectionPoint = TAnalyticsVCATrackerDetectionPoint::tdpDefault;
  friend bool operator==(const TAnalyticsVCATracker&, const TAnalyticsVCATracker&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCATracker, (), (MinimumObjectSize, ObjectHoldOnTime, DetectionPoint))

// "ART".
struct TAnalyticsVCAEvents : TAnalyticsKeyedRecord<TAnalyticsVCAEvents> {
  std::int32_t RetriggerTime = 5;
  friend bool operator==(const TAnalyticsVCAEvents&, const TAnalyticsVCAEvents&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAEvents, (), (RetriggerTime))

// "FTR", "TRK", "EVT".
struct TAnalyticsVCAAdvanced : TAnalyticsKeyedRecord<TAnalyticsVCAAdvanced> {
  TAnalyticsVCAFeatures Features;
  TAnalyticsVCATracker Tracker;
  TAnalyticsVCAEvents Events;
  friend bool operator==(const TAnalyticsVCAAdvanced&, const TAnalyticsVCAAdvanced&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAAdvanced, (), (Features, Tracker, Events))

// "ACT", "RTM", "TTM", "TAR", "LGT", "EAC" (the older "AAC" text is read when
// "EAC" is absent or empty).
struct TAnalyticsVCATamper : TAnalyticsKeyedRecord<TAnalyticsVCATamper> {
  bool Active = false;
  std::int32_t RearmTime = 0;
  std::int32_t TamperTime = 20;
  std::int32_t TamperAreaPercent = 50;
  bool ChangeLights = false;
  sentrova::events::TEventActions EventActions;
  friend bool operator==(const TAnalyticsVCATamper&, const TAnalyticsVCATamper&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCATamper, (),
                      (Active, RearmTime, TamperTime, TamperAreaPercent, ChangeLights, EventActions))

// "HGT", "TLT", "PAN", "RLL", "FOV", "HUN", "SUN".
struct TAnalyticsVCACalibration : TAnalyticsKeyedRecord<TAnalyticsVCACalibration> {
  double Height = 10.0;
  double Tilt = 30.0;
  double Pan = 0.0;
  double Roll = 0.0;
  double FOV = 40.0;
  std::uint32_t HeightUnits = 0;
  std::uint32_t SpeedUnits = 0;

  // The camera of the scene from these values (the grid keeps its defaults).
  TVirtualSceneParams ToVirtualSceneParams() const;
  // The camera values and both units from the scene.
  void FromVirtualSceneParams(const TVirtualSceneParams& params);
  friend bool operator==(const TAnalyticsVCACalibration&, const TAnalyticsVCACalibration&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACalibration, (), (Height, Tilt, Pan, Roll, FOV, HeightUnits, SpeedUnits))

// The zone's object class filter: "LO", then "CO" and "ID<i>" (class IDs, each
// required when reading).
struct TAnalyticsVCAObjectsClass : TAnalyticsKeyedRecord<TAnalyticsVCAObjectsClass> {
  TAnalyticsVCAObjectClassLogic Logic = TAnalyticsVCAObjectClassLogic::vclInclude;
  std::vector<std::int32_t> TrackObjs;
  friend bool operator==(const TAnalyticsVCAObjectsClass&, const TAnalyticsVCAObjectsClass&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAObjectsClass, (), (Logic, TrackObjs))

// "ID", "NAM", "CLR", "CO" (points), "ZTP", "ZSL", "XWR", "YHR", "PTX<i>" and
// "PTY<i>" (each required when reading), "RLS", "COB". The points lie in a
// frame XWidthRef wide and YHeightRef high.
struct TAnalyticsVCAZone : TAnalyticsKeyedRecord<TAnalyticsVCAZone> {
  std::int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TAnalyticsVCAZoneType ZoneType = TAnalyticsVCAZoneType::vztDetection;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  std::int32_t XWidthRef = 0;
  std::int32_t YHeightRef = 0;
  TPointArray Points;
  TAnalyticsVCARules Rules;
  TAnalyticsVCAObjectsClass ClassObject;

  // Fills zone (ID, Name, the colour value, the style and the unscaled
  // points) and returns it; nullptr for nullptr.
  TAnalyticsZone* SaveToAnalyticsZone(TAnalyticsZone* zone) const;
  friend bool operator==(const TAnalyticsVCAZone&, const TAnalyticsVCAZone&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAZone, (),
                      (ID, Name, Color, ZoneType, ZoneStyle, XWidthRef, YHeightRef, Points, Rules, ClassObject))

// "CO" and "ZN<i>" (each required when reading).
struct TAnalyticsVCAZones : TAnalyticsKeyedRecord<TAnalyticsVCAZones> {
  std::vector<TAnalyticsVCAZone> Zones;
  // The first zone named name without regard to letter case; -1 when none.
  int Locate(std::string_view name) const;
  // The first zone with that ID; -1 when none.
  int Locate(std::int32_t id) const;
  friend bool operator==(const TAnalyticsVCAZones&, const TAnalyticsVCAZones&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAZones, (), (Zones))

// One counted rule of one zone: "ZID" (absent reads as 0), "RTP".
struct TAnalyticsVCASubCounter : TAnalyticsKeyedRecord<TAnalyticsVCASubCounter> {
  std::int32_t ZoneID = -1;
  TAnalyticsVCARuleType RuleType = TAnalyticsVCARuleType::vcrNone;
  friend bool operator==(const TAnalyticsVCASubCounter&, const TAnalyticsVCASubCounter&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCASubCounter, (), (ZoneID, RuleType))

// "CO" and "SUB<i>" (Bytes, each required when reading).
struct TAnalyticsVCASubCounters : TAnalyticsKeyedRecord<TAnalyticsVCASubCounters> {
  std::vector<TAnalyticsVCASubCounter> SubCounters;
  friend bool operator==(const TAnalyticsVCASubCounters&, const TAnalyticsVCASubCounters&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCASubCounters, (), (SubCounters))

// "ID", "DES", "CLR", "POS" (a missing or damaged rectangle reads as empty),
// "RFW", "RFH", "SCI", "SCD", "SCO".
struct TAnalyticsVCACounter : TAnalyticsKeyedRecord<TAnalyticsVCACounter> {
  std::int32_t ID = -1;
  std::string Description;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TRect Position;
  std::int32_t XWidthRef = 0;
  std::int32_t YHeightRef = 0;
  TAnalyticsVCASubCounters SubCountersIncrement;
  TAnalyticsVCASubCounters SubCountersDecrement;
  TAnalyticsVCASubCounters SubCountersInstant;
  friend bool operator==(const TAnalyticsVCACounter&, const TAnalyticsVCACounter&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACounter, (),
                      (ID, Description, Color, Position, XWidthRef, YHeightRef, SubCountersIncrement,
                       SubCountersDecrement, SubCountersInstant))

// "CO" and "CT<i>" (each required when reading).
struct TAnalyticsVCACounters : TAnalyticsKeyedRecord<TAnalyticsVCACounters> {
  std::vector<TAnalyticsVCACounter> Counters;
  // The first counter with that ID; -1 when none.
  int Locate(std::int32_t id) const;
  friend bool operator==(const TAnalyticsVCACounters&, const TAnalyticsVCACounters&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACounters, (), (Counters))

// "ALO", "AUP".
struct TAnalyticsVCAArea : TAnalyticsKeyedRecord<TAnalyticsVCAArea> {
  std::int32_t AreaLo = 0;
  std::int32_t AreaUp = 2000;
  void Clear() { AreaLo = AreaUp = 0; }
  friend bool operator==(const TAnalyticsVCAArea&, const TAnalyticsVCAArea&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAArea, (), (AreaLo, AreaUp))

// "SLO", "SUP".
struct TAnalyticsVCASpeed : TAnalyticsKeyedRecord<TAnalyticsVCASpeed> {
  std::int32_t SpeedLo = 0;
  std::int32_t SpeedUp = 200;
  void Clear() { SpeedLo = SpeedUp = 0; }
  friend bool operator==(const TAnalyticsVCASpeed&, const TAnalyticsVCASpeed&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCASpeed, (), (SpeedLo, SpeedUp))

// "ENB", "NAM", "CID", "AST", "SST" (both limit records required when reading).
struct TAnalyticsVCAClassObject : TAnalyticsKeyedRecord<TAnalyticsVCAClassObject> {
  bool Enable = true;
  std::string Name;
  std::int32_t ClsObjectId = 0;
  TAnalyticsVCAArea AreaSetting;
  TAnalyticsVCASpeed SpeedSetting;
  // Disabled, no name, ID 0, all limits 0.
  void Clear();
  friend bool operator==(const TAnalyticsVCAClassObject&, const TAnalyticsVCAClassObject&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAClassObject, (), (Enable, Name, ClsObjectId, AreaSetting, SpeedSetting))

// The three built-in classes (person, group of people, vehicle) with their
// translated names and limits.
std::vector<TAnalyticsVCAClassObject> DefaultVCAClassObjects();

// "CO" and "CL<i>" (each required when reading); the defaults are the three
// built-in classes.
struct TAnalyticsVCAClassObjects : TAnalyticsKeyedRecord<TAnalyticsVCAClassObjects> {
  std::vector<TAnalyticsVCAClassObject> ClassObjects = DefaultVCAClassObjects();
  friend bool operator==(const TAnalyticsVCAClassObjects&, const TAnalyticsVCAClassObjects&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCAClassObjects, (), (ClassObjects))

// "ADV", "TMP", "CCL", "ZNS", "CNT", "CSO"; reading stops at the first section
// that fails, the later ones keeping their defaults.
struct TAnalyticsConfigurationDataVCA : TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCA> {
  TAnalyticsVCAAdvanced Advanced;
  TAnalyticsVCATamper Tamper;
  TAnalyticsVCACalibration CameraCalibration;
  TAnalyticsVCAZones Zones;
  TAnalyticsVCACounters Counters;
  TAnalyticsVCAClassObjects ClassObjects;

  // Drops the zones' class filters that name no class object, and the sub
  // counters whose zone is missing or whose rule there is not active.
  void Validate();
  friend bool operator==(const TAnalyticsConfigurationDataVCA&, const TAnalyticsConfigurationDataVCA&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataVCA, (),
                      (Advanced, Tamper, CameraCalibration, Zones, Counters, ClassObjects))

// Shared by the zone records of both VCA engines.
namespace vca_zones {
// Fills zone (ID, Name, the colour value, the style and the unscaled points)
// and returns it; nullptr for nullptr.
template <class Z>
TAnalyticsZone* SaveToAnalyticsZone(const Z& from, TAnalyticsZone* zone) {
  if (!zone) return nullptr;
  zone->ID = from.ID;
  zone->Name = from.Name;
  zone->Color = static_cast<std::int32_t>(AnalyticsColorToColor(from.Color));
  zone->ZoneStyle = from.ZoneStyle;
  zone->Area = from.Points;
  return zone;
}
// The index of the first item for which match holds; -1 when none.
template <class V, class Fn>
int IndexWhere(const V& items, Fn&& match) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (match(items[i])) return static_cast<int>(i);
  return -1;
}
}  // namespace vca_zones

extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAFeatures>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCATracker>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAEvents>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAAdvanced>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCATamper>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACalibration>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAObjectsClass>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAZone>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAZones>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCASubCounter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCASubCounters>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACounter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACounters>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAArea>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCASpeed>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAClassObject>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCAClassObjects>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCA>;

}  // namespace sentrova::analytics

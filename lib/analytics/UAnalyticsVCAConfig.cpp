/*
 * Gives each VCA analytics record its key table for the keyed-record template, instantiates the
 * template for each record, and adds helpers: default object classes, camera calibration
 * conversion to and from virtual scene parameters, zone and counter lookup, and Validate. The
 * sections refer to one another by id. Zones list the object class ids they track, and
 * sub-counters name a zone id and a rule type. Validate drops every reference that no longer
 * resolves, so calling it after classes, zones or rules change keeps these links consistent.
 */
#include "lib/analytics/UAnalyticsVCAConfig.h"

#include <algorithm>

#include "lib/analytics/UAnalyticsRecordWalker.h"
#include "lib/base/UTraducao.h"

namespace sentrova::analytics {

using namespace record_walker;
using sentrova::base::TextEquals;

// The keys of each record, in writing order.
static TKeys RecordKeysOf(const TAnalyticsConfigurationDataVCA*) {
  static constexpr TRecordKey keys[] = {{"Advanced", "ADV"}, {"Tamper", "TMP"},   {"CameraCalibration", "CCL"},
                                        {"Zones", "ZNS"},    {"Counters", "CNT"}, {"ClassObjects", "CSO"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAAdvanced*) {
  static constexpr TRecordKey keys[] = {{"Features", "FTR"}, {"Tracker", "TRK"}, {"Events", "EVT"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAFeatures*) {
  static constexpr TRecordKey keys[] = {{"ObjectTracking", "OBT"},
                                        {"AbRmObjects", "ARO"},
                                        {"CountingLine", "CTL"},
                                        {"CameraShakeCancellation", "CSC"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCATracker*) {
  static constexpr TRecordKey keys[] = {
      {"MinimumObjectSize", "MOS"}, {"ObjectHoldOnTime", "OHT"}, {"DetectionPoint", "TDP"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAEvents*) {
  static constexpr TRecordKey keys[] = {{"RetriggerTime", "ART"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCATamper*) {
  static constexpr TRecordKey keys[] = {{"Active", "ACT"},     {"RearmTime", "RTM"},         {"TamperTime", "TTM"},
                                        {"TamperAreaPercent", "TAR"}, {"ChangeLights", "LGT"}, {"EventActions", "EAC"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACalibration*) {
  static constexpr TRecordKey keys[] = {{"Height", "HGT"}, {"Tilt", "TLT"},        {"Pan", "PAN"},
                                        {"Roll", "RLL"},   {"FOV", "FOV"},         {"HeightUnits", "HUN"},
                                        {"SpeedUnits", "SUN"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAObjectsClass*) {
  // TrackObjs is a list of class ids. Its count goes under "CO" and each id under the "ID" prefix.
  // kStrict, as on the Sentrova size rectangles, makes it required when reading.
  static constexpr TRecordKey keys[] = {{"Logic", "LO"}, {"TrackObjs", "CO", kStrict, "ID"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAZone*) {
  // As in the Sentrova zone, Points is split. Its count is written fourth and its coordinates
  // after XWidthRef and YHeightRef, so the frame size always comes before the points.
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},          {"Name", "NAM"},           {"Color", "CLR"},     {"Points", "CO", kCountOnly},
      {"ZoneType", "ZTP"},   {"ZoneStyle", "ZSL"},      {"XWidthRef", "XWR"}, {"YHeightRef", "YHR"},
      {"Points", "CO", kItemsOnly}, {"Rules", "RLS"},   {"ClassObject", "COB"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAZones*) {
  static constexpr TRecordKey keys[] = {{"Zones", "CO", 0, "ZN"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCASubCounter*) {
  static constexpr TRecordKey keys[] = {{"ZoneID", "ZID", kFallback, {}, 0}, {"RuleType", "RTP"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCASubCounters*) {
  static constexpr TRecordKey keys[] = {{"SubCounters", "CO", 0, "SUB"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACounter*) {
  // Counters keep their frame size under "RFW" and "RFH", not the "XWR" and "YHR" that zones use.
  // Each of the three sub-counter lists is a separate nested record.
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},          {"Description", "DES"},          {"Color", "CLR"},
      {"Position", "POS", kLenient}, {"XWidthRef", "RFW"},    {"YHeightRef", "RFH"},
      {"SubCountersIncrement", "SCI"}, {"SubCountersDecrement", "SCD"}, {"SubCountersInstant", "SCO"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACounters*) {
  static constexpr TRecordKey keys[] = {{"Counters", "CO", 0, "CT"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAArea*) {
  static constexpr TRecordKey keys[] = {{"AreaLo", "ALO"}, {"AreaUp", "AUP"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCASpeed*) {
  static constexpr TRecordKey keys[] = {{"SpeedLo", "SLO"}, {"SpeedUp", "SUP"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAClassObject*) {
  // kStrict makes both range records required when reading.
  static constexpr TRecordKey keys[] = {{"Enable", "ENB"},
                                        {"Name", "NAM"},
                                        {"ClsObjectId", "CID"},
                                        {"AreaSetting", "AST", kStrict},
                                        {"SpeedSetting", "SST", kStrict}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCAClassObjects*) {
  static constexpr TRecordKey keys[] = {{"ClassObjects", "CO", 0, "CL"}};
  return keys;
}

SENTROVA_KEYED_RECORD_MEMBERS

template struct TAnalyticsKeyedRecord<TAnalyticsVCAFeatures>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCATracker>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAEvents>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAAdvanced>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCATamper>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACalibration>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAObjectsClass>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAZone>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAZones>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCASubCounter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCASubCounters>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACounter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACounters>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAArea>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCASpeed>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAClassObject>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCAClassObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCA>;

// Builds three default classes with ids 0, 1 and 2. Their area ranges are 5–20, 21–39 and 40–1000,
// and their speed ranges are 0–20, 0–20 and 0–200. For whole-number areas the ranges meet without
// overlap, so an area from 5 to 1000 falls in exactly one class. Names are looked up by text id
// through TranslateText.
std::vector<TAnalyticsVCAClassObject> DefaultVCAClassObjects() {
  using sentrova::base::TranslateText;
  // Every field not set here, Enable included, keeps the value of a freshly constructed
  // TAnalyticsVCAClassObject.
  auto make = [](const char* textId, std::int32_t id, TAnalyticsVCAArea area, TAnalyticsVCASpeed speed) {
    TAnalyticsVCAClassObject item;
    item.Name = TranslateText(textId);
    item.ClsObjectId = id;
    item.AreaSetting = area;
    item.SpeedSetting = speed;
    return item;
  };
  auto area = [](std::int32_t lo, std::int32_t up) {
    TAnalyticsVCAArea a;
    a.AreaLo = lo;
    a.AreaUp = up;
    return a;
  };
  auto speed = [](std::int32_t lo, std::int32_t up) {
    TAnalyticsVCASpeed s;
    s.SpeedLo = lo;
    s.SpeedUp = up;
    return s;
  };
  return {make("IDS_41011", 0, area(5, 20), speed(0, 20)), make("IDS_41012", 1, area(21, 39), speed(0, 20)),
          make("IDS_41013", 2, area(40, 1000), speed(0, 200))};
}

void TAnalyticsVCAClassObject::Clear() {
  Enable = false;
  Name.clear();
  ClsObjectId = 0;
  AreaSetting.Clear();
  SpeedSetting.Clear();
}

// The calibration values are narrowed to float. HeightUnits goes through uint8 first, so only its
// low byte reaches MeasurementUnit, and SpeedUnits is not carried over.
TVirtualSceneParams TAnalyticsVCACalibration::ToVirtualSceneParams() const {
  TVirtualSceneParams params;
  params.Camera.Height = static_cast<float>(Height);
  params.Camera.TiltAngle = static_cast<float>(Tilt);
  params.Camera.FOV = static_cast<float>(FOV);
  params.Camera.Pan = static_cast<float>(Pan);
  params.Camera.Roll = static_cast<float>(Roll);
  params.MeasurementUnit = static_cast<TVirtualSceneMeasurementUnit>(static_cast<std::uint8_t>(HeightUnits));
  return params;
}

void TAnalyticsVCACalibration::FromVirtualSceneParams(const TVirtualSceneParams& params) {
  Height = params.Camera.Height;
  Tilt = params.Camera.TiltAngle;
  FOV = params.Camera.FOV;
  Pan = params.Camera.Pan;
  Roll = params.Camera.Roll;
  // The scene has one measurement unit, so both unit fields receive it. For example, a
  // MeasurementUnit of 1 sets HeightUnits and SpeedUnits to 1, and any earlier differing
  // SpeedUnits is lost.
  HeightUnits = SpeedUnits = static_cast<std::uint32_t>(params.MeasurementUnit);
}

TAnalyticsZone* TAnalyticsVCAZone::SaveToAnalyticsZone(TAnalyticsZone* zone) const {
  return vca_zones::SaveToAnalyticsZone(*this, zone);
}

// The name match goes through TextEquals, which ignores letter case, and the first match wins.
int TAnalyticsVCAZones::Locate(std::string_view name) const {
  return vca_zones::IndexWhere(Zones, [&](const auto& z) { return TextEquals(z.Name, name); });
}

// Validate uses this ID lookup to resolve sub-counters. With duplicate IDs, only the first zone is
// ever seen.
int TAnalyticsVCAZones::Locate(std::int32_t id) const {
  return vca_zones::IndexWhere(Zones, [&](const auto& z) { return z.ID == id; });
}

int TAnalyticsVCACounters::Locate(std::int32_t id) const {
  return vca_zones::IndexWhere(Counters, [&](const auto& c) { return c.ID == id; });
}

// Works in two passes. First, each zone drops the ids in TrackObjs that no class object carries:
// with classes 0, 1 and 2, a TrackObjs of {1, 5} becomes {1}. Second, each counter's increment,
// decrement and instant lists drop every sub-counter whose ZoneID matches no zone, or whose zone
// does not have the sub-counter's RuleType activated. No zone is removed, so the second pass sees
// the same zones as the first.
void TAnalyticsConfigurationDataVCA::Validate() {
  auto hasClass = [&](std::int32_t id) {
    // This is a linear search for each id, so the first pass costs tracked ids times class
    // objects.
    return std::any_of(ClassObjects.ClassObjects.begin(), ClassObjects.ClassObjects.end(),
                       [&](const auto& c) { return c.ClsObjectId == id; });
  };
  for (auto& zone : Zones.Zones) std::erase_if(zone.ClassObject.TrackObjs, [&](std::int32_t id) { return !hasClass(id); });

  auto dangling = [&](const TAnalyticsVCASubCounter& sub) {
    // A negative index means no zone has this ID. The check comes before the index is used, so
    // Zones is never indexed with -1.
    const int index = Zones.Locate(sub.ZoneID);
    return index < 0 || !Zones.Zones[static_cast<std::size_t>(index)].Rules.IsRuleActivated(sub.RuleType);
  };
  for (auto& counter : Counters.Counters)
    for (auto* list : {&counter.SubCountersIncrement, &counter.SubCountersDecrement, &counter.SubCountersInstant})
      std::erase_if(list->SubCounters, dangling);
}

}  // namespace sentrova::analytics

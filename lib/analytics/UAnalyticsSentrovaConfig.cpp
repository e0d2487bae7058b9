/*
 * Gives each Sentrova analytics record its table of short keys, which the keyed-record template
 * uses to write and read that record. It then instantiates the template for every record here. The
 * key tables are static, so only code in this file, those instantiations included, can call them.
 * A zone can be turned into a generic polygon zone, and the zone list can be searched by name.
 */
#include "lib/analytics/UAnalyticsSentrovaConfig.h"

#include "lib/analytics/UAnalyticsRecordWalker.h"

namespace sentrova::analytics {

using namespace sentrova::base;
using sentrova::events::TEventActions;

using namespace record_walker;

// The keys of each record, in writing order.
static TKeys RecordKeysOf(const TAnalyticsConfigurationDataSentrova*) {
  // FaceDetect is written before Zones, so a reader meets the face-detection switch first.
  static constexpr TRecordKey keys[] = {{"FaceDetect", "FCD"}, {"Zones", "ZNS"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaFaceDetect*) {
  static constexpr TRecordKey keys[] = {{"Active", "ACT"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaZones*) {
  // The fourth field is the item prefix: the zone count goes under "CO" and zone i under "ZN"
  // followed by i.
  static constexpr TRecordKey keys[] = {{"Zones", "CO", 0, "ZN"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaZone*) {
  // Points appears twice. kCountOnly writes its count fourth, and kItemsOnly writes its
  // coordinates after XWidthRef and YHeightRef, so the frame size comes before the points.
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},         {"Name", "NAM"},        {"Color", "CLR"},          {"Points", "CO", kCountOnly},
      {"XWidthRef", "XWR"}, {"YHeightRef", "YHR"}, {"Points", "CO", kItemsOnly}, {"Rules", "RLS"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaRules*) {
  static constexpr TRecordKey keys[] = {{"AbandonedObjectsRule", "FOJ"}, {"RemovedObjectsRule", "MOJ"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaRuleAbandonedObjects*) {
  static constexpr TRecordKey keys[] = {{"Active", "ACT"},        {"RearmTime", "RTM"},
                                        {"AbandonedObjectsTime", "FTM"}, {"IntersectArea", "ITA"},
                                        {"ObjectSize", "OSZ"},    {"EventActions", "EAC"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsSentrovaRuleRemovedObjects*) {
  static constexpr TRecordKey keys[] = {
      {"Active", "ACT"}, {"RearmTime", "RTM"}, {"AlarmTime", "ATM"}, {"EventActions", "EAC"}};
  return keys;
}
static TKeys RecordKeysOf(const TSentrovaAnalyticsSizeObjects*) {
  static constexpr TRecordKey keys[] = {{"Max", "MAX", kStrict}, {"Min", "MIN", kStrict}};
  return keys;
}

SENTROVA_KEYED_RECORD_MEMBERS

template struct TAnalyticsKeyedRecord<TSentrovaAnalyticsSizeObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaRuleAbandonedObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaRuleRemovedObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaRules>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaZone>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaZones>;
template struct TAnalyticsKeyedRecord<TAnalyticsSentrovaFaceDetect>;
template struct TAnalyticsKeyedRecord<TAnalyticsConfigurationDataSentrova>;

TAnalyticsZone* TAnalyticsSentrovaZone::SaveToAnalyticsZone(TAnalyticsZone* zone) const {
  if (!zone) return nullptr;
  zone->ID = ID;
  zone->Name = Name;
  // The analytics colour is converted to a colour value, and that value is stored as an int32.
  zone->Color = static_cast<std::int32_t>(AnalyticsColorToColor(Color));
  // Sentrova zones are always polygons. The points are copied as they stand, in the XWidthRef by
  // YHeightRef frame, which the generic zone is not given.
  zone->ZoneStyle = TAnalyticsZoneStyle::azsPolygon;
  zone->Area = Points;
  return zone;
}

// A linear scan that returns the first match, so a later zone with a duplicate name is never
// found. The size_t index is narrowed to int.
int TAnalyticsSentrovaZones::Locate(std::string_view name) const {
  for (std::size_t i = 0; i < Zones.size(); ++i)
    if (TextEquals(Zones[i].Name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace sentrova::analytics

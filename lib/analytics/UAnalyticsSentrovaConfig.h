#pragma once
// The configuration of the maker's own analytics engine: a face-detection
// switch and polygon zones, each with an abandoned-object and a removed-object
// rule. Each record writes itself into a fresh parameter set under short keys
// ("FCD", "ZNS", ...), nested records as Bytes holding their own set; its
// Deserialize starts from the defaults, never raises, and keeps what it read
// before a failing section.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/analytics/UAnalyticsLibrary.h"
#include "lib/analytics/UAnalyticsZones.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics {

// SetDefaults, Serialize and Deserialize of every record here, from its field
// table of keys.
template <class T>
using TAnalyticsSentrovaRecord = TAnalyticsKeyedRecord<T>;

// The size limits of an abandoned object: "MAX", "MIN" (rectangle records,
// both required when reading).
struct TSentrovaAnalyticsSizeObjects : TAnalyticsSentrovaRecord<TSentrovaAnalyticsSizeObjects> {
  TRect Max;
  TRect Min;
};
BOOST_DESCRIBE_STRUCT(TSentrovaAnalyticsSizeObjects, (), (Max, Min))

// "ACT", "RTM", "FTM", "ITA", "OSZ", "EAC" (the older "AAC" text is read too).
struct TAnalyticsSentrovaRuleAbandonedObjects : TAnalyticsSentrovaRecord<TAnalyticsSentrovaRuleAbandonedObjects> {
  bool Active = false;
  std::int32_t RearmTime = 0;
  std::int32_t AbandonedObjectsTime = 20;
  bool IntersectArea = false;
  TSentrovaAnalyticsSizeObjects ObjectSize;
  sentrova::events::TEventActions EventActions;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaRuleAbandonedObjects, (),
                      (Active, RearmTime, AbandonedObjectsTime, IntersectArea, ObjectSize, EventActions))

// "ACT", "RTM", "ATM", "EAC" (and the older "AAC").
struct TAnalyticsSentrovaRuleRemovedObjects : TAnalyticsSentrovaRecord<TAnalyticsSentrovaRuleRemovedObjects> {
  bool Active = false;
  std::int32_t RearmTime = 0;
  std::int32_t AlarmTime = 20;
  sentrova::events::TEventActions EventActions;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaRuleRemovedObjects, (), (Active, RearmTime, AlarmTime, EventActions))

// "FOJ", "MOJ".
struct TAnalyticsSentrovaRules : TAnalyticsSentrovaRecord<TAnalyticsSentrovaRules> {
  TAnalyticsSentrovaRuleAbandonedObjects AbandonedObjectsRule;
  TAnalyticsSentrovaRuleRemovedObjects RemovedObjectsRule;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaRules, (), (AbandonedObjectsRule, RemovedObjectsRule))

// "ID", "NAM", "CLR", "CO" (points), "XWR", "YHR", "PTX<i>" and "PTY<i>" for
// each point, "RLS". The points are a polygon in a frame XWidthRef wide and
// YHeightRef high; every announced point is required when reading.
struct TAnalyticsSentrovaZone : TAnalyticsSentrovaRecord<TAnalyticsSentrovaZone> {
  std::int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TPointArray Points;
  TAnalyticsSentrovaRules Rules;
  std::int32_t XWidthRef = 0;
  std::int32_t YHeightRef = 0;

  // Fills zone (ID, Name, the colour value, the polygon style and the points)
  // and returns it; nullptr for nullptr.
  TAnalyticsZone* SaveToAnalyticsZone(TAnalyticsZone* zone) const;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaZone, (), (ID, Name, Color, Points, Rules, XWidthRef, YHeightRef))

// "CO" and "ZN<i>" for each zone (each required when reading).
struct TAnalyticsSentrovaZones : TAnalyticsSentrovaRecord<TAnalyticsSentrovaZones> {
  std::vector<TAnalyticsSentrovaZone> Zones;
  // Index of the first zone named name without regard to letter case; -1 when none.
  int Locate(std::string_view name) const;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaZones, (), (Zones))

// "ACT".
struct TAnalyticsSentrovaFaceDetect : TAnalyticsSentrovaRecord<TAnalyticsSentrovaFaceDetect> {
  bool Active = false;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsSentrovaFaceDetect, (), (Active))

// "FCD", "ZNS".
struct TAnalyticsConfigurationDataSentrova : TAnalyticsSentrovaRecord<TAnalyticsConfigurationDataSentrova> {
  TAnalyticsSentrovaFaceDetect FaceDetect;
  TAnalyticsSentrovaZones Zones;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataSentrova, (), (FaceDetect, Zones))

}  // namespace sentrova::analytics

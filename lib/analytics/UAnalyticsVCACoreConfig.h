#pragma once
// The configuration of one camera channel of the VCA Core engine: zones,
// counters, the rule graph of observables, camera tamper detection,
// calibration, object classes and tracker settings. Besides storage it tells
// which zone an event of a rule belongs to, which object classes the chosen
// tracking engine offers, and gives the zones in the common zone form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/analytics/UAnalyticsVCACoreObservables.h"
#include "lib/analytics/UAnalyticsZones.h"

namespace sentrova::analytics {

// Ordinals travel; numbers outside a list are carried as they are.
enum class TAnalyticsVCACoreTrackingEngine : std::uint8_t {
  teObjectTracker, teDeepLearningPeopleTracker, teDeepLearningObjectTracker, teDeepLearningSkeletonTracker,
  teHandObjectTracker,
};
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreTrackingEngine, teObjectTracker, teDeepLearningPeopleTracker,
                    teDeepLearningObjectTracker, teDeepLearningSkeletonTracker, teHandObjectTracker)
enum class TAnalyticsVCACoreTrackerDetectionPoint : std::uint8_t { dpAutomatic, dpCentre, dpBottomMid };
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreTrackerDetectionPoint, dpAutomatic, dpCentre, dpBottomMid)
enum class TAnalyticsVCACoreSceneChangeDetectionType : std::uint8_t { scDisabled, scAutomatic, scManual, scAdaptive };
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreSceneChangeDetectionType, scDisabled, scAutomatic, scManual, scAdaptive)

// "ID", "NAM", "CLR", "CO" (points), "ZTP", "ZSL", "XWR", "YHR", "PTX<i>" and
// "PTY<i>" (each required when reading). The points lie in a frame XWidthRef
// wide and YHeightRef high.
struct TAnalyticsVCACoreZone : TAnalyticsKeyedRecord<TAnalyticsVCACoreZone> {
  std::int32_t ID = 0;
  std::string Name;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TAnalyticsVCAZoneType ZoneType = TAnalyticsVCAZoneType::vztDetection;
  TAnalyticsZoneStyle ZoneStyle = TAnalyticsZoneStyle::azsNotDefined;
  std::int32_t XWidthRef = 0;
  std::int32_t YHeightRef = 0;
  TPointArray Points;

  // Fills zone (ID, Name, the colour value, the style and the unscaled
  // points) and returns it; nullptr for nullptr.
  TAnalyticsZone* SaveToAnalyticsZone(TAnalyticsZone* zone) const;
  friend bool operator==(const TAnalyticsVCACoreZone&, const TAnalyticsVCACoreZone&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreZone, (), (ID, Name, Color, ZoneType, ZoneStyle, XWidthRef, YHeightRef, Points))

// "CO" and "ZN<i>" (each required when reading).
struct TAnalyticsVCACoreZones : TAnalyticsKeyedRecord<TAnalyticsVCACoreZones> {
  std::vector<TAnalyticsVCACoreZone> Zones;
  // The first zone named name without regard to letter case; -1 when none.
  int Locate(std::string_view name) const;
  // The first zone with that ID; -1 when none.
  int Locate(std::int32_t id) const;
  // Fills list with the zones in the common form, their points scaled to the
  // first zone's reference frame, which becomes the list's size (left as it
  // was when there are no zones). An axis whose own reference is 0 stays
  // unscaled.
  void MakeList(TAnalyticsZoneList& list) const;
  friend bool operator==(const TAnalyticsVCACoreZones&, const TAnalyticsVCACoreZones&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreZones, (), (Zones))

// "ID", "DES", "CLR", "POS" (a missing or damaged rectangle reads as empty),
// "RFW", "RFH", then the observable ID lists "SCI", "SCD", "SCO", "SCR", each a
// Bytes value holding "CO" and "SUB<i>" (each required when reading).
struct TAnalyticsVCACoreCounter : TAnalyticsKeyedRecord<TAnalyticsVCACoreCounter> {
  std::int32_t ID = -1;
  std::string Description;
  TAnalyticsColor Color = TAnalyticsColor::caNone;
  TRect Position;
  std::int32_t XWidthRef = 0;
  std::int32_t YHeightRef = 0;
  std::vector<std::int32_t> SubCountersIncrement;
  std::vector<std::int32_t> SubCountersDecrement;
  std::vector<std::int32_t> SubCountersOccupancy;
  std::vector<std::int32_t> SubCountersReset;
  friend bool operator==(const TAnalyticsVCACoreCounter&, const TAnalyticsVCACoreCounter&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreCounter, (),
                      (ID, Description, Color, Position, XWidthRef, YHeightRef, SubCountersIncrement,
                       SubCountersDecrement, SubCountersOccupancy, SubCountersReset))

// "CO" and "CT<i>" (each required when reading).
struct TAnalyticsVCACoreCounters : TAnalyticsKeyedRecord<TAnalyticsVCACoreCounters> {
  std::vector<TAnalyticsVCACoreCounter> Counters;
  void Add(const TAnalyticsVCACoreCounter& counter) { Counters.push_back(counter); }
  friend bool operator==(const TAnalyticsVCACoreCounters&, const TAnalyticsVCACoreCounters&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreCounters, (), (Counters))

// "ACT", "CLB".
struct TAnalyticsVCACoreCalibration : TAnalyticsKeyedRecord<TAnalyticsVCACoreCalibration> {
  bool Activate = true;
  TAnalyticsVCACalibration Data;
  friend bool operator==(const TAnalyticsVCACoreCalibration&, const TAnalyticsVCACoreCalibration&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreCalibration, (), (Activate, Data))

// "STT", "SHT", "MOS", "MAX", "RIM", "DPT", "STH", "DLC".
struct TAnalyticsVCACoreTracker : TAnalyticsKeyedRecord<TAnalyticsVCACoreTracker> {
  std::int32_t StationaryTime = 5;
  std::int32_t StationaryHoldOnTime = 60;
  std::int32_t MinimumObjectSize = 10;
  std::int32_t MaximumObjectSize = 21600;
  bool RequireInitialMovement = true;
  TAnalyticsVCACoreTrackerDetectionPoint DetectionPoint = TAnalyticsVCACoreTrackerDetectionPoint::dpAutomatic;
  std::int32_t SensitivityThreshold = 4;
  bool DeepLearningClassifier = false;
  friend bool operator==(const TAnalyticsVCACoreTracker&, const TAnalyticsVCACoreTracker&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreTracker, (),
                      (StationaryTime, StationaryHoldOnTime, MinimumObjectSize, MaximumObjectSize,
                       RequireInitialMovement, DetectionPoint, SensitivityThreshold, DeepLearningClassifier))

// "SDT", "STT", "SAT".
struct TAnalyticsVCACoreSceneChange : TAnalyticsKeyedRecord<TAnalyticsVCACoreSceneChange> {
  TAnalyticsVCACoreSceneChangeDetectionType DetectionType = TAnalyticsVCACoreSceneChangeDetectionType::scAutomatic;
  std::int32_t TimeThreshold = 10;
  std::int32_t AreaThreshold = 50;
  friend bool operator==(const TAnalyticsVCACoreSceneChange&, const TAnalyticsVCACoreSceneChange&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreSceneChange, (), (DetectionType, TimeThreshold, AreaThreshold))

// "TEG", "TRK", "EVT", "SCH", "CBF".
struct TAnalyticsVCACoreAdvanced : TAnalyticsKeyedRecord<TAnalyticsVCACoreAdvanced> {
  TAnalyticsVCACoreTrackingEngine TrackingEngine = TAnalyticsVCACoreTrackingEngine::teObjectTracker;
  TAnalyticsVCACoreTracker Tracker;
  TAnalyticsVCAEvents Events;
  TAnalyticsVCACoreSceneChange SceneChange;
  bool CalibrationFiltering = false;
  friend bool operator==(const TAnalyticsVCACoreAdvanced&, const TAnalyticsVCACoreAdvanced&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCACoreAdvanced, (),
                      (TrackingEngine, Tracker, Events, SceneChange, CalibrationFiltering))

// The folder "VCACore.ini" is read from: the running module's folder unless
// set (tests point it elsewhere; an empty folder restores the default).
std::string VCACoreIniFolder();
void SetVCACoreIniFolder(std::string folder);

// Appends one enabled class object (ID 0, limits 0) per comma-separated item
// of key in section "ObjectClasses" of "VCACore.ini"; nothing when the file or
// the section is missing. The file is read anew on every call.
void AddIniClassObjects(TAnalyticsVCAClassObjects& classes, std::string_view key);

// "ZNS", "CNT", "OBS", "TMP", "CCL", "CSO", "ADV"; reading stops at the first
// section that fails, the later ones keeping their defaults.
struct TAnalyticsConfigurationDataVCACore : TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCACore> {
  TAnalyticsVCACoreZones Zones;
  TAnalyticsVCACoreCounters Counters;
  TAnalyticsVCACoreObservables Observables;
  TAnalyticsVCATamper Tamper;
  TAnalyticsVCACoreCalibration Calibration;
  TAnalyticsVCAClassObjects ClassObjects;
  TAnalyticsVCACoreAdvanced Advanced;

  // Replaces this record by the conversion of vca.
  void ImportFromVCA(const TAnalyticsConfigurationDataVCA& vca);
  // The name of the zone behind the events of the observable named eventName
  // raising eventType, following observable inputs to their zone; empty when
  // none (also for a cycle of observables).
  std::string GetZoneName(TAnalyticsEventType eventType, std::string_view eventName) const;
  // The object classes of the configured tracking engine.
  TAnalyticsVCAClassObjects GetDefaultClassObjects() const;
  friend bool operator==(const TAnalyticsConfigurationDataVCACore&, const TAnalyticsConfigurationDataVCACore&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConfigurationDataVCACore, (),
                      (Zones, Counters, Observables, Tamper, Calibration, ClassObjects, Advanced))

extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreZone>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreZones>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCounter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCounters>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCalibration>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreTracker>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreSceneChange>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreAdvanced>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCACore>;

}  // namespace sentrova::analytics

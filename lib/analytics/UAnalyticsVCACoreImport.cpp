/*
 * Converts a VCA configuration into a VCA Core one by filling a target that the importer does not
 * own. ImportFromVCA clears the target, copies the zones, and turns each active rule of each zone
 * into a serialized observable with the next free observable ID. For each rule it records a link
 * from (zone ID, rule type) to the new ID. The counters are imported after the zones and use these
 * links to turn their sub counters into observable IDs. The counters take observable IDs from the
 * same sequence, and also draw a separate counter ID. The order zones, then rules, then counters
 * is what makes the links available when counters need them.
 */
#include "lib/analytics/UAnalyticsVCACoreImport.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsVCACoreConfig.h"

namespace sentrova::analytics {

using TImporter = TAnalyticsConfigurationDataVCACoreDataImporter;
using enum TAnalyticsVCARuleType;
using enum TAnalyticsVCACoreObservableType;

// A linear scan in insertion order, so when a zone ID and rule type pair was linked twice, the
// earliest NewID wins.
std::int32_t TImporter::TRuleLinkList::GetNewID(std::int32_t oldZoneID, TAnalyticsVCARuleType oldRuleType) const {
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i].OldZoneID == oldZoneID && (*this)[i].OldRuleType == oldRuleType) return (*this)[i].NewID;
  return -1;
}

TImporter::TAnalyticsConfigurationDataVCACoreDataImporter(TAnalyticsConfigurationDataVCACore* vcaCoreData)
    : vcaCoreData_(vcaCoreData) {
  if (!vcaCoreData) throw std::invalid_argument("VCA Core Data not provided");
}

namespace {

// Only the centroid and mid-bottom points have a VCA Core counterpart; every other tracker point
// becomes dpAutomatic.
TAnalyticsVCACoreTrackerDetectionPoint ToVCACoreDetectionPoint(TAnalyticsVCATrackerDetectionPoint point) {
  switch (point) {
    case TAnalyticsVCATrackerDetectionPoint::tdpCentroid: return TAnalyticsVCACoreTrackerDetectionPoint::dpCentre;
    case TAnalyticsVCATrackerDetectionPoint::tdpMidbottom: return TAnalyticsVCACoreTrackerDetectionPoint::dpBottomMid;
    default: return TAnalyticsVCACoreTrackerDetectionPoint::dpAutomatic;
  }
}

// value * 65535 / (reference - 1), rounded half to even; 0 for a reference of
// 1 or less (no span to scale over).
std::int32_t NormalizedCoordinate(std::int32_t value, std::int32_t reference) {
  if (reference <= 1) return 0;
  // For example, value 50 with reference 101 gives 50 * 65535 / 100 = 32767.5, which rounds to the
  // even 32768.
  return static_cast<std::int32_t>(sentrova::base::RoundHalfEven(ScaleToNormalizedCoordinate(value, reference)));
}

}  // namespace

void TImporter::ImportFromVCA(const TAnalyticsConfigurationDataVCA& vca) {
  TAnalyticsConfigurationDataVCACore& target = *vcaCoreData_;
  // Clearing first makes the import a replacement: the zones, observables and counters below are
  // appended to empty lists.
  target.SetDefaults();
  // Both ID sequences restart at 0 for each import, so observable and counter IDs are dense from 0
  // in the order they are created.
  nextObservableID_ = 0;
  nextCounterID_ = 0;
  ImportZones(vca);
  // Counters must come after the zones, because GetLinkedObservableIDs can only find rules whose
  // links ImportZoneRules has already made.
  ImportCounters(vca);
  target.Tamper = vca.Tamper;
  // Calibration is switched on regardless of the source, and the camera calibration data is taken
  // over unchanged.
  target.Calibration.Activate = true;
  target.Calibration.Data = vca.CameraCalibration;
  target.ClassObjects = vca.ClassObjects;
  auto& advanced = target.Advanced;
  advanced.TrackingEngine = TAnalyticsVCACoreTrackingEngine::teObjectTracker;
  advanced.Tracker.StationaryHoldOnTime = vca.Advanced.Tracker.ObjectHoldOnTime;
  advanced.Tracker.MinimumObjectSize = vca.Advanced.Tracker.MinimumObjectSize;
  advanced.Tracker.DetectionPoint = ToVCACoreDetectionPoint(vca.Advanced.Tracker.DetectionPoint);
  advanced.Events.RetriggerTime = vca.Advanced.Events.RetriggerTime;
}

void TImporter::ImportZones(const TAnalyticsConfigurationDataVCA& vca) {
  // Each zone's rules are imported right after the zone, so a zone's observables get consecutive
  // IDs in the fixed rule order below.
  for (const auto& zone : vca.Zones.Zones) {
    TAnalyticsVCACoreZone core;
    core.ID = zone.ID;
    core.Name = zone.Name;
    core.Color = zone.Color;
    core.ZoneType = zone.ZoneType;
    core.ZoneStyle = zone.ZoneStyle;
    core.Points = zone.Points;
    core.XWidthRef = zone.XWidthRef;
    core.YHeightRef = zone.YHeightRef;
    vcaCoreData_->Zones.Zones.push_back(core);
    ImportZoneRules(zone);
  }
}

void TImporter::ImportZoneRules(const TAnalyticsVCAZone& zone) {
  const TAnalyticsVCARules& rules = zone.Rules;
  auto& observables = vcaCoreData_->Observables;
  // Fills the general block of a new observable of the zone and appends it;
  // linked rules get their link.
  auto add = [&](auto record, TAnalyticsVCACoreObservableType type, TAnalyticsEventType nameType,
                 const sentrova::events::TEventActions* actions, TAnalyticsVCARuleType link, auto&& setKind) {
    // Binds to the record itself for general-only kinds and to its General member otherwise, so
    // the same code fills both shapes.
    TVCACoreObservableData& general = [&]() -> TVCACoreObservableData& {
      if constexpr (std::is_same_v<decltype(record), TVCACoreObservableData>) return record;
      else return record.General;
    }();
    general.ID = nextObservableID_;
    // For example, a zone named "Door" with an active enter rule gives "Door - " followed by the
    // enter event's text.
    general.Name = zone.Name + " - " + AnalyticsEventTypeToText(nameType);
    general.Input = zone.ID;
    // Counting lines pass nullptr, which leaves the record's default event actions in place.
    if (actions) general.EventActions = *actions;
    setKind(record);
    // The kind-specific fields are set by setKind before serializing, so they end up in the stored
    // bytes.
    observables.AddObservable({type, record.Serialize()});
    // Links are made only for rules a counter can refer to; vcrNone skips the link, as for the
    // hidden presence below.
    if (link != vcrNone) ruleLinks_->Add(TRuleLink::Create(nextObservableID_, zone.ID, link));
    ++nextObservableID_;
  };
  auto none = [](auto&) {};
  using Ev = TAnalyticsEventType;

  if (rules.Presence.Active)
    add(TVCACoreObservableDataPresence{}, vcoPresence, Ev::aePresence, &rules.Presence.EventActions, vcrPresence, none);
  if (rules.Enter.Active)
    add(TVCACoreObservableData{}, vcoEnter, Ev::aeEnter, &rules.Enter.EventActions, vcrEnter, none);
  if (rules.Exit.Active) add(TVCACoreObservableData{}, vcoExit, Ev::aeExit, &rules.Exit.EventActions, vcrExit, none);
  if (rules.Appear.Active)
    add(TVCACoreObservableData{}, vcoAppear, Ev::aeAppear, &rules.Appear.EventActions, vcrAppear, none);
  if (rules.Disappear.Active)
    add(TVCACoreObservableData{}, vcoDisappear, Ev::aeDisappear, &rules.Disappear.EventActions, vcrDisappear, none);
  if (rules.Stopped.Active)
    add(TVCACoreObservableDataStopped{}, vcoStopped, Ev::aeStopped, &rules.Stopped.EventActions, vcrStop,
        [&](auto& r) { r.Duration = rules.Stopped.StoppedTime; });
  if (rules.DirectionFilter.Active)
    add(TVCACoreObservableDataDirection{}, vcoDirection, Ev::aeDirectionFilter, &rules.DirectionFilter.EventActions,
        vcrDirection, [&](auto& r) {
          // C++ % and / truncate toward zero, as the engine expects.
          r.Angle = (-270 - rules.DirectionFilter.Direction) % 360;
          // For example, an AcceptanceAngle of 90 gives 45, while 200 gives 100, which is capped
          // to 90.
          r.AngleThreshold = std::min(rules.DirectionFilter.AcceptanceAngle / 2, 90);
        });
  if (rules.SpeedFilter.Active) {
    // A hidden presence observable feeds the speed filter.
    const std::int32_t presenceID = nextObservableID_;
    // This presence has its events switched off and gets no rule link, so only the speed filter
    // below reports and can be counted.
    add(TVCACoreObservableDataPresence{}, vcoPresence, Ev::aeSpeedFilter, &rules.Presence.EventActions, vcrNone,
        [](auto& r) { r.General.EventsActivated = false; });
    add(TVCACoreObservableDataSpeedFilter{}, vcoSpeedFilter, Ev::aeSpeedFilter, &rules.SpeedFilter.EventActions,
        vcrSpeed, [&](auto& r) {
          // Chains the speed filter to the presence instead of to the zone, replacing the zone ID
          // that add set as the input.
          r.General.Input = presenceID;
          r.General.Dependents = {presenceID};
          r.MinSpeed = rules.SpeedFilter.LowerBound;
          r.MaxSpeed = rules.SpeedFilter.UpperBound;
        });
  }
  if (rules.Loitering.Active)
    add(TVCACoreObservableDataDwell{}, vcoDwell, Ev::aeLoitering, &rules.Loitering.EventActions, vcrDwell,
        [&](auto& r) { r.Interval = rules.Loitering.LoiteringTime * 1000; });
  if (rules.Tailgating.Active)
    add(TVCACoreObservableDataTailgating{}, vcoTailgating, Ev::aeTailgating, &rules.Tailgating.EventActions,
        vcrTailgating, [&](auto& r) { r.Duration = rules.Tailgating.Threshold * 1000; });
  const auto& line = rules.CountingLine;
  // Returns a setter for one direction; the line is captured by reference and the direction is a
  // string literal, so both outlive the add call.
  auto lineFields = [&](const char* direction) {
    return [&line, direction](auto& r) {
      r.Direction = direction;
      r.EnableCalibration = line.UseCalibration;
      r.CalibrationWidth = static_cast<float>(line.Width / 100);
      r.ShadowFilter = line.ShadowFilter;
    };
  };
  // Directions A and B each become their own line counter observable, with their own link, so
  // counters can count either one alone.
  if (line.DirectionA)
    add(TVCACoreObservableDataLineCounter{}, vcoCountingLine, Ev::aeCountingLineA, nullptr, vcrCountingLineA,
        lineFields("A"));
  if (line.DirectionB)
    add(TVCACoreObservableDataLineCounter{}, vcoCountingLine, Ev::aeCountingLineB, nullptr, vcrCountingLineB,
        lineFields("B"));
  if (rules.AbandonedObjects.Active)
    add(TVCACoreObservableData{}, vcoAbandoned, Ev::aeAbandonedObjects, &rules.AbandonedObjects.EventActions,
        vcrAbandonedObjects, none);
  if (rules.RemovedObjects.Active)
    add(TVCACoreObservableData{}, vcoRemoved, Ev::aeRemovedObjects, &rules.RemovedObjects.EventActions,
        vcrRemovedObjects, none);
}

void TImporter::ImportCounters(const TAnalyticsConfigurationDataVCA& vca) {
  for (const auto& counter : vca.Counters.Counters) {
    TVCACoreObservableDataCounter record;
    // The observable ID continues the sequence after all zone rules; for example, after 4 rule
    // observables the first counter is observable 4 and counter 0.
    record.General.ID = nextObservableID_;
    record.General.Name = counter.Description;
    record.General.EventsActivated = false;
    record.X = NormalizedCoordinate(counter.Position.Left, counter.XWidthRef);
    record.Y = NormalizedCoordinate(counter.Position.Top, counter.YHeightRef);
    record.Increments = GetLinkedObservableIDs(counter.SubCountersIncrement);
    record.Decrements = GetLinkedObservableIDs(counter.SubCountersDecrement);
    record.Occupancy = GetLinkedObservableIDs(counter.SubCountersInstant);
    record.CounterID = nextCounterID_;
    // Dependents become the union of the lists in first-seen order, so Increments {3,5} and
    // Decrements {5,7} give {3,5,7}.
    for (const auto* ids : {&record.Increments, &record.Decrements, &record.Occupancy, &record.Reset})
      AddMissingIDs(*ids, record.General.Dependents);
    vcaCoreData_->Observables.AddObservable({vcoCounter, record.Serialize()});
    ++nextObservableID_;

    TAnalyticsVCACoreCounter core;
    core.ID = nextCounterID_;
    core.Description = counter.Description;
    core.Color = counter.Color;
    core.Position = counter.Position;
    core.XWidthRef = counter.XWidthRef;
    core.YHeightRef = counter.YHeightRef;
    core.SubCountersIncrement = record.Increments;
    core.SubCountersDecrement = record.Decrements;
    core.SubCountersOccupancy = record.Occupancy;
    // The VCA Core counter carries the same ID as the observable's CounterID, which ties the two
    // together.
    vcaCoreData_->Counters.Add(core);
    ++nextCounterID_;
  }
}

std::vector<std::int32_t> TImporter::GetLinkedObservableIDs(const TAnalyticsVCASubCounters& subCounters) const {
  std::vector<std::int32_t> ids;
  for (const auto& sub : subCounters.SubCounters) {
    const std::int32_t id = ruleLinks_->GetNewID(sub.ZoneID, sub.RuleType);
    // A sub counter whose zone rule was inactive or has no link yields -1 and is left out, so the
    // result can be shorter than the input.
    if (id >= 0) ids.push_back(id);
  }
  return ids;
}

void TImporter::AddMissingIDs(const std::vector<std::int32_t>& ids, std::vector<std::int32_t>& list) {
  // Keeps the order of ids and costs one scan of list per id.
  for (std::int32_t id : ids)
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace sentrova::analytics

/*
 * Supplies the key table for each VCA rule record, giving every field a long name and a
 * three-letter tag in writing order. It then instantiates the keyed-record template once for each
 * rule type and for the rules container. Every rule except the counting line shares the same first
 * two keys and the same last key, so one macro builds those tables and places any extra keys
 * between them. The file also rounds the counting line width and maps a rule type to whether that
 * rule is switched on.
 */
#include "lib/analytics/UAnalyticsVCARules.h"

#include "lib/analytics/UAnalyticsRecordWalker.h"

namespace sentrova::analytics {

using namespace record_walker;

// The keys of each record, in writing order.
#define SENTROVA_VCA_RULE_KEYS(T, ...)                                                        \
  static TKeys RecordKeysOf(const T*) {                                                     \
    static constexpr TRecordKey keys[] = {                                                  \
        {"Active", "ACT"}, {"RearmTime", "RTM"} __VA_OPT__(, ) __VA_ARGS__, {"EventActions", "EAC"}}; \
    return keys;                                                                            \
  }
// __VA_OPT__ emits the separating comma only when extra keys follow. Presence therefore yields
// ACT, RTM, EAC, while Stopped yields ACT, RTM, STM, EAC. Both match the header's field order.
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARulePresence)
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleEnter)
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleExit)
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleAppear)
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleDisappear)
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleStopped, {"StoppedTime", "STM"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleDirectionFilter, {"Direction", "DTN"}, {"AcceptanceAngle", "AGL"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleSpeedFilter, {"LowerBound", "LBD"}, {"UpperBound", "UBD"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleLoitering, {"LoiteringTime", "LTT"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleTailgating, {"Trigger", "TRG"}, {"Threshold", "THR"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleAbandonedObjects, {"AbandonedTime", "ATM"})
SENTROVA_VCA_RULE_KEYS(TAnalyticsVCARuleRemovedObjects, {"RemovedTime", "RMT"})
#undef SENTROVA_VCA_RULE_KEYS

static TKeys RecordKeysOf(const TAnalyticsVCARuleCountingLine*) {
  // The counting line has no Active, RearmTime or EventActions field, so its table is written out
  // by hand. It lists the five keys in the header's field order.
  static constexpr TRecordKey keys[] = {{"DirectionA", "DRA"},
                                        {"DirectionB", "DRB"},
                                        {"UseCalibration", "UCB"},
                                        {"Width", "WID"},
                                        {"ShadowFilter", "SHW"}};
  return keys;
}
// The container has one key per nested rule record, in member declaration order.
static TKeys RecordKeysOf(const TAnalyticsVCARules*) {
  static constexpr TRecordKey keys[] = {
      {"Presence", "PSC"},      {"Enter", "ETR"},          {"Exit", "EXT"},       {"Appear", "APP"},
      {"Disappear", "DPP"},     {"Stopped", "STP"},        {"DirectionFilter", "DFT"},
      {"SpeedFilter", "SFT"},   {"Loitering", "LTR"},      {"Tailgating", "TLG"}, {"CountingLine", "CTL"},
      {"AbandonedObjects", "ABO"}, {"RemovedObjects", "RMO"}};
  return keys;
}

SENTROVA_KEYED_RECORD_MEMBERS

template struct TAnalyticsKeyedRecord<TAnalyticsVCARulePresence>;
// These explicit instantiations match the header's extern template declarations, so other
// translation units use these definitions instead of instantiating their own.
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleEnter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleExit>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleAppear>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleDisappear>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleStopped>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleDirectionFilter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleSpeedFilter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleLoitering>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleTailgating>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleCountingLine>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleAbandonedObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleRemovedObjects>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCARules>;

void TAnalyticsVCARuleCountingLine::SetWidth(double newWidth) {
  // The value is scaled to hundredths, rounded half to even, then scaled back. For example, 6.125
  // becomes 612.5, rounds to 612 and gives 6.12, while 6.135 becomes 613.5, rounds to 614 and
  // gives 6.14.
  Width = sentrova::base::RoundHalfEven(newWidth * 100) * 0.01;
}

// vcrStop reads Stopped and vcrDwell reads Loitering. The two line directions read DirectionA and
// DirectionB because the counting line has no Active flag.
bool TAnalyticsVCARules::IsRuleActivated(TAnalyticsVCARuleType ruleType) const {
  using enum TAnalyticsVCARuleType;
  switch (ruleType) {
    case vcrNone: return true;
    case vcrPresence: return Presence.Active;
    case vcrEnter: return Enter.Active;
    case vcrExit: return Exit.Active;
    case vcrAppear: return Appear.Active;
    case vcrDisappear: return Disappear.Active;
    case vcrStop: return Stopped.Active;
    case vcrDwell: return Loitering.Active;
    case vcrDirection: return DirectionFilter.Active;
    case vcrSpeed: return SpeedFilter.Active;
    case vcrTailgating: return Tailgating.Active;
    case vcrCountingLineA: return CountingLine.DirectionA;
    case vcrCountingLineB: return CountingLine.DirectionB;
    case vcrAbandonedObjects: return AbandonedObjects.Active;
    case vcrRemovedObjects: return RemovedObjects.Active;
    // vcrArea, and any value outside the listed enumerators, falls through to the false return.
    case vcrArea: break;
  }
  return false;
}

}  // namespace sentrova::analytics

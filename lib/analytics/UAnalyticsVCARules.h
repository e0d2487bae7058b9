#pragma once
// The thirteen rules every zone of a VCA configuration carries (presence,
// enter, exit, appear, disappear, stopped, direction, speed, loitering,
// tailgating, counting line, abandoned and removed objects), each with its
// parameters, re-arm time and event actions, and the rule type that names a
// rule of a zone wherever another record refers to it.
#include <cstdint>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics {

// Ordinals travel.
enum class TAnalyticsVCARuleType : std::uint8_t {
  vcrNone, vcrPresence, vcrEnter, vcrExit, vcrAppear, vcrDisappear, vcrStop, vcrDwell, vcrDirection, vcrSpeed,
  vcrArea, vcrTailgating, vcrCountingLineA, vcrCountingLineB, vcrAbandonedObjects, vcrRemovedObjects,
};
BOOST_DESCRIBE_ENUM(TAnalyticsVCARuleType, vcrNone, vcrPresence, vcrEnter, vcrExit, vcrAppear, vcrDisappear, vcrStop,
                    vcrDwell, vcrDirection, vcrSpeed, vcrArea, vcrTailgating, vcrCountingLineA, vcrCountingLineB,
                    vcrAbandonedObjects, vcrRemovedObjects)

enum class TAnalyticsVCATailgatingTriggerType : std::uint8_t { vttTracker, vttLine };
BOOST_DESCRIBE_ENUM(TAnalyticsVCATailgatingTriggerType, vttTracker, vttLine)

// The fields every rule but the counting line starts with ("ACT", "RTM") and
// ends with ("EAC"; the older "AAC" text is read when "EAC" is absent or empty).
#define SENTROVA_VCA_RULE_BODY(T)                                   \
  bool Active = false;                                              \
  std::int32_t RearmTime = 0;                                       \
  sentrova::events::TEventActions EventActions;                     \
  friend bool operator==(const T&, const T&) = default;

struct TAnalyticsVCARulePresence : TAnalyticsKeyedRecord<TAnalyticsVCARulePresence> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARulePresence)
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARulePresence, (), (Active, RearmTime, EventActions))
struct TAnalyticsVCARuleEnter : TAnalyticsKeyedRecord<TAnalyticsVCARuleEnter> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleEnter)
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleEnter, (), (Active, RearmTime, EventActions))
struct TAnalyticsVCARuleExit : TAnalyticsKeyedRecord<TAnalyticsVCARuleExit> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleExit)
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleExit, (), (Active, RearmTime, EventActions))
struct TAnalyticsVCARuleAppear : TAnalyticsKeyedRecord<TAnalyticsVCARuleAppear> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleAppear)
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleAppear, (), (Active, RearmTime, EventActions))
struct TAnalyticsVCARuleDisappear : TAnalyticsKeyedRecord<TAnalyticsVCARuleDisappear> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleDisappear)
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleDisappear, (), (Active, RearmTime, EventActions))
// "STM".
struct TAnalyticsVCARuleStopped : TAnalyticsKeyedRecord<TAnalyticsVCARuleStopped> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleStopped)
  std::int32_t StoppedTime = 5;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleStopped, (), (Active, RearmTime, StoppedTime, EventActions))
// "DTN", "AGL" (degrees).
struct TAnalyticsVCARuleDirectionFilter : TAnalyticsKeyedRecord<TAnalyticsVCARuleDirectionFilter> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleDirectionFilter)
  std::int32_t Direction = 90;
  std::int32_t AcceptanceAngle = 180;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleDirectionFilter, (),
                      (Active, RearmTime, Direction, AcceptanceAngle, EventActions))
// "LBD", "UBD".
struct TAnalyticsVCARuleSpeedFilter : TAnalyticsKeyedRecord<TAnalyticsVCARuleSpeedFilter> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleSpeedFilter)
  std::int32_t LowerBound = 0;
  std::int32_t UpperBound = 200;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleSpeedFilter, (), (Active, RearmTime, LowerBound, UpperBound, EventActions))
// "LTT" (seconds).
struct TAnalyticsVCARuleLoitering : TAnalyticsKeyedRecord<TAnalyticsVCARuleLoitering> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleLoitering)
  std::int32_t LoiteringTime = 20;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleLoitering, (), (Active, RearmTime, LoiteringTime, EventActions))
// "TRG", "THR" (seconds).
struct TAnalyticsVCARuleTailgating : TAnalyticsKeyedRecord<TAnalyticsVCARuleTailgating> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleTailgating)
  TAnalyticsVCATailgatingTriggerType Trigger = TAnalyticsVCATailgatingTriggerType::vttTracker;
  std::int32_t Threshold = 5;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleTailgating, (), (Active, RearmTime, Trigger, Threshold, EventActions))
// "ATM".
struct TAnalyticsVCARuleAbandonedObjects : TAnalyticsKeyedRecord<TAnalyticsVCARuleAbandonedObjects> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleAbandonedObjects)
  std::int32_t AbandonedTime = 20;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleAbandonedObjects, (), (Active, RearmTime, AbandonedTime, EventActions))
// "RMT".
struct TAnalyticsVCARuleRemovedObjects : TAnalyticsKeyedRecord<TAnalyticsVCARuleRemovedObjects> {
  SENTROVA_VCA_RULE_BODY(TAnalyticsVCARuleRemovedObjects)
  std::int32_t RemovedTime = 20;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleRemovedObjects, (), (Active, RearmTime, RemovedTime, EventActions))

#undef SENTROVA_VCA_RULE_BODY

// "DRA", "DRB", "UCB", "WID" (metres), "SHW"; each direction is a rule of its own.
struct TAnalyticsVCARuleCountingLine : TAnalyticsKeyedRecord<TAnalyticsVCARuleCountingLine> {
  bool DirectionA = false;
  bool DirectionB = false;
  bool UseCalibration = true;
  double Width = 6.1;
  bool ShadowFilter = false;
  // Width := newWidth rounded to two decimals (halves to even).
  void SetWidth(double newWidth);
  friend bool operator==(const TAnalyticsVCARuleCountingLine&, const TAnalyticsVCARuleCountingLine&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARuleCountingLine, (), (DirectionA, DirectionB, UseCalibration, Width, ShadowFilter))

// "PSC", "ETR", "EXT", "APP", "DPP", "STP", "DFT", "SFT", "LTR", "TLG", "CTL",
// "ABO", "RMO"; reading stops at the first rule that fails.
struct TAnalyticsVCARules : TAnalyticsKeyedRecord<TAnalyticsVCARules> {
  TAnalyticsVCARulePresence Presence;
  TAnalyticsVCARuleEnter Enter;
  TAnalyticsVCARuleExit Exit;
  TAnalyticsVCARuleAppear Appear;
  TAnalyticsVCARuleDisappear Disappear;
  TAnalyticsVCARuleStopped Stopped;
  TAnalyticsVCARuleDirectionFilter DirectionFilter;
  TAnalyticsVCARuleSpeedFilter SpeedFilter;
  TAnalyticsVCARuleLoitering Loitering;
  TAnalyticsVCARuleTailgating Tailgating;
  TAnalyticsVCARuleCountingLine CountingLine;
  TAnalyticsVCARuleAbandonedObjects AbandonedObjects;
  TAnalyticsVCARuleRemovedObjects RemovedObjects;

  // vcrNone is always active and vcrArea never; a line direction is active
  // when switched on; the others follow their rule's Active flag.
  bool IsRuleActivated(TAnalyticsVCARuleType ruleType) const;
  friend bool operator==(const TAnalyticsVCARules&, const TAnalyticsVCARules&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsVCARules, (),
                      (Presence, Enter, Exit, Appear, Disappear, Stopped, DirectionFilter, SpeedFilter, Loitering,
                       Tailgating, CountingLine, AbandonedObjects, RemovedObjects))

extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARulePresence>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleEnter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleExit>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleAppear>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleDisappear>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleStopped>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleDirectionFilter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleSpeedFilter>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleLoitering>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleTailgating>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleCountingLine>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleAbandonedObjects>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARuleRemovedObjects>;
extern template struct TAnalyticsKeyedRecord<TAnalyticsVCARules>;

}  // namespace sentrova::analytics

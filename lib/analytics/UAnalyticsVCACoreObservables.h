#pragma once
// The rule graph of a VCA Core configuration: each observable is one node, a
// zone rule (presence, enter, dwell, fall, ...) that takes a zone as input or
// a filter or operator (speed filter, logical And/Or/Not, counter, ...) that
// takes other observables. Every node has a general block (ID, name, input,
// dependents, events switch, event actions) and the parameters of its kind,
// kept as the bytes of its kind record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics {

// Ordinals 0 to 28; a node's kind travels as its stored name.
enum class TAnalyticsVCACoreObservableType : std::uint8_t {
  vcoNone, vcoAbandoned, vcoLogicalAnd, vcoLogicalOr, vcoLogicalNot, vcoAppear, vcoContinuously, vcoDwell,
  vcoCounter, vcoDirection, vcoDisappear, vcoEnter, vcoExit, vcoObjectFilter, vcoColourFilter, vcoSpeedFilter,
  vcoPresence, vcoDLPresence, vcoPrevious, vcoStopped, vcoTailgating, vcoCountingLine, vcoFall, vcoRepeatedly,
  vcoRetriggerFilter, vcoDirectionalCrossing, vcoFight, vcoHandsUp, vcoRemoved,
};
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreObservableType, vcoNone, vcoAbandoned, vcoLogicalAnd, vcoLogicalOr,
                    vcoLogicalNot, vcoAppear, vcoContinuously, vcoDwell, vcoCounter, vcoDirection, vcoDisappear,
                    vcoEnter, vcoExit, vcoObjectFilter, vcoColourFilter, vcoSpeedFilter, vcoPresence, vcoDLPresence,
                    vcoPrevious, vcoStopped, vcoTailgating, vcoCountingLine, vcoFall, vcoRepeatedly,
                    vcoRetriggerFilter, vcoDirectionalCrossing, vcoFight, vcoHandsUp, vcoRemoved)

enum class TAnalyticsVCACoreLogicalObservableType : std::uint8_t { aloNone, aloAnd, aloOr, aloNot };
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreLogicalObservableType, aloNone, aloAnd, aloOr, aloNot)

// Travels as its text ("none", ">", "<", ">=", "<=", "==", "!=").
enum class TAnalyticsVCACoreCounterOperator : std::uint8_t {
  coNone, coGreaterThan, coLessThan, coGreaterThanOrEqualTo, coLessThanOrEqualTo, coEqualTo, coNotEqualTo,
};
BOOST_DESCRIBE_ENUM(TAnalyticsVCACoreCounterOperator, coNone, coGreaterThan, coLessThan, coGreaterThanOrEqualTo,
                    coLessThanOrEqualTo, coEqualTo, coNotEqualTo)

// What a node's Input names.
enum TVCACoreObservableInputKind : std::int32_t { oikNone = 0, oikZone = 1, oikObservable = 2 };

// The kind table: stored name (empty for vcoNone and numbers outside the
// list), the event type raised and the input kind.
std::string ObservableTypeName(TAnalyticsVCACoreObservableType type);
// The first kind whose stored name equals name without regard to letter case
// (an empty name gives vcoNone; the presence name gives vcoPresence).
bool ObservableTypeFromName(std::string_view name, TAnalyticsVCACoreObservableType& type);
TAnalyticsEventType ObservableEventType(TAnalyticsVCACoreObservableType type);
TVCACoreObservableInputKind ObservableInputKind(TAnalyticsVCACoreObservableType type);
bool IsLogicalObservable(TAnalyticsVCACoreObservableType type);
std::string CounterOperatorToText(TAnalyticsVCACoreCounterOperator op);
// Exact (case-sensitive) match of the texts; anything else gives coNone.
TAnalyticsVCACoreCounterOperator CounterOperatorFromText(std::string_view text);
// The keyed form of the operator.
inline std::string KeyTextOf(TAnalyticsVCACoreCounterOperator op) { return CounterOperatorToText(op); }
inline void KeyTextTo(std::string_view text, TAnalyticsVCACoreCounterOperator& op) { op = CounterOperatorFromText(text); }

// The general block: "IND", "NAM", "ACT", "IPT", "EAC" (the older "AAC" text is
// read when "EAC" is absent or empty), "DCO" and "DPT<i>" (a missing element
// reads as -1).
struct TVCACoreObservableData : TAnalyticsKeyedRecord<TVCACoreObservableData> {
  std::int32_t ID = -1;
  std::string Name;
  bool EventsActivated = true;
  std::int32_t Input = -1;
  sentrova::events::TEventActions EventActions;
  std::vector<std::int32_t> Dependents;
  friend bool operator==(const TVCACoreObservableData&, const TVCACoreObservableData&) = default;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableData, (), (ID, Name, EventsActivated, Input, EventActions, Dependents))

// The kind records: "GNR" (the general block, whose own result is not used),
// then the kind's keys, each falling back to its default unless noted.
#define SENTROVA_VCA_CORE_KIND(T)                                 \
  TVCACoreObservableData General;                                 \
  friend bool operator==(const T&, const T&) = default;

// vcoPresence and vcoDLPresence.
struct TVCACoreObservableDataPresence : TAnalyticsKeyedRecord<TVCACoreObservableDataPresence> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataPresence)
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataPresence, (), (General))
// "LOG", "INA", "INB", "PTG".
struct TVCACoreObservableDataLogical : TAnalyticsKeyedRecord<TVCACoreObservableDataLogical> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataLogical)
  std::int32_t InputA = -1;
  std::int32_t InputB = -1;
  TAnalyticsVCACoreLogicalObservableType Logic = TAnalyticsVCACoreLogicalObservableType::aloNone;
  bool PerTarget = true;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataLogical, (), (General, InputA, InputB, Logic, PerTarget))
// "INT", "PTG".
struct TVCACoreObservableDataContinuously : TAnalyticsKeyedRecord<TVCACoreObservableDataContinuously> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataContinuously)
  std::int32_t Interval = 1000;
  bool PerTarget = true;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataContinuously, (), (General, Interval, PerTarget))
// "INT", "PTG".
struct TVCACoreObservableDataPrevious : TAnalyticsKeyedRecord<TVCACoreObservableDataPrevious> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataPrevious)
  std::int32_t Interval = 1000;
  bool PerTarget = true;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataPrevious, (), (General, Interval, PerTarget))
// "INT" (milliseconds).
struct TVCACoreObservableDataDwell : TAnalyticsKeyedRecord<TVCACoreObservableDataDwell> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataDwell)
  std::int32_t Interval = 1000;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataDwell, (), (General, Interval))
// "ICO"/"INC<i>", "DCO"/"DEC<i>", "OCO"/"OCC<i>", "RCO"/"RCC<i>" (observable
// IDs; a missing element reads as 0), "COI", "CPX", "CPY" (0..65535 across the
// image), "THV", "THO" (the operator's text).
struct TVCACoreObservableDataCounter : TAnalyticsKeyedRecord<TVCACoreObservableDataCounter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataCounter)
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::vector<std::int32_t> Increments;
  std::vector<std::int32_t> Decrements;
  std::vector<std::int32_t> Occupancy;
  std::vector<std::int32_t> Reset;
  std::int32_t ThresholdValue = 0;
  TAnalyticsVCACoreCounterOperator ThresholdOperator = TAnalyticsVCACoreCounterOperator::coNone;
  std::int32_t CounterID = -1;
  // The CounterID of a counter kind record's bytes; -1 when they cannot be read.
  static std::int32_t ReadCounterID(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataCounter, (),
                      (General, X, Y, Increments, Decrements, Occupancy, Reset, ThresholdValue, ThresholdOperator,
                       CounterID))
// "ANG", "ANT" (degrees).
struct TVCACoreObservableDataDirection : TAnalyticsKeyedRecord<TVCACoreObservableDataDirection> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataDirection)
  std::int32_t Angle = 0;
  std::int32_t AngleThreshold = 90;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataDirection, (), (General, Angle, AngleThreshold))
// "FCO"/"FIL<i>" (a missing element reads as empty), "DLT".
struct TVCACoreObservableDataObjectFilter : TAnalyticsKeyedRecord<TVCACoreObservableDataObjectFilter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataObjectFilter)
  std::vector<std::string> Filters;
  std::int32_t DLThreshold = 70;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataObjectFilter, (), (General, Filters, DLThreshold))
// "FCO"/"FIL<i>".
struct TVCACoreObservableDataColorFilter : TAnalyticsKeyedRecord<TVCACoreObservableDataColorFilter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataColorFilter)
  std::vector<std::string> Filters;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataColorFilter, (), (General, Filters))
// "MIN", "MAX".
struct TVCACoreObservableDataSpeedFilter : TAnalyticsKeyedRecord<TVCACoreObservableDataSpeedFilter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataSpeedFilter)
  std::int32_t MinSpeed = 0;
  std::int32_t MaxSpeed = 0;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataSpeedFilter, (), (General, MinSpeed, MaxSpeed))
// "DUR" (a missing value reads as 1000).
struct TVCACoreObservableDataStopped : TAnalyticsKeyedRecord<TVCACoreObservableDataStopped> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataStopped)
  std::int32_t Duration = 500;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataStopped, (), (General, Duration))
// "DUR".
struct TVCACoreObservableDataTailgating : TAnalyticsKeyedRecord<TVCACoreObservableDataTailgating> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataTailgating)
  std::int32_t Duration = 1000;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataTailgating, (), (General, Duration))
// "ECA", "DIR", "CAW", "SHF" (missing: True, empty, 0.1, True).
struct TVCACoreObservableDataLineCounter : TAnalyticsKeyedRecord<TVCACoreObservableDataLineCounter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataLineCounter)
  std::string Direction = "A";
  bool EnableCalibration = false;
  float CalibrationWidth = 0.1f;
  bool ShadowFilter = false;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataLineCounter, (),
                      (General, Direction, EnableCalibration, CalibrationWidth, ShadowFilter))
// "DUR", "CFD".
struct TVCACoreObservableDataFall : TAnalyticsKeyedRecord<TVCACoreObservableDataFall> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataFall)
  std::int32_t Duration = 2000;
  std::int32_t Confidence = 50;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataFall, (), (General, Duration, Confidence))
// "DUR", "EVC", "PTG".
struct TVCACoreObservableDataRepeatedly : TAnalyticsKeyedRecord<TVCACoreObservableDataRepeatedly> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataRepeatedly)
  std::int32_t Duration = 4000;
  std::int32_t EventCount = 3;
  bool PerTarget = true;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataRepeatedly, (), (General, Duration, EventCount, PerTarget))
// "INT".
struct TVCACoreObservableDataRetriggerFilter : TAnalyticsKeyedRecord<TVCACoreObservableDataRetriggerFilter> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataRetriggerFilter)
  std::int32_t Interval = 3000;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataRetriggerFilter, (), (General, Interval))
// "ANG", "ANT", "CTH", "FCO"/"FIL<i>".
struct TVCACoreObservableDataDirectionalCrossing
    : TAnalyticsKeyedRecord<TVCACoreObservableDataDirectionalCrossing> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataDirectionalCrossing)
  std::int32_t Angle = 0;
  std::int32_t AngleThreshold = 90;
  std::vector<std::string> Filters;
  std::int32_t ConfidenceThreshold = 70;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataDirectionalCrossing, (),
                      (General, Angle, AngleThreshold, Filters, ConfidenceThreshold))
// "DUR", "THR", "CTH".
struct TVCACoreObservableDataFight : TAnalyticsKeyedRecord<TVCACoreObservableDataFight> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataFight)
  std::int32_t Duration = 750;
  std::int32_t Threshold = 95;
  std::int32_t ContinuousThreshold = 50;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataFight, (), (General, Duration, Threshold, ContinuousThreshold))
// "DUR", "CTH".
struct TVCACoreObservableDataHandsUp : TAnalyticsKeyedRecord<TVCACoreObservableDataHandsUp> {
  SENTROVA_VCA_CORE_KIND(TVCACoreObservableDataHandsUp)
  std::int32_t Duration = 250;
  std::int32_t ConfidenceThreshold = 40;
};
BOOST_DESCRIBE_STRUCT(TVCACoreObservableDataHandsUp, (), (General, Duration, ConfidenceThreshold))

#undef SENTROVA_VCA_CORE_KIND

// One node: its kind and the bytes of its kind record (the general block
// itself for abandoned, appear, disappear, enter, exit and removed).
struct TAnalyticsVCACoreObservable {
  TAnalyticsVCACoreObservableType ObservableType = TAnalyticsVCACoreObservableType::vcoNone;
  TBytes ObservableData;

  TAnalyticsVCACoreObservable() = default;
  TAnalyticsVCACoreObservable(TAnalyticsVCACoreObservableType type, TBytes data)
      : ObservableType(type), ObservableData(std::move(data)) {}
  void SetData(TAnalyticsVCACoreObservableType type, TBytes data) {
    ObservableType = type;
    ObservableData = std::move(data);
  }
  void SetDefaults() { *this = {}; }

  // The general block of the kind record. False for vcoNone and numbers
  // outside the list (data untouched), and for bytes that cannot be read
  // (data then the empty block: ID 0, Input 0, events off).
  bool ReadGeneralData(TVCACoreObservableData& data) const;
  // Replaces the general block and keeps the kind's own parameters.
  void SetGeneralData(const TVCACoreObservableData& data);
  // The general block's values; empty, -1, -1 and empty actions when it cannot be read.
  std::string GetName() const;
  std::int32_t GetID() const;
  std::int32_t GetInputID() const;
  sentrova::events::TEventActions GetEventActions() const;
  // Replaces the event actions when the general block can be read.
  void SetEventActions(const sentrova::events::TEventActions& eventActions);

  friend bool operator==(const TAnalyticsVCACoreObservable&, const TAnalyticsVCACoreObservable&) = default;
};

// "OCO", then "OBT<i>" (the kind's stored name) and "OBD<i>" (its bytes) per
// node. A node whose name is not a kind is dropped when reading.
struct TAnalyticsVCACoreObservables {
  std::vector<TAnalyticsVCACoreObservable> Observables;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  void SetDefaults() { Observables.clear(); }
  void AddObservable(const TAnalyticsVCACoreObservable& observable) { Observables.push_back(observable); }
  // The first node whose GetID is observableID; -1 when none.
  int IndexOf(std::int32_t observableID) const;
  // A list of copies of the nodes, in order; the caller owns it.
  std::unique_ptr<sentrova::base::TSimpleDataList<TAnalyticsVCACoreObservable>> MakeList() const;

  friend bool operator==(const TAnalyticsVCACoreObservables&, const TAnalyticsVCACoreObservables&) = default;
};

extern template struct TAnalyticsKeyedRecord<TVCACoreObservableData>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataPresence>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataLogical>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataContinuously>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataPrevious>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDwell>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataCounter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDirection>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataObjectFilter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataColorFilter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataSpeedFilter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataStopped>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataTailgating>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataLineCounter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataFall>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataRepeatedly>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataRetriggerFilter>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDirectionalCrossing>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataFight>;
extern template struct TAnalyticsKeyedRecord<TVCACoreObservableDataHandsUp>;

}  // namespace sentrova::analytics

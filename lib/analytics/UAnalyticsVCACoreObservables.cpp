/*
 * Holds the serialization and lookup code for VCA Core observables, the nodes of the rule graph.
 * Each kind record declares its keys through RecordKeysOf, and the keyed record template,
 * instantiated here, reads and writes the record by those keys. A table indexed by the kind's
 * ordinal gives each kind its stored name, event type and input kind. A node keeps only its kind
 * and bytes. So every access to its general block goes through WithKindRecord: it deserializes a
 * fresh record of the right kind, works on it, and for setters serializes it back. The collection
 * writes a count followed by a name and bytes per node, and drops unknown names on reading.
 */
#include "lib/analytics/UAnalyticsVCACoreObservables.h"

#include <array>

#include "lib/analytics/UAnalyticsRecordWalker.h"

namespace sentrova::analytics {

using namespace record_walker;
using sentrova::events::TEventActions;
using enum TAnalyticsVCACoreObservableType;

// The keys of each record, in writing order.
static TKeys RecordKeysOf(const TVCACoreObservableData*) {
  // Written in this order under these keys. The Dependents entry pairs a count key with
  // per-element keys, as the header describes for the general block.
  static constexpr TRecordKey keys[] = {{"ID", "IND"},         {"Name", "NAM"},
                                        {"EventsActivated", "ACT"}, {"Input", "IPT"},
                                        {"EventActions", "EAC"}, {"Dependents", "DCO", 0, "DPT", -1}};
  return keys;
}
// Each kind record starts with its General block under "GNR", followed by the kind's own keys in
// the order given. __VA_OPT__ drops the comma for presence, which has no keys of its own.
#define SENTROVA_VCA_CORE_KIND_KEYS(T, ...)                                                    \
  static TKeys RecordKeysOf(const T*) {                                                      \
    static constexpr TRecordKey keys[] = {{"General", "GNR", kLenient} __VA_OPT__(, ) __VA_ARGS__}; \
    return keys;                                                                             \
  }
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataPresence)
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataLogical, {"Logic", "LOG"}, {"InputA", "INA"}, {"InputB", "INB"},
                            {"PerTarget", "PTG"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataContinuously, {"Interval", "INT"}, {"PerTarget", "PTG"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataPrevious, {"Interval", "INT"}, {"PerTarget", "PTG"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataDwell, {"Interval", "INT"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataCounter, {"Increments", "ICO", 0, "INC"},
                            {"Decrements", "DCO", 0, "DEC"}, {"Occupancy", "OCO", 0, "OCC"},
                            {"Reset", "RCO", 0, "RCC"}, {"CounterID", "COI"}, {"X", "CPX"}, {"Y", "CPY"},
                            {"ThresholdValue", "THV"}, {"ThresholdOperator", "THO"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataDirection, {"Angle", "ANG"}, {"AngleThreshold", "ANT"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataObjectFilter, {"Filters", "FCO", 0, "FIL"},
                            {"DLThreshold", "DLT"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataColorFilter, {"Filters", "FCO", 0, "FIL"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataSpeedFilter, {"MinSpeed", "MIN"}, {"MaxSpeed", "MAX"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataStopped, {"Duration", "DUR", kFallback, {}, 1000})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataTailgating, {"Duration", "DUR"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataLineCounter, {"EnableCalibration", "ECA", kFallback, {}, 1},
                            {"Direction", "DIR", kFallback}, {"CalibrationWidth", "CAW"},
                            {"ShadowFilter", "SHF", kFallback, {}, 1})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataFall, {"Duration", "DUR"}, {"Confidence", "CFD"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataRepeatedly, {"Duration", "DUR"}, {"EventCount", "EVC"},
                            {"PerTarget", "PTG"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataRetriggerFilter, {"Interval", "INT"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataDirectionalCrossing, {"Angle", "ANG"},
                            {"AngleThreshold", "ANT"}, {"ConfidenceThreshold", "CTH"},
                            {"Filters", "FCO", 0, "FIL"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataFight, {"Duration", "DUR"}, {"Threshold", "THR"},
                            {"ContinuousThreshold", "CTH"})
SENTROVA_VCA_CORE_KIND_KEYS(TVCACoreObservableDataHandsUp, {"Duration", "DUR"}, {"ConfidenceThreshold", "CTH"})
#undef SENTROVA_VCA_CORE_KIND_KEYS

SENTROVA_KEYED_RECORD_MEMBERS

template struct TAnalyticsKeyedRecord<TVCACoreObservableData>;
// These explicit instantiations match the extern template declarations in the header, so the
// template's members are compiled once here and not in every includer.
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataPresence>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataLogical>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataContinuously>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataPrevious>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDwell>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataCounter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDirection>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataObjectFilter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataColorFilter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataSpeedFilter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataStopped>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataTailgating>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataLineCounter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataFall>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataRepeatedly>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataRetriggerFilter>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataDirectionalCrossing>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataFight>;
template struct TAnalyticsKeyedRecord<TVCACoreObservableDataHandsUp>;

namespace {

// One row per kind; which row belongs to a kind depends only on the row's position in kKinds.
struct TKindRow {
  const char* Name;
  TAnalyticsEventType EventType;
  TVCACoreObservableInputKind InputKind;
};

using E = TAnalyticsEventType;
// Row i belongs to the enum value with ordinal i, so rows must follow the enum's order exactly.
// vcoPresence and vcoDLPresence share one name, so reading that name back always gives
// vcoPresence.
constexpr std::array<TKindRow, 29> kKinds = {{
    {"", E::aeNone, oikNone},
    {"vca.observable.Abandoned", E::aeAbandonedObjects, oikZone},
    {"vca.observable.And", E::aeLogicalRule, oikObservable},
    {"vca.observable.Or", E::aeLogicalRule, oikObservable},
    {"vca.observable.Not", E::aeLogicalRule, oikObservable},
    {"vca.observable.Appear", E::aeAppear, oikZone},
    {"vca.observable.Continuously", E::aeContinuously, oikObservable},
    {"vca.observable.Dwell", E::aeLoitering, oikZone},
    {"vca.observable.Counter", E::aeCounter, oikObservable},
    {"vca.observable.Direction", E::aeDirectionFilter, oikZone},
    {"vca.observable.Disappear", E::aeDisappear, oikZone},
    {"vca.observable.Enter", E::aeEnter, oikZone},
    {"vca.observable.Exit", E::aeExit, oikZone},
    {"vca.observable.ObjectFilter", E::aeObjectFilter, oikObservable},
    {"vca.observable.ColourFilter", E::aeColorFilter, oikObservable},
    {"vca.observable.Speed", E::aeSpeedFilter, oikObservable},
    {"vca.observable.Presence", E::aePresence, oikZone},
    {"vca.observable.Presence", E::aePresence, oikZone},
    {"vca.observable.Previous", E::aePrevious, oikObservable},
    {"vca.observable.Stopped", E::aeStopped, oikZone},
    {"vca.observable.Tailgating", E::aeTailgating, oikZone},
    {"vca.observable.Line_Counter", E::aeCountingLine, oikZone},
    {"vca.observable.Fall", E::aeFall, oikZone},
    {"vca.observable.Repeatedly", E::aeRepeatedly, oikObservable},
    {"vca.observable.Retrigger", E::aeRetriggerFilter, oikObservable},
    {"vca.observable.DirectionalCrossing", E::aeDirectionalCrossing, oikZone},
    {"vca.observable.AggressiveBehaviour", E::aeFight, oikNone},
    {"vca.observable.HandsUp", E::aeHandsUp, oikZone},
    {"vca.observable.Removed", E::aeRemovedObjects, oikZone},
}};

// Ordinals past the table fall back to row 0, giving an empty name, aeNone and oikNone.
const TKindRow& KindRow(TAnalyticsVCACoreObservableType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kKinds.size() ? kKinds[index] : kKinds[0];
}

// Indexed by the operator's ordinal, in the enum's order.
constexpr std::array<const char*, 7> kOperatorTexts = {"none", ">", "<", ">=", "<=", "==", "!="};

// Calls fn with a fresh kind record of type (the general block itself for
// the general-only kinds); false, without calling, for vcoNone and numbers
// outside the list.
template <class Fn>
bool WithKindRecord(TAnalyticsVCACoreObservableType type, Fn&& fn) {
  // Each enumerator has a case, so only vcoNone and values outside the enum reach the final return
  // false.
  switch (type) {
    case vcoAbandoned: case vcoAppear: case vcoDisappear: case vcoEnter: case vcoExit: case vcoRemoved:
      fn(TVCACoreObservableData{}); return true;
    // vcoDLPresence stores its bytes as a presence record.
    case vcoPresence: case vcoDLPresence: fn(TVCACoreObservableDataPresence{}); return true;
    case vcoLogicalAnd: case vcoLogicalOr: case vcoLogicalNot: fn(TVCACoreObservableDataLogical{}); return true;
    case vcoContinuously: fn(TVCACoreObservableDataContinuously{}); return true;
    case vcoPrevious: fn(TVCACoreObservableDataPrevious{}); return true;
    case vcoDwell: fn(TVCACoreObservableDataDwell{}); return true;
    case vcoCounter: fn(TVCACoreObservableDataCounter{}); return true;
    case vcoDirection: fn(TVCACoreObservableDataDirection{}); return true;
    case vcoObjectFilter: fn(TVCACoreObservableDataObjectFilter{}); return true;
    case vcoColourFilter: fn(TVCACoreObservableDataColorFilter{}); return true;
    case vcoSpeedFilter: fn(TVCACoreObservableDataSpeedFilter{}); return true;
    case vcoStopped: fn(TVCACoreObservableDataStopped{}); return true;
    case vcoTailgating: fn(TVCACoreObservableDataTailgating{}); return true;
    case vcoCountingLine: fn(TVCACoreObservableDataLineCounter{}); return true;
    case vcoFall: fn(TVCACoreObservableDataFall{}); return true;
    case vcoRepeatedly: fn(TVCACoreObservableDataRepeatedly{}); return true;
    case vcoRetriggerFilter: fn(TVCACoreObservableDataRetriggerFilter{}); return true;
    case vcoDirectionalCrossing: fn(TVCACoreObservableDataDirectionalCrossing{}); return true;
    case vcoFight: fn(TVCACoreObservableDataFight{}); return true;
    case vcoHandsUp: fn(TVCACoreObservableDataHandsUp{}); return true;
    case vcoNone: break;
  }
  return false;
}

template <class R>
TVCACoreObservableData& GeneralOf(R& record) {
  if constexpr (std::is_same_v<R, TVCACoreObservableData>) return record;
  else return record.General;
}

}  // namespace

std::string ObservableTypeName(TAnalyticsVCACoreObservableType type) { return KindRow(type).Name; }

// Scans from row 0, so an empty name matches vcoNone and returns true; the index is cast back to
// the kind, which relies on the table's order.
bool ObservableTypeFromName(std::string_view name, TAnalyticsVCACoreObservableType& type) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (sentrova::base::TextEquals(kKinds[i].Name, name)) {
      type = static_cast<TAnalyticsVCACoreObservableType>(i);
      return true;
    }
  }
  return false;
}

TAnalyticsEventType ObservableEventType(TAnalyticsVCACoreObservableType type) { return KindRow(type).EventType; }
TVCACoreObservableInputKind ObservableInputKind(TAnalyticsVCACoreObservableType type) {
  return KindRow(type).InputKind;
}
bool IsLogicalObservable(TAnalyticsVCACoreObservableType type) {
  return type == vcoLogicalAnd || type == vcoLogicalOr || type == vcoLogicalNot;
}

std::string CounterOperatorToText(TAnalyticsVCACoreCounterOperator op) {
  const auto index = static_cast<std::size_t>(op);
  return index < kOperatorTexts.size() ? kOperatorTexts[index] : kOperatorTexts[0];
}

// A plain comparison, so for example "GE" or " >" gives coNone.
TAnalyticsVCACoreCounterOperator CounterOperatorFromText(std::string_view text) {
  for (std::size_t i = 0; i < kOperatorTexts.size(); ++i)
    if (text == kOperatorTexts[i]) return static_cast<TAnalyticsVCACoreCounterOperator>(i);
  return TAnalyticsVCACoreCounterOperator::coNone;
}

// Parses the whole counter record to reach one field.
std::int32_t TVCACoreObservableDataCounter::ReadCounterID(const TBytes& data) {
  TVCACoreObservableDataCounter counter;
  return counter.Deserialize(data) ? counter.CounterID : -1;
}

bool TAnalyticsVCACoreObservable::ReadGeneralData(TVCACoreObservableData& data) const {
  bool ok = false;
  // The lambda runs only for known kinds, so for unknown ones data is left as it was and known
  // stays false.
  const bool known = WithKindRecord(ObservableType, [&](auto record) {
    ok = record.Deserialize(ObservableData);
    if (ok) {
      data = GeneralOf(record);
    } else {
      // Resetting ID and Input to 0, instead of their -1 defaults, gives an unreadable node an
      // empty block with events off.
      data = TVCACoreObservableData{};
      data.ID = data.Input = 0;
      data.EventsActivated = false;
    }
  });
  return known && ok;
}

void TAnalyticsVCACoreObservable::SetGeneralData(const TVCACoreObservableData& data) {
  // Parsing the stored bytes first keeps the kind's own parameters. If they cannot be parsed, or
  // the kind is unknown, nothing is changed.
  WithKindRecord(ObservableType, [&](auto record) {
    if (!record.Deserialize(ObservableData)) return;
    GeneralOf(record) = data;
    ObservableData = record.Serialize();
  });
}

// Each getter parses the whole stored record on every call, and falls back when ReadGeneralData
// fails.
std::string TAnalyticsVCACoreObservable::GetName() const {
  TVCACoreObservableData data;
  return ReadGeneralData(data) ? data.Name : std::string();
}
std::int32_t TAnalyticsVCACoreObservable::GetID() const {
  TVCACoreObservableData data;
  return ReadGeneralData(data) ? data.ID : -1;
}
std::int32_t TAnalyticsVCACoreObservable::GetInputID() const {
  TVCACoreObservableData data;
  return ReadGeneralData(data) ? data.Input : -1;
}
TEventActions TAnalyticsVCACoreObservable::GetEventActions() const {
  TVCACoreObservableData data;
  return ReadGeneralData(data) ? data.EventActions : TEventActions{};
}
// Parses the bytes twice, once here and again in SetGeneralData.
void TAnalyticsVCACoreObservable::SetEventActions(const TEventActions& eventActions) {
  TVCACoreObservableData data;
  if (!ReadGeneralData(data)) return;
  data.EventActions = eventActions;
  SetGeneralData(data);
}

TBytes TAnalyticsVCACoreObservables::Serialize() const {
  TCommParams params;
  // The count is written first so that reading knows how many indexed name and bytes pairs to
  // expect.
  params.CreateIntegerParam("OCO", static_cast<std::int32_t>(Observables.size()));
  for (std::size_t i = 0; i < Observables.size(); ++i) {
    params.CreateStringParam(ItemName("OBT", i), ObservableTypeName(Observables[i].ObservableType));
    params.CreateBytesParam(ItemName("OBD", i), Observables[i].ObservableData);
  }
  return params.Serialize();
}

bool TAnalyticsVCACoreObservables::Deserialize(const TBytes& data) {
  try {
    // Clears the list first, so nodes from earlier content never mix with the new ones.
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    const std::size_t count = CappedCount(params, "OCO", 2, false);
    for (std::size_t i = 0; i < count; ++i) {
      TAnalyticsVCACoreObservableType type{};
      // A missing or empty type name reads as "", which matches row 0, so such a node is kept with
      // vcoNone instead of being dropped.
      if (ObservableTypeFromName(params.ReadStringParam(ItemName("OBT", i), true, ""), type))
        Observables.emplace_back(type, params.ReadBytesParam(ItemName("OBD", i), true));
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Parses each node's general block in turn. Since GetID returns -1 for unreadable nodes, searching
// for -1 can also find a node whose bytes cannot be read.
int TAnalyticsVCACoreObservables::IndexOf(std::int32_t observableID) const {
  for (std::size_t i = 0; i < Observables.size(); ++i)
    if (Observables[i].GetID() == observableID) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<sentrova::base::TSimpleDataList<TAnalyticsVCACoreObservable>>
TAnalyticsVCACoreObservables::MakeList() const {
  // Each node is added as a copy, so changes to the list do not affect Observables.
  auto list = std::make_unique<sentrova::base::TSimpleDataList<TAnalyticsVCACoreObservable>>();
  for (const auto& observable : Observables) list->Add(observable);
  return list;
}

}  // namespace sentrova::analytics

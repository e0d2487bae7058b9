#include "lib/analytics/UAnalyticsSentrovaConfig.h"

#include <span>
#include <stdexcept>
#include <type_traits>

#include <boost/mp11/algorithm.hpp>

namespace sentrova::analytics {

using namespace sentrova::base;
using sentrova::events::TEventActions;

namespace {

// How a field of a record travels. A record's table lists its fields in the
// order they are written.
struct TRecordKey {
  std::string_view Field;
  std::string_view Key;
  std::uint8_t Flags = 0;
  std::string_view ItemKey = {};  // arrays of records: the prefix of each item's key
};
// Reading: a missing or mistyped value fails the record instead of falling
// back to the default.
constexpr std::uint8_t kStrict = 1;
// Point arrays whose count and points stand apart: the entry of the count and
// the entry of the points (which also reads the count).
constexpr std::uint8_t kCountOnly = 2;
constexpr std::uint8_t kItemsOnly = 4;

using TKeys = std::span<const TRecordKey>;

TKeys RecordKeysOf(const TAnalyticsConfigurationDataSentrova*) {
  static constexpr TRecordKey keys[] = {{"FaceDetect", "FCD"}, {"Zones", "ZNS"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaFaceDetect*) {
  static constexpr TRecordKey keys[] = {{"Active", "ACT"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaZones*) {
  static constexpr TRecordKey keys[] = {{"Zones", "CO", 0, "ZN"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaZone*) {
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},         {"Name", "NAM"},        {"Color", "CLR"},          {"Points", "CO", kCountOnly},
      {"XWidthRef", "XWR"}, {"YHeightRef", "YHR"}, {"Points", "CO", kItemsOnly}, {"Rules", "RLS"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaRules*) {
  static constexpr TRecordKey keys[] = {{"AbandonedObjectsRule", "FOJ"}, {"RemovedObjectsRule", "MOJ"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaRuleAbandonedObjects*) {
  static constexpr TRecordKey keys[] = {{"Active", "ACT"},        {"RearmTime", "RTM"},
                                        {"AbandonedObjectsTime", "FTM"}, {"IntersectArea", "ITA"},
                                        {"ObjectSize", "OSZ"},    {"EventActions", "EAC"}};
  return keys;
}
TKeys RecordKeysOf(const TAnalyticsSentrovaRuleRemovedObjects*) {
  static constexpr TRecordKey keys[] = {
      {"Active", "ACT"}, {"RearmTime", "RTM"}, {"AlarmTime", "ATM"}, {"EventActions", "EAC"}};
  return keys;
}
TKeys RecordKeysOf(const TSentrovaAnalyticsSizeObjects*) {
  static constexpr TRecordKey keys[] = {{"Max", "MAX", kStrict}, {"Min", "MIN", kStrict}};
  return keys;
}

// The key under which the older text form of event actions was written.
constexpr std::string_view kOldEventActionsKey = "AAC";

template <class T, class R, class Fn>
void WithMember(R& record, std::string_view field, Fn&& fn) {
  bool found = false;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
    if (!found && field == d.name) {
      found = true;
      fn(record.*d.pointer);
    }
  });
  if (!found) throw std::logic_error("analytics record table names an unknown field");
}

template <class M> inline constexpr bool kIsRecordVector = false;
template <class R> inline constexpr bool kIsRecordVector<std::vector<R>> = true;

// Fields that read without failing the record come first when reading; the
// sections that can fail are read after them, in table order.
template <class M>
constexpr bool IsSection() {
  return std::is_same_v<M, TRect> || std::is_same_v<M, TPointArray> || kIsRecordVector<M> ||
         std::is_base_of_v<TAnalyticsSentrovaRecord<M>, M>;
}

template <class M>
void SaveValue(const M& value, TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  if constexpr (std::is_same_v<M, bool>) params.CreateBooleanParam(key, value);
  else if constexpr (std::is_same_v<M, std::int32_t>) params.CreateIntegerParam(key, value);
  else if constexpr (std::is_enum_v<M>) params.CreateIntegerParam(key, static_cast<std::int32_t>(value));
  else if constexpr (std::is_same_v<M, std::string>) params.CreateStringParam(key, value);
  else if constexpr (std::is_same_v<M, TEventActions>) params.CreateBytesParam(key, value.Serialize());
  else if constexpr (std::is_same_v<M, TRect>) params.CreateBytesParam(key, RectToRecordBytes(value));
  else if constexpr (std::is_same_v<M, TPointArray>) {
    if (!(k.Flags & kItemsOnly)) params.CreateIntegerParam(key, static_cast<std::int32_t>(value.size()));
    if (k.Flags & kCountOnly) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
      params.CreateIntegerParam("PTX" + std::to_string(i), value[i].X);
      params.CreateIntegerParam("PTY" + std::to_string(i), value[i].Y);
    }
  } else if constexpr (kIsRecordVector<M>) {
    params.CreateIntegerParam(key, static_cast<std::int32_t>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
      params.CreateBytesParam(std::string(k.ItemKey) + std::to_string(i), value[i].Serialize());
  } else {
    params.CreateBytesParam(key, value.Serialize());
  }
}

// Fields that cannot fail: the current (default) value stands in for a
// missing or mistyped one.
template <class M>
void ReadValue(M& value, const TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  if constexpr (std::is_same_v<M, bool>) value = params.ReadBooleanParam(key, true, value);
  else if constexpr (std::is_same_v<M, std::int32_t>) value = params.ReadIntegerParam(key, true, value);
  else if constexpr (std::is_enum_v<M>)
    value = static_cast<M>(params.ReadIntegerParam(key, true, static_cast<std::int32_t>(value)));
  else if constexpr (std::is_same_v<M, std::string>) value = params.ReadStringParam(key, true, value);
  else if constexpr (std::is_same_v<M, TEventActions>)
    value.Deserialize(params.ReadBytesParam(key, true), params.ReadStringParam(kOldEventActionsKey, true, ""), true);
  else static_assert(!sizeof(M), "this field type has no analytics record form");
}

// A count read from bytes sizes nothing beyond what the set can hold: each
// item takes perItem more parameters.
std::size_t CheckedCount(const TCommParams& params, const std::string& key, int perItem) {
  const std::int32_t count = params.ReadIntegerParam(key, true, 0);
  if (count < 0 || static_cast<std::int64_t>(count) * perItem > params.GetCount())
    throw std::length_error("count beyond the parameters present");
  return static_cast<std::size_t>(count);
}

// Sections: false (or an exception) fails the record.
template <class M>
bool ReadSection(M& value, const TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  const bool strict = k.Flags & kStrict;
  if constexpr (std::is_same_v<M, TRect>) {
    return RecordBytesToRect(params.ReadBytesParam(key, !strict), value);
  } else if constexpr (std::is_same_v<M, TPointArray>) {
    value.resize(CheckedCount(params, key, 2));
    for (std::size_t i = 0; i < value.size(); ++i) {
      value[i].X = params.ReadIntegerParam("PTX" + std::to_string(i));
      value[i].Y = params.ReadIntegerParam("PTY" + std::to_string(i));
    }
    return true;
  } else if constexpr (kIsRecordVector<M>) {
    value.assign(CheckedCount(params, key, 1), {});
    for (std::size_t i = 0; i < value.size(); ++i)
      if (!value[i].Deserialize(params.ReadBytesParam(std::string(k.ItemKey) + std::to_string(i)))) return false;
    return true;
  } else {
    const TBytes bytes = strict ? params.ReadBytesParam(key) : params.ReadBytesParam(key, true, M{}.Serialize());
    return value.Deserialize(bytes);
  }
}

template <class T>
TBytes SaveRecord(const T& record) {
  TCommParams params;
  for (const TRecordKey& k : RecordKeysOf(static_cast<const T*>(nullptr)))
    WithMember<T>(record, k.Field, [&](const auto& value) { SaveValue(value, params, k); });
  return params.Serialize();
}

template <class T>
bool LoadRecord(T& record, const TBytes& data) {
  record.SetDefaults();
  TCommParams params;
  params.Deserialize(data);
  const TKeys keys = RecordKeysOf(static_cast<const T*>(nullptr));
  try {
    for (const TRecordKey& k : keys) {
      WithMember<T>(record, k.Field, [&](auto& value) {
        using M = std::remove_cvref_t<decltype(value)>;
        if constexpr (!IsSection<M>()) ReadValue(value, params, k);
      });
    }
    for (const TRecordKey& k : keys) {
      if (k.Flags & kCountOnly) continue;
      bool ok = true;
      WithMember<T>(record, k.Field, [&](auto& value) {
        using M = std::remove_cvref_t<decltype(value)>;
        if constexpr (IsSection<M>()) ok = ReadSection(value, params, k);
      });
      if (!ok) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

template <class T>
TBytes TAnalyticsSentrovaRecord<T>::Serialize() const {
  return SaveRecord(static_cast<const T&>(*this));
}

template <class T>
bool TAnalyticsSentrovaRecord<T>::Deserialize(const TBytes& data) {
  return LoadRecord(static_cast<T&>(*this), data);
}

template struct TAnalyticsSentrovaRecord<TSentrovaAnalyticsSizeObjects>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaRuleAbandonedObjects>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaRuleRemovedObjects>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaRules>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaZone>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaZones>;
template struct TAnalyticsSentrovaRecord<TAnalyticsSentrovaFaceDetect>;
template struct TAnalyticsSentrovaRecord<TAnalyticsConfigurationDataSentrova>;

TAnalyticsZone* TAnalyticsSentrovaZone::SaveToAnalyticsZone(TAnalyticsZone* zone) const {
  if (!zone) return nullptr;
  zone->ID = ID;
  zone->Name = Name;
  zone->Color = static_cast<std::int32_t>(AnalyticsColorToColor(Color));
  zone->ZoneStyle = TAnalyticsZoneStyle::azsPolygon;
  zone->Area = Points;
  return zone;
}

int TAnalyticsSentrovaZones::Locate(std::string_view name) const {
  for (std::size_t i = 0; i < Zones.size(); ++i)
    if (TextEquals(Zones[i].Name, name)) return static_cast<int>(i);
  return -1;
}

}  // namespace sentrova::analytics

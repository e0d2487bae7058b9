#pragma once
// Internal to the analytics units: the one walker that writes and reads the
// engines' keyed records (TAnalyticsKeyedRecord) from their described fields
// and a table of keys per record. A unit defines, in namespace
// sentrova::analytics, one `TKeys RecordKeysOf(const T*)` per record and then
// instantiates TAnalyticsKeyedRecord<T>; a field whose type has no keyed form
// is a compile-time error.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include "lib/analytics/UAnalyticsKeyedRecord.h"
#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/base/UCommParams.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics::record_walker {

using sentrova::base::TCommParams;
using sentrova::events::TEventActions;

// How a field of a record travels. A record's table lists its fields in the
// order they are written.
struct TRecordKey {
  std::string_view Field;
  std::string_view Key;
  std::uint8_t Flags = 0;
  std::string_view ItemKey = {};    // lists: the prefix of each item's key
  double Fallback = 0;              // with kFallback: taken for a missing value
  std::string_view FallbackText = {};
};
// Reading: a missing or mistyped value (or list element) fails the record
// instead of falling back.
inline constexpr std::uint8_t kStrict = 1;
// Point arrays whose count and points stand apart: the entry of the count and
// the entry of the points (which also reads the count).
inline constexpr std::uint8_t kCountOnly = 2;
inline constexpr std::uint8_t kItemsOnly = 4;
// A missing value reads as the table's Fallback (or FallbackText), not as the
// current value.
inline constexpr std::uint8_t kFallback = 8;
// A section whose reader's result is ignored (a missing or undecodable
// rectangle reads as the empty one).
inline constexpr std::uint8_t kLenient = 16;
// Integer lists written as one Bytes value holding "CO" and the items.
inline constexpr std::uint8_t kNested = 32;

using TKeys = std::span<const TRecordKey>;

// The key under which the older text form of event actions was written.
inline constexpr std::string_view kOldEventActionsKey = "AAC";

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

template <class M> inline constexpr bool kIsVector = false;
template <class R> inline constexpr bool kIsVector<std::vector<R>> = true;

// Nested records: the keyed records and the few with a form of their own.
template <class M>
concept KeyedRecord = !std::is_same_v<M, TEventActions> && requires(M m, const M c, const TBytes& b) {
  { c.Serialize() } -> std::same_as<TBytes>;
  { m.Deserialize(b) } -> std::same_as<bool>;
};

// Enumerations that travel as their text offer KeyTextOf(value) and
// KeyTextTo(text, value) beside them.
template <class M>
concept TextEnum = std::is_enum_v<M> && requires(M m, std::string_view s) {
  { KeyTextOf(m) } -> std::convertible_to<std::string_view>;
  KeyTextTo(s, m);
};

// Fields that read without failing the record come first when reading; the
// sections that can fail are read after them, in table order.
template <class M>
constexpr bool IsSection() {
  return std::is_same_v<M, TRect> || kIsVector<M> || KeyedRecord<M>;
}

// A count read from bytes never goes beyond what the set can hold: each item
// takes perItem more parameters. Lists that take the count as their length
// (every item required) fail on a negative count; a count above the cap is
// held to cap + 1 before anything is sized, since at least one of the first
// cap + 1 items is then missing: the list keeps that length and the items read
// before the first missing one, and fails as the whole count would. Lists that
// append item by item (missing items falling back) read at most what the set
// can hold, and nothing for a negative count.
inline std::size_t CappedCount(const TCommParams& params, const std::string& key, int perItem, bool sized = true) {
  const std::int64_t count = params.ReadIntegerParam(key, true, 0);
  const std::int64_t cap = params.GetCount() / perItem;
  if (sized && count < 0) throw std::length_error("negative count");
  return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, sized ? cap + 1 : cap));
}

inline std::string ItemName(std::string_view prefix, std::size_t i) { return std::string(prefix) + std::to_string(i); }

template <class M>
void SaveValue(const M& value, TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  if constexpr (std::is_same_v<M, bool>) params.CreateBooleanParam(key, value);
  else if constexpr (std::is_same_v<M, std::int32_t>) params.CreateIntegerParam(key, value);
  else if constexpr (std::is_same_v<M, std::uint32_t>) params.CreateCardinalParam(key, value);
  else if constexpr (std::is_same_v<M, float>) params.CreateSingleParam(key, value);
  else if constexpr (std::is_same_v<M, double>) params.CreateDoubleParam(key, value);
  else if constexpr (TextEnum<M>) params.CreateStringParam(key, std::string(KeyTextOf(value)));
  else if constexpr (std::is_enum_v<M>) params.CreateIntegerParam(key, static_cast<std::int32_t>(value));
  else if constexpr (std::is_same_v<M, std::string>) params.CreateStringParam(key, value);
  else if constexpr (std::is_same_v<M, TEventActions>) params.CreateBytesParam(key, value.Serialize());
  else if constexpr (std::is_same_v<M, TRect>) params.CreateBytesParam(key, RectToRecordBytes(value));
  else if constexpr (std::is_same_v<M, TPointArray>) {
    if (!(k.Flags & kItemsOnly)) params.CreateIntegerParam(key, static_cast<std::int32_t>(value.size()));
    if (k.Flags & kCountOnly) return;
    for (std::size_t i = 0; i < value.size(); ++i) {
      params.CreateIntegerParam(ItemName("PTX", i), value[i].X);
      params.CreateIntegerParam(ItemName("PTY", i), value[i].Y);
    }
  } else if constexpr (kIsVector<M>) {
    TCommParams nested;
    TCommParams& into = (k.Flags & kNested) ? nested : params;
    into.CreateIntegerParam((k.Flags & kNested) ? std::string("CO") : key, static_cast<std::int32_t>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
      using E = typename M::value_type;
      const std::string item = ItemName(k.ItemKey, i);
      if constexpr (std::is_same_v<E, std::int32_t>) into.CreateIntegerParam(item, value[i]);
      else if constexpr (std::is_same_v<E, std::string>) into.CreateStringParam(item, value[i]);
      else into.CreateBytesParam(item, value[i].Serialize());
    }
    if (k.Flags & kNested) params.CreateBytesParam(key, nested.Serialize());
  } else {
    static_assert(KeyedRecord<M>, "this field type has no keyed record form");
    params.CreateBytesParam(key, value.Serialize());
  }
}

// Fields that cannot fail: the current (default) value, or the table's
// fallback, stands in for a missing or mistyped one.
template <class M>
void ReadValue(M& value, const TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  const bool own = k.Flags & kFallback;
  if constexpr (std::is_same_v<M, bool>) value = params.ReadBooleanParam(key, true, own ? k.Fallback != 0 : value);
  else if constexpr (std::is_same_v<M, std::int32_t>)
    value = params.ReadIntegerParam(key, true, own ? static_cast<std::int32_t>(k.Fallback) : value);
  else if constexpr (std::is_same_v<M, std::uint32_t>)
    value = params.ReadCardinalParam(key, true, own ? static_cast<std::uint32_t>(k.Fallback) : value);
  else if constexpr (std::is_same_v<M, float>)
    value = params.ReadSingleParam(key, true, own ? static_cast<float>(k.Fallback) : value);
  else if constexpr (std::is_same_v<M, double>) value = params.ReadDoubleParam(key, true, own ? k.Fallback : value);
  else if constexpr (TextEnum<M>) {
    if (params.FindParam(key)) KeyTextTo(params.ReadStringParam(key, true, std::string(KeyTextOf(value))), value);
  } else if constexpr (std::is_enum_v<M>) {
    const auto fallback = own ? static_cast<std::int32_t>(k.Fallback) : static_cast<std::int32_t>(value);
    value = static_cast<M>(params.ReadIntegerParam(key, true, fallback));
  } else if constexpr (std::is_same_v<M, std::string>)
    value = params.ReadStringParam(key, true, own ? std::string(k.FallbackText) : value);
  else if constexpr (std::is_same_v<M, TEventActions>) {
    // Neither form present: the empty actions stay as they are.
    const TBytes current = params.ReadBytesParam(key, true);
    const std::string older = params.ReadStringParam(kOldEventActionsKey, true, "");
    if (!current.empty() || !older.empty()) value.Deserialize(current, older, true);
  }
  else static_assert(!sizeof(M), "this field type has no keyed record form");
}

// Sections: false (or an exception) fails the record.
template <class M>
bool ReadSection(M& value, const TCommParams& params, const TRecordKey& k) {
  const std::string key(k.Key);
  const bool strict = k.Flags & kStrict;
  if constexpr (std::is_same_v<M, TRect>) {
    const bool ok = RecordBytesToRect(params.ReadBytesParam(key, !strict), value);
    if (ok || !(k.Flags & kLenient)) return ok;
    value = {};
    return true;
  } else if constexpr (std::is_same_v<M, TPointArray>) {
    value.assign(CappedCount(params, key, 2), {});
    for (std::size_t i = 0; i < value.size(); ++i) {
      value[i].X = params.ReadIntegerParam(ItemName("PTX", i));
      value[i].Y = params.ReadIntegerParam(ItemName("PTY", i));
    }
    return true;
  } else if constexpr (kIsVector<M>) {
    using E = typename M::value_type;
    TCommParams nested;
    if (k.Flags & kNested) nested.Deserialize(params.ReadBytesParam(key, true));
    const TCommParams& from = (k.Flags & kNested) ? nested : params;
    // Items appended one by one: plain values without kStrict.
    constexpr bool kRecords = !std::is_same_v<E, std::int32_t> && !std::is_same_v<E, std::string>;
    const std::size_t count =
        CappedCount(from, (k.Flags & kNested) ? std::string("CO") : key, 1, kRecords || strict);
    // Lists of records keep what their defaults put first (the class list).
    if constexpr (kRecords) value.resize(count);
    else value.assign(count, {});
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = ItemName(k.ItemKey, i);
      if constexpr (std::is_same_v<E, std::int32_t>)
        value[i] = strict ? from.ReadIntegerParam(item)
                          : from.ReadIntegerParam(item, true, static_cast<std::int32_t>(k.Fallback));
      else if constexpr (std::is_same_v<E, std::string>)
        value[i] = strict ? from.ReadStringParam(item) : from.ReadStringParam(item, true, std::string(k.FallbackText));
      else if (!value[i].Deserialize(from.ReadBytesParam(item)))
        return false;
    }
    return true;
  } else if (k.Flags & kLenient) {
    value.Deserialize(params.ReadBytesParam(key, true));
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
  try {
    record.SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    const TKeys keys = RecordKeysOf(static_cast<const T*>(nullptr));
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

}  // namespace sentrova::analytics::record_walker

// The members of TAnalyticsKeyedRecord for the records of the including unit.
#define SENTROVA_KEYED_RECORD_MEMBERS                                          \
  template <class T>                                                           \
  TBytes TAnalyticsKeyedRecord<T>::Serialize() const {                         \
    return record_walker::SaveRecord(static_cast<const T&>(*this));            \
  }                                                                            \
  template <class T>                                                           \
  bool TAnalyticsKeyedRecord<T>::Deserialize(const TBytes& data) {             \
    return record_walker::LoadRecord(static_cast<T&>(*this), data);            \
  }

#pragma once
// Records with a hand-written parameter form, written and read by one walker
// over their Boost.Describe description:
//   - bool -> Boolean; enumerations -> Integer ordinal; integers of up to 32
//     bits -> Integer; std::string and TSafeString (plain text) -> String;
//     TBytes -> Bytes; other described records and objects with
//     Serialize()/Deserialize(TBytes) -> Bytes of their own Serialize.
//   - A field's parameter is named after it unless the record's name table
//     (ParamNamesOf, found by argument-dependent lookup) says otherwise; a
//     nested record marked kInlineRecord writes its own fields in place.
//   - Reading takes every value by name with the field's current value as the
//     default, so a missing or mistyped parameter keeps it; an ordinal outside
//     the enumeration keeps it too. A nested record reads from its Bytes
//     (empty when missing) and the result is the nested result; a nested object
//     that is not a record is read only when its parameter exists.
//   - A std::vector of described records is a record list (below) under the
//     field's parameter name: Integer name + "CO", Bytes name + "REC0", ...;
//     reading one whose count promises an item the set lacks raises
//     EParamNotFound (DeserializeParamRecord turns that into false).
//   - After the walk a record may read older parameters in its own hook,
//     void ReadOlderParams(const TCommParams&).
//   - float -> Single. A field type of another library may bring its own Bytes
//     form through two functions found by argument-dependent lookup:
//     TBytes ParamValueToBytes(const M&) and bool ParamValueFromBytes(M&, const TBytes&).
//   - Layouts a name table may give a field besides its name:
//     plPrefixed: a nested record's fields in place, each named Param followed
//     by the nested record's own parameter name ("MAN", "MANC");
//     plIndexedBlock: a std::vector of records as one Bytes parameter Param
//     holding Integer "CO" and Bytes Param + n for n from 1 (reading: see
//     ReadIndexedBlock).
//
// Records of sections (those that declare static constexpr bool
// kParamSections = true) read differently: every plain value first, then the
// nested parts (records, objects, indexed blocks, Bytes forms) in the order of
// the name table (then those it does not name, in field order), each from its Bytes with the serialized current value as the fallback; the
// first nested part that fails ends the read with false, the later ones keep
// their values.
//
// The record list, the library's layout of element records inside a set: an
// Integer count, then one Bytes parameter per element, named by a prefix and
// the index from 0 in decimal, holding the element's parameter set.
//
// The array form of element records: Integer "Count", then Bytes "Item1",
// "Item2", ... each element's Serialize.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include "base/SafeString.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::base {

enum class TParamLayout : std::uint8_t { plDefault, plPrefixed, plIndexedBlock };

struct TParamFieldName {
  std::string_view Field;
  std::string_view Param;  // kInlineRecord: the nested record's fields in place
  TParamLayout Layout = TParamLayout::plDefault;
};
inline constexpr std::string_view kInlineRecord = "\x01";

// No renamed fields unless the record's own overload says so.
template <class T>
std::span<const TParamFieldName> ParamNamesOf(const T*) {
  return {};
}

namespace detail {

template <class T>
TParamFieldName ParamNameOf(std::string_view field) {
  for (const auto& n : ParamNamesOf(static_cast<const T*>(nullptr)))
    if (n.Field == field) return n;
  return {field, field};
}

template <class M>
concept ParamBytesForm = requires(M& m, const M& c, const TBytes& b) {
  { ParamValueToBytes(c) } -> std::convertible_to<TBytes>;
  { ParamValueFromBytes(m, b) } -> std::convertible_to<bool>;
};

template <class T>
concept ParamSections = requires { requires T::kParamSections; };

template <class M>
concept ParamSelfSerializing = requires(M& m, const M& c, const TBytes& b) {
  { c.Serialize() } -> std::convertible_to<TBytes>;
  { m.Deserialize(b) } -> std::convertible_to<bool>;
};

template <class M>
concept ParamRecord = std::is_class_v<M> && boost::describe::has_describe_members<M>::value;

template <class M>
struct IsParamRecordVector : std::false_type {};
template <ParamRecord R>
struct IsParamRecordVector<std::vector<R>> : std::true_type {};

template <class T>
void WriteFields(const T& record, TCommParams& params, const std::string& prefix);
template <class T>
bool ReadFields(T& record, const TCommParams& params, const std::string& prefix);

}  // namespace detail

template <class T>
TBytes SerializeParamRecord(const T& record);
template <class T>
bool DeserializeParamRecord(T& record, const TBytes& data);

// Writes items as a record list: Integer countName = the number of items, then
// Bytes itemPrefix + i = each item's parameter set.
template <class T>
void WriteParamRecordList(const std::vector<T>& items, TCommParams& params, std::string_view countName,
                          std::string_view itemPrefix) {
  params.CreateIntegerParam(countName, static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    params.CreateBytesParam(std::string(itemPrefix) + std::to_string(i), SerializeParamRecord(items[i]));
}

// Reads a record list into items: sized by countName (0 when it is missing, of
// another kind or below 0), but never beyond the number of parameters the set
// holds, so a count from outside cannot size a large array. Each item reads
// over its defaults; the items' own results are not looked at. A missing item
// raises EParamNotFound when missingRaises (the items before it are read), and
// otherwise reads from no bytes.
template <class T>
void ReadParamRecordList(std::vector<T>& items, const TCommParams& params, std::string_view countName,
                         std::string_view itemPrefix, bool missingRaises) {
  const std::int32_t count = params.ReadIntegerParam(countName, true, 0);
  items.assign(count <= 0 ? 0 : static_cast<std::size_t>(std::min(count, params.GetCount())), T{});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = std::string(itemPrefix) + std::to_string(i);
    DeserializeParamRecord(items[i], missingRaises ? params.ReadBytesParam(name) : params.ReadBytesParam(name, true));
  }
}

namespace detail {

// An element record of a list or block: its own Serialize and Deserialize
// where it has them, else the walker's.
template <class R>
TBytes ElementBytes(const R& item) {
  if constexpr (ParamSelfSerializing<R>) return item.Serialize();
  else return SerializeParamRecord(item);
}
template <class R>
bool ReadElement(R& item, const TBytes& data) {
  if constexpr (ParamSelfSerializing<R>) return item.Deserialize(data);
  else return DeserializeParamRecord(item, data);
}

template <class M>
void WriteField(const M& value, const std::string& name, const TParamFieldName& param, TCommParams& params) {
  if constexpr (std::is_same_v<M, bool>) {
    params.CreateBooleanParam(name, value);
  } else if constexpr (std::is_enum_v<M>) {
    params.CreateIntegerParam(name, static_cast<std::int32_t>(value));
  } else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4) {
    params.CreateIntegerParam(name, static_cast<std::int32_t>(value));
  } else if constexpr (std::is_same_v<M, float>) {
    params.CreateSingleParam(name, value);
  } else if constexpr (std::is_same_v<M, std::string>) {
    params.CreateStringParam(name, value);
  } else if constexpr (std::is_same_v<M, dossiva::base::TSafeString>) {
    params.CreateStringParam(name, value.AsString());
  } else if constexpr (std::is_same_v<M, TBytes>) {
    params.CreateBytesParam(name, value);
  } else if constexpr (ParamBytesForm<M>) {
    params.CreateBytesParam(name, ParamValueToBytes(value));
  } else if constexpr (IsParamRecordVector<M>::value) {
    if (param.Layout == TParamLayout::plIndexedBlock) {
      TCommParams block;
      block.CreateIntegerParam("CO", static_cast<std::int32_t>(value.size()));
      for (std::size_t i = 0; i < value.size(); ++i)
        block.CreateBytesParam(name + std::to_string(i + 1), ElementBytes(value[i]));
      params.CreateBytesParam(name, block.Serialize());
    } else {
      WriteParamRecordList(value, params, name + "CO", name + "REC");
    }
  } else if constexpr (ParamRecord<M>) {
    if (param.Param == kInlineRecord) WriteFields(value, params, std::string());
    else if (param.Layout == TParamLayout::plPrefixed) WriteFields(value, params, name);
    else params.CreateBytesParam(name, ElementBytes(value));
  } else if constexpr (ParamSelfSerializing<M>) {
    params.CreateBytesParam(name, value.Serialize());
  } else {
    static_assert(!sizeof(M), "this field type has no parameter form");
  }
}

// Whether a field of type M with this layout is a nested part (read after the
// plain values in a record of sections).
template <class M>
bool IsNestedPart(const TParamFieldName& param) {
  if constexpr (ParamBytesForm<M> || IsParamRecordVector<M>::value || ParamSelfSerializing<M>) return true;
  else if constexpr (ParamRecord<M>) return param.Param != kInlineRecord && param.Layout != TParamLayout::plPrefixed;
  else return false;
}

// An indexed block (see above) from its bytes: "CO" (0 when missing) items,
// each read over a fresh item from Param + n (no bytes when missing); the first
// item that fails leaves the rest fresh and gives false. A count above the
// block's byte length gives false and no items, so that a count from outside
// never sizes the array beyond what the bytes could carry.
template <class R>
bool ReadIndexedBlock(std::vector<R>& items, const std::string& name, const TBytes& data) {
  items.clear();
  TCommParams block;
  block.Deserialize(data);
  const std::int32_t count = block.ReadIntegerParam("CO", true, 0);
  if (count <= 0) return true;
  if (static_cast<std::size_t>(count) > data.size()) return false;
  items.assign(static_cast<std::size_t>(count), R{});
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!ReadElement(items[i], block.ReadBytesParam(name + std::to_string(i + 1), true))) return false;
  return true;
}

// True unless a nested record's read fails. sections: the record of this field
// reads in sections (nested parts fall back to their serialized current value
// and report their own result).
template <class M>
bool ReadField(M& value, const std::string& name, const TParamFieldName& param, const TCommParams& params,
               bool sections) {
  if constexpr (std::is_same_v<M, bool>) {
    value = params.ReadBooleanParam(name, true, value);
  } else if constexpr (std::is_enum_v<M>) {
    using U = std::underlying_type_t<M>;
    const std::int32_t n = params.ReadIntegerParam(name, true, static_cast<std::int32_t>(value));
    if (n >= static_cast<std::int64_t>(std::numeric_limits<U>::min()) &&
        n <= static_cast<std::int64_t>(std::numeric_limits<U>::max()))
      value = static_cast<M>(n);
  } else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4) {
    const std::int32_t n = params.ReadIntegerParam(name, true, static_cast<std::int32_t>(value));
    if (n >= static_cast<std::int64_t>(std::numeric_limits<M>::min()) &&
        n <= static_cast<std::int64_t>(std::numeric_limits<M>::max()))
      value = static_cast<M>(n);
  } else if constexpr (std::is_same_v<M, float>) {
    value = params.ReadSingleParam(name, true, value);
  } else if constexpr (std::is_same_v<M, std::string>) {
    value = params.ReadStringParam(name, true, value);
  } else if constexpr (std::is_same_v<M, dossiva::base::TSafeString>) {
    value = dossiva::base::TSafeString(params.ReadStringParam(name, true, value.AsString()));
  } else if constexpr (std::is_same_v<M, TBytes>) {
    value = params.ReadBytesParam(name, true, value);
  } else if constexpr (ParamBytesForm<M>) {
    return ParamValueFromBytes(value, params.ReadBytesParam(name, true, ParamValueToBytes(value)));
  } else if constexpr (IsParamRecordVector<M>::value) {
    if (param.Layout == TParamLayout::plIndexedBlock)
      return ReadIndexedBlock(value, name, params.ReadBytesParam(name, true));
    ReadParamRecordList(value, params, name + "CO", name + "REC", true);  // a missing item raises
  } else if constexpr (ParamRecord<M>) {
    if (param.Param == kInlineRecord) return ReadFields(value, params, std::string());
    if (param.Layout == TParamLayout::plPrefixed) return ReadFields(value, params, name);
    if (sections) return ReadElement(value, params.ReadBytesParam(name, true, ElementBytes(value)));
    return ReadElement(value, params.ReadBytesParam(name, true));
  } else if constexpr (ParamSelfSerializing<M>) {
    if (sections) return value.Deserialize(params.ReadBytesParam(name, true, value.Serialize()));
    if (params.ParamExists(name)) value.Deserialize(params.ReadBytesParam(name, true));
  } else {
    static_assert(!sizeof(M), "this field type has no parameter form");
  }
  return true;
}

template <class T>
void WriteFields(const T& record, TCommParams& params, const std::string& prefix) {
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
    const TParamFieldName param = ParamNameOf<T>(d.name);
    WriteField(record.*d.pointer, prefix + std::string(param.Param), param, params);
  });
}

template <class T>
bool ReadFields(T& record, const TCommParams& params, const std::string& prefix) {
  bool ok = true;
  if constexpr (ParamSections<T>) {
    // Plain values first, then the nested parts up to the first failure: those
    // the name table lists in its order, then the others in field order.
    const auto names = ParamNamesOf(static_cast<const T*>(nullptr));
    const auto listed = [&](std::string_view field) {
      return std::any_of(names.begin(), names.end(), [&](const TParamFieldName& n) { return n.Field == field; });
    };
    const auto readNested = [&](auto&& wanted) {
      boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
        using M = std::remove_cvref_t<decltype(record.*d.pointer)>;
        const TParamFieldName param = ParamNameOf<T>(d.name);
        if (!ok || !IsNestedPart<M>(param) || !wanted(std::string_view(d.name))) return;
        if (!ReadField(record.*d.pointer, prefix + std::string(param.Param), param, params, true)) ok = false;
      });
    };
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
      using M = std::remove_cvref_t<decltype(record.*d.pointer)>;
      const TParamFieldName param = ParamNameOf<T>(d.name);
      if (!ok || IsNestedPart<M>(param)) return;
      if (!ReadField(record.*d.pointer, prefix + std::string(param.Param), param, params, true)) ok = false;
    });
    for (const TParamFieldName& n : names) readNested([&](std::string_view field) { return field == n.Field; });
    readNested([&](std::string_view field) { return !listed(field); });
  } else {
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
      const TParamFieldName param = ParamNameOf<T>(d.name);
      if (!ReadField(record.*d.pointer, prefix + std::string(param.Param), param, params, false)) ok = false;
    });
  }
  if constexpr (requires { record.ReadOlderParams(params); }) record.ReadOlderParams(params);
  return ok;
}

}  // namespace detail

template <class T>
void WriteParamRecord(const T& record, TCommParams& params) {
  detail::WriteFields(record, params, std::string());
}

// Reads over the record's current values (see above); true unless a nested
// record's read fails.
template <class T>
bool ReadParamRecord(T& record, const TCommParams& params) {
  return detail::ReadFields(record, params, std::string());
}

template <class T>
TBytes SerializeParamRecord(const T& record) {
  TCommParams params;
  detail::WriteFields(record, params, std::string());
  return params.Serialize();
}

// The record at its defaults (T{}), then read from data; never raises.
template <class T>
bool DeserializeParamRecord(T& record, const TBytes& data) {
  try {
    record = T{};
    TCommParams params;
    params.Deserialize(data);
    return detail::ReadFields(record, params, std::string());
  } catch (const std::exception&) {
    return false;
  }
}

// The binary form of a record with its own SaveParams(params, prefix) and
// ReadParams(params, prefix), under an empty prefix.
template <class T>
TBytes SerializeSavedParams(const T& record) {
  TCommParams params;
  record.SaveParams(params, "");
  return params.Serialize();
}

// A set from data (bytes that do not parse leave it empty), then the record's
// ReadParams; false only when the read raises.
template <class T>
bool DeserializeReadParams(T& record, const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    record.ReadParams(params, "");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The array form of element records.
template <class T>
TBytes SerializeParamRecordArray(const std::vector<T>& items) {
  TCommParams params;
  params.CreateIntegerParam("Count", static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    params.CreateBytesParam("Item" + std::to_string(i + 1), items[i].Serialize());
  return params.Serialize();
}

// Sized by "Count" (0 when missing), but never beyond the parameters present;
// a missing element reads from no bytes; the elements' own results are not
// taken into account. False only when the read raises.
template <class T>
bool DeserializeParamRecordArray(std::vector<T>& items, const TBytes& data) {
  try {
    TCommParams params;
    params.Deserialize(data);
    const std::int32_t count = params.ReadIntegerParam("Count", true, 0);
    items.assign(count <= 0 ? 0 : static_cast<std::size_t>(std::min(count, params.GetCount())), T{});
    for (std::size_t i = 0; i < items.size(); ++i)
      items[i].Deserialize(params.ReadBytesParam("Item" + std::to_string(i + 1), true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::base

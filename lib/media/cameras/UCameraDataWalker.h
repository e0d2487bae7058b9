/*
 * Writes a described record into TCommParams and reads it back by walking the record's field
 * table. Save skips entries whose modes do not fit the context, finds each member by name through
 * Boost.Describe and lets SaveValue pick a parameter form from the member's type. Read does the
 * same in reverse and takes fallbacks from a default-constructed record. Nested described records
 * recurse, using the parent's key as their prefix, and the same TContext is passed down unchanged.
 */
#pragma once
// The walker behind the camera section records (UCameraDataSections.h): each
// record's description gives its fields, and its field table (CameraFieldsOf,
// found by argument-dependent lookup) gives the values in write order with
// their keys and the modes they are written in. Only the camera units include
// this header.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>

#include "lib/media/cameras/UCameraDataSections.h"

namespace sentrova::media::camera_walker {

using TModes = std::uint8_t;
// These are bit flags; a TField's Modes ORs them together, and the default kAll writes the field
// in every serialization mode.
inline constexpr TModes kFull = 1;
inline constexpr TModes kView = 2;
inline constexpr TModes kFilters = 4;
inline constexpr TModes kAll = kFull | kView | kFilters;
// Also in cdsView when the visualization relay is off.
inline constexpr TModes kViewWithoutRelay = 8;
// In cdsView the record's ViewValue(field) is written in place of the field.
inline constexpr TModes kViewValue = 16;

// One entry of a field table: Field must name a public described member of the record, or
// WithMember throws while the record is being saved or read.
struct TField {
  std::string_view Field;
  TModes Modes = kAll;
  std::string_view Key = {};  // the field's name when empty
};

// Save hands this context unchanged to every nested record.
struct TContext {
  TCameraDataSerializationMode Mode = TCameraDataSerializationMode::cdsFull;
  bool Relay = false;
};

// Example: with Modes = kFull | kViewWithoutRelay, the field is written in cdsFull, in cdsView
// only while Relay is false, and never in cdsFilters. A Mode outside the three cases writes
// nothing.
inline bool Writes(TModes modes, const TContext& ctx) {
  switch (ctx.Mode) {
    case TCameraDataSerializationMode::cdsFull: return modes & kFull;
    case TCameraDataSerializationMode::cdsView: return (modes & kView) || ((modes & kViewWithoutRelay) && !ctx.Relay);
    case TCameraDataSerializationMode::cdsFilters: return modes & kFilters;
  }
  return false;
}

// Picks out std::array so that its items get keys of their own, one per index.
template <class M>
inline constexpr bool kIsArray = false;
template <class E, std::size_t N>
inline constexpr bool kIsArray<std::array<E, N>> = true;

// Declared ahead because SaveValue and ReadValue recurse into Save and Read for nested described
// records.
template <class T>
void Save(const T& record, TCommParams& params, std::string prefix, const TContext& ctx);
template <class T>
void Read(T& record, const TCommParams& params, std::string prefix);

// Calls fn with the member of T named field; a table naming no member is a
// programming error.
template <class T, class R, class Fn>
void WithMember(R& record, std::string_view field, Fn&& fn) {
  // mp_for_each visits every member, so the flag makes fn run at most once, for the first member
  // whose name matches.
  bool found = false;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
    if (!found && field == d.name) {
      found = true;
      // The pointer-to-member keeps the record's constness, so Save's lambda gets a const member
      // and Read's gets a writable one.
      fn(record.*d.pointer);
    }
  });
  if (!found) throw std::logic_error("camera field table names an unknown field");
}

template <class M>
void SaveValue(const M& value, TCommParams& params, const std::string& name, const TContext& ctx) {
  // bool is checked before the integer branches, and enums are written as int32. For an array
  // named Gain with three items the keys are Gain0, Gain1 and Gain2.
  if constexpr (std::is_same_v<M, bool>) params.CreateBooleanParam(name, value);
  else if constexpr (std::is_enum_v<M>) params.CreateIntegerParam(name, static_cast<std::int32_t>(value));
  else if constexpr (std::is_same_v<M, std::int32_t>) params.CreateIntegerParam(name, value);
  else if constexpr (std::is_same_v<M, std::int64_t>) params.CreateInt64Param(name, value);
  else if constexpr (std::is_same_v<M, float>) params.CreateSingleParam(name, value);
  else if constexpr (std::is_same_v<M, double>) params.CreateDoubleParam(name, value);
  else if constexpr (kIsArray<M>) {  // one value per item: name followed by the index
    for (std::size_t i = 0; i < value.size(); ++i) SaveValue(value[i], params, name + std::to_string(i), ctx);
  }
  else if constexpr (std::is_same_v<M, std::string>) params.CreateStringParam(name, value);
  else if constexpr (std::is_same_v<M, dossiva::base::TSafeString>) params.CreateStringParam(name, value.AsString());
  else if constexpr (std::is_same_v<M, TBytes>) params.CreateBytesParam(name, value);
  else if constexpr (std::is_same_v<M, TQUID>) params.CreateBytesParam(name, value.ToBytes());
  else if constexpr (std::is_same_v<M, TLatLngValue>) params.CreateSingleParam(name, value.Value);
  else if constexpr (std::is_same_v<M, TScale> || std::is_same_v<M, TVirtualIOData> ||
                     std::is_same_v<M, TEventActions>)
    value.SaveParams(params, name);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraConnectionPortArray>)
    SaveExtraConnectionPortsParams(value, params, name);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraParameterDriverArray>)
    SaveExtraParameterDriversParams(value, params, name);
  else if constexpr (boost::describe::has_describe_members<M>::value) Save(value, params, name, ctx);
  else static_assert(!sizeof(M), "this field type has no camera parameter form");
}

// Only enumerators listed in E's Boost.Describe description count, compared as int32 values.
template <class E>
bool IsEnumerator(std::int32_t n) {
  bool found = false;
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
    if (static_cast<std::int32_t>(d.value) == n) found = true;
  });
  return found;
}

// def is the value a fresh record holds.
template <class M>
void ReadValue(M& value, const M& def, const TCommParams& params, const std::string& name) {
  if constexpr (std::is_same_v<M, bool>) value = params.ReadBooleanParam(name, true, def);
  else if constexpr (std::is_enum_v<M>) {
    const std::int32_t n = params.ReadIntegerParam(name, true, static_cast<std::int32_t>(def));
    // A stored number that matches no enumerator falls back to the default. For example, 7 read
    // into an enum whose enumerators are 0 to 2 yields def.
    value = IsEnumerator<M>(n) ? static_cast<M>(n) : def;
  } else if constexpr (std::is_same_v<M, std::int32_t>) value = params.ReadIntegerParam(name, true, def);
  else if constexpr (std::is_same_v<M, std::int64_t>) value = params.ReadInt64Param(name, true, def);
  else if constexpr (std::is_same_v<M, float>) value = params.ReadSingleParam(name, true, def);
  else if constexpr (std::is_same_v<M, double>) value = params.ReadDoubleParam(name, true, def);
  else if constexpr (kIsArray<M>) {
    // Each item falls back to the default record's item at the same index.
    for (std::size_t i = 0; i < value.size(); ++i) ReadValue(value[i], def[i], params, name + std::to_string(i));
  }
  else if constexpr (std::is_same_v<M, std::string>) value = params.ReadStringParam(name, true, def);
  else if constexpr (std::is_same_v<M, dossiva::base::TSafeString>)
    value = dossiva::base::TSafeString(params.ReadStringParam(name, true, def.AsString()));
  else if constexpr (std::is_same_v<M, TBytes>) value = params.ReadBytesParam(name, true, def);
  else if constexpr (std::is_same_v<M, TQUID>) value.FromBytes(params.ReadBytesParam(name, true));
  else if constexpr (std::is_same_v<M, TLatLngValue>) value.Value = params.ReadSingleParam(name, true, def.Value);
  else if constexpr (std::is_same_v<M, TScale> || std::is_same_v<M, TVirtualIOData> ||
                     std::is_same_v<M, TEventActions>)
    value.ReadParams(params, name);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraConnectionPortArray>)
    ReadExtraConnectionPortsParams(value, params, name);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraParameterDriverArray>)
    ReadExtraParameterDriversParams(value, params, name);
  else if constexpr (boost::describe::has_describe_members<M>::value) Read(value, params, name);
  else static_assert(!sizeof(M), "this field type has no camera parameter form");
}

template <class T>
void Save(const T& record, TCommParams& params, std::string prefix, const TContext& ctx) {
  // The prefix goes through DottedParamPrefix before any key is built from it.
  params.DottedParamPrefix(prefix);
  for (const TField& f : CameraFieldsOf(static_cast<const T*>(nullptr))) {
    // In cdsView a kViewValue entry bypasses Writes. In the other modes the entry is judged by its
    // remaining bits as usual.
    const bool viewValue = (f.Modes & kViewValue) && ctx.Mode == TCameraDataSerializationMode::cdsView;
    if (!viewValue && !Writes(f.Modes, ctx)) continue;
    const std::string name = prefix + std::string(f.Key.empty() ? f.Field : f.Key);
    if (viewValue) {
      // If the record has no ViewValue for this field, nothing at all is written in its place.
      if constexpr (requires { record.ViewValue(f.Field); })
        params.CreateStringParam(name, record.ViewValue(f.Field));
      continue;
    }
    WithMember<T>(record, f.Field, [&](const auto& value) { SaveValue(value, params, name, ctx); });
  }
}

template <class T>
void Read(T& record, const TCommParams& params, std::string prefix) {
  // Read takes no context: it asks for every table entry, whatever its modes.
  params.DottedParamPrefix(prefix);
  // Supplies the fallback for each field, so T must be default-constructible.
  const T defaults{};
  for (const TField& f : CameraFieldsOf(static_cast<const T*>(nullptr))) {
    const std::string name = prefix + std::string(f.Key.empty() ? f.Field : f.Key);
    WithMember<T>(record, f.Field, [&](auto& value) {
      WithMember<T>(defaults, f.Field, [&](const auto& def) {
        // The nested generic lambdas are instantiated for every pairing of member types, so this
        // check keeps mismatched pairings from compiling ReadValue. Only the matching member, read
        // against itself, runs.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::remove_cvref_t<decltype(def)>>)
          ReadValue(value, def, params, name);
      });
    });
  }
}

}  // namespace sentrova::media::camera_walker

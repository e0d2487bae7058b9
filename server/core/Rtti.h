/*
 * Each supported member type has a TCodec specialization that carries static traits (property
 * kind, schema type, database field type and the optional Optional, Columnable and Record flags)
 * and static Plain, ToJson, FromJson, Bind, Read and Assign functions. OpsFor<M> erases these into
 * one shared TValueOps per type. MakeProperty pairs a described member with those ops and an
 * address function. AddClassProperties walks a class before its described TObject bases,
 * collecting properties, table, indexes, field-table rows and pending redeclarations, and
 * BuildClassInfo hands them to FinishClassInfo. ClassInfoOf caches the result per class.
 */
#pragma once
// Builds the run-time class information of a described class (DOSSIVA_CLASS) from
// its Boost.Describe description and its field table, and the value operations of
// every supported member type:
//   std::string, std::int32_t, std::int64_t, double, bool, TGUID, TDateTimeValue,
//   described enumerations (JSON by name, stored as numbers), TBytes (bytea, JSON
//   Base64), std::vector<std::string>, std::optional<X> of these, TModelId (the key as
//   "id"), std::unique_ptr<X> and std::vector<std::unique_ptr<X>> of described objects
//   (JSON only).
// Include it only where DOSSIVA_DEFINE_CLASS or DOSSIVA_CLASS_INLINE is expanded.
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <nlohmann/json.hpp>

#include "server/core/Model.h"

namespace dossiva::server::core::rtti {

using nlohmann::ordered_json;
using platform::db::TField;
using platform::db::TParam;

// Marked [[noreturn]], so a codec's FromJson can call it on a wrong JSON kind and need no return
// after it; the expected text names what the member wanted.
[[noreturn]] void ThrowJsonKind(const TPropertyInfo& property, const char* expected);
std::string GuidJsonText(const base::TGUID& guid, const TPropertyInfo& property);
base::TGUID GuidFromJson(const ordered_json& value, const TPropertyInfo& property);
TDateTimeValue DateTimeFromJson(const ordered_json& value, const TPropertyInfo& property);
std::string BytesToJson(const TBytes& bytes);
TBytes BytesFromJson(const ordered_json& value, const TPropertyInfo& property);
void ObjectToJson(const TObject& object, ordered_json& out, const std::vector<std::string>& ignored);
void ObjectFromJson(TObject& object, const ordered_json& value);

// Left without a definition, so using OpsFor with an unsupported member type fails to compile
// where TCodec<M>::Kind is read.
template <class M, class Enable = void>
struct TCodec;  // no codec: the member type is not supported

// The default Assign for value types: a plain copy assignment through the type-erased member
// addresses.
template <class M>
struct TScalarBase {
  static void Assign(void* m, const void* s) { *static_cast<M*>(m) = *static_cast<const M*>(s); }
};

template <>
struct TCodec<std::string> : TScalarBase<std::string> {
  static constexpr TPropertyKind Kind = TPropertyKind::String;
  static constexpr TSchemaType Schema = TSchemaType::String;
  static constexpr TFieldType DbType = TFieldType::String;
  static TPlainValue Plain(const std::string& v) { return v; }
  static void ToJson(const std::string& v, const TPropertyInfo&, ordered_json& out) { out = v; }
  static void FromJson(std::string& v, const TPropertyInfo& p, const ordered_json& j) {
    if (!j.is_string()) ThrowJsonKind(p, "a string");
    v = j.get<std::string>();
  }
  static void Bind(const std::string& v, TParam& param) { param.SetString(v); }
  static void Read(std::string& v, const TField& f) { v = f.AsString(); }
};

template <class I>
struct TIntegerCodec : TScalarBase<I> {
  // Chosen by size: std::int32_t maps to the Integer kinds with SetInteger and AsInteger,
  // std::int64_t to the LargeInt ones with SetLargeInt and AsLargeInt.
  static constexpr bool Large = sizeof(I) > 4;
  static constexpr TPropertyKind Kind = Large ? TPropertyKind::LargeInt : TPropertyKind::Integer;
  static constexpr TSchemaType Schema = Large ? TSchemaType::Int64 : TSchemaType::Integer;
  static constexpr TFieldType DbType = Large ? TFieldType::LargeInt : TFieldType::Integer;
  static TPlainValue Plain(const I& v) { return v; }
  static void ToJson(const I& v, const TPropertyInfo&, ordered_json& out) { out = v; }
  static void FromJson(I& v, const TPropertyInfo& p, const ordered_json& j) {
    if (j.is_number_integer()) {
      // An unsigned JSON number cannot be negative, so only the maximum is checked; e.g.
      // 3000000000 for std::int32_t is above 2147483647 and raises "an integer in range".
      if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) ThrowJsonKind(p, "an integer in range");
        v = static_cast<I>(u);
        return;
      }
      // A signed JSON number is read as int64_t and checked against both bounds of I, so
      // -3000000000 for std::int32_t raises.
      const auto n = j.get<std::int64_t>();
      if (n < std::numeric_limits<I>::min() || n > std::numeric_limits<I>::max()) ThrowJsonKind(p, "an integer in range");
      v = static_cast<I>(n);
      return;
    }
    // Floats are refused even when whole, e.g. 1.0 is not is_number_integer and raises "an
    // integer".
    ThrowJsonKind(p, "an integer");
  }
  static void Bind(const I& v, TParam& param) {
    if constexpr (Large) param.SetLargeInt(v); else param.SetInteger(v);
  }
  static void Read(I& v, const TField& f) {
    if constexpr (Large) v = f.AsLargeInt(); else v = f.AsInteger();
  }
};
template <>
struct TCodec<std::int32_t> : TIntegerCodec<std::int32_t> {};
template <>
struct TCodec<std::int64_t> : TIntegerCodec<std::int64_t> {};

template <>
struct TCodec<double> : TScalarBase<double> {
  static constexpr TPropertyKind Kind = TPropertyKind::Float;
  static constexpr TSchemaType Schema = TSchemaType::Number;
  static constexpr TFieldType DbType = TFieldType::Float;
  static TPlainValue Plain(const double& v) { return v; }
  static void ToJson(const double& v, const TPropertyInfo&, ordered_json& out) { out = v; }
  static void FromJson(double& v, const TPropertyInfo& p, const ordered_json& j) {
    // Any JSON number is accepted, integer or float, and converted to double.
    if (!j.is_number()) ThrowJsonKind(p, "a number");
    v = j.get<double>();
  }
  static void Bind(const double& v, TParam& param) { param.SetFloat(v); }
  static void Read(double& v, const TField& f) { v = f.AsFloat(); }
};

template <>
struct TCodec<bool> : TScalarBase<bool> {
  static constexpr TPropertyKind Kind = TPropertyKind::Boolean;
  static constexpr TSchemaType Schema = TSchemaType::Boolean;
  static constexpr TFieldType DbType = TFieldType::Boolean;
  static TPlainValue Plain(const bool& v) { return v; }
  static void ToJson(const bool& v, const TPropertyInfo&, ordered_json& out) { out = v; }
  static void FromJson(bool& v, const TPropertyInfo& p, const ordered_json& j) {
    if (!j.is_boolean()) ThrowJsonKind(p, "a Boolean");
    v = j.get<bool>();
  }
  static void Bind(const bool& v, TParam& param) { param.SetBoolean(v); }
  static void Read(bool& v, const TField& f) { v = f.AsBoolean(); }
};

template <>
struct TCodec<base::TGUID> : TScalarBase<base::TGUID> {
  static constexpr TPropertyKind Kind = TPropertyKind::Guid;
  static constexpr TSchemaType Schema = TSchemaType::Guid;
  static constexpr TFieldType DbType = TFieldType::Guid;
  // Sets the Record flag that OpsFor copies into TValueOps; the other scalar codecs leave it
  // false.
  static constexpr bool Record = true;
  // An empty GUID gives an empty string instead of its formatted text.
  static TPlainValue Plain(const base::TGUID& v) { return v.IsEmpty() ? std::string() : v.ToString(); }
  static void ToJson(const base::TGUID& v, const TPropertyInfo& p, ordered_json& out) { out = GuidJsonText(v, p); }
  static void FromJson(base::TGUID& v, const TPropertyInfo& p, const ordered_json& j) { v = GuidFromJson(j, p); }
  static void Bind(const base::TGUID& v, TParam& param) { param.SetGuid(v); }
  static void Read(base::TGUID& v, const TField& f) { v = f.AsGuid(); }
};

template <>
struct TCodec<TDateTimeValue> : TScalarBase<TDateTimeValue> {
  static constexpr TPropertyKind Kind = TPropertyKind::DateTime;
  static constexpr TSchemaType Schema = TSchemaType::DateTime;
  static constexpr TFieldType DbType = TFieldType::DateTime;
  static TPlainValue Plain(const TDateTimeValue& v) { return v; }
  static void ToJson(const TDateTimeValue& v, const TPropertyInfo&, ordered_json& out) {
    out = TDateTimeUtils::ToISO8601(v);
  }
  static void FromJson(TDateTimeValue& v, const TPropertyInfo& p, const ordered_json& j) { v = DateTimeFromJson(j, p); }
  static void Bind(const TDateTimeValue& v, TParam& param) { param.SetDateTime(v); }
  static void Read(TDateTimeValue& v, const TField& f) { v = f.AsDateTime(); }
};

template <>
struct TCodec<TBytes> : TScalarBase<TBytes> {
  static constexpr TPropertyKind Kind = TPropertyKind::Bytes;
  // Bytes report an Unknown schema type, and Plain gives a default-constructed TPlainValue, so the
  // content never reaches the plain form.
  static constexpr TSchemaType Schema = TSchemaType::Unknown;
  static constexpr TFieldType DbType = TFieldType::Blob;
  static TPlainValue Plain(const TBytes&) { return {}; }
  static void ToJson(const TBytes& v, const TPropertyInfo&, ordered_json& out) { out = BytesToJson(v); }
  static void FromJson(TBytes& v, const TPropertyInfo& p, const ordered_json& j) { v = BytesFromJson(j, p); }
  static void Bind(const TBytes& v, TParam& param) { param.SetBytes(v); }
  static void Read(TBytes& v, const TField& f) { v = f.AsBytes(); }
};

template <>
struct TCodec<std::vector<std::string>> : TScalarBase<std::vector<std::string>> {
  static constexpr TPropertyKind Kind = TPropertyKind::StringArray;
  static constexpr TSchemaType Schema = TSchemaType::Array;
  static constexpr TFieldType DbType = TFieldType::StringArray;
  static TPlainValue Plain(const std::vector<std::string>&) { return {}; }
  static void ToJson(const std::vector<std::string>& v, const TPropertyInfo&, ordered_json& out) {
    out = ordered_json::array();
    for (const auto& s : v) out.push_back(s);
  }
  static void FromJson(std::vector<std::string>& v, const TPropertyInfo& p, const ordered_json& j) {
    if (!j.is_array()) ThrowJsonKind(p, "an array of strings");
    // Builds into a local vector and assigns at the end, so an element that is not a string raises
    // with the member unchanged.
    std::vector<std::string> result;
    for (const auto& e : j) {
      if (!e.is_string()) ThrowJsonKind(p, "an array of strings");
      result.push_back(e.get<std::string>());
    }
    v = std::move(result);
  }
  static void Bind(const std::vector<std::string>& v, TParam& param) { param.SetStringArray(v); }
  static void Read(std::vector<std::string>& v, const TField& f) { v = f.AsStringArray(); }
};

template <class E>
struct TCodec<E, std::enable_if_t<std::is_enum_v<E>>> : TScalarBase<E> {
  static_assert(boost::describe::has_describe_enumerators<E>::value, "describe the enumeration with BOOST_DESCRIBE_ENUM");
  static constexpr TPropertyKind Kind = TPropertyKind::Enumeration;
  static constexpr TSchemaType Schema = TSchemaType::Enumeration;
  static constexpr TFieldType DbType = TFieldType::Integer;
  // Scans the described enumerators in order and keeps the first match, so aliases give the
  // earliest name; a value that no enumerator has gives an empty name.
  static std::string Name(E v) {
    std::string name;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
      if (name.empty() && d.value == v) name = d.name;
    });
    return name;
  }
  // The plain value carries both the number and the name, the name empty for an undescribed value.
  static TPlainValue Plain(const E& v) { return TEnumValue{static_cast<std::int64_t>(v), Name(v)}; }
  static void ToJson(const E& v, const TPropertyInfo&, ordered_json& out) {
    const auto name = Name(v);
    // A value with no described name is written as its number, e.g. static_cast<E>(7) when no
    // enumerator is 7 gives 7.
    if (name.empty()) out = static_cast<std::int64_t>(v); else out = name;
  }
  static void FromJson(E& v, const TPropertyInfo& p, const ordered_json& j) {
    if (j.is_string()) {
      const auto text = j.get<std::string>();
      bool found = false;
      boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) {
        if (!found && text == d.name) {
          v = d.value;
          found = true;
        }
      });
      if (!found) ThrowJsonKind(p, "one of its names");
      return;
    }
    // An integer is cast without checking that it names an enumerator, so any integer is stored;
    // any other JSON kind raises.
    if (j.is_number_integer()) {
      v = static_cast<E>(j.get<std::int64_t>());
      return;
    }
    ThrowJsonKind(p, "a name");
  }
  // Stored as a 32-bit integer whatever the enumeration's underlying type is.
  static void Bind(const E& v, TParam& param) { param.SetInteger(static_cast<std::int32_t>(v)); }
  static void Read(E& v, const TField& f) { v = static_cast<E>(f.AsInteger()); }
};

template <class X>
struct TCodec<std::optional<X>> {
  using Inner = TCodec<X>;
  static constexpr TPropertyKind Kind = Inner::Kind;
  static constexpr TSchemaType Schema = Inner::Schema;
  static constexpr TFieldType DbType = Inner::DbType;
  static constexpr bool Optional = true;
  static constexpr bool Record = true;
  // An empty optional gives the plain value of a default-constructed X, e.g. 0 for std::int32_t,
  // so plain checks cannot tell it from a stored default.
  static TPlainValue Plain(const std::optional<X>& v) { return Inner::Plain(v ? *v : X{}); }
  static void ToJson(const std::optional<X>& v, const TPropertyInfo& p, ordered_json& out) {
    if (v) Inner::ToJson(*v, p, out); else out = nullptr;
  }
  static void FromJson(std::optional<X>& v, const TPropertyInfo& p, const ordered_json& j) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // Parses into a temporary, so a failed inner parse leaves the optional as it was.
    X value{};
    Inner::FromJson(value, p, j);
    v = std::move(value);
  }
  static void Bind(const std::optional<X>& v, TParam& param) {
    // An empty optional clears the parameter with the inner codec's database type.
    if (v) Inner::Bind(*v, param); else param.Clear(DbType);
  }
  static void Read(std::optional<X>& v, const TField& f) {
    if (f.IsNull()) {
      v.reset();
      return;
    }
    X value{};
    Inner::Read(value, f);
    v = std::move(value);
  }
  static void Assign(void* m, const void* s) {
    *static_cast<std::optional<X>*>(m) = *static_cast<const std::optional<X>*>(s);
  }
};

template <class X>
struct TCodec<std::unique_ptr<X>> {
  static_assert(std::is_base_of_v<TObject, X>, "owned objects must be described TObject classes");
  static constexpr TPropertyKind Kind = TPropertyKind::Object;
  static constexpr TSchemaType Schema = TSchemaType::Object;
  // An object has no column: Columnable false goes into TValueOps, and Bind and Read throw
  // std::logic_error if called.
  static constexpr TFieldType DbType = TFieldType::Unknown;
  static constexpr bool Columnable = false;
  // The plain value is the owned object's address, null when there is none.
  static TPlainValue Plain(const std::unique_ptr<X>& v) { return static_cast<const TObject*>(v.get()); }
  static void ToJson(const std::unique_ptr<X>& v, const TPropertyInfo&, ordered_json& out) {
    if (v) ObjectToJson(*v, out, {}); else out = nullptr;
  }
  static void FromJson(std::unique_ptr<X>& v, const TPropertyInfo& p, const ordered_json& j) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    if (!j.is_object()) ThrowJsonKind(p, "an object");
    // An existing object is filled in place instead of being replaced; a new one is made only when
    // the member is null.
    if (!v) v = std::make_unique<X>();
    ObjectFromJson(*v, j);
  }
  static void Bind(const std::unique_ptr<X>&, TParam&) { throw std::logic_error("an object property has no column"); }
  static void Read(std::unique_ptr<X>&, const TField&) { throw std::logic_error("an object property has no column"); }
  static void Assign(void* m, const void* s) {
    // Deep copy through CloneAs, so the two members never share an object; a null source clears
    // the target.
    const auto& src = *static_cast<const std::unique_ptr<X>*>(s);
    *static_cast<std::unique_ptr<X>*>(m) = src ? src->template CloneAs<X>() : nullptr;
  }
};

template <class X>
struct TCodec<std::vector<std::unique_ptr<X>>> {
  static_assert(std::is_base_of_v<TObject, X>, "owned objects must be described TObject classes");
  using V = std::vector<std::unique_ptr<X>>;
  static constexpr TPropertyKind Kind = TPropertyKind::ObjectList;
  static constexpr TSchemaType Schema = TSchemaType::Array;
  static constexpr TFieldType DbType = TFieldType::Unknown;
  static constexpr bool Columnable = false;
  static TPlainValue Plain(const V&) { return {}; }
  static void ToJson(const V& v, const TPropertyInfo&, ordered_json& out) {
    out = ordered_json::array();
    for (const auto& item : v) {
      ordered_json element;
      // A null entry is written as JSON null, keeping positions aligned.
      if (item) ObjectToJson(*item, element, {}); else element = nullptr;
      out.push_back(std::move(element));
    }
  }
  static void FromJson(V& v, const TPropertyInfo& p, const ordered_json& j) {
    // JSON null clears the list; the member stays a vector, never absent.
    if (j.is_null()) {
      v.clear();
      return;
    }
    if (!j.is_array()) ThrowJsonKind(p, "an array");
    // Builds into a local list, so a bad element raises before the member is touched.
    V result;
    for (const auto& e : j) {
      if (!e.is_object()) ThrowJsonKind(p, "an array of objects");
      auto item = std::make_unique<X>();
      ObjectFromJson(*item, e);
      result.push_back(std::move(item));
    }
    v = std::move(result);
  }
  static void Bind(const V&, TParam&) { throw std::logic_error("a list property has no column"); }
  static void Read(V&, const TField&) { throw std::logic_error("a list property has no column"); }
  static void Assign(void* m, const void* s) {
    const auto& src = *static_cast<const V*>(s);
    V copy;
    // Clones each element, keeping null entries null.
    for (const auto& item : src) copy.push_back(item ? item->template CloneAs<X>() : nullptr);
    *static_cast<V*>(m) = std::move(copy);
  }
};

// The key property: the "member" address is the entity itself.
template <>
struct TCodec<TModelId> {
  static constexpr TPropertyKind Kind = TPropertyKind::Guid;
  static constexpr TSchemaType Schema = TSchemaType::Guid;
  static constexpr TFieldType DbType = TFieldType::Guid;
  static constexpr bool Columnable = false;
  static constexpr bool Record = true;
  // The ops receive the entity's own address, not a member's, so M casts it back to TModel to
  // reach GetKey and SetKey.
  static const TModel& M(const void* m) { return *static_cast<const TModel*>(m); }
  static TModel& M(void* m) { return *static_cast<TModel*>(m); }
};

namespace detail {
// True only when C declares TDeclaringClass as itself; a class that only inherits its base's alias
// is false and adds no properties of its own.
template <class C, class = void>
struct HasOwnDecl : std::false_type {};
template <class C>
struct HasOwnDecl<C, std::void_t<typename C::TDeclaringClass>> : std::is_same<typename C::TDeclaringClass, C> {};

// These probes read an optional static flag from a codec, falling back to false for Optional, true
// for Columnable and false for Record when the codec does not declare it.
template <class Codec, class = void>
struct OptionalOf : std::false_type {};
template <class Codec>
struct OptionalOf<Codec, std::void_t<decltype(Codec::Optional)>> : std::bool_constant<Codec::Optional> {};
template <class Codec, class = void>
struct ColumnableOf : std::true_type {};
template <class Codec>
struct ColumnableOf<Codec, std::void_t<decltype(Codec::Columnable)>> : std::bool_constant<Codec::Columnable> {};
template <class Codec, class = void>
struct RecordOf : std::false_type {};
template <class Codec>
struct RecordOf<Codec, std::void_t<decltype(Codec::Record)>> : std::bool_constant<Codec::Record> {};
}  // namespace detail

template <class M>
const TValueOps& OpsFor() {
  using C = TCodec<M>;
  // Built once per member type, on the first call, as a function-local static; every property of
  // that type points at the same ops.
  static const TValueOps ops = [] {
    TValueOps o;
    o.Kind = C::Kind;
    o.SchemaType = C::Schema;
    o.Optional = detail::OptionalOf<C>::value;
    o.Columnable = detail::ColumnableOf<C>::value;
    o.Record = detail::RecordOf<C>::value;
    o.Type = typeid(M);
    // The key goes through the entity's GetKey and SetKey, with the GUID codec doing the
    // conversions, and its reported type is TGUID, not TModelId.
    if constexpr (std::is_same_v<M, TModelId>) {
      o.Type = typeid(base::TGUID);
      o.Plain = [](const void* m) { return TCodec<base::TGUID>::Plain(C::M(m).GetKey()); };
      o.ToJson = [](const void* m, const TPropertyInfo& p, ordered_json& out) {
        TCodec<base::TGUID>::ToJson(C::M(m).GetKey(), p, out);
      };
      o.FromJson = [](void* m, const TPropertyInfo& p, const ordered_json& j) { C::M(m).SetKey(GuidFromJson(j, p)); };
      o.Bind = [](const void* m, TParam& param) { param.SetGuid(C::M(m).GetKey()); };
      o.Read = [](void* m, const TField& f) { C::M(m).SetKey(f.AsGuid()); };
      o.Assign = [](void* m, const void* s) { C::M(m).SetKey(C::M(s).GetKey()); };
    } else {
      o.Plain = [](const void* m) { return C::Plain(*static_cast<const M*>(m)); };
      o.ToJson = [](const void* m, const TPropertyInfo& p, ordered_json& out) {
        C::ToJson(*static_cast<const M*>(m), p, out);
      };
      o.FromJson = [](void* m, const TPropertyInfo& p, const ordered_json& j) { C::FromJson(*static_cast<M*>(m), p, j); };
      o.Bind = [](const void* m, TParam& param) { C::Bind(*static_cast<const M*>(m), param); };
      o.Read = [](void* m, const TField& f) { C::Read(*static_cast<M*>(m), f); };
      // The codec's own Assign, so optional, object and list members get their wrapper or deep
      // copy.
      o.Assign = &C::Assign;
    }
    return o;
  }();
  return ops;
}

// Applies one field-table row (or the defaults, when row is null) to a property.
void ApplyFieldDecl(TPropertyInfo& property, const TFieldDecl* row);
// Moves the redeclared inherited properties into place and checks the table rows.
struct TPendingRedeclare {
  std::string ClassName;
  TFieldDecl Row;
};
void FinishClassInfo(TClassInfo& info, const std::vector<std::pair<std::string, std::size_t>>& blocks,
                     std::vector<TPendingRedeclare> pending);

template <class T, class D>
TPropertyInfo MakeProperty(std::string_view declaringClass) {
  using M = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<T&>().*D::pointer)>>;
  TPropertyInfo p;
  p.Name = D::name;
  p.DeclaringClass = std::string(declaringClass);
  p.Ops = &OpsFor<M>();
  if constexpr (std::is_same_v<M, TModelId>) {
    static_assert(std::is_base_of_v<TModel, T>, "TModelId belongs to entity classes");
    // For the key, the address is the entity cast to TModel, which is what TCodec<TModelId>::M
    // casts back; the static_cast adjusts for where TModel sits inside T.
    p.Address = [](void* o) -> void* { return static_cast<TModel*>(static_cast<T*>(o)); };
  } else {
    // Otherwise the address of the member inside the object, cast from the type-erased pointer to
    // T first.
    p.Address = [](void* o) -> void* { return &(static_cast<T*>(o)->*D::pointer); };
  }
  return p;
}

template <class T, class C>
void AddClassProperties(TClassInfo& info, std::vector<std::pair<std::string, std::size_t>>& blocks,
                        std::vector<TPendingRedeclare>& pending) {
  // Only a class with its own declaration adds properties and a block; its bases are walked either
  // way.
  if constexpr (detail::HasOwnDecl<C>::value) {
    const std::string className(C::kClassName);
    const TClassDecl decl = C::ClassDecl();
    // Derived classes are visited before their bases, so the table is the first non-empty one met,
    // the most derived declaring class's unless it leaves it empty.
    if (info.Table.empty()) info.Table = decl.Table;
    for (const auto& index : decl.Indexes) info.Indexes.push_back(index);
    const std::size_t first = info.Properties.size();
    // Only public described members, in their description order.
    boost::mp11::mp_for_each<boost::describe::describe_members<C, boost::describe::mod_public>>([&](auto d) {
      info.Properties.push_back(MakeProperty<T, decltype(d)>(className));
    });
    for (std::size_t i = first; i < info.Properties.size(); ++i) {
      const TFieldDecl* row = nullptr;
      // When the table names a member twice the last row wins; a property without a row gets the
      // defaults through a null row.
      for (const auto& r : decl.Fields)
        if (r.Member == info.Properties[i].Name) row = &r;
      ApplyFieldDecl(info.Properties[i], row);
    }
    // Rows that name none of this class's own members are kept as pending redeclarations of
    // inherited properties, for FinishClassInfo to place and check.
    for (const auto& r : decl.Fields) {
      bool own = false;
      for (std::size_t i = first; i < info.Properties.size(); ++i)
        if (info.Properties[i].Name == r.Member) own = true;
      if (!own) pending.push_back({className, r});
    }
    // Records where this class's block ends, e.g. a class with 2 members over a base with 3 gives
    // (class, 2) then (base, 5).
    blocks.emplace_back(className, info.Properties.size());
  }
  boost::mp11::mp_for_each<boost::describe::describe_bases<C, boost::describe::mod_public>>([&](auto b) {
    using B = typename decltype(b)::type;
    // TModel itself is not walked, only marks the class as an entity; TObject and bases outside
    // TObject add nothing.
    if constexpr (std::is_same_v<B, TModel>) {
      info.IsModel = true;
    } else if constexpr (std::is_base_of_v<TObject, B> && !std::is_same_v<B, TObject>) {
      AddClassProperties<T, B>(info, blocks, pending);
    }
  });
}

template <class T>
TClassInfo BuildClassInfo() {
  static_assert(detail::HasOwnDecl<T>::value, "describe the class with DOSSIVA_CLASS");
  TClassInfo info;
  info.Name = std::string(T::kClassName);
  // Casts a TObject pointer back to T, adjusting for where TObject sits inside T.
  info.FromObject = [](TObject* o) -> void* { return static_cast<T*>(o); };
  // A factory exists only for default-constructible, non-abstract classes; otherwise Create stays
  // unset.
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    info.Create = [] { return std::unique_ptr<TObject>(new T()); };
  std::vector<std::pair<std::string, std::size_t>> blocks;  // class name, end of its block
  std::vector<TPendingRedeclare> pending;
  AddClassProperties<T, T>(info, blocks, pending);
  FinishClassInfo(info, blocks, std::move(pending));
  return info;
}

template <class T>
const TClassInfo& ClassInfoOf() {
  // Built on the first call and cached for the life of the program.
  static const TClassInfo info = BuildClassInfo<T>();
  return info;
}

}  // namespace dossiva::server::core::rtti

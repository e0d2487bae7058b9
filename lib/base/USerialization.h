#pragma once
// Record and object serialization by field name.
//
// A record or class is described once with Boost.Describe; from that description
// the library builds a field table (TTypeDescription: name, kind, declared-type
// name and accessors of every field, in declaration order) which every
// serializer here works from, and which later comparisons can walk too.
//
// Declaring a record:
//
//   struct TMyRecord {
//     std::string Name;
//     std::int32_t Count = 0;
//     bool Active = false;
//     TDateTime When = 0;
//   };
//   BOOST_DESCRIBE_STRUCT(TMyRecord, (), (Name, Count, Active, When))
//
//   TBytes b = TRecordSerialization::Serialize(rec);
//   bool ok = TRecordSerialization::Deserialize(rec, b);
//
// Declaring a class whose objects serialize by their actual class (own public
// fields first, then those of each base in turn), for example a message:
//
//   class TMyReply : public TCommCommandOK {
//    public:
//     std::string ErrorMsg;
//     SENTROVA_CLASS(TMyReply, (TCommCommandOK), (ErrorMsg))
//   };
//
// TDateTime is a double; mark date-time fields so that their description says so
// (their parameters are Doubles either way):
//   SENTROVA_DATETIME_FIELDS(TMyRecord, When)
//
// Enumerations travel as their identifiers; describe each one next to it:
//   enum class TColorKind { ckRed, ckGreen };
//   BOOST_DESCRIBE_ENUM(TColorKind, ckRed, ckGreen)
// (more than 52 identifiers: SENTROVA_LONG_ENUM of ULongEnums.h). A field of an
// enumeration that is not described does not compile.
//
// Field kinds (the parameter carries the field's name):
//   integers of up to 32 bits -> Integer; 64-bit integers -> Int64;
//   float/double (TDateTime too) -> Double; bool -> string "True"/"False";
//   described enumerations -> string identifier; char -> AnsiString of one byte;
//   char16_t -> string of that character; std::string -> string;
//   TSet<E, N> -> bytes of its storage; TQUID -> its 36-character text;
//   TLatLngValue -> Single; TSafeString -> string with the plain text;
//   other described records -> bytes of the nested record's parameter set;
//   TBytes -> bytes; TStringArray -> bytes of TStringArrayHelper::Serialize;
//   TIntegerArray -> string "1,2,3"; in classes, std::unique_ptr/shared_ptr to an
//   object with Serialize()/Deserialize(TBytes) -> bytes of its Serialize;
//   anything else -> the TUnsupportedFieldTypeProc, when one is given.
// Loading reads by name (ASCII case-insensitive). Numbers and coordinates are
// required (a missing or mistyped one ends the load with false); everything else
// reads with an empty default. An enumeration identifier that is unknown or
// missing leaves the field as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/core/type_name.hpp>
#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULatLng.h"
#include "lib/base/ULongEnums.h"
#include "lib/base/UQUID.h"
#include "lib/base/UStringArrays.h"
#include "base/SafeString.h"
#include "base/Utf.h"

namespace sentrova::base {

using dossiva::base::TSafeString;

// Called for every field of a kind the serializer does not handle, both when
// saving (it may add parameters) and when loading (it may read them).
using TUnsupportedFieldTypeProc = std::function<void(const std::string& fieldName, TCommParams& params)>;

// A set of enumeration values E stored as Size bytes, bit n = ordinal n.
template <class E, std::size_t Size = 1>
class TSet {
 public:
  static constexpr std::size_t StorageSize = Size;
  TSet() = default;
  TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  void Include(E v) {
    const auto n = Ordinal(v);
    if (n < Size * 8) bytes_[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
  }
  void Exclude(E v) {
    const auto n = Ordinal(v);
    if (n < Size * 8) bytes_[n / 8] &= static_cast<std::uint8_t>(~(1u << (n % 8)));
  }
  bool Contains(E v) const {
    const auto n = Ordinal(v);
    return n < Size * 8 && (bytes_[n / 8] >> (n % 8)) & 1u;
  }
  bool IsEmpty() const {
    for (auto b : bytes_)
      if (b) return false;
    return true;
  }
  void Clear() { bytes_.fill(0); }
  const std::array<std::uint8_t, Size>& Storage() const { return bytes_; }
  std::array<std::uint8_t, Size>& Storage() { return bytes_; }
  friend bool operator==(const TSet&, const TSet&) = default;

 private:
  static std::size_t Ordinal(E v) { return static_cast<std::size_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<E>>>(v)); }
  std::array<std::uint8_t, Size> bytes_{};
};

// ---------------------------------------------------------------------------
// Enumeration identifiers (one table per described enumeration type, whether
// by BOOST_DESCRIBE_ENUM or by SENTROVA_LONG_ENUM)

template <class E>
const std::vector<std::pair<std::string_view, E>>& EnumIdentifiers() {
  static const std::vector<std::pair<std::string_view, E>> table = [] {
    std::vector<std::pair<std::string_view, E>> t;
    if constexpr (LongDescribedEnum<E>) {
      for (const auto& id : SentrovaLongEnumIdentifiers(static_cast<const E*>(nullptr)))
        t.emplace_back(id.Name, id.Value);
    } else {
      boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>(
          [&](auto d) { t.emplace_back(d.name, d.value); });
    }
    return t;
  }();
  return table;
}

// The identifier of value; empty when value has none.
template <class E>
std::string_view EnumToIdentifier(E value) {
  for (const auto& [name, v] : EnumIdentifiers<E>())
    if (v == value) return name;
  return {};
}

// The value whose identifier matches text without regard to ASCII case; false
// (value untouched) when none does.
template <class E>
bool IdentifierToEnum(std::string_view text, E& value) {
  for (const auto& [name, v] : EnumIdentifiers<E>()) {
    if (TextEqualsAscii(name, text)) {
      value = v;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Field tables

enum class TFieldKind {
  fkInteger,       // up to 32 bits, signed or unsigned
  fkInt64,
  fkFloat,         // float, double, TDateTime
  fkEnumeration,   // described enumerations and bool
  fkAnsiChar,      // char
  fkWideChar,      // char16_t
  fkString,        // std::string (also TAnsiString, which is the same type)
  fkSet,
  fkQUID,
  fkLatLng,
  fkSafeString,
  fkRecord,
  fkBytes,
  fkStringArray,
  fkIntegerArray,
  fkObject,
  fkUnsupported,
};

struct TTypeDescription;

struct TFieldDescription {
  std::string Name;
  TFieldKind Kind = TFieldKind::fkUnsupported;
  // The declared type: "Integer", "Cardinal", "Int64", "Double", "Single",
  // "Boolean", "string", "TQUID", "TBytes", ... (enumerations and records: the
  // C++ type's name as the compiler spells it).
  std::string TypeName;
  // Saving appends the field's parameter(s); loading reads them. Both may raise;
  // the serializers catch.
  void (*Save)(const void* owner, const std::string& name, TCommParams& params,
               const TUnsupportedFieldTypeProc& proc) = nullptr;
  void (*Load)(void* owner, const std::string& name, TCommParams& params,
               const TUnsupportedFieldTypeProc& proc) = nullptr;
  // The field inside the owner; the caller knows the C++ type from Kind/TypeName.
  const void* (*Address)(const void* owner) = nullptr;
  // The value as text for scalar kinds: integers in decimal (up to 32 bits as
  // signed 32-bit numbers), characters and strings as they are, enumerations as
  // their identifiers, TQUID as its 36 characters; empty for other kinds.
  std::string (*ValueText)(const void* owner) = nullptr;
  // Floating-point fields: the value. Other kinds: 0.
  double (*FloatValue)(const void* owner) = nullptr;
  // Record fields: the nested record's description; nullptr for other kinds.
  const TTypeDescription* (*Nested)() = nullptr;
};

struct TTypeDescription {
  std::string TypeName;
  std::vector<TFieldDescription> Fields;  // declaration order; own fields first
};

namespace detail {

template <class T> struct IsTSet : std::false_type {};
template <class E, std::size_t N> struct IsTSet<TSet<E, N>> : std::true_type {};

template <class T> struct SmartPointee { using type = void; };
template <class X> struct SmartPointee<std::unique_ptr<X>> { using type = X; };
template <class X> struct SmartPointee<std::shared_ptr<X>> { using type = X; };

template <class X>
concept SelfSerializingObject = requires(X& x, const TBytes& b) {
  { x.Serialize() } -> std::convertible_to<TBytes>;
  { x.Deserialize(b) } -> std::convertible_to<bool>;
};

template <class T>
concept DescribedRecord = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

template <class T>
concept DescribedEnum =
    std::is_enum_v<T> && (boost::describe::has_describe_enumerators<T>::value || LongDescribedEnum<T>);

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class M, bool IsClass>
constexpr TFieldKind KindOf() {
  if constexpr (std::is_same_v<M, bool>) return TFieldKind::fkEnumeration;
  else if constexpr (std::is_same_v<M, char>) return TFieldKind::fkAnsiChar;
  else if constexpr (std::is_same_v<M, char16_t>) return TFieldKind::fkWideChar;
  else if constexpr (std::is_same_v<M, wchar_t> || std::is_same_v<M, char8_t> ||
                     std::is_same_v<M, char32_t>) return TFieldKind::fkUnsupported;
  else if constexpr (std::is_integral_v<M> && sizeof(M) <= 4) return TFieldKind::fkInteger;
  else if constexpr (std::is_integral_v<M> && sizeof(M) == 8) return TFieldKind::fkInt64;
  else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, double>) return TFieldKind::fkFloat;
  else if constexpr (DescribedEnum<M>) return TFieldKind::fkEnumeration;
  else if constexpr (std::is_enum_v<M>) {
    static_assert(kAlwaysFalse<M>,
                  "describe the enumeration (BOOST_DESCRIBE_ENUM or SENTROVA_LONG_ENUM) so that its "
                  "fields travel as identifiers");
    return TFieldKind::fkUnsupported;
  } else if constexpr (IsTSet<M>::value) return TFieldKind::fkSet;
  else if constexpr (std::is_same_v<M, TQUID>) return TFieldKind::fkQUID;
  else if constexpr (std::is_same_v<M, TLatLngValue>) return TFieldKind::fkLatLng;
  else if constexpr (std::is_same_v<M, TSafeString>) return TFieldKind::fkSafeString;
  else if constexpr (std::is_same_v<M, std::string>) return TFieldKind::fkString;
  else if constexpr (std::is_same_v<M, TBytes>) return TFieldKind::fkBytes;
  else if constexpr (std::is_same_v<M, TStringArray>) return TFieldKind::fkStringArray;
  else if constexpr (std::is_same_v<M, TIntegerArray>) return TFieldKind::fkIntegerArray;
  else if constexpr (DescribedRecord<M>) return TFieldKind::fkRecord;
  else if constexpr (IsClass && !std::is_void_v<typename SmartPointee<M>::type>) {
    if constexpr (SelfSerializingObject<typename SmartPointee<M>::type>) return TFieldKind::fkObject;
    else return TFieldKind::fkUnsupported;
  } else return TFieldKind::fkUnsupported;
}

template <class M>
std::string TypeNameOf() {
  if constexpr (std::is_same_v<M, bool>) return "Boolean";
  else if constexpr (std::is_same_v<M, char>) return "AnsiChar";
  else if constexpr (std::is_same_v<M, char16_t>) return "Char";
  else if constexpr (std::is_same_v<M, std::int8_t>) return "ShortInt";
  else if constexpr (std::is_same_v<M, std::uint8_t>) return "Byte";
  else if constexpr (std::is_same_v<M, std::int16_t>) return "SmallInt";
  else if constexpr (std::is_same_v<M, std::uint16_t>) return "Word";
  else if constexpr (std::is_same_v<M, std::int32_t>) return "Integer";
  else if constexpr (std::is_same_v<M, std::uint32_t>) return "Cardinal";
  else if constexpr (std::is_same_v<M, std::int64_t>) return "Int64";
  else if constexpr (std::is_same_v<M, std::uint64_t>) return "UInt64";
  else if constexpr (std::is_same_v<M, float>) return "Single";
  else if constexpr (std::is_same_v<M, double>) return "Double";
  else if constexpr (std::is_same_v<M, std::string>) return "string";
  else if constexpr (std::is_same_v<M, TQUID>) return "TQUID";
  else if constexpr (std::is_same_v<M, TLatLngValue>) return "TLatLngValue";
  else if constexpr (std::is_same_v<M, TSafeString>) return "TSafeString";
  else if constexpr (std::is_same_v<M, TBytes>) return "TBytes";
  else if constexpr (std::is_same_v<M, TStringArray>) return "TStringArray";
  else if constexpr (std::is_same_v<M, TIntegerArray>) return "TIntegerArray";
  else return boost::core::type_name<M>();
}

template <class T> struct MemberType;
template <class C, class M> struct MemberType<M C::*> { using type = M; };

// Every operation of one field of Root, reached through the member pointer of
// descriptor D (a member of Root or of one of its bases).
template <class Root, class D, bool IsClass>
struct TFieldOps {
  using M = std::remove_cv_t<typename MemberType<std::remove_cv_t<decltype(D::pointer)>>::type>;
  static constexpr TFieldKind Kind = KindOf<M, IsClass>();

  static const M& Get(const void* owner) { return static_cast<const Root*>(owner)->*D::pointer; }
  static M& Get(void* owner) { return static_cast<Root*>(owner)->*D::pointer; }

  static void Save(const void* owner, const std::string& name, TCommParams& params,
                   const TUnsupportedFieldTypeProc& proc);
  static void Load(void* owner, const std::string& name, TCommParams& params,
                   const TUnsupportedFieldTypeProc& proc);
  static const void* Address(const void* owner) { return &Get(owner); }
  static std::string ValueText(const void* owner);
  static double FloatValue(const void* owner) {
    if constexpr (Kind == TFieldKind::fkFloat) return static_cast<double>(Get(owner));
    else return 0;
  }
  static const TTypeDescription* Nested();
};

}  // namespace detail

// The field table of a record type: every described member in declaration order
// (members of described bases follow the own ones).
template <class T>
const TTypeDescription& RecordDescriptionOf();
// The field table of a class: its public fields, own ones first, then those of
// each base in turn.
template <class T>
const TTypeDescription& ClassDescriptionOf();

// Objects whose actual class decides what is serialized.
class TDescribedObject {
 public:
  virtual ~TDescribedObject() = default;
  virtual std::string_view ClassName() const = 0;
  virtual const TTypeDescription& ClassDescription() const = 0;
  // The object as the class that ClassDescription describes.
  virtual const void* DescribedAddress() const = 0;
};

// Placed last in the body of a class derived from TDescribedObject: describes its
// public fields (and its bases, which must be described too) and gives the class
// its name and field table.
#define SENTROVA_CLASS(C, Bases, Public) SENTROVA_CLASS_EX(C, Bases, Public, (), ())
#define SENTROVA_CLASS_EX(C, Bases, Public, Protected, Private)                              \
  BOOST_DESCRIBE_CLASS(C, Bases, Public, Protected, Private)                                 \
 public:                                                                                     \
  static constexpr std::string_view StaticClassName() { return #C; }                         \
  std::string_view ClassName() const override { return #C; }                                \
  const ::sentrova::base::TTypeDescription& ClassDescription() const override {              \
    return ::sentrova::base::ClassDescriptionOf<C>();                                        \
  }                                                                                          \
  const void* DescribedAddress() const override { return static_cast<const C*>(this); }

// Marks fields of a described record or class that hold a TDateTime (a double
// like any other), so that their description says "TDateTime" (comparisons
// write them as date-time text). At namespace scope, next to the description:
//   SENTROVA_DATETIME_FIELDS(TBookmarkDBData, StartDate, EndDate)
#define SENTROVA_DATETIME_FIELD_NAME(r, C, field) ((void)&C::field, BOOST_PP_STRINGIZE(field)),
#define SENTROVA_DATETIME_FIELDS(C, ...)                                                      \
  [[maybe_unused]] inline std::vector<std::string_view> SentrovaDateTimeFields(const C*) {   \
    return {BOOST_PP_SEQ_FOR_EACH(SENTROVA_DATETIME_FIELD_NAME, C,                             \
                                  BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))};                     \
  }

// ---------------------------------------------------------------------------
// Serializers. Saving and loading never raise; they report by their result. A
// failed load leaves the fields before the failing one updated, later ones as
// they were.

class TRecordSerialization {
 public:
  static bool SaveRecordParams(const TTypeDescription& type, const void* data, TCommParams& params,
                               const TUnsupportedFieldTypeProc& proc = nullptr);
  static bool LoadRecordParams(const TTypeDescription& type, void* data, TCommParams& params,
                               const TUnsupportedFieldTypeProc& proc = nullptr);
  static TBytes SerializeRecord(const TTypeDescription& type, const void* data,
                                const TUnsupportedFieldTypeProc& proc = nullptr);
  // Bytes that are not a parameter set load as an empty set.
  static bool DeserializeRecord(const TTypeDescription& type, void* data, const TBytes& bytes,
                                const TUnsupportedFieldTypeProc& proc = nullptr);

  template <class T>
  static bool SaveParams(const T& record, TCommParams& params, const TUnsupportedFieldTypeProc& proc = nullptr) {
    return SaveRecordParams(RecordDescriptionOf<T>(), &record, params, proc);
  }
  template <class T>
  static bool LoadParams(T& record, TCommParams& params, const TUnsupportedFieldTypeProc& proc = nullptr) {
    return LoadRecordParams(RecordDescriptionOf<T>(), &record, params, proc);
  }
  template <class T>
  static TBytes Serialize(const T& record, const TUnsupportedFieldTypeProc& proc = nullptr) {
    return SerializeRecord(RecordDescriptionOf<T>(), &record, proc);
  }
  template <class T>
  static bool Deserialize(T& record, const TBytes& data, const TUnsupportedFieldTypeProc& proc = nullptr) {
    return DeserializeRecord(RecordDescriptionOf<T>(), &record, data, proc);
  }
};

class TClassSerialization {
 public:
  // Over the field table of a class and a pointer to the object of that class.
  static bool SaveClassParams(const TTypeDescription& type, const void* data, TCommParams& params,
                              const TUnsupportedFieldTypeProc& proc = nullptr) {
    return TRecordSerialization::SaveRecordParams(type, data, params, proc);
  }
  static bool LoadClassParams(const TTypeDescription& type, void* data, TCommParams& params,
                              const TUnsupportedFieldTypeProc& proc = nullptr) {
    return TRecordSerialization::LoadRecordParams(type, data, params, proc);
  }
  static TBytes SerializeClass(const TTypeDescription& type, const void* data,
                               const TUnsupportedFieldTypeProc& proc = nullptr) {
    return TRecordSerialization::SerializeRecord(type, data, proc);
  }
  static bool DeserializeClass(const TTypeDescription& type, void* data, const TBytes& bytes,
                               const TUnsupportedFieldTypeProc& proc = nullptr) {
    return TRecordSerialization::DeserializeRecord(type, data, bytes, proc);
  }

  // Over an object: the table of its actual class (TDescribedObject) or of its
  // static type. The object is changed in place.
  template <class C>
  static bool SaveClassParams(const C& object, TCommParams& params, const TUnsupportedFieldTypeProc& proc = nullptr) {
    auto [type, data] = Target(object);
    return SaveClassParams(*type, data, params, proc);
  }
  template <class C>
  static bool LoadClassParams(C& object, TCommParams& params, const TUnsupportedFieldTypeProc& proc = nullptr) {
    auto [type, data] = Target(object);
    return LoadClassParams(*type, const_cast<void*>(data), params, proc);
  }
  template <class C>
  static TBytes SerializeClass(const C& object, const TUnsupportedFieldTypeProc& proc = nullptr) {
    auto [type, data] = Target(object);
    return SerializeClass(*type, data, proc);
  }
  template <class C>
  static bool DeserializeClass(C& object, const TBytes& bytes, const TUnsupportedFieldTypeProc& proc = nullptr) {
    auto [type, data] = Target(object);
    return DeserializeClass(*type, const_cast<void*>(data), bytes, proc);
  }

 private:
  template <class C>
  static std::pair<const TTypeDescription*, const void*> Target(const C& object) {
    if constexpr (std::is_base_of_v<TDescribedObject, C>) {
      return {&object.ClassDescription(), object.DescribedAddress()};
    } else {
      return {&ClassDescriptionOf<C>(), &object};
    }
  }
};

// Base of objects that write themselves into a parameter set.
class TSerializableObject {
 public:
  virtual ~TSerializableObject() = default;
  virtual bool SaveParams(TCommParams& params) { return false; }
  virtual bool LoadParams(TCommParams& params) { return false; }
  // A new set, SaveParams (result ignored), the set's binary form.
  virtual TBytes Serialize();
  // Decodes data into a new set (result ignored) and returns LoadParams.
  virtual bool Deserialize(const TBytes& data);
};

// Fields that overlay described ones, as the variant part of a record does (a
// rectangle's corner points over its four sides). A record declares them at
// namespace scope, next to its description:
//   inline std::vector<TFieldDescription> SentrovaOverlayFields(const TRect*) { ... }
// They follow the described fields, are written after them and, when read,
// set again what they overlay. Only a record's own description carries them
// (not that of a record derived from it).
// OverlayRecordField makes one of them: a nested record of type Part that Get
// takes out of the owner and Set puts back. The record comparison leaves
// overlays out (the fields beneath show every change).
template <class Owner, class Part, Part (*Get)(const Owner&), void (*Set)(Owner&, const Part&)>
TFieldDescription OverlayRecordField(std::string name);

// The coordinate records are records of two and four fields; a float rectangle of four.
BOOST_DESCRIBE_STRUCT(TLatLngValues, (), (Lat, Lng))
BOOST_DESCRIBE_STRUCT(TLatLngBoundsValues, (), (NW, SE))
BOOST_DESCRIBE_STRUCT(TRectF, (), (Left, Top, Right, Bottom))

// A point is "X", "Y"; a rectangle "Left", "Top", "Right", "Bottom", then its
// corners "TopLeft" and "BottomRight" as point records over the same numbers.
BOOST_DESCRIBE_STRUCT(TPoint, (), (X, Y))
BOOST_DESCRIBE_STRUCT(TRect, (), (Left, Top, Right, Bottom))
namespace detail {
inline TPoint RectTopLeft(const TRect& r) { return {r.Left, r.Top}; }
inline TPoint RectBottomRight(const TRect& r) { return {r.Right, r.Bottom}; }
inline void SetRectTopLeft(TRect& r, const TPoint& p) { r.Left = p.X, r.Top = p.Y; }
inline void SetRectBottomRight(TRect& r, const TPoint& p) { r.Right = p.X, r.Bottom = p.Y; }
}  // namespace detail
inline std::vector<TFieldDescription> SentrovaOverlayFields(const TRect*) {
  return {OverlayRecordField<TRect, TPoint, &detail::RectTopLeft, &detail::SetRectTopLeft>("TopLeft"),
          OverlayRecordField<TRect, TPoint, &detail::RectBottomRight, &detail::SetRectBottomRight>("BottomRight")};
}

// ---------------------------------------------------------------------------
// Implementation

namespace detail {

template <class T>
concept HasDateTimeFields = requires(const T* p) { SentrovaDateTimeFields(p); };

template <class T>
concept HasOverlayFields = requires(const T* p) { SentrovaOverlayFields(p); };

template <class Root, class Cur, bool IsClass>
void AppendFields(std::vector<TFieldDescription>& out) {
  const std::size_t first = out.size();
  if constexpr (boost::describe::has_describe_members<Cur>::value) {
    using Own = boost::describe::describe_members<Cur, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Own>([&](auto d) {
      using Ops = TFieldOps<Root, decltype(d), IsClass>;
      TFieldDescription f;
      f.Name = d.name;
      f.Kind = Ops::Kind;
      f.TypeName = TypeNameOf<typename Ops::M>();
      f.Save = &Ops::Save;
      f.Load = &Ops::Load;
      f.Address = &Ops::Address;
      f.ValueText = &Ops::ValueText;
      f.FloatValue = &Ops::FloatValue;
      if constexpr (Ops::Kind == TFieldKind::fkRecord) f.Nested = &Ops::Nested;
      out.push_back(std::move(f));
    });
  }
  if constexpr (HasDateTimeFields<Cur>) {
    for (std::string_view name : SentrovaDateTimeFields(static_cast<const Cur*>(nullptr)))
      for (std::size_t i = first; i < out.size(); ++i)
        if (out[i].Name == name && out[i].Kind == TFieldKind::fkFloat) out[i].TypeName = "TDateTime";
  }
  if constexpr (HasOverlayFields<Cur> && std::is_same_v<Root, Cur>) {
    for (TFieldDescription& f : SentrovaOverlayFields(static_cast<const Cur*>(nullptr))) out.push_back(std::move(f));
  }
  if constexpr (boost::describe::has_describe_bases<Cur>::value) {
    using Bases = boost::describe::describe_bases<Cur, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Bases>([&](auto b) { AppendFields<Root, typename decltype(b)::type, IsClass>(out); });
  }
}

template <class T, bool IsClass>
const TTypeDescription& DescriptionOf() {
  static const TTypeDescription description = [] {
    TTypeDescription d;
    d.TypeName = boost::core::type_name<T>();
    AppendFields<T, T, IsClass>(d.Fields);
    return d;
  }();
  return description;
}

template <class Root, class D, bool IsClass>
void TFieldOps<Root, D, IsClass>::Save(const void* owner, const std::string& name, TCommParams& params,
                                       const TUnsupportedFieldTypeProc& proc) {
  const M& v = Get(owner);
  if constexpr (Kind == TFieldKind::fkInteger) {
    params.CreateIntegerParam(name, static_cast<std::int32_t>(v));
  } else if constexpr (Kind == TFieldKind::fkInt64) {
    params.CreateInt64Param(name, static_cast<std::int64_t>(v));
  } else if constexpr (Kind == TFieldKind::fkFloat) {
    params.CreateDoubleParam(name, static_cast<double>(v));
  } else if constexpr (Kind == TFieldKind::fkEnumeration) {
    if constexpr (std::is_same_v<M, bool>) params.CreateStringParam(name, v ? "True" : "False");
    else params.CreateStringParam(name, std::string(EnumToIdentifier(v)));
  } else if constexpr (Kind == TFieldKind::fkAnsiChar) {
    params.CreateAnsiStringParam(name, TAnsiString(1, v));
  } else if constexpr (Kind == TFieldKind::fkWideChar) {
    params.CreateStringParam(name, dossiva::base::Utf16ToUtf8(std::u16string(1, v)));
  } else if constexpr (Kind == TFieldKind::fkString) {
    params.CreateStringParam(name, v);
  } else if constexpr (Kind == TFieldKind::fkSet) {
    params.CreateBytesParam(name, TBytes(v.Storage().begin(), v.Storage().end()));
  } else if constexpr (Kind == TFieldKind::fkQUID) {
    params.CreateStringParam(name, v.ToString());
  } else if constexpr (Kind == TFieldKind::fkLatLng) {
    params.CreateSingleParam(name, v.AsSingle());
  } else if constexpr (Kind == TFieldKind::fkSafeString) {
    params.CreateStringParam(name, v.AsString());
  } else if constexpr (Kind == TFieldKind::fkRecord) {
    params.CreateBytesParam(name, TRecordSerialization::SerializeRecord(RecordDescriptionOf<M>(), &v, proc));
  } else if constexpr (Kind == TFieldKind::fkBytes) {
    params.CreateBytesParam(name, v);
  } else if constexpr (Kind == TFieldKind::fkStringArray) {
    params.CreateBytesParam(name, TStringArrayHelper::Serialize(v));
  } else if constexpr (Kind == TFieldKind::fkIntegerArray) {
    params.CreateStringParam(name, IntegerArrayToString(v));
  } else if constexpr (Kind == TFieldKind::fkObject) {
    if (!v) throw std::invalid_argument("Field " + name + " holds no object");
    params.CreateBytesParam(name, TBytes(v->Serialize()));
  } else {
    if (proc) proc(name, params);
  }
}

template <class Root, class D, bool IsClass>
void TFieldOps<Root, D, IsClass>::Load(void* owner, const std::string& name, TCommParams& params,
                                       const TUnsupportedFieldTypeProc& proc) {
  M& v = Get(owner);
  if constexpr (Kind == TFieldKind::fkInteger) {
    v = static_cast<M>(params.ReadIntegerParam(name));
  } else if constexpr (Kind == TFieldKind::fkInt64) {
    v = static_cast<M>(params.ReadInt64Param(name));
  } else if constexpr (Kind == TFieldKind::fkFloat) {
    v = static_cast<M>(params.ReadDoubleParam(name));
  } else if constexpr (Kind == TFieldKind::fkEnumeration) {
    const std::string text = params.ReadStringParam(name, true, "");
    if constexpr (std::is_same_v<M, bool>) {
      if (TextEqualsAscii(text, "True")) v = true;
      else if (TextEqualsAscii(text, "False")) v = false;
    } else {
      IdentifierToEnum(text, v);
    }
  } else if constexpr (Kind == TFieldKind::fkAnsiChar) {
    const TAnsiString text = params.ReadAnsiStringParam(name, true, "");
    v = text.empty() ? '\0' : text[0];
  } else if constexpr (Kind == TFieldKind::fkWideChar) {
    const std::u16string text = dossiva::base::Utf8ToUtf16(params.ReadStringParam(name, true, ""));
    v = text.empty() ? u'\0' : text[0];
  } else if constexpr (Kind == TFieldKind::fkString) {
    v = params.ReadStringParam(name, true, "");
  } else if constexpr (Kind == TFieldKind::fkSet) {
    const TBytes bytes = params.ReadBytesParam(name, true);
    v.Clear();
    for (std::size_t i = 0; i < bytes.size() && i < M::StorageSize; ++i) v.Storage()[i] = bytes[i];
  } else if constexpr (Kind == TFieldKind::fkQUID) {
    v.FromString(params.ReadStringParam(name, true, ""));
  } else if constexpr (Kind == TFieldKind::fkLatLng) {
    v = TLatLngValue(params.ReadSingleParam(name));
  } else if constexpr (Kind == TFieldKind::fkSafeString) {
    v = TSafeString(params.ReadStringParam(name, true, ""));
  } else if constexpr (Kind == TFieldKind::fkRecord) {
    TRecordSerialization::DeserializeRecord(RecordDescriptionOf<M>(), &v, params.ReadBytesParam(name, true), proc);
  } else if constexpr (Kind == TFieldKind::fkBytes) {
    v = params.ReadBytesParam(name, true);
  } else if constexpr (Kind == TFieldKind::fkStringArray) {
    TStringArrayHelper::Deserialize(v, params.ReadBytesParam(name, true));
  } else if constexpr (Kind == TFieldKind::fkIntegerArray) {
    StringToIntegerArray(v, params.ReadStringParam(name, true, ""));
  } else if constexpr (Kind == TFieldKind::fkObject) {
    if (!v) throw std::invalid_argument("Field " + name + " holds no object");
    v->Deserialize(params.ReadBytesParam(name, true));
  } else {
    if (proc) proc(name, params);
  }
}

template <class Root, class D, bool IsClass>
std::string TFieldOps<Root, D, IsClass>::ValueText(const void* owner) {
  const M& v = Get(owner);
  if constexpr (Kind == TFieldKind::fkInteger) return std::to_string(static_cast<std::int32_t>(v));
  else if constexpr (Kind == TFieldKind::fkInt64) return std::to_string(static_cast<std::int64_t>(v));
  else if constexpr (Kind == TFieldKind::fkEnumeration) {
    if constexpr (std::is_same_v<M, bool>) return v ? "True" : "False";
    else return std::string(EnumToIdentifier(v));
  } else if constexpr (Kind == TFieldKind::fkAnsiChar) return AnsiToUtf8(std::string(1, v));
  else if constexpr (Kind == TFieldKind::fkWideChar) return dossiva::base::Utf16ToUtf8(std::u16string(1, v));
  else if constexpr (Kind == TFieldKind::fkString) return v;
  else if constexpr (Kind == TFieldKind::fkQUID) return v.ToString();
  else return {};
}

template <class Root, class D, bool IsClass>
const TTypeDescription* TFieldOps<Root, D, IsClass>::Nested() {
  if constexpr (Kind == TFieldKind::fkRecord) return &RecordDescriptionOf<M>();
  else return nullptr;
}

}  // namespace detail

template <class T>
const TTypeDescription& RecordDescriptionOf() {
  return detail::DescriptionOf<T, false>();
}

template <class Owner, class Part, Part (*Get)(const Owner&), void (*Set)(Owner&, const Part&)>
TFieldDescription OverlayRecordField(std::string name) {
  TFieldDescription f;
  f.Name = std::move(name);
  f.Kind = TFieldKind::fkRecord;
  f.TypeName = detail::TypeNameOf<Part>();
  f.Save = [](const void* owner, const std::string& n, TCommParams& params, const TUnsupportedFieldTypeProc& proc) {
    const Part part = Get(*static_cast<const Owner*>(owner));
    params.CreateBytesParam(n, TRecordSerialization::SerializeRecord(RecordDescriptionOf<Part>(), &part, proc));
  };
  f.Load = [](void* owner, const std::string& n, TCommParams& params, const TUnsupportedFieldTypeProc& proc) {
    Owner& record = *static_cast<Owner*>(owner);
    Part part = Get(record);
    TRecordSerialization::DeserializeRecord(RecordDescriptionOf<Part>(), &part, params.ReadBytesParam(n, true), proc);
    Set(record, part);
  };
  f.Address = [](const void*) -> const void* { return nullptr; };
  f.ValueText = [](const void*) { return std::string(); };
  f.FloatValue = [](const void*) { return 0.0; };
  return f;
}

template <class T>
const TTypeDescription& ClassDescriptionOf() {
  return detail::DescriptionOf<T, true>();
}

}  // namespace sentrova::base

#pragma once
// The entity base. Every persisted entity is a TModel: one row of one table keyed by
// the GUID column "id". An entity class is described once with DOSSIVA_CLASS (its
// bases and public members, through Boost.Describe) and gives one field table beside
// it (ClassDecl: table name, per-member JSON name, column, schema limits, program
// attributes, composite unique indexes). Loading, saving, validation, JSON and cloning
// all work from the run-time class information built from these two.
//
// Property order is the order of the class information: the members of the most
// derived class first, each class's in declaration order, then those of its ancestors.
// JSON objects and validation items follow it.
//
// Declaring an entity (header; include server/core/Rtti.h for the _INLINE form):
//
//   class TPriorityCustom : public TModel {
//    public:
//     std::string name;
//     std::string color;
//     DOSSIVA_CLASS_INLINE(TPriorityCustom, (TModel), (name, color))
//   };
//   inline TClassDecl TPriorityCustom::ClassDecl() {
//     return {"priorities", {Field("name").Required().Length(1, 100).Unique(),
//                            Field("color").Required().Length(7, 7).HexColor().Unique()}};
//   }
//   class TPriority : public TPriorityCustom {
//    public:
//     TModelId id;                       // the key, shown as "id"
//     std::optional<std::int32_t> value;  // nullable
//     bool deleted = false;
//     DOSSIVA_CLASS_INLINE(TPriority, (TPriorityCustom), (id, value, deleted))
//   };
//   inline TClassDecl TPriority::ClassDecl() { return {{}, {Field("value").Range(-999, 999).Unique()}}; }
//
// The DOSSIVA_CLASS macros leave the class in a public section.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <nlohmann/json_fwd.hpp>

#include "platform/db/Query.h"
#include "server/core/DateTimeUtils.h"
#include "server/core/Errors.h"
#include "base/Guid.h"
#include "base/SafeString.h"

namespace dossiva::server::core {

using platform::db::TFieldType;
using TDBValue = platform::db::TValue;  // a bound or read database value
using dossiva::base::TBytes;

class TObject;
class TModel;

// An owning list of objects.
template <class T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

// ---------------------------------------------------------------------------------
// Schema and program attributes of one property.

// The kind of value a property's JSON-schema field attribute declares.
enum class TSchemaType { Unknown, Integer, Int64, Number, DateTime, Date, Time, Boolean, String, Char, Guid, Enumeration, Object, Array };

// The JSON-schema field attribute: what the generic field check tests.
struct TSchemaField {
  TSchemaType Type = TSchemaType::Unknown;
  std::string FieldName;  // the JSON name
  std::string Description;
  bool Required = false;
  bool Nullable = false;
  std::int64_t MinLength = 0;
  std::int64_t MaxLength = 0;
};

// The field type of a schema type (the kind of value bound for it).
TFieldType SchemaFieldType(TSchemaType type);

// A unique value; with IsIndexComposite, a member of the composite index IndexName;
// with RaiseException a violation raises EExceptionUnique instead of adding an item.
struct FieldUniqueConstraintAttribute {
  bool IsIndexComposite = false;
  std::string IndexName;
  bool RaiseException = false;
};
// The value must exist as "id" of the referenced table.
struct FieldForeignKeyConstraintAttribute {
  std::string ReferencedTable;
  std::string ReferencedField = "id";
};
// The value is "#" followed by six hexadecimal digits.
struct FieldTypeStringHexColorAttribute {};

using TFieldAttribute =
    std::variant<FieldUniqueConstraintAttribute, FieldForeignKeyConstraintAttribute, FieldTypeStringHexColorAttribute>;

// A composite unique index declared on an entity class: the member names are the text
// with every blank removed, split at each ",".
struct IndexUniqueCompositeAttribute {
  IndexUniqueCompositeAttribute(std::string indexName, std::string_view indexValues);
  std::string IndexName;
  std::vector<std::string> IndexValues;
};

// Markers read by the authorizer on controllers and actions.
struct FeatureAuthorizationAttribute {
  explicit FeatureAuthorizationAttribute(std::string_view id);  // braced GUID text; bad text raises EConvertError
  base::TGUID Id;
};
struct PrimaryFeatureAttribute {};
struct SettingFeatureAttribute {};
struct AllowsListReadingAfterUserAuthenticatedAttribute {};

// Flags of one property (field table).
enum TFieldFlag : unsigned {
  ffNoJson = 1u << 0,       // never serialized (neither written to nor read from JSON)
  ffNoJsonIn = 1u << 1,     // written to JSON, never read from a request body
  ffNoColumn = 1u << 2,     // no column
  ffReadOnly = 1u << 3,     // loaded from its column, never written by an insert or an update
  ffWriteOnly = 1u << 4,    // written by inserts and updates, never loaded
  ffNoUpdate = 1u << 5,     // written by an insert, never by an update (kept from request bodies)
  ffShortGuid = 1u << 6,    // a GUID travelling as 36 lower-case characters without braces
  ffIgnoreClone = 1u << 7,  // left out by CloneInstance
  ffNoSchema = 1u << 8,     // no JSON-schema field attribute (validation skips it)
};

// One row of a class's field table. Only what differs from the defaults is given:
// JSON name = member name in lower case; column = member name (values that can be
// columns); schema present on serialized properties, nullable for std::optional.
class TFieldDecl {
 public:
  explicit TFieldDecl(std::string member) : Member(std::move(member)) {}

  TFieldDecl& Json(std::string name) { JsonName = std::move(name); return *this; }
  TFieldDecl& Column(std::string name) { ColumnName = std::move(name); return *this; }
  TFieldDecl& NoColumn() { return Flag(ffNoColumn); }
  TFieldDecl& NoJson() { return Flag(ffNoJson); }
  TFieldDecl& NoJsonIn() { return Flag(ffNoJsonIn); }
  TFieldDecl& ReadOnly() { return Flag(ffReadOnly); }
  TFieldDecl& WriteOnly() { return Flag(ffWriteOnly); }
  TFieldDecl& NoUpdate() { return Flag(ffNoUpdate); }
  TFieldDecl& ShortGuid() { return Flag(ffShortGuid); }
  TFieldDecl& IgnoreClone() { return Flag(ffIgnoreClone); }
  TFieldDecl& NoSchema() { return Flag(ffNoSchema); }

  TFieldDecl& Required(bool value = true) { HasSchema = true; IsRequired = value; return *this; }
  TFieldDecl& Nullable(bool value = true) { HasSchema = true; IsNullable = value; return *this; }
  // Length of a text, value of a number, ordinal of an enumeration.
  TFieldDecl& Length(std::int64_t min, std::int64_t max) { HasSchema = true; MinLength = min; MaxLength = max; return *this; }
  TFieldDecl& Range(std::int64_t min, std::int64_t max) { return Length(min, max); }
  TFieldDecl& Max(std::int64_t max) { HasSchema = true; MaxLength = max; return *this; }
  TFieldDecl& Min(std::int64_t min) { HasSchema = true; MinLength = min; return *this; }
  TFieldDecl& Description(std::string text) { HasSchema = true; DescriptionText = std::move(text); return *this; }
  TFieldDecl& Schema(TSchemaType type) { HasSchema = true; SchemaTypeOverride = type; return *this; }

  TFieldDecl& Unique(bool raiseException = false) {
    Attributes.emplace_back(FieldUniqueConstraintAttribute{false, {}, raiseException});
    return *this;
  }
  TFieldDecl& UniqueComposite(std::string indexName) {
    Attributes.emplace_back(FieldUniqueConstraintAttribute{true, std::move(indexName), false});
    return *this;
  }
  TFieldDecl& ForeignKey(std::string referencedTable) {
    Attributes.emplace_back(FieldForeignKeyConstraintAttribute{std::move(referencedTable), "id"});
    return *this;
  }
  TFieldDecl& HexColor() {
    Attributes.emplace_back(FieldTypeStringHexColorAttribute{});
    return *this;
  }

  std::string Member;
  std::optional<std::string> JsonName;
  std::optional<std::string> ColumnName;
  unsigned Flags = 0;
  bool HasSchema = false;
  bool IsRequired = false;
  std::optional<bool> IsNullable;
  std::int64_t MinLength = 0;
  std::int64_t MaxLength = 0;
  std::string DescriptionText;
  std::optional<TSchemaType> SchemaTypeOverride;
  std::vector<TFieldAttribute> Attributes;

 private:
  TFieldDecl& Flag(unsigned f) { Flags |= f; return *this; }
};

inline TFieldDecl Field(std::string member) { return TFieldDecl(std::move(member)); }

// The field table of one class: its table (empty: the base's), its members' extras
// and its composite unique indexes. A row naming an inherited member redeclares that
// property in this class (it moves to this class's place in the property order).
struct TClassDecl {
  TClassDecl() = default;
  TClassDecl(std::string table, std::vector<TFieldDecl> fields = {}, std::vector<IndexUniqueCompositeAttribute> indexes = {})
      : Table(std::move(table)), Fields(std::move(fields)), Indexes(std::move(indexes)) {}
  std::string Table;
  std::vector<TFieldDecl> Fields;
  std::vector<IndexUniqueCompositeAttribute> Indexes;
};

// ---------------------------------------------------------------------------------
// Plain values and run-time class information.

struct TEnumValue {
  std::int64_t Ordinal = 0;
  std::string Name;
  friend bool operator==(const TEnumValue&, const TEnumValue&) = default;
};

// A property's value with nullable wrappers unwrapped: a GUID as its braced text (the
// empty text for the all-zero GUID), a nullable without value as its type's default,
// an owned object as a pointer to it (null when none). Monostate: no value (lists,
// byte arrays, no such property).
using TPlainValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 TDateTimeValue, TEnumValue, const TObject*>;

// The text of a plain value: Booleans "True"/"False", numbers in decimal, date-times
// in ISO 8601, enumerations by name, monostate and objects the empty text.
std::string PlainText(const TPlainValue& value);
bool IsPlainEmpty(const TPlainValue& value);  // monostate
// A plain value as a database value (for binding).
TDBValue PlainToDBValue(const TPlainValue& value);

enum class TPropertyKind { String, Integer, LargeInt, Float, Boolean, Guid, DateTime, Enumeration, Bytes, StringArray, Object, ObjectList, Other };

struct TPropertyInfo;
struct TClassInfo;

// The operations on a value of one C++ type, applied to the member's address.
struct TValueOps {
  TPropertyKind Kind = TPropertyKind::Other;
  TSchemaType SchemaType = TSchemaType::Unknown;
  bool Optional = false;      // std::optional (the "Nullable" wrappers)
  bool Columnable = true;     // can be a column by default
  bool Record = false;        // copied whatever its value (GUIDs and nullables)
  std::type_index Type = typeid(void);
  TPlainValue (*Plain)(const void* member) = nullptr;
  void (*ToJson)(const void* member, const TPropertyInfo& property, nlohmann::ordered_json& out) = nullptr;
  void (*FromJson)(void* member, const TPropertyInfo& property, const nlohmann::ordered_json& value) = nullptr;
  void (*Bind)(const void* member, platform::db::TParam& param) = nullptr;
  void (*Read)(void* member, const platform::db::TField& field) = nullptr;
  void (*Assign)(void* member, const void* source) = nullptr;  // deep copy
};

struct TPropertyInfo {
  std::string Name;      // the member name
  std::string JsonName;  // "" when never serialized
  std::string Column;    // "" when no column
  unsigned Flags = 0;
  std::optional<TSchemaField> Schema;
  std::vector<TFieldAttribute> Attributes;
  const TValueOps* Ops = nullptr;
  void* (*Address)(void* object) = nullptr;  // the member's address in an object of the class
  std::string DeclaringClass;

  bool Has(TFieldFlag flag) const { return (Flags & flag) != 0; }
  bool InJson() const { return !Has(ffNoJson) && !JsonName.empty(); }
  bool Loaded() const { return !Column.empty() && !Has(ffWriteOnly); }
  bool Written() const { return !Column.empty() && !Has(ffReadOnly); }
  void* Member(void* object) const { return Address(object); }
  const void* Member(const void* object) const { return Address(const_cast<void*>(object)); }
};

struct TClassInfo {
  std::string Name;
  std::string Table;  // "" for classes without one
  bool IsModel = false;
  std::vector<TPropertyInfo> Properties;
  std::vector<IndexUniqueCompositeAttribute> Indexes;
  void* (*FromObject)(TObject* object) = nullptr;  // the object as the class's own pointer
  std::unique_ptr<TObject> (*Create)() = nullptr;

  // The first property whose name equals `name` without regard to ASCII letter case.
  const TPropertyInfo* Find(std::string_view name) const;
  const TPropertyInfo* FindByColumn(std::string_view column) const;
};

// ---------------------------------------------------------------------------------
// Root of every described object: reflective helpers available on each of them.

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const TClassInfo& ClassInfo() const = 0;
  virtual std::unique_ptr<TObject> NewInstance() const = 0;

  const std::string& ClassName() const { return ClassInfo().Name; }
  void* Self() { return ClassInfo().FromObject(this); }
  const void* Self() const { return ClassInfo().FromObject(const_cast<TObject*>(this)); }

  // A deep copy: every property not marked IgnoreClone (owned objects cloned too);
  // an entity's key is copied, its composite-index marks are not.
  std::unique_ptr<TObject> CloneInstance() const;
  template <class U>
  std::unique_ptr<U> CloneAs() const {
    auto copy = CloneInstance();
    return std::unique_ptr<U>(dynamic_cast<U*>(copy.release()));
  }
  // The property names in class-information order.
  std::vector<std::string> GetPropertyList() const;
  // The plain value of the first property so named (letter case ignored); monostate when none.
  TPlainValue GetPropertyValue(std::string_view propertyName) const;
  bool HasProperty(std::string_view propertyName) const;

 protected:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  // Copies every property not marked IgnoreClone from an object of the same class.
  virtual void CopyFrom(const TObject& source);
};

// The plain value of one property of an object.
TPlainValue GetPlainValue(const TPropertyInfo& property, const TObject& object);

// Describes a class: its bases and public data members (Boost.Describe), and declares
// the field table `static TClassDecl ClassDecl()` (define it beside the class) and the
// class information overrides (define them with DOSSIVA_DEFINE_CLASS in one .cpp, or
// use DOSSIVA_CLASS_INLINE in headers that include server/core/Rtti.h).
#define DOSSIVA_CLASS(C, Bases, Members)                                                  \
  BOOST_DESCRIBE_CLASS(C, Bases, Members, (), ())                                         \
 public:                                                                                 \
  using TDeclaringClass = C;                                                             \
  static constexpr std::string_view kClassName = #C;                                     \
  static ::dossiva::server::core::TClassDecl ClassDecl();                                \
  const ::dossiva::server::core::TClassInfo& ClassInfo() const override;                 \
  std::unique_ptr<::dossiva::server::core::TObject> NewInstance() const override;

#define DOSSIVA_DEFINE_CLASS(C)                                                          \
  const ::dossiva::server::core::TClassInfo& C::ClassInfo() const {                      \
    return ::dossiva::server::core::rtti::ClassInfoOf<C>();                             \
  }                                                                                      \
  std::unique_ptr<::dossiva::server::core::TObject> C::NewInstance() const {             \
    return std::make_unique<C>();                                                        \
  }

#define DOSSIVA_CLASS_INLINE(C, Bases, Members)                                           \
  BOOST_DESCRIBE_CLASS(C, Bases, Members, (), ())                                        \
 public:                                                                                 \
  using TDeclaringClass = C;                                                             \
  static constexpr std::string_view kClassName = #C;                                     \
  static ::dossiva::server::core::TClassDecl ClassDecl();                                \
  const ::dossiva::server::core::TClassInfo& ClassInfo() const override {                \
    return ::dossiva::server::core::rtti::ClassInfoOf<C>();                             \
  }                                                                                      \
  std::unique_ptr<::dossiva::server::core::TObject> NewInstance() const override {       \
    return std::make_unique<C>();                                                        \
  }

// ---------------------------------------------------------------------------------
// The entity base.

// The run-time form of one composite unique index.
class TIndexUniqueComposite {
 public:
  TIndexUniqueComposite(std::string name, std::vector<std::string> fields)
      : FName(std::move(name)), FFields(std::move(fields)) {}
  bool RequiredCheck = false;      // a member's value changed: the index is tested
  std::string LastFieldRequested;  // JSON name of the member that set RequiredCheck last
  const std::vector<std::string>& Fields() const { return FFields; }
  const std::string& Name() const { return FName; }

 private:
  std::string FName;
  std::vector<std::string> FFields;
};

// The "id" property of an entity class that shows its key: a member of this type
// reads and writes the entity's key (GetKey/SetKey); it has no column of its own.
struct TModelId {};

class TModel : public TObject {
 public:
  TModel() = default;
  ~TModel() override = default;

  virtual base::TGUID GetKey() const { return FKey; }
  virtual void SetKey(const base::TGUID& key) { FKey = key; }

  // The composite unique indexes of the class (created on first use).
  std::map<std::string, TIndexUniqueComposite>& IndexesUniqueCompositeList();
  // The index of that name; a missing name raises std::out_of_range.
  TIndexUniqueComposite& GetIndexUniqueComposite(const std::string& indexName);

  const std::string& TableName() const;

  // Runs a query on the thread's default connection and answers the first column of
  // the first row as an integer (0 when there is no row or it is NULL).
  static std::int32_t AggregationEqualSQL(const std::string& sql, const std::vector<TDBValue>& params,
                                          const std::vector<TFieldType>& paramTypes);
  static std::int32_t CountEqualSQL(const std::string& sql, const std::vector<TDBValue>& params,
                                    const std::vector<TFieldType>& paramTypes) {
    return AggregationEqualSQL(sql, params, paramTypes);
  }
  // "select count(1) from <table> where ..." with the value in lower case: with the
  // GUID type the column is compared as is, else as lower-case text.
  static std::int32_t CountUniqueValue(const std::string& table, const std::string& column, const std::string& value,
                                       TFieldType paramType);
  template <class T>
  static std::string GetTableName() {
    return T().TableName();
  }
  template <class T>
  static std::int32_t CountUniqueValue(const std::string& column, const std::string& value, TFieldType paramType) {
    return CountUniqueValue(GetTableName<T>(), column, value, paramType);
  }

  // Runs proc with a default connection for the calling thread: the thread's own when
  // it has one, else a new connection that is removed and released afterwards (also
  // when proc raises).
  static void SetNewConnectionForThread(const std::function<void()>& proc);

  // Active record: the row's columns read from the current row of a query (columns
  // the query lacks are left as they are), and the row written.
  void LoadFromFields(const platform::db::TQuery& query);
  // Inserts the row (key and every written column) on the connection.
  void InsertRecord(platform::db::TConnection& connection) const;
  // Updates every written column but those marked NoUpdate; answers the rows affected.
  std::int64_t UpdateRecord(platform::db::TConnection& connection) const;
  void InsertRecord() const;
  std::int64_t UpdateRecord() const;

 protected:
  TModel(const TModel&) = default;
  void CopyFrom(const TObject& source) override;

 private:
  base::TGUID FKey;
  std::shared_ptr<std::map<std::string, TIndexUniqueComposite>> FIndexesUniqueCompositeList;  // IgnoreClone
  BOOST_DESCRIBE_CLASS(TModel, (TObject), (), (), ())
};

// One property of one entity as the validation sees it.
struct TModelFieldProperty {
  TModelFieldProperty(const TObject& model, std::string_view propertyName);
  std::string PropertyName;
  TPlainValue Field;  // monostate when the property has no schema
  TFieldType FieldType = TFieldType::Unknown;
  std::optional<TSchemaField> Schema;
  const TPropertyInfo* Property = nullptr;
};

class TAttribute {
 public:
  // The first property of the object's class so named (letter case ignored), or null.
  static const TPropertyInfo* GetProperty(std::string_view propertyName, const TObject& item);
  static TPlainValue GetPropertyValue(std::string_view propertyName, const TObject& item);
};

// Reads a described object's mapped columns from the current row (any TObject).
void LoadObjectFromFields(TObject& object, const platform::db::TQuery& query);

// Fills an object from JSON text: every serialized property found under its JSON name
// (properties marked NoJsonIn are left alone). Text that is not a JSON object, or a
// value of the wrong kind, raises EMVCDeserializationException (400); a GUID text that
// is no GUID raises EError 404 / 1023 "Invalid ID".
void JsonTextToObject(std::string_view text, TObject& object);

// A new object of class T filled from the JSON text (the request body's text).
template <class T>
std::unique_ptr<T> JsonTextAsObject(std::string_view text) {
  auto object = std::make_unique<T>();
  JsonTextToObject(text, *object);
  return object;
}

// ---------------------------------------------------------------------------------
// Request and response bodies shared by many routes.

class TIdArray : public TObject {
 public:
  std::vector<std::string> id_array;
  void SetArrayLength(std::size_t max) { id_array.assign(max, std::string()); }
  DOSSIVA_CLASS(TIdArray, (TObject), (id_array))
};

class TResourceId : public TObject {
 public:
  std::string id;  // GUID text without braces
  DOSSIVA_CLASS(TResourceId, (TObject), (id))
};

class TResourceItem : public TResourceId {
 public:
  TResourceItem() = default;
  TResourceItem(const base::TGUID& id, std::string name);
  std::string name;
  DOSSIVA_CLASS(TResourceItem, (TResourceId), (name))
};

class TResourceCount : public TObject {
 public:
  TResourceCount() = default;
  explicit TResourceCount(std::int64_t v) : value(v) {}
  std::int64_t value = 0;
  DOSSIVA_CLASS(TResourceCount, (TObject), (value))
};

// A row of a grouped query: "name" and "value" (the count).
class TResponseGroupBy : public TObject {
 public:
  std::string name;
  std::int64_t value = 0;
  // The alias of the grouped table in the query.
  virtual std::string GetTableAlias() const { return {}; }
  virtual std::vector<std::string> GetGroupByColumnNames() const { return {GetTableAlias() + ".name"}; }
  virtual std::string GetJoins() const { return {}; }
  virtual std::vector<std::string> GetSelectColumnNames() const {
    return {GetTableAlias() + ".name", "count(1) as value"};
  }
  DOSSIVA_CLASS(TResponseGroupBy, (TObject), (name, value))
};

// The error of a request body that cannot be read into an object (400).
class EMVCDeserializationException : public EMVCException {
 public:
  explicit EMVCDeserializationException(std::string message) : EMVCException(400, std::move(message)) {}
  const char* ClassName() const override { return "EMVCDeserializationException"; }
};

}  // namespace dossiva::server::core

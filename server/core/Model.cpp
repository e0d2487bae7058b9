/*
 * Implements the reflection-based model layer. Each class's TClassInfo holds TPropertyInfo entries
 * whose Ops callbacks read, write, bind and convert one member through its address in the object.
 * ApplyFieldDecl and FinishClassInfo turn a class's field table into names, columns, flags and
 * schema. The rtti functions drive JSON in and out over that property list, and TModel uses the
 * same list to load rows and to build insert and update statements keyed by the "id" column. Plain
 * values give untyped access to a member for attributes and text, and PlainToDBValue and BindValue
 * turn them into query parameters.
 */
#include "server/core/Model.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/AsciiCase.h"
#include "server/core/DB.h"
#include "server/core/Rtti.h"
#include "server/core/Utils.h"

namespace dossiva::server::core {

using base::EConvertError;
using base::EqualsIgnoreCase;
using base::LowerAscii;
using base::TGUID;

using platform::db::TConnection;
using platform::db::TQuery;

namespace {

void BindValue(platform::db::TParam& param, const TDBValue& value, TFieldType type) {
  // An empty value binds a typed NULL, so the parameter still has its type.
  if (std::holds_alternative<std::monostate>(value)) {
    param.Clear(type);
    return;
  }
  if (type == TFieldType::Guid) {
    // Only a string is parsed for a GUID column; any other value passes to SetValue unchanged.
    if (const auto* s = std::get_if<std::string>(&value)) {
      // A GUID's plain text: empty for none, else with or without braces.
      if (s->empty()) param.Clear(type); else param.SetGuid(TStringUtils::ToGUID(*s));
      return;
    }
  }
  param.SetValue(value, type);
}

}  // namespace

// ---- schema and attributes -----------------------------------------------------------

TFieldType SchemaFieldType(TSchemaType type) {
  // Integer, Int64 and Enumeration all bind as Integer; any type not listed gives Unknown.
  switch (type) {
    case TSchemaType::Integer:
    case TSchemaType::Int64:
    case TSchemaType::Enumeration:
      return TFieldType::Integer;
    case TSchemaType::Number:
      return TFieldType::Float;
    case TSchemaType::DateTime:
      return TFieldType::DateTime;
    case TSchemaType::Date:
      return TFieldType::Date;
    case TSchemaType::Time:
      return TFieldType::Time;
    case TSchemaType::Boolean:
      return TFieldType::Boolean;
    case TSchemaType::String:
    case TSchemaType::Char:
      return TFieldType::String;
    case TSchemaType::Guid:
      return TFieldType::Guid;
    default:
      return TFieldType::Unknown;
  }
}

IndexUniqueCompositeAttribute::IndexUniqueCompositeAttribute(std::string indexName, std::string_view indexValues)
    : IndexName(std::move(indexName)) {
  // Spaces are removed everywhere, then the text is split on commas with empty parts kept. "a,
  // b,,c" gives "a", "b", "", "c", and an empty text gives one empty name.
  std::string text;
  for (char c : indexValues)
    if (c != ' ') text += c;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    IndexValues.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

FeatureAuthorizationAttribute::FeatureAuthorizationAttribute(std::string_view id) : Id(TGUID::Parse(id)) {}

// ---- plain values --------------------------------------------------------------------

std::string PlainText(const TPlainValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<V, bool>) {
          // Booleans are written "True"/"False", not in JSON's lower case.
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<V, std::int32_t> || std::is_same_v<V, std::int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<V, double>) {
          // Doubles are formatted by TVariantUtils::ToText rather than std::to_string.
          return TVariantUtils::ToText(TVariant(v));
        } else if constexpr (std::is_same_v<V, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<V, TDateTimeValue>) {
          // Date-times are written with the local offset, not in UTC.
          return TDateTimeUtils::ToISO8601(v);
        } else if constexpr (std::is_same_v<V, TEnumValue>) {
          // An enum value without a name falls back to its ordinal, such as "3".
          return v.Name.empty() ? std::to_string(v.Ordinal) : v.Name;
        } else {
          // Any other alternative, such as an object pointer, yields empty text.
          return {};
        }
      },
      value);
}

bool IsPlainEmpty(const TPlainValue& value) { return std::holds_alternative<std::monostate>(value); }

TDBValue PlainToDBValue(const TPlainValue& value) {
  return std::visit(
      [](const auto& v) -> TDBValue {
        using V = std::decay_t<decltype(v)>;
        // Object references and empty values both become NULL. An enum is stored as its ordinal as
        // int32, and every other value passes through with its type.
        if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, const TObject*>) {
          return std::monostate{};
        } else if constexpr (std::is_same_v<V, TEnumValue>) {
          return static_cast<std::int32_t>(v.Ordinal);
        } else {
          return v;
        }
      },
      value);
}

TPlainValue GetPlainValue(const TPropertyInfo& property, const TObject& object) {
  return property.Ops->Plain(property.Member(object.Self()));
}

// ---- class information -----------------------------------------------------------------

const TPropertyInfo* TClassInfo::Find(std::string_view name) const {
  // The match ignores case and the first one wins, so among same-named members the earliest in
  // Properties is returned.
  for (const auto& p : Properties)
    if (EqualsIgnoreCase(p.Name, name)) return &p;
  return nullptr;
}

const TPropertyInfo* TClassInfo::FindByColumn(std::string_view column) const {
  // Properties without a column never match.
  for (const auto& p : Properties)
    if (!p.Column.empty() && EqualsIgnoreCase(p.Column, column)) return &p;
  return nullptr;
}

namespace rtti {

void ThrowJsonKind(const TPropertyInfo& property, const char* expected) {
  // The message names the JSON key, the name the client sent.
  throw EMVCDeserializationException("Invalid value for \"" + property.JsonName + "\": expected " + expected);
}

std::string GuidJsonText(const TGUID& guid, const TPropertyInfo& property) {
  return property.Has(ffShortGuid) ? guid.ToShortString() : guid.ToString();
}

TGUID GuidFromJson(const nlohmann::ordered_json& value, const TPropertyInfo& property) {
  // null and "" both give the empty GUID; any other non-string is refused.
  if (value.is_null()) return TGUID();
  if (!value.is_string()) ThrowJsonKind(property, "a GUID text");
  const auto text = value.get<std::string>();
  if (text.empty()) return TGUID();
  return TStringUtils::ToGUID(text);
}

TDateTimeValue DateTimeFromJson(const nlohmann::ordered_json& value, const TPropertyInfo& property) {
  // Unlike GUIDs, null is refused here. Text without an offset is read as local time, the
  // FromISO8601 default.
  if (!value.is_string()) ThrowJsonKind(property, "an ISO 8601 date-time");
  try {
    return TDateTimeUtils::FromISO8601(value.get<std::string>());
  } catch (const EConvertError&) {
    // The conversion error is re-raised as a deserialization error naming the property.
    ThrowJsonKind(property, "an ISO 8601 date-time");
  }
}

std::string BytesToJson(const TBytes& bytes) {
  std::string text = TStringUtils::Base64EncodeBytes(bytes);
  // Any line breaks from the encoder are removed, so the value is one unbroken JSON string.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

TBytes BytesFromJson(const nlohmann::ordered_json& value, const TPropertyInfo& property) {
  // null gives empty bytes; a decode failure becomes a deserialization error.
  if (value.is_null()) return {};
  if (!value.is_string()) ThrowJsonKind(property, "Base64 text");
  try {
    return TStringUtils::Base64DecodeBytes(value.get<std::string>());
  } catch (const EConvertError&) {
    ThrowJsonKind(property, "Base64 text");
  }
}

void ApplyFieldDecl(TPropertyInfo& p, const TFieldDecl* row) {
  // Every derived field is reset first, so the function can run again on a property already set
  // up, as FinishClassInfo does for a redeclared member.
  const TValueOps& ops = *p.Ops;
  // Without a row, the JSON name is the lower-cased member name, and the column is the member name
  // only when the value type can be stored.
  p.JsonName = LowerAscii(p.Name);
  p.Column = ops.Columnable ? p.Name : std::string();
  p.Flags = 0;
  p.Schema.reset();
  p.Attributes.clear();
  if (row) {
    p.Flags = row->Flags;
    if (row->JsonName) p.JsonName = *row->JsonName;
    if (row->ColumnName) p.Column = *row->ColumnName;
    // ffNoColumn wins over an explicit column name.
    if (p.Has(ffNoColumn)) p.Column.clear();
    p.Attributes = row->Attributes;
  }
  // A schema exists for JSON properties or when the row asks for one, unless ffNoSchema forbids
  // it.
  const bool hasSchema = !p.Has(ffNoSchema) && (p.InJson() || (row && row->HasSchema));
  if (hasSchema) {
    TSchemaField schema;
    schema.Type = row && row->SchemaTypeOverride ? *row->SchemaTypeOverride : ops.SchemaType;
    // A property hidden from JSON still gets a field name: the lower-cased member name.
    schema.FieldName = p.JsonName.empty() || p.Has(ffNoJson) ? LowerAscii(p.Name) : p.JsonName;
    schema.Required = row && row->IsRequired;
    // Nullability defaults to whether the value type is optional.
    schema.Nullable = row && row->IsNullable ? *row->IsNullable : ops.Optional;
    if (row) {
      schema.MinLength = row->MinLength;
      schema.MaxLength = row->MaxLength;
      schema.Description = row->DescriptionText;
    }
    p.Schema = std::move(schema);
  }
}

void FinishClassInfo(TClassInfo& info, const std::vector<std::pair<std::string, std::size_t>>& blocks,
                     std::vector<TPendingRedeclare> pending) {
  // Redeclared inherited members move to the end of the redeclaring class's block.
  for (auto& item : pending) {
    // blocks pairs each class name with the index where its own properties end.
    std::size_t blockEnd = 0;
    bool foundBlock = false;
    for (const auto& [name, end] : blocks) {
      if (name == item.ClassName) {
        blockEnd = end;
        foundBlock = true;
        break;
      }
    }
    std::size_t at = info.Properties.size();
    // The member is searched for from that index on. If the class is not in blocks, the search is
    // skipped and the logic_error below is raised.
    for (std::size_t i = blockEnd; foundBlock && i < info.Properties.size(); ++i) {
      if (info.Properties[i].Name == item.Row.Member) {
        at = i;
        break;
      }
    }
    if (at == info.Properties.size())
      throw std::logic_error("field table of " + item.ClassName + " names an unknown member: " + item.Row.Member);
    TPropertyInfo property = std::move(info.Properties[at]);
    // at is never below blockEnd, so erasing first does not shift the insertion point. With block
    // end 2 and [a,b,c,d], moving d gives [a,b,d,c].
    info.Properties.erase(info.Properties.begin() + static_cast<std::ptrdiff_t>(at));
    property.DeclaringClass = item.ClassName;
    // Reapplied with the redeclaring row, whose flags, names and schema replace the inherited
    // ones.
    ApplyFieldDecl(property, &item.Row);
    info.Properties.insert(info.Properties.begin() + static_cast<std::ptrdiff_t>(blockEnd), std::move(property));
  }
  // An entity class without a table is refused when its class info is built.
  if (info.IsModel && info.Table.empty())
    throw std::logic_error("entity class " + info.Name + " declares no table");
}

void ObjectToJson(const TObject& object, nlohmann::ordered_json& out, const std::vector<std::string>& ignored) {
  // out is replaced, so any earlier content is discarded.
  out = nlohmann::ordered_json::object();
  const auto& info = object.ClassInfo();
  const void* self = object.Self();
  for (const auto& p : info.Properties) {
    if (!p.InJson()) continue;
    // An ignored name matches the member name or the JSON name, regardless of case.
    if (std::any_of(ignored.begin(), ignored.end(), [&](const std::string& n) {
          return EqualsIgnoreCase(n, p.Name) || EqualsIgnoreCase(n, p.JsonName);
        }))
      continue;
    if (out.contains(p.JsonName)) continue;  // a name redeclared lower in the hierarchy
    nlohmann::ordered_json value;
    p.Ops->ToJson(p.Member(self), p, value);
    out[p.JsonName] = std::move(value);
  }
}

void ObjectFromJson(TObject& object, const nlohmann::ordered_json& value) {
  // Only an object is accepted; keys the class does not know are ignored.
  if (!value.is_object()) throw EMVCDeserializationException("The body is not a JSON object");
  const auto& info = object.ClassInfo();
  void* self = object.Self();
  for (const auto& p : info.Properties) {
    if (!p.InJson() || p.Has(ffNoJsonIn)) continue;
    const auto it = value.find(p.JsonName);
    // An absent key leaves the member unchanged. JSON key lookup is case-sensitive.
    if (it == value.end()) continue;
    p.Ops->FromJson(p.Member(self), p, *it);
  }
}

}  // namespace rtti

// ---- TObject ----------------------------------------------------------------------------

void TObject::CopyFrom(const TObject& source) {
  const auto& info = ClassInfo();
  // Class-info addresses are compared, so even an instance of a subclass is refused.
  if (&source.ClassInfo() != &info) throw std::logic_error("CopyFrom needs an object of the same class");
  void* self = Self();
  const void* other = source.Self();
  for (const auto& p : info.Properties) {
    // Members flagged ffIgnoreClone keep the target's value.
    if (p.Has(ffIgnoreClone)) continue;
    p.Ops->Assign(p.Member(self), p.Member(other));
  }
}

std::unique_ptr<TObject> TObject::CloneInstance() const {
  // CopyFrom throws unless NewInstance returns an object with the same class info.
  auto copy = NewInstance();
  copy->CopyFrom(*this);
  return copy;
}

std::vector<std::string> TObject::GetPropertyList() const {
  std::vector<std::string> names;
  for (const auto& p : ClassInfo().Properties) names.push_back(p.Name);
  return names;
}

TPlainValue TObject::GetPropertyValue(std::string_view propertyName) const {
  const auto* p = ClassInfo().Find(propertyName);
  // An unknown name gives an empty value rather than an error.
  if (!p) return {};
  return GetPlainValue(*p, *this);
}

bool TObject::HasProperty(std::string_view propertyName) const { return ClassInfo().Find(propertyName) != nullptr; }

// ---- TModel -----------------------------------------------------------------------------

void TModel::CopyFrom(const TObject& source) {
  TObject::CopyFrom(source);
  // The key is copied separately after the properties.
  SetKey(static_cast<const TModel&>(source).GetKey());
}

std::map<std::string, TIndexUniqueComposite>& TModel::IndexesUniqueCompositeList() {
  // Built once per object from the class's index declarations; try_emplace keeps the first of two
  // indexes with the same name.
  if (!FIndexesUniqueCompositeList) {
    FIndexesUniqueCompositeList = std::make_shared<std::map<std::string, TIndexUniqueComposite>>();
    for (const auto& index : ClassInfo().Indexes)
      FIndexesUniqueCompositeList->try_emplace(index.IndexName, index.IndexName, index.IndexValues);
  }
  return *FIndexesUniqueCompositeList;
}

TIndexUniqueComposite& TModel::GetIndexUniqueComposite(const std::string& indexName) {
  // at throws std::out_of_range for an unknown index name.
  return IndexesUniqueCompositeList().at(indexName);
}

const std::string& TModel::TableName() const { return ClassInfo().Table; }

std::int32_t TModel::AggregationEqualSQL(const std::string& sql, const std::vector<TDBValue>& params,
                                         const std::vector<TFieldType>& paramTypes) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(sql);
  // Values are bound by position; surplus values are ignored, and values without a type bind as
  // Unknown.
  for (std::size_t i = 0; i < params.size() && i < query.Params().Count(); ++i)
    BindValue(query.Params()[i], params[i], i < paramTypes.size() ? paramTypes[i] : TFieldType::Unknown);
  query.Open();
  // No row, no column or NULL all give 0, and a larger count is narrowed to 32 bits.
  if (query.Eof() || query.FieldCount() == 0 || query.Fields(0).IsNull()) return 0;
  return static_cast<std::int32_t>(query.Fields(0).AsLargeInt());
}

std::int32_t TModel::CountUniqueValue(const std::string& table, const std::string& column, const std::string& value,
                                      TFieldType paramType) {
  // GUID columns are compared directly. For other columns, both the column text and the value are
  // lower-cased, so "ABC" matches a stored "abc".
  const std::string sql = paramType == TFieldType::Guid
                              ? "select count(1) from " + table + " where " + column + " = :param"
                              : "select count(1) from " + table + " where lower(cast(" + column + " as varchar)) = :param";
  return CountEqualSQL(sql, {TStringUtils::ToLower(value)}, {paramType});
}

void TModel::SetNewConnectionForThread(const std::function<void()>& proc) { RunWithThreadConnection(proc); }

void LoadObjectFromFields(TObject& object, const TQuery& query) {
  void* self = object.Self();
  for (const auto& p : object.ClassInfo().Properties) {
    // Properties not loaded from rows, or whose column the query lacks, keep their current value.
    if (!p.Loaded()) continue;
    const auto field = query.FindField(p.Column);
    if (!field) continue;
    p.Ops->Read(p.Member(self), *field);
  }
}

void TModel::LoadFromFields(const TQuery& query) {
  // The key is taken from an "id" column when the query has one; otherwise it is left as it was.
  if (const auto id = query.FindField("id")) SetKey(id->AsGuid());
  LoadObjectFromFields(*this, query);
}

namespace {

// The written properties of the class, one per column (the first one wins).
std::vector<const TPropertyInfo*> WrittenColumns(const TClassInfo& info, bool update) {
  std::vector<const TPropertyInfo*> result;
  for (const auto& p : info.Properties) {
    // The id column is skipped because insert and update bind the key themselves.
    if (!p.Written() || EqualsIgnoreCase(p.Column, "id")) continue;
    if (update && p.Has(ffNoUpdate)) continue;
    const auto sameColumn = [&](const TPropertyInfo* q) { return EqualsIgnoreCase(q->Column, p.Column); };
    // The first property for a column wins, compared without regard to case, so no column is set
    // twice.
    if (std::any_of(result.begin(), result.end(), sameColumn)) continue;
    result.push_back(&p);
  }
  return result;
}

}  // namespace

void TModel::InsertRecord(TConnection& connection) const {
  const auto& info = ClassInfo();
  const auto columns = WrittenColumns(info, false);
  // For columns name and color this builds "insert into T (id, name, color) values (:id, :name,
  // :color)": each parameter is named after its column.
  std::string names = "id";
  std::string values = ":id";
  for (const auto* p : columns) {
    names += ", " + p->Column;
    values += ", :" + p->Column;
  }
  TQuery query(connection);
  query.SQL().SetText("insert into " + info.Table + " (" + names + ") values (" + values + ")");
  query.ParamByName("id").SetGuid(GetKey());
  const void* self = Self();
  for (const auto* p : columns) p->Ops->Bind(p->Member(self), query.ParamByName(p->Column));
  query.ExecSQL();
}

std::int64_t TModel::UpdateRecord(TConnection& connection) const {
  const auto& info = ClassInfo();
  const auto columns = WrittenColumns(info, true);
  TQuery query(connection);
  if (columns.empty()) {
    // Nothing to write: the row must still exist.
    query.SQL().SetText("select count(1) from " + info.Table + " where id = :id");
    query.ParamByName("id").SetGuid(GetKey());
    query.Open();
    // The count of rows with this key is returned in place of an affected-row count, so a missing
    // row gives 0 either way.
    return query.Fields(0).AsLargeInt();
  }
  std::string sets;
  for (const auto* p : columns) {
    if (!sets.empty()) sets += ", ";
    sets += p->Column + " = :" + p->Column;
  }
  query.SQL().SetText("update " + info.Table + " set " + sets + " where id = :id");
  query.ParamByName("id").SetGuid(GetKey());
  const void* self = Self();
  for (const auto* p : columns) p->Ops->Bind(p->Member(self), query.ParamByName(p->Column));
  // Returns the number of rows affected; 0 means no row has this key.
  return query.ExecSQL();
}

void TModel::InsertRecord() const { InsertRecord(platform::db::RequireThreadConnection()); }
std::int64_t TModel::UpdateRecord() const { return UpdateRecord(platform::db::RequireThreadConnection()); }

// ---- TModelFieldProperty, TAttribute ---------------------------------------------------------

TModelFieldProperty::TModelFieldProperty(const TObject& model, std::string_view propertyName)
    : PropertyName(propertyName) {
  Property = model.ClassInfo().Find(propertyName);
  // A name that is not found, or has no schema, leaves Schema, FieldType and Field at their
  // defaults; Property may still be set.
  if (!Property || !Property->Schema) return;
  Schema = Property->Schema;
  FieldType = SchemaFieldType(Schema->Type);
  // Field holds the member's value as it was at construction.
  Field = GetPlainValue(*Property, model);
}

const TPropertyInfo* TAttribute::GetProperty(std::string_view propertyName, const TObject& item) {
  return item.ClassInfo().Find(propertyName);
}

TPlainValue TAttribute::GetPropertyValue(std::string_view propertyName, const TObject& item) {
  return item.GetPropertyValue(propertyName);
}

void JsonTextToObject(std::string_view text, TObject& object) {
  nlohmann::ordered_json value;
  try {
    // A parse error becomes a deserialization error whose text does not quote the body.
    value = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception&) {
    throw EMVCDeserializationException("The body is not valid JSON");
  }
  rtti::ObjectFromJson(object, value);
}

std::string TJsonUtils::ObjectToJsonText(const TObject& object, const std::vector<std::string>& ignored) {
  return ObjectToJSONObject(object, ignored).dump();
}

nlohmann::ordered_json TJsonUtils::ObjectToJSONObject(const TObject& object, const std::vector<std::string>& ignored) {
  nlohmann::ordered_json out;
  rtti::ObjectToJson(object, out, ignored);
  return out;
}

std::string TJsonUtils::AttributesToJsonText(const TObject& attributes) { return ObjectToJsonText(attributes); }

// ---- response records ----------------------------------------------------------------------

TResourceItem::TResourceItem(const TGUID& guid, std::string itemName) : name(std::move(itemName)) {
  // The id is kept in the shorter GUID text form.
  id = TGuidUtils::ToStringShorter(guid);
}

// Each of these declarations lists one required field; TResponseGroupBy declares none.
TClassDecl TIdArray::ClassDecl() { return {{}, {Field("id_array").Required()}}; }
TClassDecl TResourceId::ClassDecl() { return {{}, {Field("id").Required()}}; }
TClassDecl TResourceItem::ClassDecl() { return {{}, {Field("name").Required()}}; }
TClassDecl TResourceCount::ClassDecl() { return {{}, {Field("value").Required()}}; }
TClassDecl TResponseGroupBy::ClassDecl() { return {}; }

DOSSIVA_DEFINE_CLASS(TIdArray)
DOSSIVA_DEFINE_CLASS(TResourceId)
DOSSIVA_DEFINE_CLASS(TResourceItem)
DOSSIVA_DEFINE_CLASS(TResourceCount)
DOSSIVA_DEFINE_CLASS(TResponseGroupBy)

}  // namespace dossiva::server::core

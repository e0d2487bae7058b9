/*
 * Validates model items against their schema and attributes, writes them under database locks, and
 * serves deletes and reads for one table on the thread's connection. A small filter language (RQL)
 * is parsed into SQL with named placeholders and a separate list of values. ValidateProperties
 * runs CheckField and CheckAttributes for each property and, on update, copies accepted values
 * through CopyProperty. Attribute checks only flag composite unique indexes, which are queried
 * after the loop. CheckAndWrite takes PostgreSQL advisory locks on the item's unique values before
 * the write, and turns a constraint violation from the database into the same error response the
 * checks give.
 */
#include "server/core/ModelList.h"

#include <algorithm>
#include <chrono>
#include <cctype>

#include "base/AsciiCase.h"
#include "platform/db/Transaction.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"

namespace dossiva::server::core {

using base::TGUID;

namespace {


// Shared by the attribute check, the composite index check and RaiseConstraintViolation, so a
// duplicate found by a check and one refused by the database carry the same description.
const char* const kUniqueText = "Field unique constraint. The field value informed is already registered";
const char* const kForeignKeyText = "Field foreign key constraint. The field value informed does not exist in the database";

// CheckField returns true at once for any type outside this list, so such fields get no required,
// range or length check.
bool IsCheckedType(TSchemaType t) {
  switch (t) {
    case TSchemaType::Integer:
    case TSchemaType::Number:
    case TSchemaType::DateTime:
    case TSchemaType::Enumeration:
    case TSchemaType::Object:
    case TSchemaType::String:
    case TSchemaType::Guid:
      return true;
    default:
      return false;
  }
}

// Only these four types have their unique, hex color and foreign key attributes evaluated. A
// unique attribute on a DateTime or Enumeration property is skipped by CheckAttributes.
bool IsAttributeType(TSchemaType t) {
  return t == TSchemaType::Integer || t == TSchemaType::Number || t == TSchemaType::String || t == TSchemaType::Guid;
}

// A number held by the plain value, if any.
std::optional<double> NumberOf(const TPlainValue& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return static_cast<double>(*i);
  if (const auto* l = std::get_if<std::int64_t>(&v)) return static_cast<double>(*l);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  // An enumeration counts as its ordinal, so length bounds compare it as a number. Text never
  // becomes a number here, even "42".
  if (const auto* e = std::get_if<TEnumValue>(&v)) return static_cast<double>(e->Ordinal);
  return std::nullopt;
}

// Empty differs by schema type: blank text, blank or all-empty GUID text, a zero time point, a
// null object pointer, or a numeric zero. A required Integer field holding 0 therefore fails with
// "Field required".
bool IsEmptyValue(const TPlainValue& v, TSchemaType type) {
  if (std::holds_alternative<std::monostate>(v)) return true;
  switch (type) {
    case TSchemaType::String:
      return PlainText(v).empty();
    case TSchemaType::Guid: {
      const auto text = PlainText(v);
      if (text.empty()) return true;
      return TStringUtils::ToGUID(text).IsEmpty();
    }
    case TSchemaType::DateTime:
      if (const auto* t = std::get_if<TDateTimeValue>(&v)) return t->time_since_epoch().count() == 0;
      return false;
    case TSchemaType::Object:
      if (const auto* o = std::get_if<const TObject*>(&v)) return *o == nullptr;
      return false;
    case TSchemaType::Integer:
    case TSchemaType::Number:
      // An enumeration stored in a numeric schema is never empty, even with ordinal 0.
      if (std::holds_alternative<TEnumValue>(v)) return false;
      if (const auto n = NumberOf(v)) return *n == 0;
      return false;
    default:
      return false;
  }
}


// A monostate binds a typed null. For a Guid parameter, text is parsed into a GUID and empty text
// binds null. Every other value is passed on with its declared type.
void BindOne(platform::db::TParam& param, const TDBValue& value, TFieldType type) {
  if (std::holds_alternative<std::monostate>(value)) {
    param.Clear(type);
    return;
  }
  if (type == TFieldType::Guid) {
    if (const auto* s = std::get_if<std::string>(&value)) {
      if (s->empty()) {
        param.Clear(type);
        return;
      }
      param.SetGuid(TStringUtils::ToGUID(*s));
      return;
    }
  }
  param.SetValue(value, type);
}


}  // namespace

// ---- RQL ------------------------------------------------------------------------------------

namespace {

// Recursive descent over op(field, value) and and(...)/or(...). Field names are checked against
// the class and written into the SQL. Values never enter the SQL text: they are appended to
// out_.Values and referenced as :rql0, :rql1, … in the order they are met.
class TRqlParser {
 public:
  TRqlParser(std::string_view text, const TClassInfo& info, TRqlWhere& out) : text_(text), info_(info), out_(out) {}

  // The whole input must be consumed, so "eq(a,1) x" fails with "unexpected text".
  std::string ParseAll() {
    auto sql = Expression();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("unexpected text");
    return sql;
  }

 private:
  // Every parse error surfaces as EErrorInvalidRequest with an "Invalid filter: " prefix, whether
  // the filter came from a request or from code.
  [[noreturn]] void Fail(const std::string& what) { throw EErrorInvalidRequest("Invalid filter: " + what); }
  void SkipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  void Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  bool Peek(char c) {
    SkipBlanks();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  // Dots are accepted in names, and an empty name fails. That is also why an empty filter is
  // rejected rather than matching all rows.
  std::string Word() {
    SkipBlanks();
    const auto start = pos_;
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                   text_[pos_] == '.'))
      ++pos_;
    if (start == pos_) Fail("expected a name");
    return std::string(text_.substr(start, pos_ - start));
  }
  // Example: and(eq(name,"a"),gt(age,3)) becomes "(name = :rql0 and age > :rql1)" with Values
  // {"a","3"}. The first leaf claims slot 0 before the second is parsed. Operator names are
  // compared in lower case.
  std::string Expression() {
    const auto op = TStringUtils::ToLower(Word());
    Expect('(');
    if (op == "and" || op == "or") {
      std::vector<std::string> parts{Expression()};
      while (Peek(',')) {
        ++pos_;
        parts.push_back(Expression());
      }
      Expect(')');
      std::string sql = "(";
      // A single part still gets parentheses: and(eq(a,1)) gives "(a = :rql0)".
      for (std::size_t i = 0; i < parts.size(); ++i) sql += (i ? (op == "and" ? " and " : " or ") : "") + parts[i];
      return sql + ")";
    }
    static const std::pair<const char*, const char*> kOps[] = {{"eq", "="}, {"ne", "<>"}, {"lt", "<"},
                                                               {"le", "<="}, {"gt", ">"}, {"ge", ">="}};
    const char* sqlOp = nullptr;
    for (const auto& [name, symbol] : kOps)
      if (op == name) sqlOp = symbol;
    if (!sqlOp) Fail("unknown operator " + op);
    const auto field = Word();
    // Only "id" (in any case) or a column the class maps may appear, because the name is pasted
    // into SQL as written.
    if (!base::EqualsIgnoreCase(field, "id") && !info_.FindByColumn(field)) Fail("unknown field " + field);
    Expect(',');
    SkipBlanks();
    std::optional<std::string> value;
    // Either quote may open text, and only the same quote closes it. A backslash takes the next
    // character literally, so "a\"b" yields a"b.
    if (Peek('"') || Peek('\'')) {
      const char quote = text_[pos_++];
      std::string text;
      while (true) {
        if (pos_ >= text_.size()) Fail("unterminated text");
        char c = text_[pos_++];
        if (c == '\\' && pos_ < text_.size()) {
          text += text_[pos_++];
          continue;
        }
        if (c == quote) break;
        text += c;
      }
      value = text;
    } else {
      // An unquoted value runs to ')', ',' or a blank. It may hold only letters, digits, '.', '-'
      // and '+', which covers numbers and plain words.
      const auto start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ')' && text_[pos_] != ',' &&
             !std::isspace(static_cast<unsigned char>(text_[pos_])))
        ++pos_;
      const std::string word(text_.substr(start, pos_ - start));
      if (word.empty()) Fail("expected a value");
      // Only the bare lower-case word null means no value. A quoted "null" is ordinary text.
      if (word != "null") {
        for (char c : word)
          if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+') Fail("bad value " + word);
        value = word;
      }
    }
    Expect(')');
    // A missing value is allowed only with eq or ne, giving "is null" or "is not null", and uses
    // no placeholder slot. lt(x, null) fails.
    if (!value) {
      if (op == "eq") return field + " is null";
      if (op == "ne") return field + " is not null";
      Fail("null compared with " + op);
    }
    // The slot number is the count of values taken so far, so each name matches its position in
    // Values. Callers bind by that name.
    const auto name = "rql" + std::to_string(out_.Values.size());
    out_.Values.push_back(*value);
    return field + " " + sqlOp + " :" + name;
  }

  std::string_view text_;
  const TClassInfo& info_;
  TRqlWhere& out_;
  std::size_t pos_ = 0;
};

}  // namespace

// The parser writes placeholder values into result while ParseAll returns the SQL, so both parts
// come from one pass.
TRqlWhere RqlToSQL(std::string_view rql, const TClassInfo& classInfo) {
  TRqlWhere result;
  result.Sql = TRqlParser(rql, classInfo, result).ParseAll();
  return result;
}

// ---- validation -------------------------------------------------------------------------------

bool TModelListBase::CheckField(const TPlainValue& /*oldValue*/, const TPlainValue& newValue, const TSchemaField* schema,
                                TObject& /*customItem*/, TErrorResponsePtr& errorResponse) {
  // Nullable is tested before Required, so a nullable empty field passes even if it is also marked
  // required. ValidateProperties ignores this return value and reads the shared error list
  // instead.
  if (!schema || !IsCheckedType(schema->Type)) return true;
  const bool empty = IsEmptyValue(newValue, schema->Type);
  if (empty && schema->Nullable) return true;
  if (empty && schema->Required) {
    TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::FieldRequired, "Field required", schema->FieldName);
    return IsEmpty(errorResponse);
  }
  switch (schema->Type) {
    case TSchemaType::DateTime:
      if (const auto* t = std::get_if<TDateTimeValue>(&newValue))
        if (!TDateTimeUtils::InRange(*t)) TErrorResponse::AddErrorToList(errorResponse, schema->FieldName);
      break;
    // A nested object whose class name ends in "Attributes" is validated property by property
    // through Validate. The object case ends here, so length bounds never apply to objects.
    case TSchemaType::Object: {
      const auto* const* object = std::get_if<const TObject*>(&newValue);
      if (object && *object && base::EndsWithIgnoreCase((*object)->ClassName(), "Attributes"))
        Validate(const_cast<TObject&>(**object), errorResponse);
      return false;
    }
    case TSchemaType::Guid:
      // Braced GUID text is 38 characters: 32 hex digits, 4 hyphens and 2 braces. Other lengths
      // are reported.
      if (PlainText(newValue).size() != 38) TErrorResponse::AddErrorToList(errorResponse, schema->FieldName);
      break;
    default:
      break;
  }
  // MaxLength and MinLength bound text by its length and numbers by their value. With MaxLength
  // 10, "abcdefghijk" (11) fails, the number 12 fails and 10 passes. A MinLength below zero still
  // applies, since only zero disables it.
  const bool isText = std::holds_alternative<std::string>(newValue);
  const auto number = NumberOf(newValue);
  if (schema->MaxLength > 0 && !empty) {
    if ((isText && static_cast<std::int64_t>(TStringUtils::Length(PlainText(newValue))) > schema->MaxLength) ||
        (number && *number > static_cast<double>(schema->MaxLength)))
      TErrorResponse::AddErrorToList(errorResponse, schema->FieldName);
  }
  if (schema->MinLength != 0 && !empty) {
    if ((isText && static_cast<std::int64_t>(TStringUtils::Length(PlainText(newValue))) < schema->MinLength) ||
        (number && *number < static_cast<double>(schema->MinLength)))
      TErrorResponse::AddErrorToList(errorResponse, schema->FieldName);
  }
  return IsEmpty(errorResponse);
}

bool TModelListBase::CheckAttributes(const TPropertyInfo& property, const TPlainValue& oldValue,
                                     const TPlainValue& newValue, const TSchemaField* schema, TObject* model,
                                     TErrorResponsePtr& errorResponse) {
  const auto newText = PlainText(newValue);
  // Empty text skips every attribute, so blanks are never tested for uniqueness, color or
  // reference.
  if (!schema || !IsAttributeType(schema->Type) || newText.empty()) return false;
  // The property's mapped column is preferred, and the schema field name is the fallback.
  const std::string column = property.Column.empty() ? schema->FieldName : property.Column;
  for (const auto& attribute : property.Attributes) {
    if (const auto* unique = std::get_if<FieldUniqueConstraintAttribute>(&attribute)) {
      if (!model) continue;
      const auto oldText = PlainText(oldValue);
      // An empty old value (creation) always counts as changed. A case-only change such as "Abc"
      // to "abc" does not, so the unique query is skipped and the item's own row is never counted
      // against it.
      const bool changed = oldText.empty() || !TStringUtils::SameTextAs(oldText, newText);
      if (!changed) continue;
      // Composite indexes are only marked here. The query runs once per index in
      // CheckIndexesUniqueComposite after every property has been seen, and LastFieldRequested
      // becomes the error reference.
      if (unique->IsIndexComposite) {
        if (auto* entity = dynamic_cast<TModel*>(model)) {
          auto& index = entity->GetIndexUniqueComposite(unique->IndexName);
          index.RequiredCheck = true;
          index.LastFieldRequested = schema->FieldName;
        }
      } else if (CheckUniqueValue(column, newValue, model)) {
        // With RaiseException the duplicate aborts validation with EExceptionUnique instead of
        // joining the error list.
        if (unique->RaiseException) throw EExceptionUnique();
        TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::UniqueConstraint, kUniqueText, schema->FieldName);
      }
    } else if (std::holds_alternative<FieldTypeStringHexColorAttribute>(attribute)) {
      // Exactly '#' plus six hex digits: "#1a2B3c" passes, "#abc" fails.
      if (!IsHexColor(newText)) TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::InvalidHexColor, "Invalid hex color", schema->FieldName);
    } else if (const auto* fk = std::get_if<FieldForeignKeyConstraintAttribute>(&attribute)) {
      // The value is parsed as a GUID and must match exactly one referenced row. Zero matches and
      // more than one are both reported.
      if (!CountEqualValue(newText, fk->ReferencedTable, fk->ReferencedField))
        TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::ForeignKeyConstraint, kForeignKeyText,
                                       schema->FieldName);
    }
  }
  return IsEmpty(errorResponse);
}

// Does nothing here. DoUpdate calls it after the property checks, on the item from the request.
void TModelListBase::CheckItem(TObject& /*item*/, TErrorResponsePtr& /*errorResponse*/) {}

std::string TModelListBase::UniqueCountSQL(const std::string& column) const {
  // Both sides are compared in lower case, since CheckUniqueValue lower-cases its parameter, so
  // uniqueness ignores letter case. The column cast to varchar lets non-text columns be compared
  // as text.
  return "select count(1) from " + TableName() + " where lower(cast(" + column + " as varchar)) = :param";
}

// Returns true when the value already exists, meaning a conflict. Without a model there is nothing
// to compare, so it reports none.
bool TModelListBase::CheckUniqueValue(const std::string& column, const TPlainValue& value, TObject* model) {
  if (!model) return false;
  std::string text = PlainText(value);
  // GUID text is turned into its short form, so the stored text and the braced request text
  // compare equal.
  if (TGuidUtils::IsGUID(text)) text = TGuidUtils::ToStringShorter(text);
  const auto count = TModel::CountEqualSQL(UniqueCountSQL(column), {TStringUtils::ToLower(text)}, {TFieldType::String});
  return count >= 1;
}

bool TModelListBase::CountEqualValue(const std::string& value, const std::string& tableName, const std::string& columnName) {
  const auto key = TStringUtils::ToGUID(value);
  const auto count = TModel::CountEqualSQL("select count(1) from " + tableName + " where " + columnName + " = :param",
                                           {TDBValue(key)}, {TFieldType::Guid});
  return count == 1;
}

bool TModelListBase::IsHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// There is no stored item and no copy step. Every old value is empty, so every non-empty unique
// value is treated as changed and queried.
void TModelListBase::Validate(TObject& item, TErrorResponsePtr& errorResponse) {
  ValidateProperties(nullptr, item, errorResponse, {});
}

// For each property the old value comes from the stored item's property with the same name. Both
// checks add to one shared error list.
void TModelListBase::ValidateProperties(TModel* currentItem, TObject& item, TErrorResponsePtr& errorResponse,
                                        const TCopyProc& copyProc) {
  const auto& info = item.ClassInfo();
  for (const auto& property : info.Properties) {
    const TPlainValue newValue = GetPlainValue(property, item);
    const TSchemaField* schema = property.Schema ? &*property.Schema : nullptr;
    const TPropertyInfo* stored = currentItem ? currentItem->ClassInfo().Find(property.Name) : nullptr;
    const TPlainValue oldValue = stored ? GetPlainValue(*stored, *currentItem) : TPlainValue();
    CheckField(oldValue, newValue, schema, item, errorResponse);
    CheckAttributes(property, oldValue, newValue, schema, &item, errorResponse);
    // Copying stops at the first error anywhere in the list. Later properties are not copied even
    // when they are valid, and earlier ones already have been.
    if (IsEmpty(errorResponse) && copyProc && stored) copyProc(*currentItem, *stored, item, property);
  }
  // Must follow the loop, because CheckAttributes sets the RequiredCheck flags that this step
  // reads.
  CheckIndexesUniqueComposite(item, errorResponse);
}

// Returns false when any flagged index finds a conflict. Indexes not flagged in this request are
// skipped.
bool TModelListBase::CheckIndexesUniqueComposite(TObject& object, TErrorResponsePtr& errorResponse) {
  auto* model = dynamic_cast<TModel*>(&object);
  if (!model || model->ClassInfo().Indexes.empty()) return true;
  bool result = true;
  for (auto& [name, index] : model->IndexesUniqueCompositeList()) {
    if (!index.RequiredCheck) continue;
    std::vector<TDBValue> params;
    std::vector<TFieldType> types;
    std::string condition;
    for (const auto& member : index.Fields()) {
      const TModelFieldProperty field(*model, member);
      if (!field.Schema) continue;
      params.push_back(PlainToDBValue(field.Field));
      types.push_back(field.FieldType);
      // Member names serve as both column and placeholder names: members code and tenant give "
      // where code = :code and tenant = :tenant". BindParams binds by position in the same push
      // order.
      condition += (condition.empty() ? " where " : " and ") + member + " = :" + member;
    }
    // If no member has a schema, no query can be built, and the index is reported as an internal
    // unique error.
    if (params.empty()) {
      TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::UniqueConstraint,
                                     std::string("Internal Error: ") + kUniqueText + ". Index name: " + index.Name(),
                                     index.LastFieldRequested);
      continue;
    }
    const std::string sql = "select count(1) from " + TableName() + condition;
    if (CheckUniqueComposite(*model, index, sql, params, types, errorResponse)) result = false;
  }
  return result;
}

bool TModelListBase::CheckUniqueComposite(TModel& /*model*/, TIndexUniqueComposite& index, const std::string& sql,
                                          const std::vector<TDBValue>& params, const std::vector<TFieldType>& paramTypes,
                                          TErrorResponsePtr& errorResponse) {
  // The count includes the item's own row, so an update that keeps its composite values would
  // count it. This check relies on the index being flagged only when a member value changed.
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(sql);
  BindParams(query, params, paramTypes);
  query.Open();
  // An empty result counts as zero.
  const auto count = query.Eof() ? 0 : query.Fields(0).AsLargeInt();
  if (count > 0)
    TErrorResponse::AddErrorToList(errorResponse, TAppErrorCode::UniqueConstraint, std::string(kUniqueText) + ". Index name: " + index.Name(),
                                   index.LastFieldRequested);
  return count > 0;
}

// ---- checks and writes as one piece -------------------------------------------------------------

namespace {

// The text a unique check compares: lower case, a GUID in its short form.
std::string UniqueText(const TPlainValue& value) {
  // This matches the normalisation in CheckUniqueValue, so the lock and the check see the same
  // text for the same value.
  std::string text = PlainText(value);
  if (TGuidUtils::IsGUID(text)) text = TGuidUtils::ToStringShorter(text);
  return TStringUtils::ToLower(text);
}

// The key of a value's advisory lock: a stable 64-bit hash (FNV-1a) of its text. Two
// texts that share a key only wait for each other.
std::int64_t LockKey(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // The unsigned hash is reinterpreted as the signed 64-bit key that pg_advisory_xact_lock takes.
  // Hashes at or above 2^63 become negative keys.
  return static_cast<std::int64_t>(hash);
}

// The lock keys of the item's unique values (table, column and value; table, index and
// the members' values), each once, in ascending order: every writer takes them in the
// same order, so two writers never wait for each other in a circle.
std::vector<std::int64_t> UniqueLockKeys(const TObject& item) {
  const auto& info = item.ClassInfo();
  // Joins the parts so that table "ab" with column "c" and table "a" with column "bc" give
  // different texts and different keys.
  const char separator = '\x1f';
  std::vector<std::int64_t> keys;
  for (const auto& property : info.Properties) {
    for (const auto& attribute : property.Attributes) {
      const auto* unique = std::get_if<FieldUniqueConstraintAttribute>(&attribute);
      if (!unique || unique->IsIndexComposite) continue;
      const auto text = UniqueText(GetPlainValue(property, item));
      // An empty value takes no lock, just as CheckAttributes skips empty text.
      if (text.empty()) continue;
      const std::string column =
          !property.Column.empty() ? property.Column : property.Schema ? property.Schema->FieldName : property.Name;
      keys.push_back(LockKey(info.Table + separator + column + separator + text));
    }
  }
  // Each declared index takes a key even when its member values are empty.
  for (const auto& index : info.Indexes) {
    std::string text = info.Table + separator + index.IndexName;
    for (const auto& member : index.IndexValues) text += separator + UniqueText(TModelFieldProperty(item, member).Field);
    keys.push_back(LockKey(text));
  }
  std::sort(keys.begin(), keys.end());
  // Repeats, such as two properties hashing alike, are dropped so a key is taken once.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// The columns of the constraint that the violation names, in the constraint's order:
// a foreign key from pg_constraint, a unique constraint or index from pg_index. Empty
// when the catalog has no such constraint or cannot be read.
std::vector<std::string> ConstraintColumns(TConnection& connection, const platform::db::TDatabaseErrorItem& violation) {
  std::vector<std::string> columns;
  if (violation.ConstraintName.empty()) return columns;
  try {
    TQuery query(connection);
    // SQLSTATE 23503 is a foreign key violation. Foreign key names are unique only per table, so
    // the lookup also needs the table and schema. For a unique violation the name is the index's,
    // which is unique within its schema.
    if (violation.SqlState == "23503") {
      query.SQL().SetText(
          "select a.attname::text from pg_catalog.pg_constraint c "
          "join pg_catalog.pg_class t on t.oid = c.conrelid "
          "join pg_catalog.pg_namespace n on n.oid = t.relnamespace "
          "cross join lateral unnest(c.conkey) with ordinality as k(attnum, ord) "
          "join pg_catalog.pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.attnum "
          "where c.contype = 'f' and c.conname = :name and t.relname = :table_name and n.nspname = :schema_name "
          "order by k.ord");
      query.ParamByName("table_name").SetString(violation.TableName);
    } else {
      query.SQL().SetText(
          "select a.attname::text from pg_catalog.pg_index x "
          "join pg_catalog.pg_class i on i.oid = x.indexrelid "
          "join pg_catalog.pg_namespace n on n.oid = i.relnamespace "
          "cross join lateral unnest(x.indkey::int2[]) with ordinality as k(attnum, ord) "
          "join pg_catalog.pg_attribute a on a.attrelid = x.indrelid and a.attnum = k.attnum "
          "where x.indisunique and i.relname = :name and n.nspname = :schema_name "
          "order by k.ord");
    }
    query.ParamByName("name").SetString(violation.ConstraintName);
    // An error without a schema name is looked up in "public".
    query.ParamByName("schema_name").SetString(violation.SchemaName.empty() ? "public" : violation.SchemaName);
    query.Open();
    while (!query.Eof()) {
      columns.push_back(query.Fields(0).AsString());
      query.Next();
    }
  } catch (const std::exception& e) {
    LogWarning("The columns of constraint " + violation.ConstraintName + " could not be read: " + e.what());
    columns.clear();
  }
  return columns;
}

// The property that a column holds: the one mapped on it, else the one named like it
// (the key "id"); null when none.
const TPropertyInfo* PropertyOfColumn(const TClassInfo& info, const std::string& column) {
  if (const auto* p = info.FindByColumn(column)) return p;
  return info.Find(column);
}

// The reference a check's item gives for the property.
std::string ReferenceOf(const TPropertyInfo& property) {
  // The schema field name comes first, matching the reference CheckField and CheckAttributes
  // report. Then the JSON name, then the property name.
  if (property.Schema) return property.Schema->FieldName;
  return property.JsonName.empty() ? property.Name : property.JsonName;
}

// The position of the column's property in the class's property order (after every
// property when no property holds it).
std::size_t PropertyPosition(const TClassInfo& info, const std::string& column) {
  const auto* p = PropertyOfColumn(info, column);
  // A column with no property sorts after every mapped one.
  return p ? static_cast<std::size_t>(p - info.Properties.data()) : info.Properties.size();
}

// Order and ASCII case are ignored: {"Code","tenant"} equals {"tenant","code"}. The lists are
// taken by value, so sorting does not touch the caller's copies.
bool SameColumns(std::vector<std::string> a, std::vector<std::string> b) {
  if (a.size() != b.size()) return false;
  for (auto* list : {&a, &b}) {
    for (auto& c : *list) c = base::LowerAscii(c);
    std::sort(list->begin(), list->end());
  }
  return a == b;
}

void LockKeyForTransaction(TConnection& connection, std::int64_t key) {
  TQuery lock(connection);
  // The lock is held until the current transaction ends. A second caller with the same key blocks
  // until then.
  lock.SQL().SetText("select pg_advisory_xact_lock(:key)");
  lock.ParamByName("key").SetLargeInt(key);
  lock.ExecSQL();
}

}  // namespace

// Uses the same hash as UniqueLockKeys, so arbitrary text can serialize callers. It is meaningful
// only inside an open transaction, since the lock ends with it.
void TModelListBase::LockForTransaction(std::string_view text) {
  LockForTransaction(platform::db::RequireThreadConnection(), text);
}

void TModelListBase::LockForTransaction(TConnection& connection, std::string_view text) {
  LockKeyForTransaction(connection, LockKey(text));
}

// Locks are taken before work, so two writers of the same unique value run one after the other.
// The second one's checks inside work then see the first one's committed row.
void TModelListBase::CheckAndWrite(TObject& item, const std::function<void()>& work) {
  auto& connection = platform::db::RequireThreadConnection();
  try {
    platform::db::TTransaction transaction(connection);
    // Keys come ascending from UniqueLockKeys, so every writer acquires them in the same order.
    for (const auto key : UniqueLockKeys(item)) LockKeyForTransaction(connection, key);
    work();
    transaction.Commit();
  } catch (const EDatabaseError& error) {
    // The transaction (or savepoint) is rolled back here: the connection answers again.
    RaiseConstraintViolation(error, item, connection);
    // Reached only when the error held no foreign key or unique violation. The original database
    // error is then rethrown unchanged.
    throw;
  }
}

// The first 23503 or 23505 item decides the case. When there is none it returns, otherwise it
// always throws: EExceptionUnique for a single-column unique attribute with RaiseException, else
// EErrorUnableSaveData.
void TModelListBase::RaiseConstraintViolation(const EDatabaseError& error, TObject& item, TConnection& connection) {
  const platform::db::TDatabaseErrorItem* violation = nullptr;
  for (const auto& e : error.Items()) {
    if (e.SqlState == "23503" || e.SqlState == "23505") {
      violation = &e;
      break;
    }
  }
  if (!violation) return;
  const bool foreignKey = violation->SqlState == "23503";
  const auto& info = item.ClassInfo();
  LogInfo("A write to " + info.Table + " was refused by the constraint " + violation->ConstraintName +
          " after its checks had passed");

  // The constraint's columns in the order of the class's properties; a violation raised
  // for another table (a row this write changed in cascade) names no field of the item.
  std::vector<std::string> columns;
  // Columns are read only when the violation names the item's own table (case-insensitively).
  if (base::EqualsIgnoreCase(violation->TableName, info.Table)) columns = ConstraintColumns(connection, *violation);
  // A stable sort keeps the catalog order among columns that no property holds, since they all
  // share the last position.
  std::stable_sort(columns.begin(), columns.end(), [&](const std::string& a, const std::string& b) {
    return PropertyPosition(info, a) < PropertyPosition(info, b);
  });
  const auto referenceOfColumn = [&](const std::string& column) {
    const auto* p = PropertyOfColumn(info, column);
    return p ? ReferenceOf(*p) : column;
  };
  // The last column in property order becomes the reference. Example: properties code (2nd) and
  // tenant (4th) on index (tenant, code) sort to [code, tenant], so tenant's field name is
  // reported.
  std::string reference = columns.empty() ? std::string() : referenceOfColumn(columns.back());
  std::string description = foreignKey ? kForeignKeyText : kUniqueText;

  if (!foreignKey && columns.size() == 1) {
    if (const auto* p = PropertyOfColumn(info, columns.front())) {
      for (const auto& attribute : p->Attributes) {
        const auto* unique = std::get_if<FieldUniqueConstraintAttribute>(&attribute);
        // This is the same exception CheckAttributes throws, so callers see one type whether the
        // check or the database caught the duplicate.
        if (unique && !unique->IsIndexComposite && unique->RaiseException) throw EExceptionUnique();
      }
    }
  } else if (!foreignKey && columns.size() > 1) {
    // A composite unique index the class declares over the same columns.
    for (const auto& index : info.Indexes) {
      std::vector<std::string> members;
      for (const auto& member : index.IndexValues) {
        const auto* p = info.Find(member);
        // Index members are property names. They are mapped to their columns so they can be
        // compared with the catalog's column names.
        members.push_back(p && !p->Column.empty() ? p->Column : member);
      }
      if (!SameColumns(members, columns)) continue;
      description = std::string(kUniqueText) + ". Index name: " + index.IndexName;
      if (auto* model = dynamic_cast<TModel*>(&item)) {
        // LastFieldRequested is set only when CheckAttributes flagged this index during the same
        // validation. Otherwise the reference from the column order stays.
        const auto& last = model->GetIndexUniqueComposite(index.IndexName).LastFieldRequested;
        if (!last.empty()) reference = last;
      }
      break;
    }
  }
  TErrorResponsePtr errorResponse;
  TErrorResponse::AddErrorToList(errorResponse,
                                 foreignKey ? TAppErrorCode::ForeignKeyConstraint : TAppErrorCode::UniqueConstraint,
                                 description, reference);
  throw EErrorUnableSaveData(std::move(errorResponse));
}

// ---- update -------------------------------------------------------------------------------------

void TModelListBase::CopyProperty(TModel& currentItem, const TPropertyInfo& stored, const TObject& item,
                                  const TPropertyInfo& custom) {
  // A value a request body never writes stays as stored.
  if (stored.Ops->Type != custom.Ops->Type || custom.Has(ffNoUpdate)) return;
  // Both pointers address the same-named field inside each object. A record type is assigned
  // whole, without comparing old and new.
  void* target = stored.Member(currentItem.Self());
  const void* source = custom.Member(item.Self());
  if (custom.Ops->Record) {
    stored.Ops->Assign(target, source);
    return;
  }
  // Scalar kinds are compared through their plain text, and an equal text leaves the stored field
  // untouched.
  switch (custom.Ops->Kind) {
    case TPropertyKind::String:
    case TPropertyKind::Integer:
    case TPropertyKind::LargeInt:
    case TPropertyKind::Float:
    case TPropertyKind::Boolean:
    case TPropertyKind::DateTime:
    case TPropertyKind::Enumeration: {
      // Every change is copied, a change of letter case included: the answer shows
      // what the row now holds.
      if (PlainText(custom.Ops->Plain(source)) != PlainText(stored.Ops->Plain(target)))
        stored.Ops->Assign(target, source);
      break;
    }
    default:
      break;  // objects, lists and arrays are not copied
  }
}

// Accepted values are copied into currentItem while validating. A false result can leave
// currentItem partly updated, so the caller must not write it then.
bool TModelListBase::DoUpdate(TModel& currentItem, TModel& customItem, TErrorResponsePtr& errorResponse) {
  ValidateProperties(&currentItem, customItem, errorResponse, &TModelListBase::CopyProperty);
  CheckItem(customItem, errorResponse);
  return IsEmpty(errorResponse);
}

// ---- deletions ----------------------------------------------------------------------------------

void TModelListBase::ExecLogicalDelete(const TGUID& key, TQuery& query) {
  // Soft delete: the row stays with its deleted flag set. The affected row count is not checked
  // here.
  query.SQL().SetText("update " + TableName() + " set deleted = true where id = :id");
  query.ParamByName("id").SetGuid(key);
  query.ExecSQL();
}

void TModelListBase::DeleteWithLogicalExclusion(const TGUID& key) {
  // A missing key throws EExceptionNotFound before any transaction starts.
  CheckExists(key, true, {});
  TDB::ExecTransaction([&](TQuery& query) { ExecLogicalDelete(key, query); });
}

void TModelListBase::DeleteList(const std::vector<std::string>& listId, const TDoQueryMethod& doQueryMethod) {
  // An empty list is rejected rather than treated as a no-op.
  if (listId.empty()) throw EErrorInvalidRequest();
  TDB::ExecTransaction([&](TQuery& query) {
    for (const auto& id : listId) {
      // The query is closed and its SQL cleared before each id, so every callback starts from an
      // empty statement. All ids share one transaction.
      query.Close();
      query.SQL().Clear();
      doQueryMethod(query, id);
    }
  });
}

void TModelListBase::DeleteList(const std::vector<std::string>& listId, const TDoSQLMethod& doSQLMethod) {
  DeleteList(listId, TDoQueryMethod([&](TQuery& query, const std::string& id) {
               // The callback fills the text and parameters. The statement is then prepared and
               // executed once per id.
               doSQLMethod(query.SQL(), query.Params(), id);
               query.Prepare();
               query.ExecSQL();
             }));
}

void TModelListBase::DeleteList(const std::vector<std::string>& listId) {
  // A hard delete. Each id is parsed as a GUID, and ids with no row delete nothing without error.
  const std::string sql = "delete from " + TableName() + " where (id = :id)";
  DeleteList(listId, TDoSQLMethod([&](TSQLText& text, TParams& params, const std::string& id) {
               text.SetText(sql);
               params.ParamByName("id").SetGuid(TStringUtils::ToGUID(id));
             }));
}

void TModelListBase::DeleteListWithLogicalExclusion(const std::vector<std::string>& listId,
                                                    const TDoQueryMethod& doQueryMethod) {
  DeleteList(listId, TDoQueryMethod([&](TQuery& query, const std::string& id) {
               // The optional callback runs first on the same query. ExecLogicalDelete then
               // replaces the query's text, so any statement the callback needs must be executed
               // inside it.
               if (doQueryMethod) doQueryMethod(query, id);
               const auto key = TStringUtils::ToGUID(id);
               ExecLogicalDelete(key, query);
             }));
}

// Filter values are bound as strings by their rql names. The return value is the count of affected
// rows. An empty filter fails to parse, so it cannot delete the whole table.
std::int64_t TModelListBase::DeleteByRql(const std::string& rql) {
  const auto where = RqlToSQL(rql, ItemClass());
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("delete from " + TableName() + " where " + where.Sql);
  for (std::size_t i = 0; i < where.Values.size(); ++i) query.ParamByName("rql" + std::to_string(i)).SetString(where.Values[i]);
  return query.ExecSQL();
}

namespace {
// The key is quoted so the braces and hyphens of GUID text pass the parser as text. eq(id, "{…}")
// becomes "id = :rql0".
std::string KeyFilter(const TGUID& key) { return "eq(id, \"" + key.ToString() + "\")"; }
}  // namespace

void TModelListBase::Delete(const TGUID& key) {
  // Anything but exactly one deleted row counts as not found.
  if (DeleteByRql(KeyFilter(key)) != 1) throw EExceptionNotFound();
}

bool TModelListBase::CheckExists(const TGUID& key, bool raiseException, const std::string& rql) {
  return CheckExists(ItemClass(), key, raiseException, rql);
}

bool TModelListBase::CheckExists(const TClassInfo& modelClass, const TGUID& key, bool raiseException,
                                 const std::string& rql) {
  std::string filter = KeyFilter(key);
  // An extra filter is ANDed with the key. For eq(f, 1) on a mapped column f this gives "(id =
  // :rql0 and f = :rql1)".
  if (!rql.empty()) filter = "and(" + filter + ", " + rql + ")";
  const auto where = RqlToSQL(filter, modelClass);
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText("select count(1) from " + modelClass.Table + " where " + where.Sql);
  for (std::size_t i = 0; i < where.Values.size(); ++i) query.ParamByName("rql" + std::to_string(i)).SetString(where.Values[i]);
  query.Open();
  // Exists only when the count is exactly one.
  const bool exists = !query.Eof() && query.Fields(0).AsLargeInt() == 1;
  if (!exists && raiseException) throw EExceptionNotFound();
  return exists;
}

// ---- reads -------------------------------------------------------------------------------------

void TModelListBase::BindParams(TQuery& query, const std::vector<TDBValue>& values, const std::vector<TFieldType>& types) {
  // Binding is by position. Values beyond the query's parameter count are ignored, and values
  // without a type are bound as Unknown.
  for (std::size_t i = 0; i < values.size() && i < query.Params().Count(); ++i)
    BindOne(query.Params()[i], values[i], i < types.size() ? types[i] : TFieldType::Unknown);
}

std::unique_ptr<TQuery> TModelListBase::OpenById(const TClassInfo& modelClass, const TGUID& key) {
  // The caller owns the returned, already open query. It may be empty when no row has the key.
  auto query = std::make_unique<TQuery>(platform::db::RequireThreadConnection());
  query->SQL().SetText("select * from " + modelClass.Table + " where id = :id");
  query->ParamByName("id").SetGuid(key);
  query->Open();
  return query;
}

void TModelListBase::CheckColumn(const std::string& column) const {
  // Column names are pasted into SQL, so only "id" and mapped columns are accepted.
  if (base::EqualsIgnoreCase(column, "id") || ItemClass().FindByColumn(column)) return;
  throw EErrorInvalidRequest("Unknown column " + column);
}

std::unique_ptr<TQuery> TModelListBase::ReturnDataset(const TGUID& key, const std::vector<std::string>& columns) {
  std::string list;
  for (const auto& c : columns) {
    CheckColumn(c);
    list += (list.empty() ? "" : ", ") + c;
  }
  // An empty column list selects every column.
  if (list.empty()) list = "*";
  auto query = std::make_unique<TQuery>(platform::db::RequireThreadConnection());
  query->SQL().SetText("select " + list + " from " + TableName() + " where (id = :id)");
  query->ParamByName("id").SetGuid(key);
  query->Open();
  return query;
}

TDBValue TModelListBase::ReturnColumnValue(const TGUID& key, const std::string& column, bool raiseException) {
  auto query = ReturnDataset(key, {column});
  // Only the first column of the first row is read. With no row, it throws or returns monostate
  // depending on raiseException.
  if (!query->Eof()) return query->Fields(0).Value();
  if (raiseException) throw EExceptionNotFound();
  return std::monostate{};
}

TOwnedList<TResourceId> TModelListBase::ReturnListId(const std::string& sql, const std::vector<TDBValue>& paramValues,
                                                     const std::vector<TFieldType>& paramTypes) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(sql);
  BindParams(query, paramValues, paramTypes);
  query.Open();
  TOwnedList<TResourceId> result;
  while (!query.Eof()) {
    auto item = std::make_unique<TResourceId>();
    const auto field = query.Fields(0);
    // Only the first column is read. GUID fields become short strings, text starting with '{'
    // takes the shorter GUID form, and other text is lower-cased, so ids compare alike.
    if (field.DataType() == TFieldType::Guid) {
      item->id = field.AsGuid().ToShortString();
    } else {
      const auto text = field.AsString();
      item->id = !text.empty() && text.front() == '{' ? TGuidUtils::ToStringShorter(text) : TStringUtils::ToLower(text);
    }
    result.push_back(std::move(item));
    query.Next();
  }
  return result;
}

TOwnedList<TResourceId> TModelListBase::ReturnListId(const std::string& resultIdColumnName, const std::string& tableName,
                                                     const std::string& lookupColumnName, const std::string& paramValue,
                                                     const std::vector<TFieldType>& paramTypes) {
  // Builds a lookup with a single :param, bound from paramValue as text with the given types.
  return ReturnListId("select " + resultIdColumnName + " from " + tableName + " where " + lookupColumnName + " = :param",
                      {TDBValue(paramValue)}, paramTypes);
}

}  // namespace dossiva::server::core

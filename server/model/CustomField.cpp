/*
 * Implements the custom-field operations behind the header: storing a package of typed fields on a
 * form with positions, reading a form's fields as JSON, updating, deleting and reordering them,
 * and checking an incident's custom values against a form's structure. Every write runs in one
 * transaction and takes LockFormFields on the form before touching any row. InsertList flattens
 * the package with AllFields, gives each field the form id and its attributes as JSON text,
 * inserts it through the validated InsertField, then stores its position through a separate
 * TCustomFieldOrder row. Reads go through ReadFields, which loads each row as the generic
 * TCustomFieldAttr and shapes it with TransformToJson. CheckCustomFields builds a TSchemaField per
 * value from its element's kind and attributes and hands it to CheckField.
 */
#include "server/model/CustomField.h"

#include <nlohmann/json.hpp>

#include "server/core/DB.h"
#include "server/core/Utils.h"

namespace dossiva::server::model {

using namespace core;
using base::TGUID;
using nlohmann::ordered_json;

namespace {

// Stands for a JSON object value in the field check (only its presence counts).
class TJsonObjectValue : public TObject {
 public:
  DOSSIVA_CLASS_INLINE(TJsonObjectValue, (TObject), ())
};
inline TClassDecl TJsonObjectValue::ClassDecl() { return {}; }

// Returns the kind class for attributes class A as a base pointer, so every branch of
// GetCustomFieldClass's switch yields the same type.
template <class A>
std::unique_ptr<TCustomFieldBase> New() {
  return std::make_unique<TCustomField<A>>();
}

// Appends borrowed raw pointers and skips null entries; the list keeps ownership, so the pointers
// are valid only while the package lives.
template <class L>
void Collect(const L& list, std::vector<TCustomFieldBase*>& out) {
  for (const auto& field : list)
    if (field) out.push_back(field.get());
}

// Used for field ids and kind names, so "TEXT" and "text" name the same kind.
bool SameAsciiText(std::string_view a, std::string_view b) { return TStringUtils::SameTextAs(a, b); }

// The kind of a structure element's "field_type": by name or by number.
TCustomFieldType KindOf(const ordered_json& value) {
  // An integer is cast unchecked: 99 becomes a value outside the enumerators and later falls into
  // CheckCustomFields' default branch (TSchemaType::Unknown).
  if (value.is_number_integer()) return static_cast<TCustomFieldType>(value.get<std::int64_t>());
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    TCustomFieldType kind = TCustomFieldType::undefined;
    // Walks every described enumerator; a name matching none leaves the kind undefined.
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<TCustomFieldType>>([&](auto d) {
      if (SameAsciiText(text, d.name)) kind = d.value;
    });
    return kind;
  }
  return TCustomFieldType::undefined;
}

// An integer attribute, trying the names in order (0 when none is set).
std::int64_t IntAttribute(const ordered_json& attributes, std::initializer_list<const char*> names) {
  if (!attributes.is_object()) return 0;
  for (const char* name : names) {
    const auto it = attributes.find(name);
    if (it != attributes.end() && it->is_number()) return it->get<std::int64_t>();
  }
  return 0;
}

// Gives the empty string for a non-object element or a missing or non-string "id".
std::string ElementId(const ordered_json& element) {
  if (!element.is_object()) return {};
  const auto it = element.find("id");
  return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The order here is the order in which InsertList numbers positions: a package with one location
// and one text puts the text first.
std::vector<TCustomFieldBase*> TCustomFieldsPackage::AllFields() const {
  std::vector<TCustomFieldBase*> out;
  Collect(texts, out);
  Collect(numerics, out);
  Collect(memos, out);
  Collect(datetimes, out);
  Collect(checks, out);
  Collect(group_checks, out);
  Collect(options, out);
  Collect(lists, out);
  Collect(images, out);
  Collect(videos, out);
  Collect(audios, out);
  Collect(files, out);
  Collect(urls, out);
  Collect(locations, out);
  return out;
}

// Reads the field_type member, not GetFieldType, so a field whose field_type is 0 (undefined) or
// 15 adds an error.
void TCustomFields::CheckItem(TObject& item, TErrorResponsePtr& errorResponse) {
  const auto* field = dynamic_cast<const TCustomFieldBase*>(&item);
  if (!field) return;
  const auto kind = static_cast<int>(field->field_type);
  if (kind < 1 || kind > 14) TErrorResponse::AddErrorToList(errorResponse, "field_type");
}

// The lock name is "custom_fields.form_id " followed by the form's GUID, so locks of different
// forms do not contend.
void TCustomFields::LockFormFields(TConnection& connection, const TGUID& formId) {
  LockForTransaction(connection, "custom_fields.form_id " + formId.ToString());
}

void TCustomFields::InsertField(TCustomFieldBase& field) {
  // A fresh key is set before validation so the same id serves the order row and the answered (id,
  // name) item.
  if (field.GetKey().IsEmpty()) field.SetKey(TGUID::NewGuid());
  CheckAndWrite(field, [&] {
    TErrorResponsePtr errorResponse;
    // Errors from Validate and CheckItem are collected together and thrown as one
    // EErrorUnableSaveData; nothing is inserted when any exists.
    Validate(field, errorResponse);
    CheckItem(field, errorResponse);
    if (!IsEmpty(errorResponse)) throw EErrorUnableSaveData(std::move(errorResponse));
    field.InsertRecord();
  });
}

namespace {
std::string AttributesTextOf(const TCustomFieldBase& field) {
  const auto* attributes = field.AttributesObject();
  // Fields without an attributes object (the base class returns null) store the text "{}".
  return attributes ? TJsonUtils::AttributesToJsonText(*attributes) : std::string("{}");
}
}  // namespace

TOwnedList<TResourceItem> TCustomFields::InsertList(const TGUID& formId, TCustomFieldsPackage& package) {
  TOwnedList<TResourceItem> result;
  auto& connection = platform::db::RequireThreadConnection();
  TDB::ExecTransaction(connection, [&](TQuery&) {
    // Packages of one form are written one after the other: their unique names are
    // then never locked in opposite orders, and each takes the places after the last.
    LockFormFields(connection, formId);
    // For example, a form whose highest position is 4 gets its new fields at 5, 6 and onwards.
    std::int32_t next = TModel::AggregationEqualSQL(
                            "select max(order_position) from custom_fields where form_id = :param",
                            {TDBValue(formId)}, {TFieldType::Guid}) +
                        1;
    for (auto* field : package.AllFields()) {
      // The form id is set before InsertField because form_id is required and, with name, forms
      // the unique index that validation checks.
      field->SetFormId(formId);
      // The column holds attributes_text, so the object received in the body is serialized into it
      // before writing.
      field->SetAttributesText(AttributesTextOf(*field));
      InsertField(*field);
      // order_position is declared ReadOnly on TCustomField, so the position is written through a
      // TCustomFieldOrder sharing the field's key.
      TCustomFieldOrder order;
      order.SetKey(field->GetKey());
      order.order_position = next;
      order.UpdateRecord();
      result.push_back(std::make_unique<TResourceItem>(field->GetKey(), field->name));
      ++next;
    }
  });
  return result;
}

ordered_json TCustomFields::TransformToJson(const TCustomFieldBase& customField) {
  // Serialized without "attributes"; the fixed keys below come first, the remaining properties
  // follow in serialized order, and "attributes" is appended last.
  ordered_json fields = TJsonUtils::ObjectToJSONObject(customField, {"attributes"});
  ordered_json out = ordered_json::object();
  for (const char* key : {"form_id", "id", "field_type", "order_position", "name", "required", "hint"}) {
    const auto it = fields.find(key);
    if (it != fields.end()) out[key] = *it;
  }
  for (const auto& [key, value] : fields.items())
    if (!out.contains(key)) out[key] = value;
  ordered_json attributes = ordered_json::object();
  // Non-empty stored text wins only when it parses to a JSON object; non-empty text that does not
  // leaves attributes as {} without falling back to the object.
  if (const auto* text = customField.AttributesText(); text && !text->empty()) {
    if (auto parsed = TStringUtils::ToJSONValue(*text); parsed && parsed->is_object()) attributes = std::move(*parsed);
  } else if (const auto* object = customField.AttributesObject()) {
    attributes = TJsonUtils::ObjectToJSONObject(*object);
  }
  out["attributes"] = std::move(attributes);
  return out;
}

ordered_json TCustomFields::ReadFields(const std::string& sql, const TGUID& key, bool formMustExist) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(sql);
  // The single parameter is bound by position, whatever its name in the SQL text.
  query.Params()[0].SetGuid(key);
  query.Open();
  // With the right join a form that exists always yields a row, so Eof here means the form is
  // missing.
  if (formMustExist && query.Eof()) throw EExceptionNotFound();
  ordered_json result = ordered_json::array();
  for (; !query.Eof(); query.Next()) {
    // A form without fields yields one row whose cf columns are null, so the answer is [] rather
    // than a 404.
    if (query.FieldByName("id").IsNull()) continue;  // the form without fields
    TCustomFieldAttr field;
    field.LoadFromFields(query);
    result.push_back(TransformToJson(field));
  }
  return result;
}

ordered_json TCustomFields::ReturnList(const TGUID& formId) {
  return ReadFields(
      "select cf.* from custom_fields cf right join forms f on cf.form_id = f.id where f.id = :form_id", formId, true);
}

// Inner joins: a missing incident type, a type without a form, or a form without fields all give
// an empty array with no error.
ordered_json TCustomFields::ReturnListFromIncidentType(const TGUID& incidentTypeId) {
  return ReadFields(
      "select cf.* from incident_types it inner join forms f on f.id = it.form_id inner join custom_fields cf on "
      "cf.form_id = f.id where it.id = :id",
      incidentTypeId, false);
}

void TCustomFields::UpdateField(const TGUID& formId, const TGUID& id, TCustomFieldBase& customItem) {
  auto stored = ReturnItem(id);
  // A field of another form is answered as not found, so it cannot be reached through the wrong
  // form.
  if (stored->form_id != formId) throw EExceptionNotFound();
  customItem.SetFormId(formId);
  customItem.SetAttributesText(AttributesTextOf(customItem));
  Update(*stored, customItem, [this](TModel& current, TModel& custom, TErrorResponsePtr& errorResponse) {
    return DoUpdate(current, custom, errorResponse);
  });
}

ordered_json TCustomFields::Update(const TGUID& formId, const TGUID& id, TCustomFieldBase& customItem) {
  UpdateField(formId, id, customItem);
  // Re-read after the write so the answer shows the stored row, including fields the body left
  // unchanged.
  return TransformToJson(*ReturnItem(id));
}

TOwnedList<TResourceItem> TCustomFields::UpdateList(const TGUID& formId, const TGUID& id, TCustomFieldsPackage& package) {
  TOwnedList<TResourceItem> result;
  auto& connection = platform::db::RequireThreadConnection();
  TDB::ExecTransaction(connection, [&](TQuery&) {
    LockFormFields(connection, formId);
    for (auto* field : package.AllFields()) {
      // Every package field is applied to the same id in order, so a later field overwrites what
      // an earlier one wrote.
      UpdateField(formId, id, *field);
      result.push_back(std::make_unique<TResourceItem>(field->GetKey(), field->name));
    }
  });
  return result;
}

TCustomFieldType TCustomFields::GetCustomType(const TGUID& id) {
  const auto value = ReturnColumnValue(id, "field_type", true);
  // The column can arrive as a 32-bit or 64-bit integer; any other alternative gives undefined.
  if (const auto* i = std::get_if<std::int32_t>(&value)) return static_cast<TCustomFieldType>(*i);
  if (const auto* l = std::get_if<std::int64_t>(&value)) return static_cast<TCustomFieldType>(*l);
  return TCustomFieldType::undefined;
}

std::unique_ptr<TCustomFieldBase> TCustomFields::GetCustomFieldClass(TCustomFieldType kind) {
  switch (kind) {
    case TCustomFieldType::text: return New<TTextAttributes>();
    case TCustomFieldType::numeric: return New<TNumericAttributes>();
    case TCustomFieldType::memo: return New<TMemoAttributes>();
    case TCustomFieldType::datetime: return New<TDatetimeAttributes>();
    case TCustomFieldType::check: return New<TCheckAttributes>();
    case TCustomFieldType::group_check: return New<TGroupCheckAttributes>();
    case TCustomFieldType::options: return New<TOptionsAttributes>();
    case TCustomFieldType::list: return New<TListAttributes>();
    case TCustomFieldType::image: return New<TImageAttributes>();
    case TCustomFieldType::video: return New<TVideoAttributes>();
    case TCustomFieldType::audio: return New<TAudioAttributes>();
    case TCustomFieldType::any_file: return New<TAnyFileAttributes>();
    case TCustomFieldType::url: return New<TUrlAttributes>();
    case TCustomFieldType::location: return New<TLocationAttributes>();
    // Covers undefined and any cast value outside 1 to 14.
    default: return nullptr;
  }
}

void TCustomFields::DeleteList(const TGUID& formId, const std::vector<std::string>& listId) {
  // Checked before the transaction, so an empty list takes no lock.
  if (listId.empty()) throw EErrorInvalidRequest();
  TDB::ExecTransaction([&](TQuery& query) {
    LockFormFields(query.Connection(), formId);
    for (const auto& id : listId) {
      const auto key = TStringUtils::ToGUID(id);
      // The query is closed before its text and parameters are reset for the next id.
      query.Close();
      // The form_id condition makes an id of another form delete nothing.
      query.SQL().SetText("delete from custom_fields\nwhere (id = :id)\nand form_id = :form_id");
      query.ParamByName("id").SetGuid(key);
      query.ParamByName("form_id").SetGuid(formId);
      query.ExecSQL();
    }
  });
}

void TCustomFields::UpdateOrder(const TGUID& formId, const std::vector<std::string>& listId) {
  TDB::ExecTransaction([&](TQuery& query) {
    LockFormFields(query.Connection(), formId);
    // All positions are cleared first so the renumbering cannot meet a position still held by
    // another field; fields not listed stay null, and an empty list clears every position.
    query.SQL().SetText("update custom_fields set order_position = null where form_id = :form_id");
    query.ParamByName("form_id").SetGuid(formId);
    query.ExecSQL();
    for (std::size_t i = 0; i < listId.size(); ++i) {
      const auto key = TStringUtils::ToGUID(listId[i]);
      query.Close();
      query.SQL().SetText("update custom_fields set order_position = :order_position\nwhere id = :id\nand form_id = :form_id");
      // Places start at 1: the list [b, a] gives b position 1 and a position 2.
      query.ParamByName("order_position").SetInteger(static_cast<std::int32_t>(i + 1));
      query.ParamByName("id").SetGuid(key);
      query.ParamByName("form_id").SetGuid(formId);
      query.ExecSQL();
    }
  });
}

std::string TCustomFields::MatchCustomFields(const ordered_json& structure, std::string_view customFields) {
  std::optional<ordered_json> values;
  try {
    values = TStringUtils::ToJSONObject(customFields);
  } catch (...) {
    // Text that is not JSON is answered with the empty text, not an error.
    return {};
  }
  if (!values || !values->is_object()) return {};
  std::vector<std::string> keys;
  // Keys are copied first so members can be erased without iterating the object being changed.
  for (const auto& [key, value] : values->items()) keys.push_back(key);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    bool known = false;
    // A structure that is not an array knows no id, so every member is erased and the empty text
    // is returned.
    if (structure.is_array())
      for (const auto& element : structure)
        if (SameAsciiText(ElementId(element), *it)) known = true;
    if (!known) values->erase(*it);
  }
  if (values->empty()) return {};
  return values->dump();
}

bool TCustomFields::CheckCustomFields(std::string_view customFields, std::string_view structure, TObject& customItem,
                                      TErrorResponsePtr& errorResponse) {
  std::optional<ordered_json> values;
  std::optional<ordered_json> elements;
  try {
    values = TStringUtils::ToJSONObject(customFields);
    elements = TStringUtils::ToJSONArray(structure, true);
  } catch (...) {
    // Unparsable values or structure count as passed.
    return true;
  }
  if (!values || !values->is_object() || !elements || !elements->is_array()) return true;
  // Only errors this call adds decide the result, so errors already in errorResponse do not make
  // it false.
  const std::size_t before = errorResponse ? errorResponse->Data.size() : 0;
  // Object values reach the check as a pointer to this one shared object; the value's content is
  // not inspected.
  static const TJsonObjectValue kObjectValue;

  for (const auto& [id, value] : values->items()) {
    const ordered_json* element = nullptr;
    for (const auto& e : *elements)
      if (SameAsciiText(ElementId(e), id)) {
        element = &e;
        break;
      }
    if (!element) {
      TErrorResponse::AddErrorToList(errorResponse, "Custom Field Id( " + id + " )");
      continue;
    }
    const std::string name = element->value("name", std::string());
    const auto requiredIt = element->find("required");
    // Only a JSON boolean true makes the field required; the string "true" does not.
    const bool required = requiredIt != element->end() && requiredIt->is_boolean() && requiredIt->get<bool>();
    const auto attributesIt = element->find("attributes");
    const ordered_json attributes = attributesIt != element->end() ? *attributesIt : ordered_json::object();
    const auto typeIt = element->find("field_type");
    const TCustomFieldType kind = typeIt != element->end() ? KindOf(*typeIt) : TCustomFieldType::undefined;

    TSchemaField schema;
    schema.FieldName = name;
    schema.Required = required;
    schema.Nullable = !required;

    // The value as the check sees it.
    TPlainValue plain;
    // Integers are tested before numbers in general, so 3 stays an int64 and 3.5 becomes a double;
    // booleans and arrays fall to dump, so true reaches the check as the text "true".
    if (value.is_number_integer()) plain = value.get<std::int64_t>();
    else if (value.is_number()) plain = value.get<double>();
    else if (value.is_object()) plain = static_cast<const TObject*>(&kObjectValue);
    else if (value.is_null()) plain = std::monostate{};
    else if (value.is_string()) plain = value.get<std::string>();
    else plain = value.dump();

    switch (kind) {
      case TCustomFieldType::text:
      case TCustomFieldType::memo:
      case TCustomFieldType::url:
        schema.Type = TSchemaType::String;
        // Text, memo and URL share one string schema; min_length is preferred over min_value and
        // max_length over max_value.
        schema.MinLength = IntAttribute(attributes, {"min_length", "min_value"});
        schema.MaxLength = IntAttribute(attributes, {"max_length", "max_value"});
        break;
      case TCustomFieldType::numeric:
        schema.Type = TSchemaType::Number;
        schema.MinLength = IntAttribute(attributes, {"min_length", "min_value"});
        schema.MaxLength = IntAttribute(attributes, {"max_length", "max_value"});
        // "12.5" is checked as 12.5; "12a" stops after two characters, used (2) differs from the
        // size (3), and the field's name is reported; the empty text stays text.
        if (value.is_string() && !value.get<std::string>().empty()) {
          // A number sent as text is checked as that number; other text is no number.
          try {
            std::size_t used = 0;
            const auto text = value.get<std::string>();
            const double number = std::stod(text, &used);
            if (used != text.size()) throw std::invalid_argument("trailing text");
            plain = number;
          } catch (const std::exception&) {
            TErrorResponse::AddErrorToList(errorResponse, name);
            // continue skips CheckField so a rejected value adds one error, not two.
            continue;
          }
        }
        break;
      case TCustomFieldType::datetime: {
        bool timeOnly = false;
        if (attributes.is_object())
          if (const auto it = attributes.find("datetime_type"); it != attributes.end())
            timeOnly = (it->is_string() && it->get<std::string>() == "time_only") ||
                       (it->is_number_integer() && it->get<std::int64_t>() == 2);
        const bool emptyText = value.is_string() && value.get<std::string>().empty();
        if (timeOnly || emptyText || value.is_null()) {
          schema.Type = TSchemaType::String;
        } else {
          schema.Type = TSchemaType::DateTime;
          try {
            // Non-string values are parsed from their JSON text; a parse failure reports the
            // field's name and skips CheckField.
            plain = TStringUtils::ISO8601ToDateTime(value.is_string() ? value.get<std::string>() : value.dump());
          } catch (const std::exception&) {
            TErrorResponse::AddErrorToList(errorResponse, name);
            continue;
          }
        }
        break;
      }
      case TCustomFieldType::check:
        schema.Type = TSchemaType::Boolean;
        break;
      case TCustomFieldType::location:
        schema.Type = TSchemaType::Object;
        // A location must be an object or null; anything else is reported without calling
        // CheckField.
        if (!value.is_null() && !value.is_object()) {
          TErrorResponse::AddErrorToList(errorResponse, name);
          continue;
        }
        break;
      // Group checks, options, lists, the file kinds and unknown kinds are checked as
      // TSchemaType::Unknown.
      default:
        schema.Type = TSchemaType::Unknown;
        break;
    }
    // schema is a local, so the pointer passed is valid only during this call.
    CheckField(TPlainValue(), plain, &schema, customItem, errorResponse);
  }
  return (errorResponse ? errorResponse->Data.size() : 0) == before;
}

std::unique_ptr<TCustomFieldBase> TCustomFieldUtils::MakeCustomField(std::string_view value, TCustomFieldType kind) {
  auto field = TCustomFields::GetCustomFieldClass(kind);
  // A kind outside 1 to 14 has no class, so the caller receives an exception rather than a null
  // field.
  if (!field) throw EError("Not implemented");
  JsonTextToObject(value, *field);
  return field;
}

}  // namespace dossiva::server::model

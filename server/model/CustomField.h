#pragma once
// Custom fields of a form: fourteen kinds, each with its own attributes object; the
// package that adds fields to a form grouped by kind; the operations on a form's
// fields; and the public API the incidents use:
//   - TCustomFields::ReturnListFromIncidentType: the structure (JSON array of fields)
//     of a type's form;
//   - TCustomFields::MatchCustomFields: custom values cut down to the fields of a
//     structure;
//   - TCustomFields::CheckCustomFields: custom values validated against a structure;
//   - TCustomFieldUtils::MakeCustomField: a typed field object from its JSON.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

// ---- attributes ------------------------------------------------------------------------

class TCustomFieldSpecificAttributes : public core::TObject {
 public:
  DOSSIVA_CLASS_INLINE(TCustomFieldSpecificAttributes, (core::TObject), ())
};
inline core::TClassDecl TCustomFieldSpecificAttributes::ClassDecl() { return {}; }

class TCustomTextAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<std::int32_t> min_length;
  std::optional<std::int32_t> max_length;
  DOSSIVA_CLASS_INLINE(TCustomTextAttributes, (TCustomFieldSpecificAttributes), (min_length, max_length))
};
inline core::TClassDecl TCustomTextAttributes::ClassDecl() { return {}; }

class TTextAttributes : public TCustomTextAttributes {
 public:
  DOSSIVA_CLASS_INLINE(TTextAttributes, (TCustomTextAttributes), ())
};
inline core::TClassDecl TTextAttributes::ClassDecl() { return {}; }

class TNumericAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<std::int32_t> min_value;
  std::optional<std::int32_t> max_value;
  std::optional<std::int32_t> scale;
  DOSSIVA_CLASS_INLINE(TNumericAttributes, (TCustomFieldSpecificAttributes), (min_value, max_value, scale))
};
inline core::TClassDecl TNumericAttributes::ClassDecl() { return {{}, {core::Field("scale").Max(6)}}; }

class TMemoAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<std::int32_t> max_length;
  DOSSIVA_CLASS_INLINE(TMemoAttributes, (TCustomFieldSpecificAttributes), (max_length))
};
inline core::TClassDecl TMemoAttributes::ClassDecl() { return {{}, {core::Field("max_length").Max(10240)}}; }

enum class TCustomFieldDateTimeType { date_time = 0, date_only = 1, time_only = 2 };
BOOST_DESCRIBE_ENUM(TCustomFieldDateTimeType, date_time, date_only, time_only)

class TDatetimeAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<TCustomFieldDateTimeType> datetime_type;
  DOSSIVA_CLASS_INLINE(TDatetimeAttributes, (TCustomFieldSpecificAttributes), (datetime_type))
};
inline core::TClassDecl TDatetimeAttributes::ClassDecl() { return {{}, {core::Field("datetime_type").Max(2)}}; }

class TCheckAttributes : public TCustomFieldSpecificAttributes {
 public:
  DOSSIVA_CLASS_INLINE(TCheckAttributes, (TCustomFieldSpecificAttributes), ())
};
inline core::TClassDecl TCheckAttributes::ClassDecl() { return {}; }

// A list of choices.
template <class T>
class TCustomListAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<std::vector<T>> list;
  DOSSIVA_CLASS_INLINE(TCustomListAttributes, (TCustomFieldSpecificAttributes), (list))
};
template <class T>
core::TClassDecl TCustomListAttributes<T>::ClassDecl() {
  return {};
}

class TGroupCheckAttributes : public TCustomListAttributes<std::string> {
 public:
  DOSSIVA_CLASS_INLINE(TGroupCheckAttributes, (TCustomListAttributes<std::string>), ())
};
inline core::TClassDecl TGroupCheckAttributes::ClassDecl() { return {}; }

class TOptionsAttributes : public TCustomListAttributes<std::string> {
 public:
  DOSSIVA_CLASS_INLINE(TOptionsAttributes, (TCustomListAttributes<std::string>), ())
};
inline core::TClassDecl TOptionsAttributes::ClassDecl() { return {}; }

class TListAttributes : public TCustomListAttributes<std::string> {
 public:
  DOSSIVA_CLASS_INLINE(TListAttributes, (TCustomListAttributes<std::string>), ())
};
inline core::TClassDecl TListAttributes::ClassDecl() { return {}; }

class TFileAttributes : public TCustomFieldSpecificAttributes {
 public:
  std::optional<std::int32_t> max_size;
  DOSSIVA_CLASS_INLINE(TFileAttributes, (TCustomFieldSpecificAttributes), (max_size))
};
inline core::TClassDecl TFileAttributes::ClassDecl() { return {}; }

#define DOSSIVA_FILE_ATTRIBUTES(C)                              \
  class C : public TFileAttributes {                            \
   public:                                                      \
    DOSSIVA_CLASS_INLINE(C, (TFileAttributes), ())              \
  };                                                            \
  inline core::TClassDecl C::ClassDecl() { return {}; }
DOSSIVA_FILE_ATTRIBUTES(TImageAttributes)
DOSSIVA_FILE_ATTRIBUTES(TVideoAttributes)
DOSSIVA_FILE_ATTRIBUTES(TAudioAttributes)
DOSSIVA_FILE_ATTRIBUTES(TAnyFileAttributes)
#undef DOSSIVA_FILE_ATTRIBUTES

class TUrlAttributes : public TCustomFieldSpecificAttributes {
 public:
  DOSSIVA_CLASS_INLINE(TUrlAttributes, (TCustomFieldSpecificAttributes), ())
};
inline core::TClassDecl TUrlAttributes::ClassDecl() { return {}; }

class TLocationAttributes : public TCustomFieldSpecificAttributes {
 public:
  DOSSIVA_CLASS_INLINE(TLocationAttributes, (TCustomFieldSpecificAttributes), ())
};
inline core::TClassDecl TLocationAttributes::ClassDecl() { return {}; }

// ---- kinds -------------------------------------------------------------------------------

enum class TCustomFieldType {
  undefined = 0,
  text = 1,
  numeric = 2,
  memo = 3,
  datetime = 4,
  check = 5,
  group_check = 6,
  options = 7,
  list = 8,
  image = 9,
  video = 10,
  audio = 11,
  any_file = 12,
  url = 13,
  location = 14
};
BOOST_DESCRIBE_ENUM(TCustomFieldType, undefined, text, numeric, memo, datetime, check, group_check, options, list,
                    image, video, audio, any_file, url, location)

// The kind whose attributes class is A (undefined for the root class).
template <class A>
struct TCustomFieldKindOf {
  static constexpr TCustomFieldType value = TCustomFieldType::undefined;
};
#define DOSSIVA_KIND_OF(A, K)                                  \
  template <>                                                  \
  struct TCustomFieldKindOf<A> {                               \
    static constexpr TCustomFieldType value = TCustomFieldType::K; \
  };
DOSSIVA_KIND_OF(TTextAttributes, text)
DOSSIVA_KIND_OF(TNumericAttributes, numeric)
DOSSIVA_KIND_OF(TMemoAttributes, memo)
DOSSIVA_KIND_OF(TDatetimeAttributes, datetime)
DOSSIVA_KIND_OF(TCheckAttributes, check)
DOSSIVA_KIND_OF(TGroupCheckAttributes, group_check)
DOSSIVA_KIND_OF(TOptionsAttributes, options)
DOSSIVA_KIND_OF(TListAttributes, list)
DOSSIVA_KIND_OF(TImageAttributes, image)
DOSSIVA_KIND_OF(TVideoAttributes, video)
DOSSIVA_KIND_OF(TAudioAttributes, audio)
DOSSIVA_KIND_OF(TAnyFileAttributes, any_file)
DOSSIVA_KIND_OF(TUrlAttributes, url)
DOSSIVA_KIND_OF(TLocationAttributes, location)
#undef DOSSIVA_KIND_OF

// ---- fields ------------------------------------------------------------------------------

inline constexpr const char* kCustomFieldFormNameIndex = "form_idx_unique_form_id_&_name";

class TCustomFieldBase : public core::TModel {
 public:
  std::string name;
  TCustomFieldType field_type = TCustomFieldType::undefined;
  bool required = false;
  std::optional<std::string> hint;

  // The kind: the stored one for the generic row type, the class's own for a kind class.
  virtual TCustomFieldType GetFieldType() const { return field_type; }
  // The attributes object (null when the field has none) and the stored text of it.
  virtual const core::TObject* AttributesObject() const { return nullptr; }
  virtual const std::string* AttributesText() const { return nullptr; }
  virtual void SetAttributesText(std::string) {}
  // The form the field belongs to (empty in this class).
  virtual base::TGUID FormId() const { return {}; }
  virtual void SetFormId(const base::TGUID&) {}

  DOSSIVA_CLASS_INLINE(TCustomFieldBase, (core::TModel), (name, field_type, required, hint))
};
inline core::TClassDecl TCustomFieldBase::ClassDecl() {
  using core::Field;
  return {"custom_fields",
          {
              Field("name").Required().Length(1, 100).UniqueComposite(kCustomFieldFormNameIndex),
              Field("field_type").NoJson(),
              Field("hint").Max(100),
          }};
}

template <class T>
class TCustomFieldCustom : public TCustomFieldBase {
 public:
  std::unique_ptr<T> attributes = std::make_unique<T>();
  std::string attributes_text;  // the column: the JSON text of the attributes object

  const core::TObject* AttributesObject() const override { return attributes.get(); }
  const std::string* AttributesText() const override { return &attributes_text; }
  void SetAttributesText(std::string text) override { attributes_text = std::move(text); }

  DOSSIVA_CLASS_INLINE(TCustomFieldCustom, (TCustomFieldBase), (attributes, attributes_text))
};
template <class T>
core::TClassDecl TCustomFieldCustom<T>::ClassDecl() {
  return {{}, {core::Field("attributes_text").Column("attributes").NoJson()}};
}

template <class T>
class TCustomField : public TCustomFieldCustom<T> {
 public:
  base::TGUID form_id;
  core::TModelId id;
  std::optional<std::int32_t> order_position;  // written only by the ordering operations

  TCustomFieldType GetFieldType() const override {
    if constexpr (TCustomFieldKindOf<T>::value == TCustomFieldType::undefined) return this->field_type;
    else return TCustomFieldKindOf<T>::value;
  }
  base::TGUID FormId() const override { return form_id; }
  void SetFormId(const base::TGUID& value) override { form_id = value; }

  DOSSIVA_CLASS_INLINE(TCustomField, (TCustomFieldCustom<T>), (form_id, id, order_position))
};
template <class T>
core::TClassDecl TCustomField<T>::ClassDecl() {
  using core::Field;
  return {{},
          {
              Field("form_id").Required().ForeignKey("forms").UniqueComposite(kCustomFieldFormNameIndex),
              Field("field_type").Required(),
              Field("order_position").ReadOnly().Max(100),
          },
          {core::IndexUniqueCompositeAttribute(kCustomFieldFormNameIndex, "form_id,name")}};
}

using TCustomFieldText = TCustomField<TTextAttributes>;
using TCustomFieldNumeric = TCustomField<TNumericAttributes>;
using TCustomFieldMemo = TCustomField<TMemoAttributes>;
using TCustomFieldDatetime = TCustomField<TDatetimeAttributes>;
using TCustomFieldCheck = TCustomField<TCheckAttributes>;
using TCustomFieldGroupCheck = TCustomField<TGroupCheckAttributes>;
using TCustomFieldOptions = TCustomField<TOptionsAttributes>;
using TCustomFieldList = TCustomField<TListAttributes>;
using TCustomFieldImage = TCustomField<TImageAttributes>;
using TCustomFieldVideo = TCustomField<TVideoAttributes>;
using TCustomFieldAudio = TCustomField<TAudioAttributes>;
using TCustomFieldAnyFile = TCustomField<TAnyFileAttributes>;
using TCustomFieldUrl = TCustomField<TUrlAttributes>;
using TCustomFieldLocation = TCustomField<TLocationAttributes>;
// The row type of the list: any kind, attributes kept as stored text.
using TCustomFieldAttr = TCustomField<TCustomFieldSpecificAttributes>;

// One field's position.
class TCustomFieldOrder : public core::TModel {
 public:
  std::optional<std::int32_t> order_position;
  DOSSIVA_CLASS_INLINE(TCustomFieldOrder, (core::TModel), (order_position))
};
inline core::TClassDecl TCustomFieldOrder::ClassDecl() { return {"custom_fields"}; }

// The body that adds fields to a form: one list per kind.
class TCustomFieldsPackage : public core::TObject {
 public:
  core::TOwnedList<TCustomFieldText> texts;
  core::TOwnedList<TCustomFieldNumeric> numerics;
  core::TOwnedList<TCustomFieldMemo> memos;
  core::TOwnedList<TCustomFieldDatetime> datetimes;
  core::TOwnedList<TCustomFieldCheck> checks;
  core::TOwnedList<TCustomFieldGroupCheck> group_checks;
  core::TOwnedList<TCustomFieldOptions> options;
  core::TOwnedList<TCustomFieldList> lists;
  core::TOwnedList<TCustomFieldImage> images;
  core::TOwnedList<TCustomFieldVideo> videos;
  core::TOwnedList<TCustomFieldAudio> audios;
  core::TOwnedList<TCustomFieldAnyFile> files;
  core::TOwnedList<TCustomFieldUrl> urls;
  core::TOwnedList<TCustomFieldLocation> locations;

  // Every field in package order (texts first, locations last).
  std::vector<TCustomFieldBase*> AllFields() const;

  DOSSIVA_CLASS_INLINE(TCustomFieldsPackage, (core::TObject),
                       (texts, numerics, memos, datetimes, checks, group_checks, options, lists, images, videos,
                        audios, files, urls, locations))
};
inline core::TClassDecl TCustomFieldsPackage::ClassDecl() { return {}; }

class TCustomFields : public core::TModelList<TCustomFieldAttr> {
 public:
  using core::TModelList<TCustomFieldAttr>::ReturnList;
  using core::TModelList<TCustomFieldAttr>::DeleteList;
  using core::TModelList<TCustomFieldAttr>::Update;

  // A field must have a kind from 1 to 14 (item 1002 "field_type").
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;

  // Adds the package's fields to the form in one transaction, positioned after the
  // form's highest position, kind by kind in package order. Answers (id, name) of each.
  core::TOwnedList<core::TResourceItem> InsertList(const base::TGUID& formId, TCustomFieldsPackage& package);
  // The form's fields as JSON objects (404 when the form does not exist).
  nlohmann::ordered_json ReturnList(const base::TGUID& formId);
  // Updates a field of the form from a body of any kind class (the position stays);
  // answers the updated field as JSON. 404 when the field is not one of the form's.
  nlohmann::ordered_json Update(const base::TGUID& formId, const base::TGUID& id, TCustomFieldBase& customItem);
  // In one transaction, updates the field Id of the form with each field of the package
  // in package order (the position stays); answers (id, name) per field. 404 when the
  // field is not one of the form's.
  core::TOwnedList<core::TResourceItem> UpdateList(const base::TGUID& formId, const base::TGUID& id,
                                                   TCustomFieldsPackage& package);
  // The stored kind of a field (404 when missing).
  TCustomFieldType GetCustomType(const base::TGUID& id);
  // A new, empty object of the kind's class; null for a kind outside 1 to 14.
  static std::unique_ptr<TCustomFieldBase> GetCustomFieldClass(TCustomFieldType kind);
  // Physical deletion of the listed fields of this form, in one transaction (ids of
  // another form are left alone). An empty list raises 1003.
  void DeleteList(const base::TGUID& formId, const std::vector<std::string>& listId);
  // In one transaction: every position of the form cleared, then each listed field of
  // the form numbered by its place in the list from 1.
  void UpdateOrder(const base::TGUID& formId, const std::vector<std::string>& listId);

  // The structure of an incident type: the fields of its form as JSON objects (an
  // empty array when it has no form or no fields).
  nlohmann::ordered_json ReturnListFromIncidentType(const base::TGUID& incidentTypeId);
  // The custom values (a JSON object text, keyed by field id) without the members whose
  // name is the "id" of no element of the structure (letter case ignored). The empty
  // text when nothing remains or the values are not a JSON object.
  static std::string MatchCustomFields(const nlohmann::ordered_json& structure, std::string_view customFields);
  // Validates custom values (a JSON object text keyed by field id) against a structure
  // (a JSON array text as ReturnListFromIncidentType gives): each value by its field's
  // kind, requirement and attributes, adding items to errorResponse with the field's
  // name as reference; a value for an id the structure lacks gives item 1002 with the
  // reference "Custom Field Id( <id> )". True when nothing was added. Values or a
  // structure that are not JSON of the right kind are not checked.
  bool CheckCustomFields(std::string_view customFields, std::string_view structure, core::TObject& customItem,
                         core::TErrorResponsePtr& errorResponse);
  // A field as JSON: its serialized properties with "attributes" the stored attributes
  // object.
  static nlohmann::ordered_json TransformToJson(const TCustomFieldBase& customField);

 private:
  // Locks the form for the rest of the connection's transaction. Every writer of the
  // form's positions (a package, a reorder) and every deletion of its fields takes it
  // first, before any row: they go one at a time, no two live fields of the form share a
  // position, and none waits for another's rows in a circle.
  static void LockFormFields(core::TConnection& connection, const base::TGUID& formId);
  void InsertField(TCustomFieldBase& field);
  void UpdateField(const base::TGUID& formId, const base::TGUID& id, TCustomFieldBase& customItem);
  nlohmann::ordered_json ReadFields(const std::string& sql, const base::TGUID& key, bool formMustExist);
};

class TCustomFieldUtils : public core::TObject {
 public:
  // The kind's field object filled from one field's JSON text; a kind outside 1 to 14
  // raises EError "Not implemented".
  static std::unique_ptr<TCustomFieldBase> MakeCustomField(std::string_view value, TCustomFieldType kind);
  DOSSIVA_CLASS_INLINE(TCustomFieldUtils, (core::TObject), ())
};
inline core::TClassDecl TCustomFieldUtils::ClassDecl() { return {}; }

}  // namespace dossiva::server::model

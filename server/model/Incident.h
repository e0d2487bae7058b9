#pragma once
// Incidents. An incident is never edited in place: every change inserts a new row (a
// revision) and links the replaced row to it through child_id; all revisions of one
// incident share its number. Deletion is logical and covers the whole chain together
// with the incident's attachments. Rights per incident type: the database triggers
// refuse creating, editing and deleting without them; viewing is checked here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/model/CoreNames.h"

namespace dossiva::server::model {

// Every failure of an incident's write step: 406 / 1026 "The user has no rights to edit
// the incident".
[[noreturn]] void RaiseNoEditRight();

// Actions of the incident-type permissions.
enum class TIncidentRight { Create = 1, Edit = 2, Delete = 3 };

// Whether the user holds the right on the type (the administrator holds every right).
bool UserHasIncidentTypeRight(const TGUID& userId, const TGUID& typeId, TIncidentRight right);
// The type of the revision with that id (404 when there is none).
TGUID IncidentTypeOf(const TGUID& incidentId);
// For the rows attached to an incident (attachments, cameras), which belong to the
// first revision of its chain: locks that revision's row for the rest of the caller's
// transaction and answers its id, or nullopt when the incident is deleted; 404 when no
// revision has that id. The deletion takes the same lock before it removes what is
// attached, so that a row written under it either comes first and is removed with the
// incident, or comes second and finds the incident deleted.
std::optional<TGUID> LockIncidentForAttaching(const TGUID& incidentId);
// For the removal of an attached row (table: incident_attachments or incident_cameras):
// takes that lock on the row's incident, so that removals of the row and the incident's
// deletion write one after the other. False when the incident is deleted; true when it
// is live or no row has that id.
bool LockIncidentOfAttachedRow(std::string_view table, const TGUID& id);

// The body a client sends.
class TIncidentCustom : public TModel {
 public:
  TGUID type_id;
  TDateTimeValue occurred_date{};
  std::optional<TDateTimeValue> conclusion_date;
  std::optional<TGUID> location_id;
  std::optional<TGUID> priority_id;
  std::string descriptions;
  std::optional<std::string> notes;
  std::optional<std::string> custom_fields;            // jsonb: values by custom-field id
  std::optional<std::string> custom_fields_structure;  // jsonb: the field definitions in force
  TGUID user_id;

  // Trimmed; an empty text leaves the previous value.
  void SetDescriptions(std::string_view value);
  // Null leaves the previous value; a text that trims to empty clears the notes.
  void SetNotes(const std::optional<std::string>& value);
  // Stored unchanged once the text passes the JSON check (400 / 1003 otherwise).
  void SetCustomFields(const std::optional<std::string>& value);
  void SetCustomFieldsStructure(const std::optional<std::string>& value);
  // Copies the client-writable values of another body.
  void AssignCustom(const TIncidentCustom& source);

  DOSSIVA_CLASS_INLINE(TIncidentCustom, (TModel),
                       (type_id, occurred_date, conclusion_date, location_id, priority_id, descriptions, notes,
                        custom_fields, custom_fields_structure, user_id))
};
inline TClassDecl TIncidentCustom::ClassDecl() {
  return {"incidents",
          {
              Field("type_id").Required().ShortGuid().ForeignKey("incident_types"),
              Field("occurred_date").Required(),
              Field("location_id").ShortGuid().ForeignKey("locations"),
              Field("priority_id").ShortGuid().ForeignKey("priorities"),
              Field("descriptions").Required(),
              Field("custom_fields").NoJson().Nullable(),
              Field("custom_fields_structure").NoJson().NoSchema(),
              Field("user_id").ShortGuid().NoJsonIn().ForeignKey("users"),
          }};
}

// The value of one custom field of an incident, with its field definition.
struct TIncidentCustomFieldValue {
  nlohmann::ordered_json Field;  // the custom-field object
  std::optional<std::string> Value;
};

// A stored revision.
class TIncident : public TIncidentCustom {
 public:
  TModelId id;
  TDateTimeValue created_date{};
  std::optional<TDateTimeValue> closed_date;
  std::optional<TGUID> child_id;
  std::optional<TDateTimeValue> delete_date;
  std::optional<std::string> delete_reason;
  std::optional<TGUID> delete_user_id;
  std::int32_t number = 0;
  // Built on reading one incident; rendered as "custom_fields" (null when not built).
  std::optional<std::vector<TIncidentCustomFieldValue>> CustomFieldValues;
  // Set while a revision is prepared (the fixed-priority rule is for new incidents).
  bool FIsUpdate = false;

  DOSSIVA_CLASS_INLINE(TIncident, (TIncidentCustom),
                       (id, created_date, closed_date, child_id, delete_date, delete_reason, delete_user_id, number))
};
inline TClassDecl TIncident::ClassDecl() {
  return {{},
          {
              Field("id").ShortGuid(),
              Field("child_id").ShortGuid(),
              Field("delete_user_id").ShortGuid(),
          }};
}

// A row of the incident list: the revision with the names of what it refers to.
class TIncidentDetails : public TIncident {
 public:
  std::optional<std::string> type_name;
  std::optional<std::string> location_name;
  std::optional<std::string> priority_name;
  std::optional<std::string> user_name;
  DOSSIVA_CLASS_INLINE(TIncidentDetails, (TIncident), (type_name, location_name, priority_name, user_name))
};
inline TClassDecl TIncidentDetails::ClassDecl() {
  return {{},
          {Field("type_name").ReadOnly(), Field("location_name").ReadOnly(), Field("priority_name").ReadOnly(),
           Field("user_name").ReadOnly()}};
}

// The body of Close.
class TIncidentClosedCustom : public TModel {
 public:
  TDateTimeValue conclusion_date{};
  std::optional<TDateTimeValue> closed_date;
  TDateTimeValue occurred_date{};  // read for the check, never written
  DOSSIVA_CLASS_INLINE(TIncidentClosedCustom, (TModel), (conclusion_date, closed_date, occurred_date))
};
inline TClassDecl TIncidentClosedCustom::ClassDecl() {
  return {"incidents",
          {Field("conclusion_date").Required(), Field("closed_date").NoJson(),
           Field("occurred_date").NoJson().ReadOnly()}};
}

// The answer of Close.
class TIncidentClosed : public TIncidentClosedCustom {
 public:
  TModelId id;
  DOSSIVA_CLASS_INLINE(TIncidentClosed, (TIncidentClosedCustom), (id))
};
inline TClassDecl TIncidentClosed::ClassDecl() {
  return {{},
          {Field("id").ShortGuid(), Field("closed_date"), Field("occurred_date").ReadOnly(),
           Field("conclusion_date").Required()}};
}

// The body of Delete.
class TIncidentDelete : public TModel {
 public:
  std::string delete_reason;
  std::optional<TDateTimeValue> delete_date;
  std::optional<TGUID> delete_user_id;
  DOSSIVA_CLASS_INLINE(TIncidentDelete, (TModel), (delete_reason, delete_date, delete_user_id))
};
inline TClassDecl TIncidentDelete::ClassDecl() {
  return {"incidents",
          {Field("delete_reason").Required().Max(500), Field("delete_date").NoJson(), Field("delete_user_id").NoJson()}};
}

// The answer of the number lookup.
class TIncidentGuid : public TObject {
 public:
  std::string guid;
  DOSSIVA_CLASS_INLINE(TIncidentGuid, (TObject), (guid))
};
inline TClassDecl TIncidentGuid::ClassDecl() { return {}; }

// One revision of a chain: level 0 for the asked one, +1 per newer step, -1 per older.
class TIncidentHistoryTree : public TModel {
 public:
  TModelId id;
  std::optional<TGUID> child_id;
  TDateTimeValue created_date{};
  std::int32_t level = 0;
  DOSSIVA_CLASS_INLINE(TIncidentHistoryTree, (TModel), (id, child_id, created_date, level))
};
inline TClassDecl TIncidentHistoryTree::ClassDecl() {
  return {"incidents", {Field("id").ShortGuid(), Field("child_id").ShortGuid()}};
}

// One event of an incident's history.
class TIncidentHistory : public TModel {
 public:
  std::string typ;
  TModelId id;
  TDateTimeValue date{};
  TGUID user_id;
  std::optional<std::string> delete_reason;
  DOSSIVA_CLASS_INLINE(TIncidentHistory, (TModel), (typ, id, date, user_id, delete_reason))
};
inline TClassDecl TIncidentHistory::ClassDecl() {
  return {"incidents", {Field("id").ShortGuid(), Field("user_id").ShortGuid()}};
}

// The JSON of one incident ("custom_fields" after "number": the values, or null).
nlohmann::ordered_json IncidentToJSON(const TIncident& incident);
std::string IncidentToJsonText(const TIncident& incident);
template <class T>
std::string IncidentListToJsonText(const TOwnedList<T>& list) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  array.get_ref<nlohmann::ordered_json::array_t&>().reserve(list.size());
  for (const auto& item : list) array.push_back(IncidentToJSON(*item));
  return array.dump();
}

class TIncidentHistoryTreeList : public TModelList<TIncidentHistoryTree> {
 public:
  using TModelList<TIncidentHistoryTree>::ReturnList;
  // The chain of any member, latest revision first (404 when the id names no incident).
  TOwnedList<TIncidentHistoryTree> ReturnList(const TGUID& id);
  TGUID ReturnFirstRevisionId(const TGUID& id);
  TGUID ReturnLastRevisionId(const TGUID& id);
  bool IsFirstRevision(const TGUID& id);
  bool IsFirstRevision(const TGUID& id, const TOwnedList<TIncidentHistoryTree>& list);
  bool IsLastRevision(const TGUID& id);
};

class TIncidentHistoryList : public TModelList<TIncidentHistory> {
 public:
  using TModelList<TIncidentHistory>::ReturnList;
  // The events of the whole chain, ordered by date (404 when the id names no incident).
  TOwnedList<TIncidentHistory> ReturnList(const TGUID& id);
};

struct TIncidentFiltersData;

class TIncidents : public TModelList<TIncident> {
 public:
  using TModelList<TIncident>::ReturnItem;
  using TModelList<TIncident>::ReturnList;
  using TModelList<TIncident>::Update;
  using TModelList<TIncident>::Delete;

  bool CheckField(const core::TPlainValue& oldValue, const core::TPlainValue& newValue,
                  const core::TSchemaField* schema, TObject& customItem, TErrorResponsePtr& errorResponse) override;
  void CheckItem(TObject& item, TErrorResponsePtr& errorResponse) override;
  void PrepareInsert(TIncident& item) override;
  // Writes the row and reads back the number the database gave it.
  TIncident& Insert(TIncident& item) override;
  using TModelList<TIncident>::Insert;

  // A new incident (parentIncidentId empty) or revision from the parts of a request:
  // the client-writable values of `body`, the texts of the other parts and the author.
  std::unique_ptr<TIncident> AssignIncidentMultipartFormData(const TIncidentCustom& body, std::string_view descriptions,
                                                             std::string_view notes, std::string_view customFields,
                                                             const TGUID& userId, const TGUID& parentIncidentId);
  // A new revision replacing `id` (which must be the latest): 404, 406 / 1025,
  // 400 / 1003, 406 / 1024 (nothing changed), 406 / 1026 (no edit right). Revisions and
  // deletions of one incident run one after the other (the latest revision's row is
  // locked first): of two revisions of the same one, the second answers 400 / 1003.
  std::unique_ptr<TIncident> Update(const TGUID& id, TIncident& item, const TGUID& userId);
  // Closes the latest revision: 404 when missing or deleted, 400 / 1003 for an older
  // revision, 406 / 1026 without the caller's edit right or for any failed check.
  std::unique_ptr<TIncidentClosed> Close(const TGUID& key, const TIncidentClosedCustom& item, const TGUID& userId);
  // Logical deletion of the chain and of its attachments and cameras: 400 / 1007 for a
  // wrong administrator password, 404 when missing or already deleted. A revision
  // written while the deletion waits for the latest revision's lock is deleted with the
  // chain, and so is an attachment or camera written while it waits for the first
  // revision's lock (LockIncidentForAttaching).
  void Delete(const TGUID& id, const TIncidentDelete& value, const TGUID& userId, std::string_view password);
  // One revision with its custom-field values: 404 when missing or deleted, 406 / 1025
  // without the view right.
  std::unique_ptr<TIncident> ReturnItem(const TGUID& key, const TGUID& userId);
  // 404 when no revision has that id, 406 / 1025 without the view right on its type
  // (deleted incidents included: their history stays readable).
  void CheckViewRight(const TGUID& id, const TGUID& userId);
  // As the incident's own read answers: 404 when no revision has that id or the
  // incident is deleted, 406 / 1025 without the view right on its type.
  void CheckReadable(const TGUID& id, const TGUID& userId);
  // Whether a revision with that id exists and the incident is not deleted, read on a
  // connection of its own (committed rows only).
  static bool ExistsLive(const TGUID& id);
  // The revision that `key` replaced (404 when there is none or `key` is missing).
  std::unique_ptr<TIncident> ReturnParentItem(const TGUID& key, const TGUID& userId);
  // The latest live revision with that number, under the view right (404 otherwise).
  std::unique_ptr<TIncidentGuid> ReturnGuid(std::int32_t number, const TGUID& userId);

  // The search (IncidentSearch.h).
  TOwnedList<TIncidentDetails> ReturnList(const TIncidentFiltersData& filters, const TGUID& userId);
  std::int64_t ReturnCount(const TIncidentFiltersData& filters, const TGUID& userId);
  template <class T>
  TOwnedList<T> ReturnChart(const TIncidentFiltersData& filters, const TGUID& userId);

  // The custom-field values of stored texts (empty when either is null or malformed).
  static std::vector<TIncidentCustomFieldValue> BuildCustomFieldValues(const std::optional<std::string>& values,
                                                                      const std::optional<std::string>& structure);
};

}  // namespace dossiva::server::model

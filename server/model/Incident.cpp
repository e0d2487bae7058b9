/*
 * Keeps incidents as chains of revisions and serves their reads and writes. An update inserts a
 * new row with the same number and points the replaced row's child_id at it. A close writes only
 * the closing columns, and a deletion marks every revision of the chain and then removes the
 * incident's attachments and cameras. Reads refuse deleted rows and check the view right on the
 * incident's type. Every query runs on the thread's connection. Writes that replace, close or
 * delete take row locks through LockRevision inside InThreadTransaction, which reruns the whole
 * body when the database breaks the transaction off.
 */
#include "server/model/Incident.h"

#include "base/Settings.h"
#include "platform/db/Transaction.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/model/CustomField.h"
#include "server/model/IncidentAttachment.h"
#include "server/model/IncidentCamera.h"
#include "server/model/IncidentType.h"
#include "server/model/Password.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"

namespace dossiva::server::model {

using core::EError;
using core::EErrorInvalidRequest;
using core::EErrorUnableSaveData;
using core::EExceptionNotFound;
using core::TDB;
using core::TErrorResponse;
using core::TPostgresSqlHelper;
using core::TQuery;
using core::TStringUtils;
using nlohmann::ordered_json;
using platform::db::RequireThreadConnection;

namespace {

const char* const kNoViewRight = "The user has no rights to view the incident";


// The field object of one structure element, by the kind it names ("field_type" as a
// name or a number).
ordered_json MakeCustomField(const ordered_json& element) {
  TCustomFieldType kind = TCustomFieldType::undefined;
  // Without a field_type member, or with one that is neither an integer nor a string, kind stays
  // undefined.
  if (element.contains("field_type")) {
    const auto& type = element["field_type"];
    if (type.is_number_integer()) {
      // A number is cast to the enum as it stands, with no range test: 2 becomes
      // TCustomFieldType(2).
      kind = static_cast<TCustomFieldType>(type.get<int>());
    } else if (type.is_string()) {
      boost::describe::enum_from_string(type.get<std::string>().c_str(), kind);
    }
  }
  // The whole element goes in as JSON text next to the kind, and the field object that comes back
  // is turned into JSON again.
  return TCustomFields::TransformToJson(*TCustomFieldUtils::MakeCustomField(element.dump(), kind));
}

// Every read path below calls this once it knows the incident's type.
void CheckViewPermission(const TGUID& userId, const TGUID& typeId) {
  TIncidentTypePermissionsList().CheckPermission(userId, typeId);
}

// A deadlock (40P01) or a serialization failure (40001): the database broke the
// transaction off so that another one could go on; run again, it meets that one's result.
bool TransactionBrokenOff(const std::exception& error) {
  return TPostgresSqlHelper::ContainsError(error, "40P01") || TPostgresSqlHelper::ContainsError(error, "40001");
}

// One first run plus at most four reruns.
constexpr int kTransactionAttempts = 5;

// Runs proc in a transaction on the thread's connection; rolls back and re-raises. A
// transaction the database broke off runs again from the start (proc must allow it).
template <class F>
auto InThreadTransaction(F&& proc) {
  // The loop ends only by a return after a commit or by a throw.
  for (int attempt = 1;; ++attempt) {
    try {
      // The transaction is built inside the try, so each attempt opens a fresh one, and a throw
      // from proc leaves before Commit.
      platform::db::TTransaction transaction(RequireThreadConnection());
      // Chosen at compile time: a proc returning void has no result to keep across the commit.
      if constexpr (std::is_void_v<decltype(proc())>) {
        proc();
        transaction.Commit();
        return;
      } else {
        auto result = proc();
        transaction.Commit();
        return result;
      }
    } catch (const platform::db::EDatabaseError& error) {
      // Any other database error is re-raised on its first run. A broken-off run is re-raised only
      // on attempt 5. Exceptions that are not database errors are not caught here at all.
      if (attempt >= kTransactionAttempts || !TransactionBrokenOff(error)) throw;
      core::LogDebug("Incident transaction run again after the database broke it off: " + std::string(error.what()));
    }
  }
}

// The row of a revision, locked for the rest of the transaction: whoever means to
// replace or delete that revision waits here until this transaction ends, and then
// reads what it left. Every write that replaces or deletes revisions locks the latest
// revision first, so that the test "is it the latest, is it live" and the write that
// follows cannot interleave with another request's.
struct TLockedRevision {
  // False when no row has that id; the other two fields then keep their defaults.
  bool Exists = false;
  // Set when a newer revision replaced this one, so a row without it is the latest.
  std::optional<TGUID> ChildId;
  bool Deleted = false;
};

TLockedRevision LockRevision(const TGUID& id) {
  TQuery query(RequireThreadConnection());
  // "for update" holds the row lock until the enclosing transaction ends, so this must run inside
  // one.
  query.SQL().SetText("select child_id, delete_date is not null from incidents where id = :id for update");
  query.ParamByName("id").SetGuid(id);
  query.Open();
  TLockedRevision row;
  if (query.Eof()) return row;
  row.Exists = true;
  if (!query.Fields(0).IsNull()) row.ChildId = query.Fields(0).AsGuid();
  row.Deleted = query.Fields(1).AsBoolean();
  return row;
}

// The text of a custom-field value as it is read back.
std::optional<std::string> ValueText(const ordered_json& value) {
  // Examples: an array ["a",1] gives a,1; a string "x" gives x; the number 5 gives 5; an object
  // gives its JSON text.
  std::string text;
  if (value.is_object()) {
    text = value.dump();
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) text += ",";
      text += value[i].is_string() ? value[i].get<std::string>() : value[i].dump();
    }
  } else if (value.is_string()) {
    text = value.get<std::string>();
  } else {
    text = value.dump();
  }
  // A JSON null dumps as null, so it reads back as no value; so does any text that SameTextAs
  // finds equal to null.
  if (TStringUtils::SameTextAs(text, "null")) return std::nullopt;
  return text;
}

// The database's refusal of an incident write as its answer: nothing changed (45000)
// answers 406 / 1024, a missing right (45001) 406 / 1026; anything else goes on as it is.
[[noreturn]] void RaiseIncidentWriteError(const std::exception_ptr& error) {
  // The codes are tested in this order. Both branches throw, so nothing after them runs for a
  // match.
  if (TPostgresSqlHelper::ContainsError(error, "45000")) throw EError(406, core::TAppErrorCode::NoModifications, "No modifications were made");
  if (TPostgresSqlHelper::ContainsError(error, "45001")) RaiseNoEditRight();
  // Any other error leaves unchanged, with its own type.
  std::rethrow_exception(error);
}

}  // namespace

// Always throws; callers use it as the single form of the 406 no-edit-right answer.
void RaiseNoEditRight() { throw EError(406, core::TAppErrorCode::NoRightToEditIncident, "The user has no rights to edit the incident"); }

// Admins pass without a query. Otherwise the query counts the permission rows that join any of the
// user's groups to the type for that action. Example: two groups both granting Edit count 2, which
// is true; no matching row counts 0, which is false.
bool UserHasIncidentTypeRight(const TGUID& userId, const TGUID& typeId, TIncidentRight right) {
  if (TUsers::IsAdminUser(userId)) return true;
  TQuery query(RequireThreadConnection());
  query.SQL().SetText(
      "select count(1) from incident_types_permissions per "
      "inner join user_groups_users ug on ug.group_id = per.user_group_id "
      "where per.incident_type_id = :type_id and ug.user_id = :user_id and per.action = :action");
  query.ParamByName("type_id").SetGuid(typeId);
  query.ParamByName("user_id").SetGuid(userId);
  query.ParamByName("action").SetInteger(static_cast<std::int32_t>(right));
  query.Open();
  return !query.Eof() && query.Fields(0).AsLargeInt() > 0;
}

std::optional<TGUID> LockIncidentForAttaching(const TGUID& incidentId) {
  // Attachments hang off the first revision, so that row is the one locked, whatever revision id
  // was passed in. ReturnList throws not-found when there is no chain.
  const TGUID firstRevision = TIncidentHistoryTreeList().ReturnFirstRevisionId(incidentId);
  const auto row = LockRevision(firstRevision);
  // A deletion marks every revision of the chain in one transaction.
  if (!row.Exists || row.Deleted) return std::nullopt;
  return firstRevision;
}

// The table name from the caller is put into the SQL text as it is. A row that is not found gives
// true. Otherwise the result says whether its incident is still live once locked.
bool LockIncidentOfAttachedRow(std::string_view table, const TGUID& id) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select incident_id from " + std::string(table) + " where id = :id");
  query.ParamByName("id").SetGuid(id);
  query.Open();
  return query.Eof() || LockIncidentForAttaching(query.Fields(0).AsGuid()).has_value();
}

// There is no delete_date filter here, so a deleted revision still yields its type.
TGUID IncidentTypeOf(const TGUID& incidentId) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select type_id from incidents where id = :id");
  query.ParamByName("id").SetGuid(incidentId);
  query.Open();
  if (query.Eof()) throw EExceptionNotFound();
  return query.Fields(0).AsGuid();
}

// ---- TIncidentCustom --------------------------------------------------------------------------

void TIncidentCustom::SetDescriptions(std::string_view value) {
  // Blank or all-space input keeps the previous descriptions. Anything else replaces them,
  // trimmed.
  auto trimmed = TStringUtils::Trim(value);
  if (!trimmed.empty()) descriptions = std::move(trimmed);
}

// An absent value leaves notes as they are. A blank one clears them, and any other is stored
// trimmed.
void TIncidentCustom::SetNotes(const std::optional<std::string>& value) {
  if (!value) return;
  auto trimmed = TStringUtils::Trim(*value);
  if (trimmed.empty()) {
    notes.reset();
  } else {
    notes = std::move(trimmed);
  }
}

// An absent value keeps the old one. A present one is checked with CheckJSON and then stored
// verbatim, not reformatted.
void TIncidentCustom::SetCustomFields(const std::optional<std::string>& value) {
  if (!value) return;
  TStringUtils::CheckJSON(*value);
  custom_fields = *value;
}

void TIncidentCustom::SetCustomFieldsStructure(const std::optional<std::string>& value) {
  if (!value) return;
  TStringUtils::CheckJSON(*value);
  custom_fields_structure = *value;
}

// Custom field values and their structure are not copied. AssignIncidentMultipartFormData builds
// them separately.
void TIncidentCustom::AssignCustom(const TIncidentCustom& source) {
  type_id = source.type_id;
  occurred_date = source.occurred_date;
  conclusion_date = source.conclusion_date;
  location_id = source.location_id;
  priority_id = source.priority_id;
  descriptions = source.descriptions;
  notes = source.notes;
}

// ---- JSON --------------------------------------------------------------------------------------

ordered_json IncidentToJSON(const TIncident& incident) {
  // Reflects the incident's own fields, then places custom_fields right after number.
  ordered_json plain = core::TJsonUtils::ObjectToJSONObject(incident);
  // custom_fields is null when no values were built. Otherwise it is an array, which may be empty.
  ordered_json values = nullptr;
  if (incident.CustomFieldValues) {
    values = ordered_json::array();
    for (const auto& v : *incident.CustomFieldValues) {
      ordered_json item = ordered_json::object();
      item["field"] = v.Field;
      // A value that ValueText read as none is written as JSON null.
      item["value"] = v.Value ? ordered_json(*v.Value) : ordered_json(nullptr);
      values.push_back(std::move(item));
    }
  }
  // The members move over in their order, room made for them at once: a list page
  // renders fifty of these.
  ordered_json out = ordered_json::object();
  // ordered_json keeps its members in a vector, so this reserves room for all members plus
  // custom_fields.
  out.get_ref<ordered_json::object_t&>().reserve(plain.size() + 1);
  for (auto& [key, value] : plain.get_ref<ordered_json::object_t&>()) {
    // plain is local, so its values can be moved out.
    out[key] = std::move(value);
    // ordered_json keeps insertion order, and assigning an existing key changes its value but not
    // its place.
    if (key == "number") out["custom_fields"] = values;
  }
  // Without a number member, custom_fields goes last.
  if (!out.contains("custom_fields")) out["custom_fields"] = std::move(values);
  return out;
}

std::string IncidentToJsonText(const TIncident& incident) { return IncidentToJSON(incident).dump(); }

// ---- revision chains ---------------------------------------------------------------------------

TOwnedList<TIncidentHistoryTree> TIncidentHistoryTreeList::ReturnList(const TGUID& id) {
  // An empty chain answers not-found, so callers of the helpers below never index an empty list.
  auto list = ReturnList("select * from get_incident_history_tree(:search_id)",
                         [&](core::TParams& params) { params.ParamByName("search_id").SetGuid(id); });
  if (list.empty()) throw EExceptionNotFound();
  return list;
}

// The chain comes newest first: back is the first revision, front the latest. Each of these
// helpers queries the chain again.
TGUID TIncidentHistoryTreeList::ReturnFirstRevisionId(const TGUID& id) { return ReturnList(id).back()->GetKey(); }
TGUID TIncidentHistoryTreeList::ReturnLastRevisionId(const TGUID& id) { return ReturnList(id).front()->GetKey(); }
bool TIncidentHistoryTreeList::IsFirstRevision(const TGUID& id) { return ReturnFirstRevisionId(id) == id; }
// Uses a chain already read. An empty list gives false instead of throwing.
bool TIncidentHistoryTreeList::IsFirstRevision(const TGUID& id, const TOwnedList<TIncidentHistoryTree>& list) {
  return !list.empty() && list.back()->GetKey() == id;
}
bool TIncidentHistoryTreeList::IsLastRevision(const TGUID& id) { return ReturnLastRevisionId(id) == id; }

TOwnedList<TIncidentHistory> TIncidentHistoryList::ReturnList(const TGUID& id) {
  auto list = ReturnList("select * from get_incident_history(:search_id)",
                         [&](core::TParams& params) { params.ParamByName("search_id").SetGuid(id); });
  if (list.empty()) throw EExceptionNotFound();
  return list;
}

// ---- TIncidents: validation ---------------------------------------------------------------------

bool TIncidents::CheckField(const core::TPlainValue& oldValue, const core::TPlainValue& newValue,
                            const core::TSchemaField* schema, TObject& customItem, TErrorResponsePtr& errorResponse) {
  // The base check runs first. Only a passing custom_fields field gets the further check against
  // the structure, and a null schema skips it.
  const bool passed = TModelList<TIncident>::CheckField(oldValue, newValue, schema, customItem, errorResponse);
  if (!passed || !schema || !TStringUtils::SameTextAs(schema->FieldName, "custom_fields")) return passed;
  const auto* item = dynamic_cast<const TIncidentCustom*>(&customItem);
  // When the object is no TIncidentCustom or carries no structure, the values are checked against
  // an empty structure text.
  const std::string structure = item && item->custom_fields_structure ? *item->custom_fields_structure : std::string();
  return TCustomFields().CheckCustomFields(core::PlainText(newValue), structure, customItem, errorResponse);
}

// Errors are gathered into errorResponse, not thrown, so one request reports all of them at once.
void TIncidents::CheckItem(TObject& object, TErrorResponsePtr& errorResponse) {
  TModelList<TIncident>::CheckItem(object, errorResponse);
  auto* item = dynamic_cast<TIncidentCustom*>(&object);
  if (!item) return;
  if (item->conclusion_date && item->occurred_date > *item->conclusion_date)
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The conclusion date must be higher than the occurred date",
                                   "conclusion_date");
  if (TStringUtils::Trim(item->descriptions).empty())
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The description is mandatory", "descriptions");
  const auto* incident = dynamic_cast<TIncident*>(&object);
  // The fixed-priority test is skipped when FIsUpdate is set, which Update does before inserting
  // the new revision. It also needs a priority in the body and a type. Example: the type fixes
  // priority P and the body sends Q, giving an error on priority_id; a type without a fixed
  // priority gives none.
  if ((!incident || !incident->FIsUpdate) && item->priority_id && !item->type_id.IsEmpty()) {
    TQuery query(RequireThreadConnection());
    query.SQL().SetText("select priority_id from incident_types where id = :id");
    query.ParamByName("id").SetGuid(item->type_id);
    query.Open();
    if (!query.Eof() && !query.Fields(0).IsNull() && query.Fields(0).AsGuid() != *item->priority_id)
      TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField,
                                     "The priority cannot be changed because the incident type has a fixed priority",
                                     "priority_id");
  }
}

// closed_date is set to now only when a conclusion date comes with the insert. Otherwise it is
// cleared, whatever the body carried.
void TIncidents::PrepareInsert(TIncident& item) {
  const auto now = core::TDateTimeUtils::Now();
  item.created_date = now;
  if (item.conclusion_date) {
    item.closed_date = now;
  } else {
    item.closed_date.reset();
  }
  TModelList<TIncident>::PrepareInsert(item);
}

// Errors from InsertRecord become the 406 answers of RaiseIncidentWriteError.
TIncident& TIncidents::Insert(TIncident& item) {
  PrepareInsert(item);
  try {
    item.InsertRecord();
  } catch (const platform::db::EDatabaseError&) {
    RaiseIncidentWriteError(std::current_exception());
  }
  // number is read back from the stored row. If that row is not found, item.number stays as it
  // was.
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select number from incidents where id = :id");
  query.ParamByName("id").SetGuid(item.GetKey());
  query.Open();
  if (!query.Eof()) item.number = query.Fields(0).AsInteger();
  return item;
}

// ---- TIncidents: operations ---------------------------------------------------------------------

std::unique_ptr<TIncident> TIncidents::AssignIncidentMultipartFormData(const TIncidentCustom& body,
                                                                       std::string_view descriptions,
                                                                       std::string_view notes,
                                                                       std::string_view customFields,
                                                                       const TGUID& userId,
                                                                       const TGUID& parentIncidentId) {
  // The descriptions, notes and custom field texts come from their own multipart parts, not from
  // body.
  auto item = std::make_unique<TIncident>();
  item->AssignCustom(body);
  item->SetDescriptions(descriptions);
  item->SetNotes(std::string(notes));
  item->user_id = userId;

  std::optional<ordered_json> structure;
  // A new incident takes its structure from the type's current fields. A revision keeps the
  // structure stored on its parent, so its values still match the fields it was made with.
  if (parentIncidentId.IsEmpty()) {
    structure = TCustomFields().ReturnListFromIncidentType(item->type_id);
  } else {
    TQuery query(RequireThreadConnection());
    query.SQL().SetText("select custom_fields_structure from incidents where id = :id");
    query.ParamByName("id").SetGuid(parentIncidentId);
    query.Open();
    if (!query.Eof() && !query.Fields(0).IsNull())
      structure = ordered_json::parse(query.Fields(0).AsString(), nullptr, false);
  }
  if (structure && structure->is_array()) {
    const auto matched = TCustomFields::MatchCustomFields(*structure, customFields);
    // When nothing matches, custom_fields stays unset. An empty structure is not stored either.
    if (!matched.empty()) item->SetCustomFields(matched);
    if (!structure->empty()) item->SetCustomFieldsStructure(structure->dump());
  }
  return item;
}

std::unique_ptr<TIncident> TIncidents::Update(const TGUID& id, TIncident& item, const TGUID& userId) {
  // Set before the transaction so that CheckItem skips the fixed-priority test for this revision.
  item.FIsUpdate = true;
  try {
    return InThreadTransaction([&] {
      // Read after the lock: a revision written or a deletion committed meanwhile shows.
      LockRevision(id);
      const auto replaced = ReturnItem(id, userId);
      // Only the latest revision may be replaced. The edit right is not tested here; a database
      // refusal with 45001 during the insert answers as no edit right.
      if (replaced->child_id) throw EErrorInvalidRequest::With(std::string("Only the latest revision can be modified"));
      item.number = replaced->number;
      // An empty key lets the insert take a new one. On a rerun it also drops the key that the
      // rolled-back attempt received.
      item.SetKey({});
      item.child_id.reset();
      item.delete_date.reset();
      item.delete_reason.reset();
      item.delete_user_id.reset();
      Insert(item);
      TQuery query(RequireThreadConnection());
      // Links the replaced revision to the new one, so that it is no longer the latest.
      query.SQL().SetText("update incidents set child_id = :child_id where id = :id");
      query.ParamByName("child_id").SetGuid(item.GetKey());
      query.ParamByName("id").SetGuid(id);
      query.ExecSQL();
      return ReturnItem(item.GetKey(), userId);
    });
  } catch (const platform::db::EDatabaseError&) {
    // Maps database errors left after the reruns. Errors that Insert already turned into an EError
    // are not database errors and pass through untouched.
    RaiseIncidentWriteError(std::current_exception());
  }
}

std::unique_ptr<TIncidentClosed> TIncidents::Close(const TGUID& key, const TIncidentClosedCustom& body,
                                                   const TGUID& userId) {
  // Unlike Update, this path reads the row without the view check and tests the edit right itself.
  return InThreadTransaction([&] {
    // Read after the lock, as for a revision: a revision that replaced this one or a
    // deletion committed meanwhile shows, and none can come before the close is written.
    LockRevision(key);
    const auto stored = TModelList<TIncident>::ReturnItem(key, true);
    if (stored->delete_date) throw EExceptionNotFound();
    if (stored->child_id) throw EErrorInvalidRequest::With(std::string("Only the latest revision can be modified"));
    if (!UserHasIncidentTypeRight(userId, stored->type_id, TIncidentRight::Edit)) RaiseNoEditRight();
    try {
      TModelList<TIncidentClosed> closes;
      auto custom = body.CloneAs<TIncidentClosedCustom>();
      // Only the closing columns are written, through the TIncidentClosed view of the same row.
      auto result = closes.Update(key, *custom, [](core::TModel& current, core::TModel& customItem,
                                                   TErrorResponsePtr& errorResponse) {
        auto& row = dynamic_cast<TIncidentClosed&>(current);
        auto& closing = dynamic_cast<TIncidentClosedCustom&>(customItem);
        const auto now = core::TDateTimeUtils::Now();
        // All three tests run before the return, so every failing condition is reported together.
        if (row.closed_date)
          TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The incident is already closed", "conclusion_date");
        if (closing.conclusion_date > now)
          TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField,
                                         "The conclusion date cannot be later than the current date", "conclusion_date");
        if (row.occurred_date > closing.conclusion_date)
          TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField,
                                         "The conclusion date must be higher than the occurred date", "conclusion_date");
        if (!core::TModelListBase::IsEmpty(errorResponse)) return false;
        // The request and the row get the same now, so the stored and the returned closed_date
        // agree.
        closing.closed_date = now;
        row.closed_date = now;
        row.conclusion_date = closing.conclusion_date;
        return true;
      });
      if (!result) throw EExceptionNotFound();
      return result;
    } catch (const platform::db::EDatabaseError& error) {
      // A broken-off transaction goes up for a rerun. Any other database error becomes the
      // no-edit-right answer.
      if (TransactionBrokenOff(error)) throw;
      RaiseNoEditRight();
    } catch (...) {
      // Anything else raised in the close update is answered as a missing edit right.
      RaiseNoEditRight();
    }
  });
}

void TIncidents::Delete(const TGUID& id, const TIncidentDelete& value, const TGUID& userId, std::string_view password) {
  // The admin password is checked before any lock is taken or row read.
  if (!TUsers::CheckAdminPassword(password)) throw EError(400, core::TAppErrorCode::InvalidPassword, "Unauthorized admin user authentication");
  try {
    InThreadTransaction([&] {
      // The latest revision locked, no revision can be added to the chain before this
      // transaction ends. One written before the lock was taken is committed by then and
      // the chain is read again to take it in.
      TIncidentHistoryTreeList trees;
      auto chain = trees.ReturnList(id);
      // Example: the chain read is A, B. Meanwhile another request commits C as B's child. Locking
      // B then shows ChildId, so the chain is read again and C is locked. The lock on B is kept.
      for (;;) {
        const auto latest = LockRevision(chain.front()->GetKey());
        // A latest revision that is gone or already deleted answers not-found.
        if (!latest.Exists || latest.Deleted) throw EExceptionNotFound();
        if (!latest.ChildId) break;
        chain = trees.ReturnList(id);
      }
      // Attachments and cameras are written under the first revision's lock: with it
      // taken, one written before is committed and removed below, one written after
      // finds the incident deleted. Their writers take no other incident lock, so
      // taking it after the latest revision's lock makes no circle of waits.
      LockRevision(chain.back()->GetKey());
      const auto now = core::TDateTimeUtils::Now();
      TModelList<TIncidentDelete> deletes;
      // Each revision gets the same reason, date and user.
      for (const auto& revision : chain) {
        auto custom = value.CloneAs<TIncidentDelete>();
        deletes.Update(revision->GetKey(), *custom,
                       [&](core::TModel&, core::TModel& customItem, TErrorResponsePtr& errorResponse) {
                         auto& deletion = dynamic_cast<TIncidentDelete&>(customItem);
                         // A blank reason fails before the length test. A reason longer than 500
                         // characters fails with only the field named.
                         if (TStringUtils::Trim(deletion.delete_reason).empty()) {
                           TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The reason is mandatory",
                                                          "delete_reason");
                           return false;
                         }
                         if (TStringUtils::Length(deletion.delete_reason) > 500) {
                           TErrorResponse::AddErrorToList(errorResponse, "delete_reason");
                           return false;
                         }
                         deletion.delete_date = now;
                         deletion.delete_user_id = userId;
                         return true;
                       });
      }
      // The removal of the attachments and cameras is their write step: the database
      // refuses it to a user without the edit right on the type.
      try {
        // Both removals are keyed by the first revision, the one they were attached under.
        TIncidentAttachments().DeleteByIncident(chain.back()->GetKey(), value.delete_reason, userId);
        TIncidentCameras().Delete(chain.back()->GetKey(), value.delete_reason, userId);
      } catch (const platform::db::EDatabaseError& error) {
        if (TransactionBrokenOff(error)) throw;
        RaiseNoEditRight();
      }
    });
  } catch (const platform::db::EDatabaseError&) {
    // Same mapping as in Update, for database errors that outlast the reruns.
    RaiseIncidentWriteError(std::current_exception());
  }
}

// A deleted revision answers not-found before the view right is checked, so a deleted incident
// cannot be told apart from a missing one.
std::unique_ptr<TIncident> TIncidents::ReturnItem(const TGUID& key, const TGUID& userId) {
  auto item = TModelList<TIncident>::ReturnItem(key, true);
  if (item->delete_date) throw EExceptionNotFound();
  CheckViewPermission(userId, item->type_id);
  item->CustomFieldValues = BuildCustomFieldValues(item->custom_fields, item->custom_fields_structure);
  return item;
}

// IncidentTypeOf reads deleted rows too, so this checks only the right, not whether the incident
// is live.
void TIncidents::CheckViewRight(const TGUID& id, const TGUID& userId) {
  CheckViewPermission(userId, IncidentTypeOf(id));
}

// One query gives both the type and the deleted flag. A missing or deleted row answers not-found
// before the right is checked.
void TIncidents::CheckReadable(const TGUID& id, const TGUID& userId) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select type_id, delete_date is not null from incidents where id = :id");
  query.ParamByName("id").SetGuid(id);
  query.Open();
  if (query.Eof() || query.Fields(1).AsBoolean()) throw EExceptionNotFound();
  CheckViewPermission(userId, query.Fields(0).AsGuid());
}

// True for any live revision, not only the latest, since child_id is not tested.
bool TIncidents::ExistsLive(const TGUID& id) {
  bool live = false;
  TDB::ExecQuery([&](TQuery& query) {
    query.SQL().SetText("select 1 from incidents where id = :id and delete_date is null");
    query.ParamByName("id").SetGuid(id);
    query.Open();
    live = !query.Eof();
  });
  return live;
}

std::unique_ptr<TIncident> TIncidents::ReturnParentItem(const TGUID& key, const TGUID& userId) {
  TQuery query(RequireThreadConnection());
  // The parent is the revision that key replaced, that is, the row whose child_id points at key.
  query.SQL().SetText("select * from incidents where child_id = :id");
  query.ParamByName("id").SetGuid(key);
  query.Open();
  if (query.Eof()) throw EExceptionNotFound();
  auto item = std::make_unique<TIncident>();
  item->LoadFromFields(query);
  // A deletion covers every revision: the parent of a deleted incident is deleted too.
  if (item->delete_date) throw EExceptionNotFound();
  CheckViewPermission(userId, item->type_id);
  item->CustomFieldValues = BuildCustomFieldValues(item->custom_fields, item->custom_fields_structure);
  return item;
}

// All revisions share the number, so only the latest live row is taken. The answer is the short
// string form of its id.
std::unique_ptr<TIncidentGuid> TIncidents::ReturnGuid(std::int32_t number, const TGUID& userId) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText(
      "select id, type_id from incidents where number = :number and child_id is null and delete_date is null");
  query.ParamByName("number").SetInteger(number);
  query.Open();
  if (query.Eof()) throw EExceptionNotFound();
  const auto id = query.FieldByName("id").AsGuid();
  const auto typeId = query.FieldByName("type_id").AsGuid();
  CheckViewPermission(userId, typeId);
  auto result = std::make_unique<TIncidentGuid>();
  result->guid = id.ToShortString();
  return result;
}

// Gives one entry per object element of the structure, in the structure's order. A field with no
// value in values gets no Value. Text that does not parse, or that has the wrong shape, gives an
// empty list. Example: structure [{"id":"a"},{"id":"b"}] with values {"a":["x","y"]} gives a with
// x,y, and b with none.
std::vector<TIncidentCustomFieldValue> TIncidents::BuildCustomFieldValues(const std::optional<std::string>& values,
                                                                          const std::optional<std::string>& structure) {
  std::vector<TIncidentCustomFieldValue> result;
  if (!values || !structure) return result;
  const auto fields = ordered_json::parse(*structure, nullptr, false);
  const auto object = ordered_json::parse(*values, nullptr, false);
  if (!fields.is_array() || !object.is_object()) return result;
  for (const auto& element : fields) {
    if (!element.is_object()) continue;
    TIncidentCustomFieldValue value;
    value.Field = MakeCustomField(element);
    const std::string id = element.contains("id") && element["id"].is_string() ? element["id"].get<std::string>() : "";
    for (const auto& [name, member] : object.items()) {
      // Keys are compared with SameTextAs, and the first match wins.
      if (TStringUtils::SameTextAs(name, id)) {
        value.Value = ValueText(member);
        break;
      }
    }
    result.push_back(std::move(value));
  }
  return result;
}

}  // namespace dossiva::server::model

/*
 * Implements the incident camera model: camera rows tied to an incident's first revision, their
 * file lists stored as JSON text, and logical removal. Insert and the single-camera Delete each
 * run their write in a transaction that first locks the incident. After that write, Insert starts
 * the camera's export and Delete aborts it. The clock and the export manager are reached only
 * through IncidentCameraServices, so tests can replace both. ReturnItem and ReturnList rebuild
 * Video_Files from the stored JSON, so the rows they return carry their file lists.
 */
#include "server/model/IncidentCamera.h"

#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/db/Transaction.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/model/Incident.h"
#include "server/model/IncidentCameraExport.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::model {

using core::EError;
using core::EErrorUnableSaveData;
using core::EExceptionNotFound;
using core::TErrorResponse;
using core::TQuery;
using core::TStringUtils;
using platform::db::RequireThreadConnection;
namespace fs = std::filesystem;

namespace {

using core::CurrentExceptionText;

constexpr std::string_view kLogTag = "cameras";

// Code 2 gives the password message and 409; any other code, 1 included, gives "Not found" and
// 404.
const char* MessageOf(std::uint16_t code) { return code == 2 ? "Invalid admin password" : "Not found"; }
std::uint16_t StatusOf(std::uint16_t code) { return code == 2 ? 409 : 404; }

// Both helpers look up the services on every call, so a replacement installed later is used by
// later calls.
TDateTimeValue Now() { return IncidentCameraServices().Now(); }
vms::TSentrovaPlayback& Playback() { return IncidentCameraServices().Playback(); }

}  // namespace

TIncidentCameraServices& IncidentCameraServices() {
  // The function-local static is built once, on the first call; its defaults forward to the global
  // playback manager and the system clock, and callers may overwrite either function member.
  static TIncidentCameraServices services{[]() -> vms::TSentrovaPlayback& { return vms::TSentrovaPlayback::Global(); },
                                         [] { return core::TDateTimeUtils::Now(); }};
  return services;
}

EExceptionIncidentCamera::EExceptionIncidentCamera(std::uint16_t code)
    : EAPIException(StatusOf(code), code, MessageOf(code)) {}

// ---- file lists ------------------------------------------------------------------------------

std::optional<std::string> TIncidentCameraFileNames::SetVideoFileNames(const TFileList& files) {
  // An empty list stores no value at all rather than "[]".
  if (files.empty()) return std::nullopt;
  // ordered_json keeps "name" before "size" in each element, as pushed.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  // For example {("a.mp4", 10)} dumps as [{"name":"a.mp4","size":10}].
  for (const auto& [name, size] : files) array.push_back({{"name", name}, {"size", size}});
  return array.dump();
}

TIncidentCameraFileNames::TFileList TIncidentCameraFileNames::GetVideoFileNames(std::string_view json) {
  TFileList files;
  // With exceptions off, malformed text parses to a discarded value, which is not an array, so bad
  // JSON yields an empty list instead of throwing.
  const auto array = nlohmann::json::parse(json, nullptr, false);
  if (!array.is_array()) return files;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    const auto name = element.find("name");
    const auto size = element.find("size");
    // The size must be a JSON integer: 10.5 or "10" drops the element.
    if (name == element.end() || size == element.end() || !name->is_string() || !size->is_number_integer()) continue;
    files.emplace_back(name->get<std::string>(), size->get<std::int64_t>());
  }
  return files;
}

void TIncidentCamera::BuildVideoFiles() {
  // Cleared first, so a repeated call does not append a second copy of the list.
  Video_Files.clear();
  if (!vms_video_file_names) return;
  for (const auto& [name, size] : TIncidentCameraFileNames::GetVideoFileNames(*vms_video_file_names)) {
    auto file = std::make_unique<TIncidentCameraVideoFile>();
    file->file_name = name;
    file->file_size = size;
    Video_Files.push_back(std::move(file));
  }
}

// ---- the list ----------------------------------------------------------------------------------

fs::path TIncidentCameras::GetCameraFolder(const TGUID& incidentId) {
  return fs::path(TSystemSettingFile::GetDefaultPathInDB()) / "incidents" / incidentId.ToShortString() / "cameras";
}

std::string TIncidentCameras::StoredFilePrefix(const TGUID& cameraId) { return cameraId.ToShortString() + "_"; }

void TIncidentCameras::CheckItem(TObject& item, TErrorResponsePtr& errorResponse) {
  TModelList<TIncidentCamera>::CheckItem(item, errorResponse);
  // An update body that is only TIncidentCameraCustom fails the cast and skips the extra checks.
  const auto* camera = dynamic_cast<const TIncidentCameraVMSCustom*>(&item);
  if (!camera || !camera->vms_must_download_video) return;
  // An empty GUID counts as missing just like an absent one; all three checks run, so every
  // missing field is reported together.
  if (!camera->server_id || camera->server_id->IsEmpty())
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::FieldRequired,
                                   "The server ID is mandatory if must_download_Video_from_vms is true", "server_id");
  if (!camera->start_datetime)
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::FieldRequired,
                                   "The start datetime is mandatory if must_download_Video_from_vms is true",
                                   "start_datetime");
  if (!camera->end_datetime)
    TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::FieldRequired,
                                   "The end datetime is mandatory if must_download_Video_from_vms is true",
                                   "end_datetime");
}

std::unique_ptr<TIncidentCamera> TIncidentCameras::ReturnItem(const TGUID& key) {
  auto item = TModelList<TIncidentCamera>::ReturnItem(key, true);
  // Video_Files is not a column, so it is filled here from the stored JSON before the caller sees
  // the row.
  item->BuildVideoFiles();
  return item;
}

std::unique_ptr<TIncidentCamera> TIncidentCameras::Insert(const TGUID& incidentId, TIncidentCamera& item,
                                                          const TGUID& loggedUserId) {
  // The add fields are set from the server clock and the caller, whatever the body held.
  item.add_datetime = Now();
  item.add_user_id = loggedUserId;
  bool incidentDeleted = false;
  try {
    // Written under the incident's lock: a deletion either waits for it and removes it
    // with the rest, or has come first and the incident is found deleted (404).
    platform::db::TTransaction transaction(RequireThreadConnection());
    // An empty result means the incident is deleted.
    const auto firstRevision = LockIncidentForAttaching(incidentId);
    if (!firstRevision) {
      incidentDeleted = true;
      throw EExceptionNotFound();
    }
    // The row is attached to the first revision, not to the id passed, so ReturnList finds it from
    // every revision of the chain.
    item.incident_id = *firstRevision;
    TModelList<TIncidentCamera>::Insert(item);
    transaction.Commit();
  } catch (...) {
    // The flag separates the deliberate 404 from every other failure, which is logged and turned
    // into the no-edit-right error.
    if (incidentDeleted) throw EExceptionNotFound();
    core::LogWarning("Incident camera not stored: " + CurrentExceptionText(), kLogTag);
    RaiseNoEditRight();
  }
  // The export is started only after the transaction has committed, and only when the server and
  // both datetimes are present.
  if (item.vms_must_download_video && item.server_id && item.start_datetime && item.end_datetime) {
    // The row is stored: an export that cannot start now is started by the retry job.
    try {
      TIncidentCameraExports::ExportCameraVideoFromSentrova(item.name, item.start_datetime, item.end_datetime, item.GetKey(),
                                    item.incident_id, *item.server_id, loggedUserId);
    } catch (...) {
      core::LogError("The video export of camera " + item.GetKey().ToString() +
                         " did not start; it is tried again later: " + CurrentExceptionText(),
                     kLogTag);
    }
  }
  // The row is read back, so the answer holds what was stored plus its file list rather than the
  // input item.
  return ReturnItem(item.GetKey());
}

std::unique_ptr<TIncidentCamera> TIncidentCameras::Update(const TGUID& key, TIncidentCameraCustom& body,
                                                          const TGUID& userId) {
  // A missing camera fails here with 404, before the right is checked.
  const auto stored = ReturnItem(key);
  // The right is checked against the type of the stored row's incident, never against anything in
  // the body.
  if (!UserHasIncidentTypeRight(userId, IncidentTypeOf(stored->incident_id), TIncidentRight::Edit)) RaiseNoEditRight();
  try {
    return Update(key, body);
  } catch (const platform::db::EDatabaseError&) {
    core::LogWarning("Incident camera not changed: " + CurrentExceptionText(), kLogTag);
    RaiseNoEditRight();
  }
}

void TIncidentCameras::Delete(const TGUID& key, const TIncidentCameraDelete& value, std::string_view password,
                              const TGUID& loggedUserId) {
  // The password is checked before any transaction, so a wrong password never touches the row.
  if (!TUsers::CheckAdminPassword(password)) throw EExceptionIncidentCamera(2);
  try {
    // Under the incident's lock, as an attachment's removal.
    platform::db::TTransaction transaction(RequireThreadConnection());
    // The thrown error is caught below and becomes the no-edit-right error, like every other
    // failure in this block.
    if (!LockIncidentOfAttachedRow("incident_cameras", key))
      throw std::runtime_error("its incident is deleted");
    TModelList<TIncidentCameraDelete> deletes;
    auto custom = value.CloneAs<TIncidentCameraDelete>();
    auto result = deletes.Update(key, *custom, [&](TModel& current, TModel& customItem,
                                                   TErrorResponsePtr& errorResponse) {
      const auto& stored = dynamic_cast<const TIncidentCameraDelete&>(current);
      auto& deletion = dynamic_cast<TIncidentCameraDelete&>(customItem);
      // Keeps the first removal's time, user and reason from being overwritten by a second one.
      if (stored.delete_datetime) throw EError(400, core::TAppErrorCode::UnableToSaveData, "The camera is already deleted");
      // A reason made only of spaces counts as empty.
      if (TStringUtils::Trim(deletion.delete_reason).empty()) {
        TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The reason is mandatory", "delete_reason");
        return false;
      }
      // The time and user are set only after the checks pass, and they cannot come from the body.
      deletion.delete_datetime = Now();
      deletion.delete_user_id = loggedUserId;
      return true;
    });
    if (!result) throw EExceptionNotFound();
    transaction.Commit();
  } catch (...) {
    core::LogWarning("Incident camera not removed: " + CurrentExceptionText(), kLogTag);
    RaiseNoEditRight();
  }
  // The export is aborted only after the removal has been committed.
  Playback().AbortExport(key);
}

void TIncidentCameras::Delete(const TGUID& incidentId, const std::string& reason, const TGUID& loggedUserId) {
  // One timestamp is shared by every camera removed in this call.
  const auto now = Now();
  std::vector<TGUID> removed;
  // There is no transaction of its own: the updates join the caller's, and an update that throws
  // stops the loop before any export is aborted.
  for (const auto& camera : ReturnList(incidentId)) {
    TIncidentCameraDelete deletion;
    deletion.SetKey(camera->GetKey());
    deletion.delete_datetime = now;
    deletion.delete_user_id = loggedUserId;
    deletion.delete_reason = reason;
    deletion.UpdateRecord();
    removed.push_back(camera->GetKey());
  }
  for (const auto& id : removed) Playback().AbortExport(id);
}

TOwnedList<TIncidentCamera> TIncidentCameras::ReturnList(const TGUID& incidentId) {
  // The chain is resolved from the first revision, so any revision id of the incident gives the
  // same set.
  const TGUID firstRevision = TIncidentHistoryTreeList().ReturnFirstRevisionId(incidentId);
  TQuery query(RequireThreadConnection());
  query.SQL().Add("select a.*");
  query.SQL().Add("from incident_cameras a");
  query.SQL().Add("inner join get_incident_history_tree(:id) i on i.id = a.incident_id");
  query.SQL().Add("where a.delete_datetime is null");
  // The id breaks ties, so cameras added at the same moment keep a stable order.
  query.SQL().Add("order by a.add_datetime, a.id");
  query.ParamByName("id").SetGuid(firstRevision);
  query.Open();
  auto list = ReadAll(query, {});
  for (auto& item : list) item->BuildVideoFiles();
  return list;
}

TOwnedList<TIncidentCameraUsed> TIncidentCameras::ReturnCamerasUsed() {
  TQuery query(RequireThreadConnection());
  // No filter on delete_datetime, so removed cameras count too; the left join keeps cameras whose
  // server row is gone, with a null server_name.
  query.SQL().SetText(
      "select c.server_id, s.name as server_name, c.name as camera_name, count(1)::integer as count_cameras "
      "from incident_cameras c left join vms_servers s on s.id = c.server_id "
      "group by c.server_id, s.name, c.name "
      "order by s.name, c.name");
  query.Open();
  TOwnedList<TIncidentCameraUsed> list;
  while (!query.Eof()) {
    auto item = std::make_unique<TIncidentCameraUsed>();
    item->LoadFromFields(query);
    list.push_back(std::move(item));
    query.Next();
  }
  return list;
}

bool TIncidentCameras::CheckExists(const TGUID& incidentId, const TGUID& id) {
  // The filter compares with the incident_id stored on the row, which Insert sets to the first
  // revision.
  return CheckExists(id, false, "eq(incident_id, \"" + incidentId.ToString() + "\")");
}

}  // namespace dossiva::server::model

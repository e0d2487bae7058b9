#include "server/model/IncidentCamera.h"

#include <ctime>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/model/Incident.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"
#include "server/model/VMSServer.h"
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

constexpr std::string_view kLogTag = "cameras";
// The width of the column vms_error_message, in characters.
constexpr std::size_t kErrorMessageWidth = 100;

const char* MessageOf(std::uint16_t code) { return code == 2 ? "Invalid admin password" : "Not found"; }
std::uint16_t StatusOf(std::uint16_t code) { return code == 2 ? 409 : 404; }

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The first `width` characters of a UTF-8 text.
std::string CutToCharacters(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == width) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

vms::TPlaybackDateTime ToPlaybackDateTime(TDateTimeValue value) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(value));
  std::tm local{};
  localtime_r(&t, &local);
  using namespace std::chrono;
  const local_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

TDateTimeValue Now() { return IncidentCameraServices().Now(); }
vms::TSentrovaPlayback& Playback() { return IncidentCameraServices().Playback(); }

// The file names of a stored list that may become paths: bare names only.
std::vector<std::string> BareNames(const TIncidentCameraFileNames::TFileList& files) {
  std::vector<std::string> names;
  for (const auto& [name, size] : files) {
    if (vms::IsBareFileName(name)) {
      names.push_back(name);
    } else {
      core::LogWarning("A stored camera file name that is not a bare file name is ignored", kLogTag);
    }
  }
  return names;
}

// Writes the outcome of an export into its camera row, on a connection of the export
// thread. A removed camera keeps its cleared columns; files exported for it are
// deleted at once, since nothing would ever list them.
class TCameraExportHandler final : public vms::IPlaybackExportHandler {
 public:
  explicit TCameraExportHandler(fs::path savePath) : savePath_(std::move(savePath)) {}

  void OnExportCompleted(const vms::TPlaybackId& cameraId, const vms::TExportedFiles& files, bool videoFound) override {
    TIncidentCameraFileNames::TFileList list;
    for (const auto& f : files) list.emplace_back(f.Filename, f.Size);
    const auto written = Write(cameraId, TIncidentCameraFileNames::SetVideoFileNames(list), videoFound, std::nullopt,
                               std::nullopt);
    if (written == 0) {
      for (const auto& name : BareNames(list)) {
        std::error_code ec;
        fs::remove(savePath_ / name, ec);
      }
    }
  }

  void OnExportFailed(const vms::TPlaybackId& cameraId, const std::string& errorMessage) override {
    std::optional<std::string> message;
    if (!errorMessage.empty()) message = CutToCharacters(errorMessage, kErrorMessageWidth);
    Write(cameraId, std::nullopt, std::nullopt, message, Now());
  }

 private:
  // Answers the rows written (0 when the camera is gone or removed); a failed write is
  // logged and leaves the row as it was, so the retry job finds it again.
  static std::int64_t Write(const vms::TPlaybackId& cameraId, const std::optional<std::string>& names,
                            std::optional<bool> found, const std::optional<std::string>& message,
                            std::optional<TDateTimeValue> attempt) {
    std::int64_t rows = -1;
    try {
      TModel::SetNewConnectionForThread([&] {
        TQuery query(RequireThreadConnection());
        query.SQL().SetText(
            "update incident_cameras set vms_video_file_names = :names, vms_video_file_found = :found, "
            "vms_error_message = :message, vms_last_download_attempt = :attempt "
            "where id = :id and delete_datetime is null");
        if (names) query.ParamByName("names").SetString(*names); else query.ParamByName("names").Clear();
        if (found) query.ParamByName("found").SetBoolean(*found);
        else query.ParamByName("found").Clear(platform::db::TFieldType::Boolean);
        if (message) query.ParamByName("message").SetString(*message); else query.ParamByName("message").Clear();
        if (attempt) query.ParamByName("attempt").SetDateTime(*attempt);
        else query.ParamByName("attempt").Clear(platform::db::TFieldType::DateTime);
        query.ParamByName("id").SetGuid(cameraId);
        rows = query.ExecSQL();
      });
    } catch (...) {
      core::LogError("The outcome of the video export of camera " + cameraId.ToString() +
                         " was not written: " + CurrentExceptionText(),
                     kLogTag);
    }
    return rows;
  }

  fs::path savePath_;
};

}  // namespace

TIncidentCameraServices& IncidentCameraServices() {
  static TIncidentCameraServices services{[]() -> vms::TSentrovaPlayback& { return vms::TSentrovaPlayback::Global(); },
                                         [] { return core::TDateTimeUtils::Now(); }};
  return services;
}

EExceptionIncidentCamera::EExceptionIncidentCamera(std::uint16_t code)
    : EAPIException(StatusOf(code), code, MessageOf(code)) {}

// ---- file lists ------------------------------------------------------------------------------

std::optional<std::string> TIncidentCameraFileNames::SetVideoFileNames(const TFileList& files) {
  if (files.empty()) return std::nullopt;
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& [name, size] : files) array.push_back({{"name", name}, {"size", size}});
  return array.dump();
}

TIncidentCameraFileNames::TFileList TIncidentCameraFileNames::GetVideoFileNames(std::string_view json) {
  TFileList files;
  const auto array = nlohmann::json::parse(json, nullptr, false);
  if (!array.is_array()) return files;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    const auto name = element.find("name");
    const auto size = element.find("size");
    if (name == element.end() || size == element.end() || !name->is_string() || !size->is_number_integer()) continue;
    files.emplace_back(name->get<std::string>(), size->get<std::int64_t>());
  }
  return files;
}

void TIncidentCamera::BuildVideoFiles() {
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

void TIncidentCameras::CheckItem(TObject& item, TErrorResponsePtr& errorResponse) {
  TModelList<TIncidentCamera>::CheckItem(item, errorResponse);
  const auto* camera = dynamic_cast<const TIncidentCameraVMSCustom*>(&item);
  if (!camera || !camera->vms_must_download_video) return;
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
  item->BuildVideoFiles();
  return item;
}

std::unique_ptr<TIncidentCamera> TIncidentCameras::Insert(const TGUID& incidentId, TIncidentCamera& item,
                                                          const TGUID& loggedUserId) {
  item.add_datetime = Now();
  item.add_user_id = loggedUserId;
  try {
    item.incident_id = TIncidentHistoryTreeList().ReturnFirstRevisionId(incidentId);
    TModelList<TIncidentCamera>::Insert(item);
  } catch (...) {
    core::LogWarning("Incident camera not stored: " + CurrentExceptionText(), kLogTag);
    RaiseNoEditRight();
  }
  if (item.vms_must_download_video && item.server_id && item.start_datetime && item.end_datetime) {
    // The row is stored: an export that cannot start now is started by the retry job.
    try {
      ExportCameraVideoFromSentrova(item.name, item.start_datetime, item.end_datetime, item.GetKey(),
                                    item.incident_id, *item.server_id, loggedUserId);
    } catch (...) {
      core::LogError("The video export of camera " + item.GetKey().ToString() +
                         " did not start; it is tried again later: " + CurrentExceptionText(),
                     kLogTag);
    }
  }
  return ReturnItem(item.GetKey());
}

void TIncidentCameras::ExportCameraVideoFromSentrova(const std::string& cameraName,
                                                     const std::optional<TDateTimeValue>& start,
                                                     const std::optional<TDateTimeValue>& end, const TGUID& cameraId,
                                                     const TGUID& incidentId, const TGUID& serverId,
                                                     const TGUID& userId) {
  if (!start || !end || start->time_since_epoch().count() == 0 || end->time_since_epoch().count() == 0) return;
  const auto server = TVMSServers().ReturnItem(serverId);

  std::string username;
  core::TBytes storedPassword;
  {
    TQuery query(RequireThreadConnection());
    query.SQL().SetText("select username, vms_password, kind from users where id = :id");
    query.ParamByName("id").SetGuid(userId);
    query.Open();
    if (query.Eof()) throw EExceptionNotFound();
    if (query.Fields(2).AsInteger() != 1) return;  // not imported from a video-management server
    username = query.Fields(0).AsString();
    if (!query.Fields(1).IsNull()) storedPassword = query.Fields(1).AsBytes();
  }

  vms::TPlaybackExportRequest request;
  request.IncidentID = incidentId;
  request.CameraID = cameraId;
  request.Address = server->ip;
  request.Port = server->port;
  request.SSL = server->ssl;
  request.Username = username;
  request.Password = storedPassword.empty() ? std::string() : core::TCrypt::DecryptToString(storedPassword);
  request.CameraName = cameraName;
  request.StartDateTime = ToPlaybackDateTime(*start);
  request.EndDateTime = ToPlaybackDateTime(*end);
  request.SavePath = GetCameraFolder(incidentId);
  Playback().StartExport(request, std::make_shared<TCameraExportHandler>(request.SavePath));
}

std::unique_ptr<TIncidentCamera> TIncidentCameras::Update(const TGUID& key, TIncidentCameraCustom& body,
                                                          const TGUID& userId) {
  const auto stored = ReturnItem(key);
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
  if (!TUsers::CheckAdminPassword(password)) throw EExceptionIncidentCamera(2);
  try {
    TModelList<TIncidentCameraDelete> deletes;
    auto custom = value.CloneAs<TIncidentCameraDelete>();
    auto result = deletes.Update(key, *custom, [&](TModel& current, TModel& customItem,
                                                   TErrorResponsePtr& errorResponse) {
      const auto& stored = dynamic_cast<const TIncidentCameraDelete&>(current);
      auto& deletion = dynamic_cast<TIncidentCameraDelete&>(customItem);
      if (stored.delete_datetime) throw EError(400, core::TAppErrorCode::UnableToSaveData, "The camera is already deleted");
      if (TStringUtils::Trim(deletion.delete_reason).empty()) {
        TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The reason is mandatory", "delete_reason");
        return false;
      }
      deletion.delete_datetime = Now();
      deletion.delete_user_id = loggedUserId;
      return true;
    });
    if (!result) throw EExceptionNotFound();
  } catch (...) {
    core::LogWarning("Incident camera not removed: " + CurrentExceptionText(), kLogTag);
    RaiseNoEditRight();
  }
  Playback().AbortExport(key);
}

void TIncidentCameras::Delete(const TGUID& incidentId, const std::string& reason, const TGUID& loggedUserId) {
  const auto now = Now();
  std::vector<TGUID> removed;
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
  const TGUID firstRevision = TIncidentHistoryTreeList().ReturnFirstRevisionId(incidentId);
  TQuery query(RequireThreadConnection());
  query.SQL().Add("select a.*");
  query.SQL().Add("from incident_cameras a");
  query.SQL().Add("inner join get_incident_history_tree(:id) i on i.id = a.incident_id");
  query.SQL().Add("where a.delete_datetime is null");
  query.SQL().Add("order by a.add_datetime, a.id");
  query.ParamByName("id").SetGuid(firstRevision);
  query.Open();
  auto list = ReadAll(query, {});
  for (auto& item : list) item->BuildVideoFiles();
  return list;
}

TOwnedList<TIncidentCameraUsed> TIncidentCameras::ReturnCamerasUsed() {
  TQuery query(RequireThreadConnection());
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

fs::path TIncidentCameras::GetFilePath(const TGUID& incidentId, const std::string& filename) {
  if (!vms::IsBareFileName(filename)) throw EExceptionIncidentCamera(1);
  bool listed = false;
  {
    TQuery query(RequireThreadConnection());
    query.SQL().SetText(
        "select a.vms_video_file_names::text from incident_cameras a "
        "inner join get_incident_history_tree(:id) i on i.id = a.incident_id "
        "where a.delete_datetime is null and a.vms_video_file_names is not null");
    query.ParamByName("id").SetGuid(incidentId);
    query.Open();
    for (; !query.Eof() && !listed; query.Next())
      for (const auto& [name, size] : TIncidentCameraFileNames::GetVideoFileNames(query.Fields(0).AsString()))
        if (name == filename) listed = true;
  }
  if (!listed) throw EExceptionIncidentCamera(1);
  const fs::path folder = GetCameraFolder(incidentId);
  const fs::path path = folder / filename;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw EExceptionIncidentCamera(1);
  // The file itself must lie in the folder (no link leading elsewhere).
  const auto realFolder = fs::canonical(folder, ec);
  if (ec) throw EExceptionIncidentCamera(1);
  const auto realPath = fs::canonical(path, ec);
  if (ec || realPath.parent_path() != realFolder) throw EExceptionIncidentCamera(1);
  return path;
}

bool TIncidentCameras::CheckExists(const TGUID& incidentId, const TGUID& id) {
  return CheckExists(id, false, "eq(incident_id, \"" + incidentId.ToString() + "\")");
}

std::unique_ptr<TIncidentCameraImportVideoStatus> TIncidentCameras::ReturnImportVideoStatusStatus(const TGUID& id) {
  auto result = std::make_unique<TIncidentCameraImportVideoStatus>();
  if (const auto live = Playback().GetStatus(id)) {
    result->step = live->Step;
    result->start_export_progress = live->StartExportProgress;
    result->video_files_found = true;
    for (const auto& f : live->Files) {
      auto file = std::make_unique<TIncidentCameraImportVideoStatusFile>();
      file->step = f.Step;
      file->file_progress = f.Progress;
      file->file_name = f.Filename;
      file->file_size = f.FileSize;
      file->Status = TIncidentCameraImportVideoFileStatus::OK;
      result->files.push_back(std::move(file));
    }
    return result;
  }

  TQuery query(RequireThreadConnection());
  query.SQL().SetText(
      "select incident_id, vms_must_download_video, vms_video_file_names::text, vms_video_file_found, "
      "vms_error_message from incident_cameras where id = :id");
  query.ParamByName("id").SetGuid(id);
  query.Open();
  if (query.Eof()) return nullptr;
  const TGUID incidentId = query.Fields(0).AsGuid();
  const bool mustDownload = query.Fields(1).AsBoolean();
  const std::string names = query.Fields(2).IsNull() ? std::string() : query.Fields(2).AsString();
  result->error_message = query.Fields(4).IsNull() ? std::string() : query.Fields(4).AsString();
  if (!query.Fields(3).IsNull()) {
    result->video_files_found = query.Fields(3).AsBoolean();
    result->step = vms::TSentrovaPlaybackCameraStatusStep::Complete;
    result->start_export_progress = 100;
  } else {
    result->step = mustDownload ? vms::TSentrovaPlaybackCameraStatusStep::InQueue
                                : vms::TSentrovaPlaybackCameraStatusStep::Complete;
  }

  const auto files = TIncidentCameraFileNames::GetVideoFileNames(names);
  if (files.empty()) return result;
  const fs::path folder = GetCameraFolder(incidentId);
  for (const auto& [name, size] : files) {
    auto file = std::make_unique<TIncidentCameraImportVideoStatusFile>();
    file->step = vms::TSentrovaPlaybackCameraStatusFileStep::FileComplete;
    file->file_progress = 100;
    file->file_name = name;
    file->file_size = 0;
    file->Status = TIncidentCameraImportVideoFileStatus::Missing;
    std::error_code ec;
    if (vms::IsBareFileName(name) && fs::is_regular_file(folder / name, ec)) {
      const auto actual = static_cast<std::int64_t>(fs::file_size(folder / name, ec));
      if (!ec) {
        file->file_size = actual;
        file->Status = actual == size  ? TIncidentCameraImportVideoFileStatus::OK
                       : actual > size ? TIncidentCameraImportVideoFileStatus::Incomplete
                                       : TIncidentCameraImportVideoFileStatus::Inconsistent;
      }
    }
    result->files.push_back(std::move(file));
  }
  return result;
}

void TIncidentCameras::StartImportingVideosDownloadBroken() {
  TOwnedList<TIncidentCameraWithUserAllowed> rows;
  {
    TQuery query(RequireThreadConnection());
    // The export runs with the credentials of the user who added the camera. The last
    // attempt was written with the server's clock, so the window is measured with it.
    query.SQL().SetText(
        "select ic.*, ic.add_user_id as user_id from incident_cameras ic "
        "inner join incidents i on ic.incident_id = i.id "
        "where (ic.vms_must_download_video = true) and (ic.vms_video_file_found is null) "
        "and (not ic.server_id is null) and (not ic.start_datetime is null) and (not ic.end_datetime is null) "
        "and (ic.delete_datetime is null) "
        "and ((ic.vms_last_download_attempt is null) or (ic.vms_last_download_attempt + interval '10 minutes' <= :now)) "
        "order by ic.add_datetime, ic.id");
    query.ParamByName("now").SetDateTime(Now());
    query.Open();
    while (!query.Eof()) {
      auto item = std::make_unique<TIncidentCameraWithUserAllowed>();
      item->LoadFromFields(query);
      rows.push_back(std::move(item));
      query.Next();
    }
  }
  for (const auto& row : rows) {
    try {
      ExportCameraVideoFromSentrova(row->name, row->start_datetime, row->end_datetime, row->GetKey(),
                                    row->incident_id, *row->server_id, row->user_id);
    } catch (...) {
      core::LogError("The video export of camera " + row->GetKey().ToString() +
                         " was not restarted: " + CurrentExceptionText(),
                     kLogTag);
    }
  }
}

void TIncidentCameras::DeleteFilesAsync() {
  struct TRow {
    TGUID Id;
    TGUID IncidentId;
    std::optional<std::string> Names;
  };
  std::vector<TRow> rows;
  {
    TQuery query(RequireThreadConnection());
    query.SQL().SetText(
        "select id, incident_id, vms_video_file_names::text from incident_cameras where to_delete_file = :value");
    query.ParamByName("value").SetBoolean(true);
    query.Open();
    for (; !query.Eof(); query.Next())
      rows.push_back({query.Fields(0).AsGuid(), query.Fields(1).AsGuid(),
                      query.Fields(2).IsNull() ? std::nullopt : std::optional<std::string>(query.Fields(2).AsString())});
  }
  for (const auto& row : rows) {
    try {
      if (row.Names && !row.Names->empty()) {
        const fs::path folder = GetCameraFolder(row.IncidentId);
        for (const auto& name : BareNames(TIncidentCameraFileNames::GetVideoFileNames(*row.Names))) {
          std::error_code ec;
          const fs::path path = folder / name;
          if (!fs::exists(fs::symlink_status(path, ec))) continue;
          fs::remove(path, ec);
          if (ec) throw std::runtime_error("cannot delete " + path.string() + ": " + ec.message());
        }
      }
      TIncidentCameraDeleteAsyncRecord record;
      record.SetKey(row.Id);
      record.vms_video_file_names.reset();
      record.to_delete_file = false;
      record.UpdateRecord();
    } catch (...) {
      core::LogError("Files of removed camera " + row.Id.ToString() + " not deleted: " + CurrentExceptionText(),
                     kLogTag);
    }
  }
}

}  // namespace dossiva::server::model

#include "server/model/IncidentCameraExport.h"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "base/Utf.h"
#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/model/VMSServer.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::model {

using core::CurrentExceptionText;
using core::EExceptionNotFound;
using core::TQuery;
using platform::db::RequireThreadConnection;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTag = "cameras";
// The width of the column vms_error_message, in characters.
constexpr std::size_t kErrorMessageWidth = 100;

vms::TPlaybackDateTime ToPlaybackDateTime(TDateTimeValue value) {
  const std::time_t t = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
  std::tm local{};
  localtime_r(&t, &local);
  using namespace std::chrono;
  const local_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

// A row that waits for its export: asked to download, no outcome yet, not removed, with
// everything the export needs, and its last failure (if any) at least ten minutes ago.
// The last attempt was written with the server's clock, so the window is measured with it.
constexpr std::string_view kWaitingForExport =
    "(ic.vms_must_download_video = true) and (ic.vms_video_file_found is null) "
    "and (not ic.server_id is null) and (not ic.start_datetime is null) and (not ic.end_datetime is null) "
    "and (ic.delete_datetime is null) "
    "and ((ic.vms_last_download_attempt is null) or (ic.vms_last_download_attempt + interval '10 minutes' <= :now))";

TDateTimeValue Now() { return IncidentCameraServices().Now(); }

// Whether the camera's row still waits for its export, read afresh on the calling
// thread's connection.
bool WaitsForExport(const TGUID& cameraId) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select 1 from incident_cameras ic where ic.id = :id and " + std::string(kWaitingForExport));
  query.ParamByName("id").SetGuid(cameraId);
  query.ParamByName("now").SetDateTime(Now());
  query.Open();
  return !query.Eof();
}

// Whether a live camera of the incident other than cameraId lists the stored file name.
bool ListedByAnotherCamera(const TGUID& incidentId, const TGUID& cameraId, const std::string& name) {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText(
      "select 1 from incident_cameras where incident_id = :incident and id <> :id and delete_datetime is null "
      "and vms_video_file_names @> jsonb_build_array(jsonb_build_object('name', cast(:name as text)))");
  query.ParamByName("incident").SetGuid(incidentId);
  query.ParamByName("id").SetGuid(cameraId);
  query.ParamByName("name").SetString(name);
  query.Open();
  return !query.Eof();
}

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

  // The text names its cause first (the client's texts and the server's own are so
  // made), so what the column keeps of it still says what went wrong; the whole text
  // is in the log, written where the export failed.
  void OnExportFailed(const vms::TPlaybackId& cameraId, const std::string& errorMessage) override {
    std::optional<std::string> message;
    if (!errorMessage.empty()) message = base::FitToCharacters(errorMessage, kErrorMessageWidth);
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

void TIncidentCameraExports::ExportCameraVideoFromSentrova(const std::string& cameraName,
                                                           const std::optional<TDateTimeValue>& start,
                                                           const std::optional<TDateTimeValue>& end,
                                                           const TGUID& cameraId, const TGUID& incidentId,
                                                           const TGUID& serverId, const TGUID& userId) {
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
  request.SavePath = TIncidentCameras::GetCameraFolder(incidentId);
  request.FilePrefix = TIncidentCameras::StoredFilePrefix(cameraId);
  // The row is read again once the camera is reserved in the manager: an export of it
  // that ended since the caller read the row has written its outcome by then.
  Playback().StartExport(request, std::make_shared<TCameraExportHandler>(request.SavePath),
                         [&] { return WaitsForExport(cameraId); });
}

fs::path TIncidentCameraExports::GetFilePath(const TGUID& incidentId, const std::string& filename) {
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
  const fs::path folder = TIncidentCameras::GetCameraFolder(incidentId);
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

std::unique_ptr<TIncidentCameraImportVideoStatus> TIncidentCameraExports::ReturnImportVideoStatusStatus(
    const TGUID& id) {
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
  const fs::path folder = TIncidentCameras::GetCameraFolder(incidentId);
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

void TIncidentCameraExports::StartImportingVideosDownloadBroken() {
  TOwnedList<TIncidentCameraWithUserAllowed> rows;
  {
    TQuery query(RequireThreadConnection());
    // The export runs with the credentials of the user who added the camera.
    query.SQL().SetText(
        "select ic.*, ic.add_user_id as user_id from incident_cameras ic "
        "inner join incidents i on ic.incident_id = i.id where " +
        std::string(kWaitingForExport) + " order by ic.add_datetime, ic.id");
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

void TIncidentCameraExports::DeleteFilesAsync() {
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
        const fs::path folder = TIncidentCameras::GetCameraFolder(row.IncidentId);
        for (const auto& name : BareNames(TIncidentCameraFileNames::GetVideoFileNames(*row.Names))) {
          // A file stored under the server's name before the cameras had names of their
          // own may be listed by another camera of the incident too: it stays for that one.
          if (ListedByAnotherCamera(row.IncidentId, row.Id, name)) continue;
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

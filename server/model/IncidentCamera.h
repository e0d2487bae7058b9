#pragma once
// Incident cameras: the rows and their list. A camera row names a camera of a
// registered video-management server and a time span; it belongs to the first revision
// of its incident, so every revision lists the same cameras. When asked, the span is
// exported into the incident's camera folder (IncidentCameraExport.h). Removal is
// logical (with the administrator's password) and aborts the camera's export.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/model/CoreNames.h"
#include "server/vms/SentrovaPlayback.h"

namespace dossiva::server::model {

// The editable part of a camera; the body of an update.
class TIncidentCameraCustom : public TModel {
 public:
  std::optional<std::string> description;
  DOSSIVA_CLASS_INLINE(TIncidentCameraCustom, (TModel), (description))
};
inline TClassDecl TIncidentCameraCustom::ClassDecl() { return {"incident_cameras", {Field("description")}}; }

class TIncidentCameraVMSCustom : public TIncidentCameraCustom {
 public:
  std::string name;
  std::optional<TGUID> server_id;
  std::optional<TDateTimeValue> start_datetime;
  std::optional<TDateTimeValue> end_datetime;
  bool vms_must_download_video = false;
  TGUID incident_id;
  DOSSIVA_CLASS_INLINE(TIncidentCameraVMSCustom, (TIncidentCameraCustom),
                       (name, server_id, start_datetime, end_datetime, vms_must_download_video, incident_id))
};
inline TClassDecl TIncidentCameraVMSCustom::ClassDecl() {
  return {{},
          {Field("name").Required().Length(1, 50), Field("server_id").ShortGuid().ForeignKey("vms_servers"),
           Field("incident_id").NoJsonIn()}};
}

// One downloaded video file.
class TIncidentCameraVideoFile : public TObject {
 public:
  std::string file_name;
  std::int64_t file_size = 0;
  DOSSIVA_CLASS_INLINE(TIncidentCameraVideoFile, (TObject), (file_name, file_size))
};
inline TClassDecl TIncidentCameraVideoFile::ClassDecl() { return {}; }

class TIncidentCamera : public TIncidentCameraVMSCustom {
 public:
  TModelId id;
  // Built from the stored file list when a row is read; rendered as "vms_video_file_names".
  std::vector<std::unique_ptr<TIncidentCameraVideoFile>> Video_Files;
  std::optional<std::string> vms_video_file_names;  // the stored JSON array (not rendered)
  std::optional<bool> vms_video_file_found;
  std::optional<std::string> vms_error_message;
  TDateTimeValue add_datetime{};
  std::optional<TDateTimeValue> delete_datetime;
  TGUID add_user_id;
  std::optional<TGUID> delete_user_id;
  std::optional<std::string> delete_reason;

  // Fills Video_Files from vms_video_file_names.
  void BuildVideoFiles();

  DOSSIVA_CLASS_INLINE(TIncidentCamera, (TIncidentCameraVMSCustom),
                       (id, Video_Files, vms_video_file_names, vms_video_file_found, vms_error_message,
                        add_datetime, delete_datetime, add_user_id, delete_user_id, delete_reason))
};
inline TClassDecl TIncidentCamera::ClassDecl() {
  return {{},
          {
              Field("id").NoJsonIn(),
              Field("incident_id").NoJsonIn().ForeignKey("incidents"),
              Field("Video_Files").Json("vms_video_file_names").NoColumn().NoJsonIn().NoSchema(),
              Field("vms_video_file_names").NoJson().ReadOnly(),
              Field("vms_video_file_found").ReadOnly().NoJsonIn(),
              Field("vms_error_message").ReadOnly().NoJsonIn(),
              Field("add_datetime").NoJsonIn(),
              Field("delete_datetime").ReadOnly().NoJsonIn(),
              Field("add_user_id").NoJsonIn(),
              Field("delete_user_id").ReadOnly().NoJsonIn(),
              Field("delete_reason").ReadOnly().NoJsonIn(),
          }};
}

// The body of a removal.
class TIncidentCameraDelete : public TModel {
 public:
  std::optional<TDateTimeValue> delete_datetime;
  std::optional<TGUID> delete_user_id;
  std::string delete_reason;
  DOSSIVA_CLASS_INLINE(TIncidentCameraDelete, (TModel), (delete_datetime, delete_user_id, delete_reason))
};
inline TClassDecl TIncidentCameraDelete::ClassDecl() {
  return {"incident_cameras",
          {Field("delete_datetime").NoJson(), Field("delete_user_id").NoJson(),
           Field("delete_reason").Required().Max(500)}};
}

// The outcome columns of an export.
class TIncidentCameraFileNames : public TModel {
 public:
  TModelId id;
  std::optional<std::string> vms_video_file_names;
  std::optional<bool> vms_video_file_found;
  std::optional<std::string> vms_error_message;
  std::optional<TDateTimeValue> vms_last_download_attempt;
  DOSSIVA_CLASS_INLINE(TIncidentCameraFileNames, (TModel),
                       (id, vms_video_file_names, vms_video_file_found, vms_error_message, vms_last_download_attempt))

  using TFileList = std::vector<std::pair<std::string, std::int64_t>>;
  // The stored JSON array [{"name": ..., "size": ...}, ...]; none for an empty list.
  static std::optional<std::string> SetVideoFileNames(const TFileList& files);
  // The (name, size) pairs of a stored array, in order: elements without a text
  // "name" and an integer "size" are skipped; a text that is no array gives none.
  static TFileList GetVideoFileNames(std::string_view json);
};
inline TClassDecl TIncidentCameraFileNames::ClassDecl() { return {"incident_cameras"}; }

// How many camera rows name a server's camera (removed cameras included).
class TIncidentCameraUsed : public TModel {
 public:
  std::optional<TGUID> server_id;
  std::optional<std::string> server_name;
  std::string camera_name;
  std::int32_t count_cameras = 0;
  DOSSIVA_CLASS_INLINE(TIncidentCameraUsed, (TModel), (server_id, server_name, camera_name, count_cameras))
};
inline TClassDecl TIncidentCameraUsed::ClassDecl() {
  return {"incident_cameras", {Field("server_id").ShortGuid()}};
}

// Answered with the engine's standard error body: 1 (404) "Not found", 2 (409)
// "Invalid admin password".
class EExceptionIncidentCamera : public core::EAPIException {
 public:
  explicit EExceptionIncidentCamera(std::uint16_t code);
  const char* ClassName() const override { return "EExceptionIncidentCamera"; }
};

// ---- the list ------------------------------------------------------------------------------

// What the camera model takes from outside: the export manager and the clock (tests
// put their own in place; the defaults are the process-wide manager and the system
// clock).
struct TIncidentCameraServices {
  std::function<vms::TSentrovaPlayback&()> Playback;
  std::function<TDateTimeValue()> Now;
};
// The process-wide services (set before the server starts or a test runs).
TIncidentCameraServices& IncidentCameraServices();

class TIncidentCameras : public TModelList<TIncidentCamera> {
 public:
  using TModelList<TIncidentCamera>::ReturnItem;
  using TModelList<TIncidentCamera>::ReturnList;
  using TModelList<TIncidentCamera>::Delete;
  using TModelList<TIncidentCamera>::CheckExists;
  using TModelList<TIncidentCamera>::Insert;
  using TModelList<TIncidentCamera>::Update;

  // With the video to download: the server, the start and the end are required (1009).
  void CheckItem(TObject& item, TErrorResponsePtr& errorResponse) override;
  // The stored row with its file list (404 when missing).
  std::unique_ptr<TIncidentCamera> ReturnItem(const TGUID& key) override;

  // Stores the camera on the incident's first revision for the user and starts its
  // export when the video is to be downloaded. A deleted incident: 404; a camera that
  // cannot be stored otherwise: 406 / 1026. An export that cannot start is logged; the
  // row stays for the retry job.
  std::unique_ptr<TIncidentCamera> Insert(const TGUID& incidentId, TIncidentCamera& item, const TGUID& loggedUserId);
  // A change of the camera by a user with the edit right on its incident's type: 404
  // when missing, 400 / 1001 for a bad body, 406 / 1026 without the right or when the
  // database refuses the write.
  std::unique_ptr<TIncidentCamera> Update(const TGUID& key, TIncidentCameraCustom& body, const TGUID& userId);
  // Logical removal with the administrator's password: 409 (code 2) for a wrong
  // password, 406 / 1026 for any other failure (its incident deleted among them). The
  // camera's export is aborted.
  void Delete(const TGUID& key, const TIncidentCameraDelete& value, std::string_view password,
              const TGUID& loggedUserId);
  // Logical removal of every live camera of the incident's chain, on the thread's
  // connection (inside the caller's transaction); their exports are aborted.
  void Delete(const TGUID& incidentId, const std::string& reason, const TGUID& loggedUserId);
  // The live cameras of the incident's chain.
  TOwnedList<TIncidentCamera> ReturnList(const TGUID& incidentId);
  TOwnedList<TIncidentCameraUsed> ReturnCamerasUsed();
  bool CheckExists(const TGUID& incidentId, const TGUID& id);

  // "<storage>/incidents/<id without braces>/cameras".
  static std::filesystem::path GetCameraFolder(const TGUID& incidentId);
  // What the names of a camera's exported files begin with in the camera folder: the
  // camera id without braces and "_", so that cameras of one incident whose files have
  // the same name on the server never share a file. Files stored before the prefix lie
  // under the server's names; the rows list every file under its stored name.
  static std::string StoredFilePrefix(const TGUID& cameraId);
};

}  // namespace dossiva::server::model

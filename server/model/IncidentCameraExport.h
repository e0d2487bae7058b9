#pragma once
// The video exports of incident cameras and their files: an export through the
// process-wide export manager into the incident's camera folder
// ("<storage>/incidents/<incident id>/cameras/", each file under the camera's own
// prefix) with its outcome written back into the camera row from the export thread;
// the export's status; the download of a stored file; and the two periodic jobs, which
// restart the exports that never completed and delete the video files of removed
// cameras. One camera has at most one export, and a camera whose outcome is written is
// never exported again: the row is read afresh while the manager holds the camera.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/model/IncidentCamera.h"

namespace dossiva::server::model {

// A camera to export again, with the user whose credentials the export uses.
class TIncidentCameraWithUserAllowed : public TIncidentCameraVMSCustom {
 public:
  TModelId id;
  TGUID user_id;
  DOSSIVA_CLASS_INLINE(TIncidentCameraWithUserAllowed, (TIncidentCameraVMSCustom), (id, user_id))
};
inline TClassDecl TIncidentCameraWithUserAllowed::ClassDecl() { return {}; }

// ---- import status -----------------------------------------------------------------------

// What the file on disk says about a downloaded file: OK (the recorded size), Missing,
// Incomplete (larger than recorded), Inconsistent (smaller than recorded).
enum class TIncidentCameraImportVideoFileStatus { OK, Missing, Incomplete, Inconsistent };
BOOST_DESCRIBE_ENUM(TIncidentCameraImportVideoFileStatus, OK, Missing, Incomplete, Inconsistent)

class TIncidentCameraImportVideoStatusFile : public TObject {
 public:
  vms::TSentrovaPlaybackCameraStatusFileStep step = vms::TSentrovaPlaybackCameraStatusFileStep::FileInQueue;
  std::int32_t file_progress = 0;
  std::string file_name;
  std::int64_t file_size = 0;
  TIncidentCameraImportVideoFileStatus Status = TIncidentCameraImportVideoFileStatus::OK;
  DOSSIVA_CLASS_INLINE(TIncidentCameraImportVideoStatusFile, (TObject),
                       (step, file_progress, file_name, file_size, Status))
};
inline TClassDecl TIncidentCameraImportVideoStatusFile::ClassDecl() {
  return {{}, {Field("Status").Json("file_status")}};
}

class TIncidentCameraImportVideoStatus : public TObject {
 public:
  vms::TSentrovaPlaybackCameraStatusStep step = vms::TSentrovaPlaybackCameraStatusStep::InQueue;
  std::int32_t start_export_progress = 0;
  std::optional<bool> video_files_found;
  std::string error_message;
  std::vector<std::unique_ptr<TIncidentCameraImportVideoStatusFile>> files;
  DOSSIVA_CLASS_INLINE(TIncidentCameraImportVideoStatus, (TObject),
                       (step, start_export_progress, video_files_found, error_message, files))
};
inline TClassDecl TIncidentCameraImportVideoStatus::ClassDecl() { return {}; }

// A removed camera whose files wait for deletion.
class TIncidentCameraDeleteAsyncRecord : public TModel {
 public:
  TModelId id;
  std::optional<std::string> vms_video_file_names;
  bool to_delete_file = false;
  DOSSIVA_CLASS_INLINE(TIncidentCameraDeleteAsyncRecord, (TModel), (id, vms_video_file_names, to_delete_file))
};
inline TClassDecl TIncidentCameraDeleteAsyncRecord::ClassDecl() { return {"incident_cameras"}; }

class TIncidentCameraExports {
 public:
  // Starts the export of one camera's span; nothing happens without both instants, for
  // a user that is not imported from a video-management server, or when the row no
  // longer waits for an export (an outcome written, removed, failed less than ten
  // minutes ago) by the time the manager holds the camera.
  static void ExportCameraVideoFromSentrova(const std::string& cameraName, const std::optional<TDateTimeValue>& start,
                                            const std::optional<TDateTimeValue>& end, const TGUID& cameraId,
                                            const TGUID& incidentId, const TGUID& serverId, const TGUID& userId);
  // The stored video file `filename` of the incident's camera folder: the name must be
  // a bare file name listed by a live camera of the incident's chain and the file must
  // exist (404, code 1, otherwise).
  static std::filesystem::path GetFilePath(const TGUID& incidentId, const std::string& filename);
  // The export's live status while it is queued or running, else what the row and the
  // disk say; none when there is no such camera.
  static std::unique_ptr<TIncidentCameraImportVideoStatus> ReturnImportVideoStatusStatus(const TGUID& id);
  // Restarts the exports that never completed (failed ones ten minutes after their
  // last attempt). A row that fails is logged; the others go on.
  static void StartImportingVideosDownloadBroken();
  // Deletes the video files of removed cameras, except a file another live camera of the
  // incident lists too (stored before each camera had names of its own); a row that
  // fails stays for the next run.
  static void DeleteFilesAsync();
};

}  // namespace dossiva::server::model

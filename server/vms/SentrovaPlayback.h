#pragma once
// The process-wide manager of video exports: one thread per camera export, at most
// two transferring at a time in the whole process, a live status table per camera,
// and abort. The manager owns its threads and joins them (Stop, destructor).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Guid.h"
#include "server/vms/Sentrova.h"

namespace dossiva::server::vms {

// Camera and incident ids.
using TPlaybackId = base::TGUID;

enum class TSentrovaPlaybackCameraStatusStep { InQueue, StartingExport, DownloadingFiles, Complete };
BOOST_DESCRIBE_ENUM(TSentrovaPlaybackCameraStatusStep, InQueue, StartingExport, DownloadingFiles, Complete)
enum class TSentrovaPlaybackCameraStatusFileStep { FileInQueue, FileDownload, FileComplete };
BOOST_DESCRIBE_ENUM(TSentrovaPlaybackCameraStatusFileStep, FileInQueue, FileDownload, FileComplete)

struct TSentrovaPlaybackCameraStatusFile {
  TSentrovaPlaybackCameraStatusFileStep Step = TSentrovaPlaybackCameraStatusFileStep::FileInQueue;
  int Progress = 0;
  std::string Filename;
  std::int64_t FileSize = 0;
};

struct TSentrovaPlaybackCameraStatus {
  TPlaybackId CameraId;
  TPlaybackId IncidentId;
  TSentrovaPlaybackCameraStatusStep Step = TSentrovaPlaybackCameraStatusStep::InQueue;
  int StartExportProgress = 0;
  std::vector<TSentrovaPlaybackCameraStatusFile> Files;
};

// The live status of every queued or running export, keyed by camera id. Every
// operation holds the lock for its whole duration; an unknown id is ignored.
class TSentrovaPlaybackStatus {
 public:
  void Add(const TPlaybackId& cameraId, const TPlaybackId& incidentId);
  void Remove(const TPlaybackId& cameraId);
  void SetStep(const TPlaybackId& cameraId, TSentrovaPlaybackCameraStatusStep step);
  void SetStartExportProgress(const TPlaybackId& cameraId, int progress);
  void SetFiles(const TPlaybackId& cameraId, const TExportedFiles& files);
  void SetFileStep(const TPlaybackId& cameraId, const std::string& filename, TSentrovaPlaybackCameraStatusFileStep step);
  void SetFileProgress(const TPlaybackId& cameraId, const std::string& filename, int progress);
  void Reset(const TPlaybackId& cameraId);
  // A copy of the entry, or none.
  std::optional<TSentrovaPlaybackCameraStatus> GetStatus(const TPlaybackId& cameraId) const;

 private:
  TSentrovaPlaybackCameraStatusFile* FindFile(const TPlaybackId& cameraId, const std::string& filename);
  mutable std::mutex lock_;
  std::map<TPlaybackId, TSentrovaPlaybackCameraStatus> list_;
};

// Receives the outcome of an export, on the export thread, before the export is
// closed on the server. Not called for an aborted or stopped export. The camera keeps
// its export in the manager until the call returns, so an outcome written here is
// in place before another export of the camera can start.
class IPlaybackExportHandler {
 public:
  virtual ~IPlaybackExportHandler() = default;
  // files: the downloaded files (over 1024 bytes) under their stored names, with their
  // written sizes.
  virtual void OnExportCompleted(const TPlaybackId& cameraId, const TExportedFiles& files, bool videoFound) = 0;
  virtual void OnExportFailed(const TPlaybackId& cameraId, const std::string& errorMessage) = 0;
};

struct TPlaybackExportRequest {
  TPlaybackId IncidentID;
  TPlaybackId CameraID;
  std::string Address;
  int Port = 0;
  bool SSL = false;
  std::string Username;
  std::string Password;
  std::string CameraName;
  TPlaybackDateTime StartDateTime{};
  TPlaybackDateTime EndDateTime{};
  std::filesystem::path SavePath;
  // Each exported file is stored in SavePath as FilePrefix followed by its name on the
  // server. A prefix marks the names as the camera's own: a file already stored under
  // one is a leftover of an earlier export of the same camera that recorded no outcome,
  // and the download replaces it. Without a prefix such a file makes the download fail.
  std::string FilePrefix;
};

// Files of this size or smaller are not downloaded.
inline constexpr std::int64_t kMinExportedFileSize = 1024;

class TSentrovaPlayback {
 public:
  explicit TSentrovaPlayback(const TPlaybackOptions& options = {});
  ~TSentrovaPlayback();  // Stop()
  TSentrovaPlayback(const TSentrovaPlayback&) = delete;
  TSentrovaPlayback& operator=(const TSentrovaPlayback&) = delete;

  // The process-wide manager, created on first use.
  static TSentrovaPlayback& Global();
  // How many exports of the process wait for a place (at most two transfer at once).
  static int ExportsWaitingForPlace();

  // Queues one export and answers true; ignored (false, no handler call) when the
  // camera already has one, the manager is stopped, or stillWanted answers false.
  // stillWanted runs on the calling thread while the camera is reserved: no other export
  // of it starts meanwhile, and every earlier one has handed its outcome over, so it
  // can decide from what those outcomes wrote. What it raises reaches the caller, and
  // the export is not queued.
  bool StartExport(const TPlaybackExportRequest& request, std::shared_ptr<IPlaybackExportHandler> handler,
                   const std::function<bool()>& stillWanted = {});
  // Asks that camera's export to stop; a waiting export wakes at once.
  void AbortExport(const TPlaybackId& cameraId);
  std::optional<TSentrovaPlaybackCameraStatus> GetStatus(const TPlaybackId& cameraId) const;
  // Tells every export to stop, wakes the waiting ones and joins every thread. Later
  // StartExport calls are ignored. Safe to call more than once; not from a handler.
  // The host calls it in its orderly stop before the database connections go.
  void Stop();

  const TPlaybackOptions& Options() const { return options_; }

 private:
  struct TNode;
  void Run(TNode& node);
  bool Aborted(const TNode& node) const;
  void Finish(TNode& node);
  void ReapFinished();
  bool AcquirePlace(const TNode& node);
  void ReleasePlace();
  // Deletes the files an export has stored (by their stored names) and the temporary
  // file of the download under way, if any.
  static void DeleteExportFiles(const TNode& node, const std::vector<std::string>& stored,
                                const std::string* downloading);

  TPlaybackOptions options_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex lock_;  // guards dic_
  std::map<TPlaybackId, std::shared_ptr<TNode>> dic_;

  std::mutex threadsLock_;  // guards threads_
  std::list<std::shared_ptr<TNode>> threads_;

  TSentrovaPlaybackStatus status_;
};

}  // namespace dossiva::server::vms

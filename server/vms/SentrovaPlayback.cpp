/*
 * Runs camera video exports with one thread each. StartExport reserves the camera in dic_, adds
 * its status entry and starts a thread in Run. Run waits for one of the process-wide places in
 * TPlaybackSemaphore and starts the export on the server. It then downloads each file over 1024
 * bytes under FilePrefix plus its server name, hands the outcome to the handler and only then
 * calls Finish, which frees the camera. The export is closed and the place released afterwards,
 * and ReapFinished or Stop join the ended threads.
 */
#include "server/vms/SentrovaPlayback.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "server/core/Log.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::vms {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTag = "vms";


// The process-wide count of exports allowed to transfer at once. A waiter also wakes
// when its export is aborted or its manager stops (Wake).
struct TPlaybackSemaphore {
  std::mutex Lock;
  std::condition_variable Changed;
  // Starts at the default MaxConcurrentProcesses, 2, and is shared by every manager; a manager's
  // options_ do not change it.
  int Count = TPlaybackOptions{}.MaxConcurrentProcesses;
  int Waiting = 0;  // exports waiting for a place

  // A function-local static, built once on first use even when several threads call this together.
  static TPlaybackSemaphore& Instance() {
    static TPlaybackSemaphore semaphore;
    return semaphore;
  }
  // Returns false without taking a place when cancelled answers true, even if a place is free, so
  // a caller may call Release only after true. Waiting counts the callers inside, for
  // ExportsWaitingForPlace.
  template <typename Pred>
  bool Acquire(Pred cancelled) {
    std::unique_lock lock(Lock);
    ++Waiting;
    Changed.wait(lock, [&] { return Count > 0 || cancelled(); });
    --Waiting;
    if (cancelled()) return false;
    --Count;
    return true;
  }
  // notify_all, because a woken waiter that is cancelled takes no place; with notify_one it could
  // swallow the only notice while others keep sleeping.
  void Release() {
    {
      std::lock_guard lock(Lock);
      ++Count;
    }
    Changed.notify_all();
  }
  // Taking and dropping the lock first means a waiter that has just checked its predicate is
  // already blocked, so it cannot miss a flag set before this call.
  void Wake() {
    { std::lock_guard lock(Lock); }
    Changed.notify_all();
  }
};

}  // namespace

// ---- TSentrovaPlaybackStatus ----

void TSentrovaPlaybackStatus::Add(const TPlaybackId& cameraId, const TPlaybackId& incidentId) {
  // A camera already listed keeps its existing entry and incident id.
  std::lock_guard lock(lock_);
  if (list_.count(cameraId) != 0) return;
  TSentrovaPlaybackCameraStatus s;
  s.CameraId = cameraId;
  s.IncidentId = incidentId;
  list_.emplace(cameraId, std::move(s));
}

void TSentrovaPlaybackStatus::Remove(const TPlaybackId& cameraId) {
  std::lock_guard lock(lock_);
  list_.erase(cameraId);
}

void TSentrovaPlaybackStatus::SetStep(const TPlaybackId& cameraId, TSentrovaPlaybackCameraStatusStep step) {
  std::lock_guard lock(lock_);
  if (auto it = list_.find(cameraId); it != list_.end()) it->second.Step = step;
}

void TSentrovaPlaybackStatus::SetStartExportProgress(const TPlaybackId& cameraId, int progress) {
  std::lock_guard lock(lock_);
  if (auto it = list_.find(cameraId); it != list_.end()) it->second.StartExportProgress = progress;
}

// Appends rather than replaces; Run calls Reset, which empties Files, before its one SetFiles
// call.
void TSentrovaPlaybackStatus::SetFiles(const TPlaybackId& cameraId, const TExportedFiles& files) {
  std::lock_guard lock(lock_);
  auto it = list_.find(cameraId);
  if (it == list_.end()) return;
  for (const auto& f : files) {
    TSentrovaPlaybackCameraStatusFile file;
    file.Filename = f.Filename;
    file.FileSize = f.Size;
    it->second.Files.push_back(std::move(file));
  }
}

// Takes no lock: its callers hold lock_. Names match regardless of case and the first match wins,
// so two names differing only in case share one status entry.
TSentrovaPlaybackCameraStatusFile* TSentrovaPlaybackStatus::FindFile(const TPlaybackId& cameraId,
                                                                    const std::string& filename) {
  auto it = list_.find(cameraId);
  if (it == list_.end()) return nullptr;
  for (auto& f : it->second.Files)
    if (base::EqualsIgnoreCase(f.Filename, filename)) return &f;
  return nullptr;
}

void TSentrovaPlaybackStatus::SetFileStep(const TPlaybackId& cameraId, const std::string& filename,
                                          TSentrovaPlaybackCameraStatusFileStep step) {
  std::lock_guard lock(lock_);
  if (auto* f = FindFile(cameraId, filename)) f->Step = step;
}

void TSentrovaPlaybackStatus::SetFileProgress(const TPlaybackId& cameraId, const std::string& filename, int progress) {
  std::lock_guard lock(lock_);
  if (auto* f = FindFile(cameraId, filename)) f->Progress = progress;
}

void TSentrovaPlaybackStatus::Reset(const TPlaybackId& cameraId) {
  std::lock_guard lock(lock_);
  if (auto it = list_.find(cameraId); it != list_.end()) {
    it->second.Step = TSentrovaPlaybackCameraStatusStep::InQueue;
    it->second.StartExportProgress = 0;
    it->second.Files.clear();
  }
}

std::optional<TSentrovaPlaybackCameraStatus> TSentrovaPlaybackStatus::GetStatus(const TPlaybackId& cameraId) const {
  std::lock_guard lock(lock_);
  if (auto it = list_.find(cameraId); it != list_.end()) return it->second;
  return std::nullopt;
}

// ---- TSentrovaPlayback ----

struct TSentrovaPlayback::TNode {
  TPlaybackExportRequest Request;
  std::shared_ptr<IPlaybackExportHandler> Handler;
  std::atomic<bool> AbortExport{false};
  std::atomic<bool> Finished{false};
  bool Left = false;  // out of the manager and the status table (guarded by lock_)
  std::thread Thread;
};

TSentrovaPlayback::TSentrovaPlayback(const TPlaybackOptions& options) : options_(options) {}

TSentrovaPlayback::~TSentrovaPlayback() { Stop(); }

// Read under the semaphore's lock, but the number may change as soon as it returns.
int TSentrovaPlayback::ExportsWaitingForPlace() {
  auto& semaphore = TPlaybackSemaphore::Instance();
  std::lock_guard lock(semaphore.Lock);
  return semaphore.Waiting;
}

// Its static destructor runs Stop at process exit.
TSentrovaPlayback& TSentrovaPlayback::Global() {
  static TSentrovaPlayback manager;
  return manager;
}

bool TSentrovaPlayback::StartExport(const TPlaybackExportRequest& request,
                                    std::shared_ptr<IPlaybackExportHandler> handler,
                                    const std::function<bool()>& stillWanted) {
  // Joins threads that have already ended, so finished nodes do not pile up in threads_.
  ReapFinished();
  auto node = std::make_shared<TNode>();
  node->Request = request;
  node->Handler = std::move(handler);
  const TPlaybackId& camera = node->Request.CameraID;
  {
    std::lock_guard lock(lock_);
    if (stopping_ || dic_.count(camera) != 0) return false;
    // The camera is reserved from here: another start of it is ignored while this one
    // decides, and no export of it is left to hand an outcome over.
    dic_.emplace(camera, node);
  }
  bool wanted = true;
  // stillWanted runs without lock_; an AbortExport of this camera meanwhile finds the reservation
  // and sets the node's flag, which is checked below.
  if (stillWanted) {
    try {
      wanted = stillWanted();
    } catch (...) {
      std::lock_guard lock(lock_);
      // Erased only if the entry is still this node, since Stop may have cleared dic_ meanwhile.
      if (auto it = dic_.find(camera); it != dic_.end() && it->second == node) dic_.erase(it);
      throw;
    }
  }
  std::lock_guard lock(lock_);
  const auto it = dic_.find(camera);
  if (it == dic_.end() || it->second != node) return false;  // the manager stopped meanwhile
  if (!wanted || stopping_ || node->AbortExport) {
    dic_.erase(it);
    return false;
  }
  status_.Add(camera, request.IncidentID);
  try {
    // The thread gets a raw pointer; threads_ keeps the node alive until the join. lock_ is held
    // until this function returns, so Run cannot reach Finish before the node is listed.
    node->Thread = std::thread([this, n = node.get()] { Run(*n); });
  } catch (const std::exception& e) {
    dic_.erase(it);
    status_.Remove(camera);
    core::LogError(std::string("Unable to start a video export: ") + e.what(), kLogTag);
    return false;
  }
  // Listed only once its thread object is set, so that ReapFinished never joins a
  // thread object that is still being assigned.
  std::lock_guard threadsLock(threadsLock_);
  threads_.push_back(node);
  return true;
}

// An unknown camera is ignored. A running export sees the flag through OnCheckForAbort and the
// checks in Run; Wake makes a waiting one recheck at once.
void TSentrovaPlayback::AbortExport(const TPlaybackId& cameraId) {
  {
    std::lock_guard lock(lock_);
    auto it = dic_.find(cameraId);
    if (it == dic_.end()) return;
    it->second->AbortExport = true;
  }
  TPlaybackSemaphore::Instance().Wake();
}

std::optional<TSentrovaPlaybackCameraStatus> TSentrovaPlayback::GetStatus(const TPlaybackId& cameraId) const {
  return status_.GetStatus(cameraId);
}

// Clearing dic_ makes later AbortExport calls and Finish lookups find nothing. The joins happen
// outside both locks, because every export thread takes lock_ in Finish before it ends.
void TSentrovaPlayback::Stop() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    dic_.clear();  // the nodes stay alive in threads_ until joined
  }
  TPlaybackSemaphore::Instance().Wake();
  // Swapped out, so a second Stop, such as the destructor's, finds nothing left to join.
  std::list<std::shared_ptr<TNode>> nodes;
  {
    std::lock_guard threadsLock(threadsLock_);
    nodes.swap(threads_);
  }
  for (auto& n : nodes)
    if (n->Thread.joinable()) n->Thread.join();
}

// Only nodes whose Run has set Finished, its last step, are joined, so these joins do not wait on
// a transfer.
void TSentrovaPlayback::ReapFinished() {
  std::list<std::shared_ptr<TNode>> done;
  {
    std::lock_guard threadsLock(threadsLock_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      if ((*it)->Finished) {
        done.push_back(*it);
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& n : done)
    if (n->Thread.joinable()) n->Thread.join();
}

bool TSentrovaPlayback::Aborted(const TNode& node) const { return node.AbortExport || stopping_; }

// Takes the camera out of the manager and the status table, in one step so that a
// new export of the same camera cannot slip in between. An export that reports an
// outcome calls it only once the handler has returned.
void TSentrovaPlayback::Finish(TNode& node) {
  std::lock_guard lock(lock_);
  // Left makes repeated calls harmless: only the first erases and removes.
  if (node.Left) return;
  node.Left = true;
  auto it = dic_.find(node.Request.CameraID);
  // Erased only when the entry is still this node; after Stop it is gone already.
  if (it != dic_.end() && it->second.get() == &node) dic_.erase(it);
  status_.Remove(node.Request.CameraID);
}

void TSentrovaPlayback::DeleteExportFiles(const TNode& node, const std::vector<std::string>& stored,
                                          const std::string* downloading) {
  // Errors land in ec and are ignored, so one missing file does not stop the rest.
  std::error_code ec;
  for (const auto& name : stored) fs::remove(node.Request.SavePath / name, ec);
  if (downloading && IsBareFileName(*downloading))
    fs::remove(TSentrovaPlaybackCommandGetExportedFile::TempPath(node.Request.SavePath, *downloading), ec);
}

void TSentrovaPlayback::Run(TNode& node) {
  pthread_setname_np(pthread_self(), "vms export");
  const TPlaybackExportRequest& r = node.Request;
  const TPlaybackId& camera = r.CameraID;

  // The outcome is handed over while the camera still has its export here, so that no
  // new export of it starts before the outcome is in place.
  auto completed = [&](const TExportedFiles& files, bool videoFound) {
    if (node.Handler) {
      // Exceptions of the handler are logged and swallowed, so Finish still runs.
      try {
        node.Handler->OnExportCompleted(camera, files, videoFound);
      } catch (const std::exception& e) {
        core::LogError(std::string("Export completion handler failed: ") + e.what(), kLogTag);
      }
    }
    Finish(node);
  };
  auto failed = [&](const std::string& message) {
    core::LogWarning("Video export of camera " + camera.ToString() + " failed: " + message, kLogTag);
    if (node.Handler) {
      try {
        node.Handler->OnExportFailed(camera, message);
      } catch (const std::exception& e) {
        core::LogError(std::string("Export failure handler failed: ") + e.what(), kLogTag);
      }
    }
    Finish(node);
  };

  auto& semaphore = TPlaybackSemaphore::Instance();
  // A wait ended by an abort or Stop took no place, so this path must not call Release.
  if (!semaphore.Acquire([&] { return Aborted(node); })) {
    Finish(node);
    node.Finished = true;
    return;
  }

  // Outside the try so that an export the server has announced is closed however the body below
  // ends.
  std::string exportId;
  try {
    [&] {
      if (Aborted(node)) return Finish(node);
      // Drops whatever the entry held before this export got its place.
      status_.Reset(camera);
      status_.SetStep(camera, TSentrovaPlaybackCameraStatusStep::StartingExport);

      TExportedFiles files;
      {
        TSentrovaPlaybackCommandStartExport start(r.Address, r.Port, r.SSL, r.Username, r.Password);
        start.OnProgress = [&](int progress) { status_.SetStartExportProgress(camera, progress); };
        start.OnCheckForAbort = [&] { return Aborted(node); };
        std::string statusText;
        const TPlaybackError result = start.Execute(r.CameraName, r.StartDateTime, r.EndDateTime, r.SavePath,
                                                    options_, exportId, files, statusText);
        // An abort wins over the result: no handler is called.
        if (Aborted(node)) return Finish(node);
        if (result != TPlaybackError::peNoError) return failed(statusText);
      }

      // Example: sizes 800 and 5000 leave only the 5000-byte file; when every file is 1024 bytes
      // or less, nothing is downloaded and the outcome has videoFound false.
      std::erase_if(files, [](const TExportedFile& f) { return f.Size <= kMinExportedFileSize; });
      if (files.empty()) return completed(files, false);

      // The files under their stored names, as the status and the outcome give them.
      TExportedFiles stored = files;
      // With FilePrefix "cam7_", server file "a.mp4" is stored and reported as "cam7_a.mp4"; files
      // keeps the server names for the download requests.
      for (auto& file : stored) file.Filename = r.FilePrefix + file.Filename;
      status_.SetStep(camera, TSentrovaPlaybackCameraStatusStep::DownloadingFiles);
      status_.SetFiles(camera, stored);
      std::vector<std::string> written;  // what this export has stored so far
      for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& storedName = stored[i].Filename;
        if (Aborted(node)) {
          DeleteExportFiles(node, written, nullptr);
          return Finish(node);
        }
        status_.SetFileStep(camera, storedName, TSentrovaPlaybackCameraStatusFileStep::FileDownload);
        TSentrovaPlaybackCommandGetExportedFile get(r.Address, r.Port, r.SSL, r.Username, r.Password);
        get.StoredName = storedName;
        // As FilePrefix describes: with a prefix a leftover file of that name is replaced, without
        // one it makes the download fail.
        get.ReplaceExisting = !r.FilePrefix.empty();
        get.OnProgress = [&](const std::string&, int progress) {
          status_.SetFileProgress(camera, storedName, progress);
        };
        get.OnCheckForAbort = [&] { return Aborted(node); };
        std::string errorMessage;
        std::int64_t size = 0;
        const TPlaybackError result = get.Execute(exportId, files[i].Filename, r.SavePath, errorMessage, size);
        // Recorded before the abort check, so a file finished just as the export is aborted is
        // deleted too.
        if (result == TPlaybackError::peNoError) written.push_back(storedName);
        if (result != TPlaybackError::peNoError || Aborted(node)) {
          // On failure the current download's temporary file goes as well.
          DeleteExportFiles(node, written, result == TPlaybackError::peNoError ? nullptr : &storedName);
          if (Aborted(node)) return Finish(node);
          return failed(errorMessage);
        }
        // The outcome carries the size written, not the one the server announced.
        stored[i].Size = size;
        status_.SetFileStep(camera, storedName, TSentrovaPlaybackCameraStatusFileStep::FileComplete);
      }
      completed(stored, true);
    }();
  } catch (const std::exception& e) {
    // Only allocation and similar failures get here; the export still ends cleanly.
    core::LogError(std::string("Export thread failed: ") + e.what(), kLogTag);
    // No handler call here; the camera is freed all the same.
    Finish(node);
  }

  // Runs after Finish, so a new export of the same camera may already have started meanwhile.
  if (!exportId.empty()) {
    try {
      TSentrovaPlaybackCommandCloseExport close(r.Address, r.Port, r.SSL, r.Username, r.Password);
      close.Execute(exportId, VmsConnectionSettings().CloseTimeout);
    } catch (const std::exception& e) {
      core::LogWarning(std::string("Closing the export on the video-management server failed: ") + e.what(),
                       kLogTag);
    }
  }
  // Released after the close, so the close still counts against the limit of places.
  semaphore.Release();
  // Set last, so a join that ReapFinished or Stop starts on seeing it waits only for this return.
  node.Finished = true;
}

}  // namespace dossiva::server::vms

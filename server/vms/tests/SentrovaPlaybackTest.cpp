/*
 * Runs TSentrovaPlayback against the in-process TStandInVms server. Each test first sets the
 * server's behaviour: which files an export offers, which downloads stall or come back short, and
 * whether the start call stalls or is refused. Exports report to a handler that records every
 * callback under a mutex. Tests wait on those outcomes or poll GetStatus, then call Stop before
 * checking files and server requests, so no export thread is still writing. The checks cover the
 * over-1024-byte filter, status progress, clean-up after abort or failure, file prefixes, refused
 * file names, the two-export limit and the stillWanted callback.
 */
#include "server/vms/SentrovaPlayback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <set>
#include <thread>

#include "testing/TempFolder.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::vms {
namespace {

using namespace testing;
using namespace std::chrono;
namespace fs = std::filesystem;

// One callback result. Completed tells which callback produced it: Files and VideoFound are filled
// only on completion, Error only on failure.
struct TOutcome {
  bool Completed = false;
  TPlaybackId CameraId;
  TExportedFiles Files;
  bool VideoFound = false;
  std::string Error;
};

// Keeps outcomes in callback order so tests can index them by the order in which exports finished.
class TRecordingHandler : public IPlaybackExportHandler {
 public:
  void OnExportCompleted(const TPlaybackId& cameraId, const TExportedFiles& files, bool videoFound) override {
    Add({true, cameraId, files, videoFound, {}});
  }
  void OnExportFailed(const TPlaybackId& cameraId, const std::string& errorMessage) override {
    Add({false, cameraId, {}, false, errorMessage});
  }
  // The count is cumulative, so WaitFor(2) after WaitFor(1) waits for one more outcome. The
  // predicate is checked under the lock, so a notify that arrives before the wait is not lost. It
  // returns false on timeout, which tests wrap in ASSERT_TRUE.
  bool WaitFor(std::size_t count, milliseconds timeout = seconds(30)) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return outcomes_.size() >= count; });
  }
  // Returns a copy, so the caller can read it while export threads keep appending.
  std::vector<TOutcome> Outcomes() {
    std::lock_guard lock(lock_);
    return outcomes_;
  }

 private:
  // The scope releases the mutex before notify_all, so a woken waiter does not immediately block
  // on it again.
  void Add(TOutcome o) {
    {
      std::lock_guard lock(lock_);
      outcomes_.push_back(std::move(o));
    }
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<TOutcome> outcomes_;
};

// Holds the export thread in its completion call until released.
class TBlockingHandler : public TRecordingHandler {
 public:
  // Signals entry, then parks the export thread inside its completion call until Release. It uses
  // its own mutex and condition variable, separate from the base class's, and unlocks before
  // forwarding so it never holds both.
  void OnExportCompleted(const TPlaybackId& cameraId, const TExportedFiles& files, bool videoFound) override {
    std::unique_lock lock(lock_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    lock.unlock();
    TRecordingHandler::OnExportCompleted(cameraId, files, videoFound);
  }
  // Times out after 30 seconds and returns false, so a hung export fails the test instead of
  // blocking it.
  bool WaitEntered() {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, seconds(30), [&] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// Polls every 10 ms for state that has no notification, such as GetStatus or the static waiting
// counter. The predicate is tried before the first sleep, and the function returns false once the
// deadline has passed.
template <typename Pred>
bool WaitUntil(Pred pred, milliseconds timeout = seconds(30)) {
  const auto end = steady_clock::now() + timeout;
  while (!pred()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// Every request carries this incident id; the status test reads it back.
const base::TGUID kIncident = base::TGUID::Parse("{11111111-2222-3333-4444-555555555555}");

// A fixed id per test camera name ("cam1" .. "cam9", "other").
base::TGUID Id(const std::string& camera) {
  // Only the last character of the name is used, with "other" mapped to '0'. For example, "cam3"
  // gives an id ending in 3, so each test camera gets a distinct, repeatable id.
  const char digit = camera == "other" ? '0' : camera.back();
  return base::TGUID::Parse(std::string("{C0000000-0000-0000-0000-00000000000") + digit + "}");
}

// Each byte is seed + 3·i, truncated to char. For example, Bytes(3, 'a') gives "adg". Different
// seeds give different contents, so tests can tell which export wrote a file.
std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 3);
  return s;
}

// Reads in binary mode so bytes compare unchanged. A missing file reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class VmsSentrovaPlayback : public ::testing::Test {
 protected:
  // Runs before every test, so each export in the test uses the test connection settings.
  void SetUp() override { UseTestConnectionSettings(); }

  // Targets the local server's port with a fixed ten-minute window. CameraName "Camera <name>" is
  // the Camera value the server sees and the key into CameraExports. SavePath is a per-camera
  // subfolder unless a test overrides it.
  TPlaybackExportRequest Request(const std::string& camera) const {
    TPlaybackExportRequest r;
    r.IncidentID = kIncident;
    r.CameraID = Id(camera);
    r.Address = "127.0.0.1";
    r.Port = server_.Port();
    r.Username = "admin";
    r.Password = "secret";
    r.CameraName = "Camera " + camera;
    r.StartDateTime = local_days{year{2024} / 5 / 6} + hours{8};
    r.EndDateTime = r.StartDateTime + minutes{10};
    r.SavePath = dir_.Path() / camera;
    return r;
  }
  // Counts only requests with the given status (200 by default), so refused or failed calls on the
  // path are left out.
  std::size_t Count(std::string_view path, int status = 200) const {
    std::size_t n = 0;
    for (const auto& r : server_.Requests(std::string(path)))
      if (r.Status == status) ++n;
    return n;
  }
  // Holds Camera parameter values, so its entries look like "Camera cam1", not the bare test name.
  std::set<std::string> StartedCameras() const {
    std::set<std::string> cameras;
    for (const auto& r : server_.Requests(std::string(TSentrovaCommand::kStartExportPath)))
      if (r.Status == 200) cameras.insert(r.Params.at("Camera"));
    return cameras;
  }

  TStandInVms server_;
  TTempFolder dir_;
};

// Sizes are 500, 2048, 100, 4096 and 1024 bytes. Only 2048 and 4096 are strictly over 1024, so the
// file of exactly 1024 is skipped too.
TEST_F(VmsSentrovaPlayback, ExportDownloadsOnlyFilesOver1024BytesAndClosesTheExport) {
  TStandInBehaviour b;
  b.Files = {{"a.mp4", Bytes(500, 'a'), {}}, {"b.mp4", Bytes(2048, 'b'), {}}, {"c.mp4", Bytes(100, 'c'), {}},
             {"d.mp4", Bytes(4096, 'd'), {}}, {"e.mp4", Bytes(1024, 'e'), {}}};
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  playback.Stop();  // joins: the export is closed by now

  // at(0) throws if no outcome was recorded.
  const auto outcome = handler->Outcomes().at(0);
  ASSERT_TRUE(outcome.Completed) << outcome.Error;
  EXPECT_EQ(outcome.CameraId, Id("cam1"));
  EXPECT_TRUE(outcome.VideoFound);
  EXPECT_EQ(outcome.Files, (TExportedFiles{{"b.mp4", 2048}, {"d.mp4", 4096}}));
  const fs::path folder = dir_.Path() / "cam1";
  EXPECT_EQ(fs::file_size(folder / "b.mp4"), 2048u);
  EXPECT_EQ(fs::file_size(folder / "d.mp4"), 4096u);
  EXPECT_FALSE(fs::exists(folder / "a.mp4"));

  const auto downloads = server_.Requests(std::string(TSentrovaCommand::kGetExportedFilePath));
  std::vector<std::string> names;
  for (const auto& r : downloads)
    if (r.Status == 200) names.push_back(r.Params.at("Filename"));
  // Downloads follow the server's file order and skip every small file, without even requesting
  // it.
  EXPECT_EQ(names, (std::vector<std::string>{"b.mp4", "d.mp4"}));
  const auto closes = server_.Requests(std::string(TSentrovaCommand::kCloseExportPath));
  ASSERT_EQ(Count(TSentrovaCommand::kCloseExportPath), 1u);
  // "export-0001" is the session id the server handed out for this export's start. The close must
  // name it.
  EXPECT_EQ(closes.back().Params.at("SessionID"), "export-0001");
  // A finished export leaves no status behind.
  EXPECT_FALSE(playback.GetStatus(Id("cam1")));
}

// 1024 is not over the limit, so neither file counts. The export still completes, with VideoFound
// false and no downloads, and the session is still closed.
TEST_F(VmsSentrovaPlayback, ExportWithOnlySmallFilesFindsNoVideo) {
  TStandInBehaviour b;
  b.Files = {{"a.mp4", Bytes(1024, 'a'), {}}, {"b.mp4", Bytes(10, 'b'), {}}};
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  playback.Stop();
  const auto outcome = handler->Outcomes().at(0);
  EXPECT_TRUE(outcome.Completed);
  EXPECT_FALSE(outcome.VideoFound);
  EXPECT_TRUE(outcome.Files.empty());
  EXPECT_EQ(Count(TSentrovaCommand::kGetExportedFilePath), 0u);
  EXPECT_EQ(Count(TSentrovaCommand::kCloseExportPath), 1u);
}

TEST_F(VmsSentrovaPlayback, StatusWhileDownloadingThenAbortCleansUp) {
  TStandInBehaviour b;
  // d.mp4 stalls partway; with 40000 bytes, half is 20000, which shows as progress 50.
  b.Files = {{"b.mp4", Bytes(2048, 'b'), {}}, {"d.mp4", Bytes(40000, 'd'), {}}};
  b.StallFiles = {"d.mp4"};
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(server_.WaitForStall(1, seconds(30)));
  // The stalled download has received half of its bytes.
  ASSERT_TRUE(WaitUntil([&] {
    auto s = playback.GetStatus(Id("cam1"));
    // Files[1] is d.mp4, the second file in server order.
    return s && s->Files.size() == 2 && s->Files[1].Progress == 50;
  }));
  const auto status = *playback.GetStatus(Id("cam1"));
  EXPECT_EQ(status.CameraId, Id("cam1"));
  EXPECT_EQ(status.IncidentId, kIncident);
  EXPECT_EQ(status.Step, TSentrovaPlaybackCameraStatusStep::DownloadingFiles);
  EXPECT_EQ(status.StartExportProgress, 100);
  EXPECT_EQ(status.Files[0].Step, TSentrovaPlaybackCameraStatusFileStep::FileComplete);
  EXPECT_EQ(status.Files[0].FileSize, 2048);
  EXPECT_EQ(status.Files[1].Step, TSentrovaPlaybackCameraStatusFileStep::FileDownload);
  EXPECT_EQ(status.Files[1].Filename, "d.mp4");
  EXPECT_EQ(status.Files[1].FileSize, 40000);
  EXPECT_FALSE(playback.GetStatus(Id("other")));

  const fs::path folder = dir_.Path() / "cam1";
  EXPECT_TRUE(fs::exists(folder / "b.mp4"));
  // A download in progress is stored under the .dvstransf extension until it finishes.
  EXPECT_TRUE(fs::exists(folder / "d.dvstransf"));

  // Abort removes the completed b.mp4 and the partial file, sends one close and reports no outcome
  // to the handler.
  playback.AbortExport(Id("cam1"));
  ASSERT_TRUE(WaitUntil([&] { return !playback.GetStatus(Id("cam1")); }));
  playback.Stop();
  EXPECT_TRUE(handler->Outcomes().empty());
  EXPECT_FALSE(fs::exists(folder / "b.mp4"));
  EXPECT_FALSE(fs::exists(folder / "d.dvstransf"));
  EXPECT_FALSE(fs::exists(folder / "d.mp4"));
  EXPECT_EQ(Count(TSentrovaCommand::kCloseExportPath), 1u);

  // Once ended, the camera can be exported again.
  TSentrovaPlayback again;
  // A fresh manager with the stall removed shows that the aborted export left nothing that blocks
  // cam1. The handler is still empty, so WaitFor(1) waits for the new outcome.
  TStandInBehaviour quick = b;
  quick.StallFiles.clear();
  server_.SetBehaviour(quick);
  again.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  EXPECT_TRUE(handler->Outcomes().at(0).Completed) << handler->Outcomes().at(0).Error;
}

TEST_F(VmsSentrovaPlayback, FailedDownloadDeletesTheExportsFiles) {
  TStandInBehaviour b;
  // f2 comes back short, so the export fails after storing f1 and before asking for f3.
  b.Files = {{"f1.mp4", Bytes(3000, '1'), {}}, {"f2.mp4", Bytes(3000, '2'), {}}, {"f3.mp4", Bytes(3000, '3'), {}}};
  b.ShortFiles = {"f2.mp4"};
  server_.SetBehaviour(b);
  const fs::path folder = dir_.Path() / "cam1";
  fs::create_directories(folder);
  { std::ofstream(folder / "other-export.mp4") << "keep me"; }

  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  playback.Stop();
  const auto outcome = handler->Outcomes().at(0);
  EXPECT_FALSE(outcome.Completed);
  EXPECT_EQ(outcome.Error, "Received incomplete file");
  EXPECT_FALSE(fs::exists(folder / "f1.mp4"));
  EXPECT_FALSE(fs::exists(folder / "f2.dvstransf"));
  EXPECT_TRUE(fs::exists(folder / "other-export.mp4"));
  // Two downloads: f1 in full and the short f2.
  EXPECT_EQ(Count(TSentrovaCommand::kGetExportedFilePath), 2u);  // f3 never asked for
  EXPECT_EQ(Count(TSentrovaCommand::kCloseExportPath), 1u);
}

// Two exports into one folder whose server files have the same name: the second one
// cannot store its file, and its clean-up leaves the first export's file alone.
TEST_F(VmsSentrovaPlayback, AFailedExportDeletesOnlyWhatItWrote) {
  TStandInBehaviour b;
  // cam1 stores same.mp4 first. cam2 then stores own.mp4 and hits same.mp4 already in the shared
  // folder.
  b.CameraExports["Camera cam1"] = {{{"same.mp4", Bytes(3000, '1'), {}}}, {}};
  b.CameraExports["Camera cam2"] = {{{"own.mp4", Bytes(2000, '2'), {}}, {"same.mp4", Bytes(3000, '2'), {}}}, {}};
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  auto second = Request("cam2");
  // Both exports now write into cam1's folder.
  second.SavePath = Request("cam1").SavePath;
  playback.StartExport(second, handler);
  ASSERT_TRUE(handler->WaitFor(2));
  playback.Stop();

  const auto outcomes = handler->Outcomes();
  ASSERT_TRUE(outcomes[0].Completed) << outcomes[0].Error;
  EXPECT_FALSE(outcomes[1].Completed);
  EXPECT_NE(outcomes[1].Error.find("File exists"), std::string::npos) << outcomes[1].Error;
  const fs::path folder = dir_.Path() / "cam1";
  // The clean-up removed cam2's own.mp4 and partial file but left cam1's file with its original
  // bytes.
  EXPECT_TRUE(ReadFile(folder / "same.mp4") == Bytes(3000, '1'));
  EXPECT_FALSE(fs::exists(folder / "own.mp4"));
  EXPECT_FALSE(fs::exists(folder / "same.dvstransf"));
}

// While an export's outcome is handed over, the camera still has its export: a second
// start is ignored, so the outcome stays the last word and the stored file stays.
TEST_F(VmsSentrovaPlayback, StartWhileTheOutcomeIsHandedOverIsIgnored) {
  TStandInBehaviour b;
  b.Files = {{"a.mp4", Bytes(3000, 'a'), {}}};
  server_.SetBehaviour(b);
  auto blocking = std::make_shared<TBlockingHandler>();
  auto second = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), blocking);
  // The blocking handler keeps the first export inside its completion call, so cam1 still counts
  // as exporting.
  ASSERT_TRUE(blocking->WaitEntered());
  playback.StartExport(Request("cam1"), second);
  EXPECT_TRUE(playback.GetStatus(Id("cam1")));
  blocking->Release();
  ASSERT_TRUE(WaitUntil([&] { return !playback.GetStatus(Id("cam1")); }));
  playback.Stop();

  // Only one start request reached the server, so the second StartExport sent nothing.
  EXPECT_EQ(Count(TSentrovaCommand::kStartExportPath), 1u);
  EXPECT_TRUE(second->Outcomes().empty());
  ASSERT_EQ(blocking->Outcomes().size(), 1u);
  EXPECT_TRUE(blocking->Outcomes()[0].Completed);
  EXPECT_EQ(fs::file_size(dir_.Path() / "cam1" / "a.mp4"), 3000u);
}

// The caller's last word before an export starts: asked while the camera is reserved
// (another start of it is ignored meanwhile); false or a failure queues nothing and
// leaves the camera free.
TEST_F(VmsSentrovaPlayback, StillWantedDecidesWhileTheCameraIsReserved) {
  TStandInBehaviour b;
  b.Files = {{"a.mp4", Bytes(3000, 'a'), {}}};
  server_.SetBehaviour(b);
  const struct {
    const char* Name;
    int Answer;  // 0: false, 1: true, 2: raises
    bool Queued;
  } cases[] = {{"not wanted", 0, false}, {"raises", 2, false}, {"wanted", 1, true}};
  TSentrovaPlayback playback;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto handler = std::make_shared<TRecordingHandler>();
    bool inner = true;
    // The nested StartExport runs while the outer call has the camera reserved, so it must return
    // false in every case.
    auto stillWanted = [&] {
      inner = playback.StartExport(Request("cam1"), handler);
      // The exception is expected to pass out of the outer StartExport unchanged.
      if (c.Answer == 2) throw std::runtime_error("row unreadable");
      return c.Answer == 1;
    };
    bool queued = false;
    try {
      queued = playback.StartExport(Request("cam1"), handler, stillWanted);
      EXPECT_NE(c.Answer, 2);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(c.Answer, 2);
      EXPECT_STREQ(e.what(), "row unreadable");
    }
    EXPECT_EQ(queued, c.Queued);
    EXPECT_FALSE(inner);
    if (c.Queued) ASSERT_TRUE(handler->WaitFor(1));
    // After each case the camera must be free again before the next case reserves it.
    ASSERT_TRUE(WaitUntil([&] { return !playback.GetStatus(Id("cam1")); }));
    EXPECT_EQ(handler->Outcomes().size(), c.Queued ? 1u : 0u);
    EXPECT_EQ(Count(TSentrovaCommand::kStartExportPath), c.Queued ? 1u : 0u);
  }
}

// Files stored under the request's prefix: cameras whose server files have the same
// name share a folder without touching each other's files; a leftover under the
// camera's own name is replaced, and a failed export removes only what it stored.
TEST_F(VmsSentrovaPlayback, FilesAreStoredUnderThePrefixOfTheirCamera) {
  TStandInBehaviour b;
  b.CameraExports["Camera cam1"] = {{{"v.mp4", Bytes(3000, '1'), {}}}, {}};
  b.CameraExports["Camera cam2"] = {{{"v.mp4", Bytes(4000, '2'), {}}}, {}};
  // The second list names cam3's v.mp4, which the test expects to end in "Received incomplete
  // file". So cam3 stores w.mp4 first and then fails.
  b.CameraExports["Camera cam3"] = {{{"w.mp4", Bytes(2000, '3'), {}}, {"v.mp4", Bytes(5000, '3'), {}}}, {"v.mp4"}};
  server_.SetBehaviour(b);
  const fs::path folder = dir_.Path() / "shared";
  fs::create_directories(folder);
  { std::ofstream(folder / "v.mp4") << "stored under the server's name"; }
  { std::ofstream(folder / "c2_v.mp4") << "leftover of cam2"; }
  const auto request = [&](const std::string& camera, const std::string& prefix) {
    auto r = Request(camera);
    r.SavePath = folder;
    r.FilePrefix = prefix;
    return r;
  };
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  std::size_t outcomes = 0;
  // The exports run one after another, each waited for, so they never overlap in the shared
  // folder.
  for (const auto& [camera, prefix] : {std::pair{"cam1", "c1_"}, {"cam2", "c2_"}, {"cam3", "c3_"}}) {
    EXPECT_TRUE(playback.StartExport(request(camera, prefix), handler));
    ASSERT_TRUE(handler->WaitFor(++outcomes));
  }
  playback.Stop();

  const auto o = handler->Outcomes();
  EXPECT_EQ(o[0].Files, (TExportedFiles{{"c1_v.mp4", 3000}}));
  EXPECT_EQ(o[1].Files, (TExportedFiles{{"c2_v.mp4", 4000}}));
  EXPECT_FALSE(o[2].Completed);
  EXPECT_EQ(o[2].Error, "Received incomplete file");
  // Stored names are the prefix plus the server's name. The 4000-byte result in c2_v.mp4 shows the
  // leftover was overwritten.
  EXPECT_TRUE(ReadFile(folder / "c1_v.mp4") == Bytes(3000, '1'));
  EXPECT_TRUE(ReadFile(folder / "c2_v.mp4") == Bytes(4000, '2'));
  EXPECT_EQ(ReadFile(folder / "v.mp4"), "stored under the server's name");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  // c3_w.mp4 was removed by cam3's failure, and the unprefixed v.mp4 was never touched.
  EXPECT_EQ(names, (std::set<std::string>{"c1_v.mp4", "c2_v.mp4", "v.mp4"}));
  for (const auto& r : server_.Requests(std::string(TSentrovaCommand::kGetExportedFilePath)))
    if (r.Status == 200) EXPECT_TRUE(r.Params.at("Filename") == "v.mp4" || r.Params.at("Filename") == "w.mp4");
}

TEST_F(VmsSentrovaPlayback, RefusedOrUnsafeExportsReportTheServersText) {
  TStandInBehaviour b;
  b.StartRefusal = "Camera not found";
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(handler->WaitFor(1));
  // The server's refusal text becomes the failure message as it is.
  EXPECT_EQ(handler->Outcomes().at(0).Error, "Camera not found");

  // A file name that would leave the folder is refused before anything is written.
  b.StartRefusal.clear();
  // ok.mp4 comes first in the list, yet it is not written either, so names are checked before any
  // download.
  b.Files = {{"ok.mp4", Bytes(3000, 'o'), {}}, {"../escape.mp4", Bytes(3000, 'x'), {}}};
  server_.SetBehaviour(b);
  playback.StartExport(Request("cam2"), handler);
  ASSERT_TRUE(handler->WaitFor(2));
  playback.Stop();
  EXPECT_EQ(handler->Outcomes().at(1).Error, "Invalid file name");
  EXPECT_FALSE(fs::exists(dir_.Path() / "escape.mp4"));
  EXPECT_FALSE(fs::exists(dir_.Path() / "cam2" / "ok.mp4"));
  // The refused start got no session id, so there was nothing to close.
  EXPECT_EQ(Count(TSentrovaCommand::kCloseExportPath), 1u);  // only the export that got an id
}

TEST_F(VmsSentrovaPlayback, AtMostTwoRunAndAbortFreesAPlace) {
  TStandInBehaviour b;
  // The server holds every start request, so each export that reaches it stays running.
  b.StallStartExport = true;
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  for (const char* camera : {"cam1", "cam2", "cam3"}) playback.StartExport(Request(camera), handler);
  ASSERT_TRUE(server_.WaitForStall(2, seconds(30)));
  // The third export has reached the limit and waits there.
  ASSERT_TRUE(WaitUntil([] { return TSentrovaPlayback::ExportsWaitingForPlace() == 1; }));
  EXPECT_EQ(StartedCameras().size(), 2u);
  // Which camera waits depends on thread timing, so it is found through its InQueue status.
  const auto queued = [&] {
    for (const char* c : {"cam1", "cam2", "cam3"}) {
      auto s = playback.GetStatus(Id(c));
      if (s && s->Step == TSentrovaPlaybackCameraStatusStep::InQueue) return std::string(c);
    }
    return std::string();
  }();
  ASSERT_FALSE(queued.empty());

  // A second request for a running camera changes nothing.
  auto other = std::make_shared<TRecordingHandler>();
  // Only one camera is queued, so whichever of cam1 and cam2 is not queued must be running.
  std::string running = queued == "cam1" ? "cam2" : "cam1";
  playback.StartExport(Request(running), other);

  playback.AbortExport(Id(running));
  // The third stall shows that the queued export has reached the server.
  ASSERT_TRUE(server_.WaitForStall(3, seconds(30)));  // the queued one got the place
  EXPECT_EQ(StartedCameras().size(), 3u);
  EXPECT_TRUE(WaitUntil([&] { return !playback.GetStatus(Id(running)); }));

  // Stopped exports report no outcome to either handler.
  playback.Stop();  // ends the two stalled exports
  EXPECT_TRUE(handler->Outcomes().empty());
  EXPECT_TRUE(other->Outcomes().empty());
  for (const char* c : {"cam1", "cam2", "cam3"}) EXPECT_FALSE(playback.GetStatus(Id(c))) << c;
  // Later requests are ignored.
  playback.StartExport(Request("cam4"), handler);
  EXPECT_FALSE(playback.GetStatus(Id("cam4")));
}

TEST_F(VmsSentrovaPlayback, QueuedExportWakesOnAbortAndOnStop) {
  TStandInBehaviour b;
  b.StallStartExport = true;
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  {
    TSentrovaPlayback playback;
    // With four cameras and room for two, two reach the server and two wait.
    for (const char* camera : {"cam1", "cam2", "cam3", "cam4"}) playback.StartExport(Request(camera), handler);
    ASSERT_TRUE(server_.WaitForStall(2, seconds(30)));
    std::vector<std::string> waiting;
    for (const char* c : {"cam1", "cam2", "cam3", "cam4"})
      if (StartedCameras().count(std::string("Camera ") + c) == 0) waiting.push_back(c);
    ASSERT_EQ(waiting.size(), 2u);
    playback.AbortExport(Id(waiting[0]));
    EXPECT_TRUE(WaitUntil([&] { return !playback.GetStatus(Id(waiting[0])); }));
    // Aborting one waiting export leaves the other one waiting.
    EXPECT_TRUE(playback.GetStatus(Id(waiting[1])));
    // The destructor stops the manager: the other waiting export and both running
    // ones end, and every thread is joined.
  }
  EXPECT_TRUE(handler->Outcomes().empty());
  // The export still waiting at destruction never reached the server.
  EXPECT_EQ(StartedCameras().size(), 2u);
}

TEST_F(VmsSentrovaPlayback, ReleasedStallsEndInFailures) {
  TStandInBehaviour b;
  b.StallStartExport = true;
  server_.SetBehaviour(b);
  auto handler = std::make_shared<TRecordingHandler>();
  TSentrovaPlayback playback;
  playback.StartExport(Request("cam1"), handler);
  ASSERT_TRUE(server_.WaitForStall(1, seconds(30)));
  // Once released, the start call fails, and the handler gets a failure with a non-empty message.
  server_.ReleaseStalls();  // the answer is cut off before the export part
  ASSERT_TRUE(handler->WaitFor(1));
  EXPECT_FALSE(handler->Outcomes().at(0).Completed);
  EXPECT_FALSE(handler->Outcomes().at(0).Error.empty());
}

}  // namespace
}  // namespace dossiva::server::vms

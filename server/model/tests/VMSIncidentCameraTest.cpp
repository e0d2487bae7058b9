// Incident cameras against a stand-in video-management server on loopback, a schema
// database and a storage folder of their own per test, and an export manager and a
// clock of the test's own.
#include "server/model/IncidentCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "base/Utf.h"
#include "server/core/Crypt.h"
#include "server/core/Utils.h"
#include "server/model/IncidentCameraExport.h"
#include "server/model/tests/IncidentFixture.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/TestTls.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::model::testing {
namespace {

namespace fs = std::filesystem;
using core::EError;
using dossiva::testing::TStandInBehaviour;
using dossiva::testing::TStandInFile;
using dossiva::testing::TStandInVms;
using dossiva::testing::TTempFolder;
using namespace std::chrono_literals;

// Request path of an export start on the loopback server; Starts() counts the answered requests to
// it.
constexpr std::string_view kStartExport = "/Interface/Cameras/Playback/StartExport";

// Filler content of n bytes, so that stored file sizes can be checked against n.
std::string Bytes(std::size_t n, char c = 'v') { return std::string(n, c); }

// Besides its own database, each test has a storage folder under temp_, a loopback VMS
// (vmsServer_), its own export manager and a settable clock. The test swaps the last two into
// IncidentCameraServices for as long as it runs.
class IncidentCameraTest : public IncidentDatabase {
 protected:
  void SetUp() override {
    // Test connection settings are applied before the database fixture is set up.
    dossiva::testing::UseTestConnectionSettings();
    IncidentDatabase::SetUp();
    storage_ = temp_.Path() / "files";
    // File storage points into this test's temporary folder, so exports write there.
    Exec("update system_settings set file_default_path = '" + storage_.string() + "'");

    // The manager and the clock of this test.
    playback_ = std::make_unique<vms::TSentrovaPlayback>();
    // The process-wide services are saved so that TearDown can restore them. In the meantime,
    // exports use this test's manager and read the time from clock_.
    savedServices_ = IncidentCameraServices();
    IncidentCameraServices().Playback = [this]() -> vms::TSentrovaPlayback& { return *playback_; };
    // Export threads read the clock while the test moves it, so both sides hold clockLock_.
    IncidentCameraServices().Now = [this] {
      std::lock_guard lock(clockLock_);
      return clock_;
    };
    // The clock starts at a fixed local time. The retry cases measure their five- and ten-minute
    // gaps from it.
    SetClock(core::TDateTimeUtils::EncodeLocal(2025, 3, 4, 10, 0, 0));

    TStandInBehaviour b;
    b.Username = "operator";
    b.Password = "op-secret";
    // The server expects these credentials and returns two files of 4000 and 3000 bytes for an
    // export.
    b.Files = {{"cam-1.mp4", Bytes(4000), {}}, {"cam-2.mp4", Bytes(3000, 'w'), {}}};
    vmsServer_.SetBehaviour(b);
    serverId_ = TGUID::NewGuid();
    // The server row points at the loopback port without SSL.
    Exec("insert into vms_servers (id, name, ip, port, ssl) values (" + Q(serverId_) + ", 'Main', '127.0.0.1', " +
         std::to_string(vmsServer_.Port()) + ", false)");

    // An imported operator and a local clerk, both allowed to modify incidents of the type.
    type_ = NewType("Theft");
    const auto group = NewGroup("Operators");
    Grant(group, type_, 2);
    operator_ = NewUser("operator");
    // The operator is turned into an imported user of this server, with its VMS password stored
    // encrypted. Its cameras are exported with these credentials. The clerk stays local, so its
    // cameras are stored but not exported.
    const auto cipher = core::TCrypt::Encrypt(std::string_view("op-secret"));
    {
      core::TQuery q(platform::db::RequireThreadConnection());
      q.SQL().SetText("update users set kind = 1, vms_server_id = :server, vms_password = :password where id = :id");
      q.ParamByName("server").SetGuid(serverId_);
      q.ParamByName("password").SetBytes(cipher);
      q.ParamByName("id").SetGuid(operator_);
      q.ExecSQL();
    }
    AddMember(group, operator_);
    clerk_ = NewUser("clerk");
    AddMember(group, clerk_);
    incident_ = NewIncident(type_, "Shop window broken")->GetKey();
  }
  void TearDown() override {
    // The manager is stopped before the services are restored and it is destroyed, so that no
    // export thread can still call lambdas that capture this fixture.
    playback_->Stop();
    IncidentCameraServices() = savedServices_;
    playback_.reset();
    IncidentDatabase::TearDown();
  }

  void SetClock(core::TDateTimeValue value) {
    std::lock_guard lock(clockLock_);
    clock_ = value;
  }
  void Advance(std::chrono::minutes m) {
    std::lock_guard lock(clockLock_);
    clock_ += m;
  }

  // A camera over a five-minute window, by default marked for video download from the fixture's
  // server.
  std::unique_ptr<TIncidentCamera> Camera(std::string name, bool download = true) {
    auto camera = std::make_unique<TIncidentCamera>();
    camera->name = std::move(name);
    camera->vms_must_download_video = download;
    camera->server_id = serverId_;
    camera->start_datetime = core::TDateTimeUtils::EncodeLocal(2025, 3, 1, 8, 0, 0);
    camera->end_datetime = core::TDateTimeUtils::EncodeLocal(2025, 3, 1, 8, 5, 0);
    return camera;
  }
  std::unique_ptr<TIncidentCamera> Add(const TGUID& incident, std::string name, const TGUID& user) {
    auto camera = Camera(std::move(name));
    return TIncidentCameras().Insert(incident, *camera, user);
  }

  // Waits until no export of the camera is queued or running any more.
  void WaitForExport(const TGUID& camera) {
    // Polls up to 400 times every 50 ms, about 20 seconds, while the manager reports the camera as
    // queued or running. The short sleep that follows leaves time for the outcome to be written to
    // the row.
    for (int i = 0; i < 400 && playback_->GetStatus(camera); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(playback_->GetStatus(camera)) << "export still running";
    // The outcome is written right after the export leaves the manager.
    std::this_thread::sleep_for(300ms);
  }
  // The column's text once it reads `expected` (or the last text read after a while).
  std::string WaitColumn(const TGUID& camera, const std::string& column, const std::string& expected) {
    // Polls up to 200 times every 50 ms. It returns the last value read, so a failing expectation
    // shows what the column held.
    std::string value;
    for (int i = 0; i < 200; ++i) {
      value = Column(camera, column);
      if (value == expected) break;
      std::this_thread::sleep_for(50ms);
    }
    return value;
  }
  std::string Column(const TGUID& camera, const std::string& column) {
    // NULL becomes "<null>", so a missing value differs from any stored text.
    return Text("select coalesce(" + column + "::text, '<null>') from incident_cameras where id = " + Q(camera));
  }
  fs::path Folder(const TGUID& incident) const {
    return storage_ / "incidents" / incident.ToShortString() / "cameras";
  }
  // The name a camera's exported file is stored under.
  static std::string Stored(const TGUID& camera, const std::string& name) {
    // Exported files are stored under the camera's short id, "_" and the server's file name.
    return camera.ToShortString() + "_" + name;
  }
  // Export starts answered past the credentials challenge.
  std::size_t Starts() const {
    // Requests answered with 401 are the credentials challenge that comes before the answered
    // request. Without them, each count stands for one export start.
    auto requests = vmsServer_.Requests(std::string(kStartExport));
    std::erase_if(requests, [](const auto& r) { return r.Status == 401; });
    return requests.size();
  }
  static void WriteFile(const fs::path& path, std::size_t size) {
    // Parent folders are created first, so files can be placed anywhere under the storage folder.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << Bytes(size);
  }

  TTempFolder temp_;
  fs::path storage_;
  TStandInVms vmsServer_;
  std::unique_ptr<vms::TSentrovaPlayback> playback_;
  TIncidentCameraServices savedServices_;
  std::mutex clockLock_;
  core::TDateTimeValue clock_{};
  TGUID serverId_, type_, operator_, clerk_, incident_;
};

TEST_F(IncidentCameraTest, CameraWithVideoIsExportedIntoTheFirstRevisionsFolder) {
  // Added on a later revision, the camera belongs to the first one.
  const auto revision = Revise(incident_, "Shop window and door broken")->GetKey();
  const auto camera = Add(revision, "Entrance", operator_);
  // The camera was added on the revision but is stored with the first incident's id.
  EXPECT_EQ(camera->incident_id, incident_);
  EXPECT_EQ(camera->add_user_id, operator_);
  WaitForExport(camera->GetKey());

  EXPECT_EQ(WaitColumn(camera->GetKey(), "vms_video_file_found", "true"), "true");
  EXPECT_EQ(Column(camera->GetKey(), "vms_error_message"), "<null>");
  const auto cam1 = Stored(camera->GetKey(), "cam-1.mp4");
  const auto cam2 = Stored(camera->GetKey(), "cam-2.mp4");
  // Both files land in the first incident's folder with their full sizes, so each was downloaded
  // whole.
  EXPECT_EQ(fs::file_size(Folder(incident_) / cam1), 4000u);
  EXPECT_EQ(fs::file_size(Folder(incident_) / cam2), 3000u);
  auto requests = vmsServer_.Requests(std::string(kStartExport));
  std::erase_if(requests, [](const auto& r) { return r.Status == 401; });
  // One export start reached the server, for the camera's name.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Params.at("Camera"), "Entrance");

  TIncidentCameras cameras;
  const auto stored = cameras.ReturnItem(camera->GetKey());
  ASSERT_EQ(stored->Video_Files.size(), 2u);
  EXPECT_EQ(stored->Video_Files[1]->file_name, cam2);
  EXPECT_EQ(stored->Video_Files[1]->file_size, 3000);
  EXPECT_EQ(cameras.ReturnList(revision).size(), 1u);

  // After a full export the status shows step Complete, progress 100 and each file OK.
  const auto status = TIncidentCameraExports::ReturnImportVideoStatusStatus(camera->GetKey());
  ASSERT_TRUE(status);
  const auto json = core::TJsonUtils::ObjectToJSONObject(*status);
  EXPECT_EQ(json["step"], "Complete");
  EXPECT_EQ(json["start_export_progress"], 100);
  EXPECT_EQ(json["video_files_found"], true);
  ASSERT_EQ(json["files"].size(), 2u);
  EXPECT_EQ(json["files"][0]["file_status"], "OK");
  EXPECT_EQ(json["files"][0]["step"], "FileComplete");
  EXPECT_EQ(json["files"][1]["file_status"], "OK");

  // Downloads: listed bare names only.
  EXPECT_EQ(TIncidentCameraExports::GetFilePath(incident_, cam1), Folder(incident_) / cam1);
  WriteFile(Folder(incident_) / "other.mp4", 10);
  WriteFile(storage_ / "secret.txt", 10);
  for (const std::string& name :
       std::vector<std::string>{"other.mp4", "cam-1.mp4", "../../../secret.txt", "..", "missing.mp4", "a/" + cam1}) {
    try {
      TIncidentCameraExports::GetFilePath(incident_, name);
      ADD_FAILURE() << name;
    } catch (const EExceptionIncidentCamera& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 404) << name;
    }
  }
}

TEST_F(IncidentCameraTest, ImportStatusChecksEachFileAgainstTheDisk) {
  const auto camera = TGUID::NewGuid();
  // The row lists six entries. The last one has no name and is dropped, so five are reported.
  Exec("insert into incident_cameras (id, incident_id, name, server_id, vms_must_download_video, "
       "vms_video_file_found, vms_video_file_names, add_datetime, add_user_id) values (" +
       Q(camera) + ", " + Q(incident_) + ", 'Yard', " + Q(serverId_) +
       ", true, true, '[{\"name\": \"same.mp4\", \"size\": 100}, {\"name\": \"gone.mp4\", \"size\": 100}, "
       "{\"name\": \"larger.mp4\", \"size\": 100}, {\"name\": \"smaller.mp4\", \"size\": 100}, "
       "{\"name\": \"../escape.mp4\", \"size\": 100}, {\"bad\": 1}]', localtimestamp, " +
       Q(operator_) + ")");
  // The files on disk match one listed size, exceed another and fall short of a third; one listed
  // file is absent. A file also exists just outside the folder, at the place "../escape.mp4"
  // points to.
  WriteFile(Folder(incident_) / "same.mp4", 100);
  WriteFile(Folder(incident_) / "larger.mp4", 150);
  WriteFile(Folder(incident_) / "smaller.mp4", 50);
  WriteFile(Folder(incident_).parent_path() / "escape.mp4", 100);

  const auto status = TIncidentCameraExports::ReturnImportVideoStatusStatus(camera);
  ASSERT_TRUE(status);
  const struct {
    const char* Name;
    const char* Status;
    std::int64_t Size;
  } expected[] = {{"same.mp4", "OK", 100},
                  {"gone.mp4", "Missing", 0},
                  {"larger.mp4", "Incomplete", 150},
                  {"smaller.mp4", "Inconsistent", 50},
                  {"../escape.mp4", "Missing", 0}};
  const auto json = core::TJsonUtils::ObjectToJSONObject(*status);
  ASSERT_EQ(json["files"].size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(json["files"][i]["file_name"], expected[i].Name);
    EXPECT_EQ(json["files"][i]["file_status"], expected[i].Status) << expected[i].Name;
    EXPECT_EQ(json["files"][i]["file_size"], expected[i].Size) << expected[i].Name;
  }
  // A camera without a row has no status.
  EXPECT_FALSE(TIncidentCameraExports::ReturnImportVideoStatusStatus(TGUID::NewGuid()));
}

TEST_F(IncidentCameraTest, FailedExportIsRetriedTenMinutesLaterWithTheAddingUsersCredentials) {
  // A refusal longer than the column: the text is cut, the failure still recorded.
  TStandInBehaviour refusing;
  refusing.Username = "operator";
  refusing.Password = "op-secret";
  // The refusal is 29 characters of text plus 150 'x', 179 characters in all.
  refusing.StartRefusal = "The camera is not available: " + Bytes(150, 'x');
  vmsServer_.SetBehaviour(refusing);

  const auto camera = Add(incident_, "Gate", operator_)->GetKey();
  WaitForExport(camera);
  // The stored text keeps the first 99 characters and adds an ellipsis, 100 characters in all.
  const std::string stored = refusing.StartRefusal.substr(0, 99) + "\u2026";
  EXPECT_EQ(WaitColumn(camera, "vms_error_message", stored), stored);
  EXPECT_EQ(Column(camera, "vms_video_file_found"), "<null>");
  EXPECT_NE(Column(camera, "vms_last_download_attempt"), "<null>");
  // The failure is recorded with its time and no file-found flag, after a single start.
  EXPECT_EQ(Starts(), 1u);

  TStandInBehaviour working;
  working.Username = "operator";
  working.Password = "op-secret";
  working.Files = {{"gate.mp4", Bytes(2048), {}}};
  vmsServer_.SetBehaviour(working);

  // Five minutes after the failure the retry job does not start the export again.
  Advance(5min);
  TIncidentCameraExports::StartImportingVideosDownloadBroken();
  WaitForExport(camera);
  EXPECT_EQ(Starts(), 1u) << "retried too early";

  // After ten minutes in all the job retries, and this time the export succeeds and clears the
  // error text.
  Advance(5min);
  TIncidentCameraExports::StartImportingVideosDownloadBroken();
  WaitForExport(camera);
  EXPECT_EQ(Starts(), 2u);
  EXPECT_EQ(WaitColumn(camera, "vms_video_file_found", "true"), "true");
  EXPECT_EQ(Column(camera, "vms_error_message"), "<null>");
  EXPECT_TRUE(fs::exists(Folder(incident_) / Stored(camera, "gate.mp4")));

  // Completed: never again.
  Advance(60min);
  TIncidentCameraExports::StartImportingVideosDownloadBroken();
  WaitForExport(camera);
  EXPECT_EQ(Starts(), 2u);
}

// What an operator reads of a failed export names its cause first, within the column:
// a server whose certificate is expired, not yet valid, for another host or
// self-signed, one that is down, one that stalls, and one whose own refusal is long and
// written in characters of several bytes. The whole text is in the log, and the
// failure's time is written, so the retry keeps its ten minutes.
TEST_F(IncidentCameraTest, AFailedExportStoresItsCauseFirstWithinTheColumn) {
  const dossiva::testing::TTestAuthority authority(temp_.Path() / "authority");
  // Certificates are verified against this test's authority. The low-speed limit of one second
  // makes the stalled server time out quickly.
  dossiva::testing::UseTestConnectionSettings(/*verify=*/true, authority.CaFile().string(), /*lowSpeedSeconds=*/1);
  std::uint16_t downPort = 0;
  { TStandInVms gone; downPort = gone.Port(); }
  std::string refusal = "Câmera \u201cPortão\u201d indisponível: a gravação do período pedido não está no servidor ";
  while (refusal.size() < 400) refusal += "\U0001F4F9 gravação perdida ";
  const struct {
    const char* Name;
    std::optional<dossiva::testing::TCertificateFiles> Certificate;  // none: plain HTTP
    bool Down;
    bool Stalls;
    std::string Refusal;
    std::string Cause;  // how the stored text starts
  } cases[] = {
      {"expired", authority.Issue("expired", {.ValidFromHours = -48, .ValidToHours = -24}), false, false, "",
       "Server certificate expired ("},
      {"not yet valid", authority.Issue("future", {.ValidFromHours = 24, .ValidToHours = 48}), false, false, "",
       "Server certificate not yet valid ("},
      {"another host", authority.Issue("elsewhere", {.SubjectAltName = "DNS:other.invalid"}), false, false, "",
       "Server certificate for another host than 127.0.0.1 ("},
      {"self-signed", authority.SelfSigned("self"), false, false, "", "Server certificate self-signed, not trusted ("},
      {"down", std::nullopt, true, false, "", "Connection refused by 127.0.0.1 port " + std::to_string(downPort)},
      {"stalled", std::nullopt, false, true, "", "Timed out waiting for the server ("},
      {"long refusal", std::nullopt, false, false, refusal, refusal.substr(0, 60)},
  };
  dossiva::testing::TLogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case gets its own server, or none when it is down. The server uses TLS when a
    // certificate is given.
    std::optional<TStandInVms> server;
    if (!c.Down) {
      if (c.Certificate) server.emplace(c.Certificate->Cert, c.Certificate->Key);
      else server.emplace();
      TStandInBehaviour b;
      b.Username = "operator";
      b.Password = "op-secret";
      b.StartRefusal = c.Refusal;
      b.StallStartExport = c.Stalls;
      server->SetBehaviour(b);
    }
    const TGUID serverId = TGUID::NewGuid();
    // A server row per case, with SSL only when a certificate is given, so that each camera
    // reaches its own case's server.
    Exec("insert into vms_servers (id, name, ip, port, ssl) values (" + Q(serverId) + ", '" + c.Name +
         "', '127.0.0.1', " + std::to_string(server ? server->Port() : downPort) + ", " +
         (c.Certificate ? "true" : "false") + ")");
    auto camera = Camera(c.Name);
    camera->server_id = serverId;
    const auto id = TIncidentCameras().Insert(incident_, *camera, operator_)->GetKey();
    WaitForExport(id);
    // Releasing the stalled request lets the server's thread finish before the next case.
    if (server) server->ReleaseStalls();

    const std::string stored = Column(id, "vms_error_message");
    EXPECT_TRUE(stored.starts_with(c.Cause)) << stored;
    EXPECT_TRUE(base::IsValidUtf8(stored));
    // The column holds at most 100 characters, whatever the byte length.
    EXPECT_EQ(Text("select char_length(vms_error_message) <= 100 from incident_cameras where id = " + Q(id)), "t");
    EXPECT_NE(Column(id, "vms_last_download_attempt"), "<null>");
    EXPECT_EQ(Column(id, "vms_video_file_found"), "<null>");
    // The whole text: the stored one without its mark of a cut, and what was cut.
    const std::string prefix = "Video export of camera " + id.ToString() + " failed: ";
    std::string logged;
    for (const auto& line : log.Lines())
      if (line.Message.starts_with(prefix)) logged = line.Message.substr(prefix.size());
    EXPECT_TRUE(logged.starts_with(c.Cause)) << logged;
    const std::string mark = "\u2026";
    // Without its ellipsis, the stored text must be the beginning of the logged text.
    const std::string kept = stored.ends_with(mark) ? stored.substr(0, stored.size() - mark.size()) : stored;
    EXPECT_TRUE(logged.starts_with(kept)) << logged;
    if (!c.Refusal.empty()) {
      EXPECT_EQ(logged, c.Refusal);
      // For a refusal, the log holds it whole, and the column holds FitToCharacters of it at 100
      // characters, ending in the ellipsis.
      EXPECT_EQ(stored, base::FitToCharacters(c.Refusal, 100));
      EXPECT_TRUE(stored.ends_with(mark));
    }
  }
}

// The start of an export reads the row again: a camera whose outcome is written by the
// time the export would start (by an export that ended after the retry job read the
// rows), that was removed meanwhile, or that failed less than ten minutes ago, is not
// exported again.
TEST_F(IncidentCameraTest, AnExportStartsOnlyWhileTheRowStillWaitsForIt) {
  const struct {
    const char* Name;
    const char* Columns;  // set on the row after it was added
    bool Exported;
  } cases[] = {
      {"waiting", "vms_error_message = null", true},
      {"downloaded", "vms_video_file_found = true, vms_video_file_names = '[{\"name\": \"x.mp4\", \"size\": 2048}]'",
       false},
      {"no video", "vms_video_file_found = false", false},
      {"removed", "delete_datetime = localtimestamp, delete_user_id = add_user_id, delete_reason = 'r'", false},
      {"failed just now", "vms_error_message = 'down', vms_last_download_attempt = '2025-03-04 09:55'", false},
      {"failed long ago", "vms_error_message = 'down', vms_last_download_attempt = '2025-03-04 09:50'", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The camera is inserted without download, so no export starts on insert. The update then sets
    // the row to the state under test.
    auto camera = Camera(c.Name, false);
    TIncidentCameras().Insert(incident_, *camera, operator_);
    // The "failed just now" time lies five minutes before the fixture's clock, and the "failed
    // long ago" time lies exactly ten minutes before it. A failure exactly ten minutes old is
    // therefore exported again.
    Exec("update incident_cameras set vms_must_download_video = true, " + std::string(c.Columns) +
         " where id = " + Q(camera->GetKey()));
    // concat_ws skips NULLs, so the outcome string compares all four outcome columns at once.
    const auto outcome = [&] {
      return Text("select concat_ws('|', vms_video_file_found, vms_video_file_names, vms_error_message, "
                  "vms_last_download_attempt) from incident_cameras where id = " + Q(camera->GetKey()));
    };
    const auto before = outcome();
    const auto starts = Starts();
    // The export is asked for directly, as the retry job would ask for it after reading the rows
    // earlier.
    TIncidentCameraExports::ExportCameraVideoFromSentrova(c.Name, camera->start_datetime, camera->end_datetime,
                                                          camera->GetKey(), incident_, serverId_, operator_);
    WaitForExport(camera->GetKey());
    // Exactly one start for the cases that still wait, and none for the others, whose outcome
    // columns are left as they were.
    EXPECT_EQ(Starts() - starts, c.Exported ? 1u : 0u);
    if (c.Exported) {
      EXPECT_EQ(WaitColumn(camera->GetKey(), "vms_video_file_found", "true"), "true");
    } else {
      EXPECT_EQ(outcome(), before);
    }
  }
}

TEST_F(IncidentCameraTest, RetryJobGoesOnPastAFailingRow) {
  // Two queued rows; the first names a user that does not exist any more.
  const auto broken = TGUID::NewGuid();
  const auto queued = TGUID::NewGuid();
  // The permission trigger and the foreign key are taken away so that a row can name a user who
  // does not exist.
  Exec("alter table incident_cameras disable trigger validate_incident_camera_permission_trigger");
  Exec("alter table incident_cameras drop constraint incident_users_fkey_add_user");
  // The broken row gets the earlier add time. The queued row must still be exported after the
  // broken one fails.
  for (const auto& [id, user, added] : {std::tuple{broken, TGUID::NewGuid(), 1}, std::tuple{queued, operator_, 2}})
    Exec("insert into incident_cameras (id, incident_id, name, server_id, vms_must_download_video, start_datetime, "
         "end_datetime, add_datetime, add_user_id) values (" +
         Q(id) + ", " + Q(incident_) + ", 'Cam', " + Q(serverId_) + ", true, '2025-03-01 08:00', '2025-03-01 08:05', " +
         "'2025-03-01 09:0" + std::to_string(added) + "', " + Q(user) + ")");
  TIncidentCameraExports::StartImportingVideosDownloadBroken();
  WaitForExport(queued);
  EXPECT_EQ(WaitColumn(queued, "vms_video_file_found", "true"), "true");
  EXPECT_EQ(Column(broken, "vms_video_file_found"), "<null>");
}

TEST_F(IncidentCameraTest, StoredRowsFollowTheRules) {
  TIncidentCameras cameras;
  // Video asked without an end: refused as a failed edit.
  auto noEnd = Camera("Lobby");
  // Video is asked for but the end time is missing. The refusal comes as HTTP 406 with code 1026.
  noEnd->end_datetime.reset();
  try {
    cameras.Insert(incident_, *noEnd, operator_);
    ADD_FAILURE();
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 406);
    EXPECT_EQ(e.ApplicationErrorCode(), 1026);
  }
  // A local user's camera is stored but not exported: it stays queued.
  const auto local = Add(incident_, "Lobby", clerk_)->GetKey();
  // The clerk is a local user, so the camera is neither queued in the manager nor given an
  // outcome, and its status reads InQueue.
  EXPECT_FALSE(playback_->GetStatus(local));
  EXPECT_EQ(Column(local, "vms_video_file_found"), "<null>");
  EXPECT_EQ(core::TJsonUtils::ObjectToJSONObject(*TIncidentCameraExports::ReturnImportVideoStatusStatus(local))["step"], "InQueue");

  // An export that cannot start: the stored camera is answered and waits for the retry job.
  IncidentCameraServices().Playback = []() -> vms::TSentrovaPlayback& {
    throw std::runtime_error("export manager unavailable");
  };
  const auto waiting = Add(incident_, "Stairs", operator_)->GetKey();
  IncidentCameraServices().Playback = [this]() -> vms::TSentrovaPlayback& { return *playback_; };
  EXPECT_EQ(Column(waiting, "vms_video_file_found"), "<null>");
  // Once the manager is back, the retry job exports the waiting row.
  TIncidentCameraExports::StartImportingVideosDownloadBroken();
  WaitForExport(waiting);
  EXPECT_EQ(WaitColumn(waiting, "vms_video_file_found", "true"), "true");

  // Both cameras count among the cameras used; the first entry is "Lobby" on server "Main", used
  // once.
  const auto used = cameras.ReturnCamerasUsed();
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0]->camera_name, "Lobby");
  EXPECT_EQ(used[0]->server_name, "Main");
  EXPECT_EQ(used[0]->count_cameras, 1);
  EXPECT_TRUE(cameras.CheckExists(incident_, local));
  // CheckExists needs the camera to belong to the given incident.
  EXPECT_FALSE(cameras.CheckExists(TGUID::NewGuid(), local));
}

TEST_F(IncidentCameraTest, RemovalNeedsTheAdministratorsPasswordAndTheJobDeletesTheFiles) {
  const auto camera = Add(incident_, "Entrance", operator_)->GetKey();
  WaitForExport(camera);
  ASSERT_EQ(WaitColumn(camera, "vms_video_file_found", "true"), "true");
  ASSERT_TRUE(fs::exists(Folder(incident_) / Stored(camera, "cam-1.mp4")));

  TIncidentCameras cameras;
  TIncidentCameraDelete reason;
  reason.delete_reason = "Wrong camera";
  try {
    // A wrong administrator password is refused with 409 and code 2, and the row is left
    // undeleted.
    cameras.Delete(camera, reason, "not the password", operator_);
    ADD_FAILURE();
  } catch (const EExceptionIncidentCamera& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 409);
    EXPECT_EQ(e.ApplicationErrorCode(), 2);
  }
  EXPECT_EQ(Column(camera, "delete_datetime"), "<null>");

  // With the password, the row gets its deletion details and the file-deletion flag, and it drops
  // out of the incident's list. A second removal gives 406.
  cameras.Delete(camera, reason, kAdminPassword, operator_);
  EXPECT_EQ(Column(camera, "to_delete_file"), "true");
  EXPECT_EQ(Column(camera, "delete_user_id"), operator_.ToShortString());
  EXPECT_TRUE(cameras.ReturnList(incident_).empty());
  try {
    cameras.Delete(camera, reason, kAdminPassword, operator_);
    ADD_FAILURE();
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 406);
  }

  // A stored name that leads out of the folder is never deleted.
  const auto escaping = TGUID::NewGuid();
  WriteFile(Folder(incident_).parent_path() / "keep.mp4", 10);
  // A removed row whose listed file name climbs out of the cameras folder, with its deletion flag
  // set.
  Exec("insert into incident_cameras (id, incident_id, name, add_datetime, add_user_id, delete_datetime, "
       "delete_user_id, delete_reason, to_delete_file, vms_video_file_names) values (" +
       Q(escaping) + ", " + Q(incident_) + ", 'X', localtimestamp, " + Q(operator_) + ", localtimestamp, " +
       Q(operator_) + ", 'r', true, '[{\"name\": \"../keep.mp4\", \"size\": 10}]')");

  // The checks right after this call expect the files to be gone already. Only the escaping file
  // survives, and both rows have their flags cleared; the first also loses its file list.
  TIncidentCameraExports::DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(Folder(incident_) / Stored(camera, "cam-1.mp4")));
  EXPECT_FALSE(fs::exists(Folder(incident_) / Stored(camera, "cam-2.mp4")));
  EXPECT_TRUE(fs::exists(Folder(incident_).parent_path() / "keep.mp4"));
  EXPECT_EQ(Column(camera, "to_delete_file"), "false");
  EXPECT_EQ(Column(camera, "vms_video_file_names"), "<null>");
  EXPECT_EQ(Column(escaping, "to_delete_file"), "false");
}

TEST_F(IncidentCameraTest, RemovingTheIncidentsCamerasAbortsTheirExports) {
  TStandInBehaviour stalling;
  stalling.Username = "operator";
  stalling.Password = "op-secret";
  stalling.StallStartExport = true;
  vmsServer_.SetBehaviour(stalling);
  const auto camera = Add(incident_, "Entrance", operator_)->GetKey();
  // The export is held inside its start request, so it is still running when the cameras are
  // removed.
  ASSERT_TRUE(vmsServer_.WaitForStall(1, 10s));

  // Removing all of the incident's cameras ends the running export. It also records the reason,
  // flags the files for deletion and clears the download mark.
  TIncidentCameras().Delete(incident_, "Incident withdrawn", operator_);
  WaitForExport(camera);
  vmsServer_.ReleaseStalls();
  EXPECT_EQ(Column(camera, "delete_reason"), "Incident withdrawn");
  EXPECT_EQ(Column(camera, "to_delete_file"), "true");
  EXPECT_EQ(Column(camera, "vms_must_download_video"), "<null>");
}

TEST_F(IncidentCameraTest, AnOutcomeForARemovedCameraLeavesItsRowAlone) {
  TStandInBehaviour stalling;
  stalling.Username = "operator";
  stalling.Password = "op-secret";
  stalling.Files = {{"late.mp4", Bytes(4000), {}}};
  // The export is held while it fetches late.mp4, after the start has succeeded.
  stalling.StallFiles = {"late.mp4"};
  vmsServer_.SetBehaviour(stalling);
  const auto camera = Add(incident_, "Entrance", operator_)->GetKey();
  ASSERT_TRUE(vmsServer_.WaitForStall(1, 10s));

  // Removed behind the manager's back: the failure that follows is not written.
  Exec("update incident_cameras set delete_datetime = localtimestamp, delete_user_id = " + Q(operator_) +
       ", delete_reason = 'gone' where id = " + Q(camera));
  // The stalled transfer is released only after the row has been removed. The failure or result
  // that follows writes nothing into the removed row.
  vmsServer_.ReleaseStalls();
  WaitForExport(camera);
  EXPECT_EQ(Column(camera, "vms_error_message"), "<null>");
  EXPECT_EQ(Column(camera, "vms_last_download_attempt"), "<null>");
  EXPECT_EQ(Column(camera, "vms_must_download_video"), "<null>");
}

}  // namespace
}  // namespace dossiva::server::model::testing

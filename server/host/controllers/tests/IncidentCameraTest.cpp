// The incident camera routes over TLS against a schema database, a storage folder, a
// stand-in video-management server and an export manager of their own.
#include "server/host/controllers/IncidentCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "server/core/Crypt.h"
#include "server/host/controllers/tests/IncidentRoutesFixture.h"
#include "server/model/IncidentCamera.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::host::controllers::route_testing {
namespace {

namespace fs = std::filesystem;
using base::TGUID;
using dossiva::testing::TStandInBehaviour;
using dossiva::testing::TStandInVms;
using dossiva::testing::TTestConnection;
using namespace std::chrono_literals;

class IncidentCameraRoutes : public IncidentRoutes {
 protected:
  // Sets the test connection settings, registers the camera controllers and runs the base setup.
  // Then it points the Playback service at this fixture's own playback_ and keeps the earlier
  // services in saved_ for TearDown.
  void SetUp() override {
    dossiva::testing::UseTestConnectionSettings();
    RegisterIncidentCameraControllers();
    IncidentRoutes::SetUp();
    playback_ = std::make_unique<vms::TSentrovaPlayback>();
    saved_ = model::IncidentCameraServices();
    // The lambda captures this, so it must not outlive the fixture; TearDown puts saved_ back.
    model::IncidentCameraServices().Playback = [this]() -> vms::TSentrovaPlayback& { return *playback_; };

    TStandInBehaviour b;
    b.Username = "operator";
    b.Password = "op-secret";
    b.Files = {{"front.mp4", std::string(5000, 'f'), {}}};
    vmsServer_.SetBehaviour(b);
    serverId_ = TGUID::NewGuid();
    Exec("insert into vms_servers (id, name, ip, port, ssl) values (" + Q(serverId_) + ", 'Main', '127.0.0.1', " +
         std::to_string(vmsServer_.Port()) + ", false)");
    type_ = NewType("Theft");
    const auto group = NewGroup("Operators");
    Grant(group, type_, 2);
    operator_ = NewUser("operator");
    core::TQuery q(platform::db::RequireThreadConnection());
    q.SQL().SetText("update users set kind = 1, vms_password = :password where id = :id");
    q.ParamByName("password").SetBytes(core::TCrypt::Encrypt(std::string_view("op-secret")));
    q.ParamByName("id").SetGuid(operator_);
    q.ExecSQL();
    // operator_ joins the group granted on type_, which the camera routes below are called as.
    AddMember(group, operator_);
    incident_ = NewIncident(type_, "Burglary")->GetKey();
  }
  // Stops the playback first, so no export keeps running, then restores the saved services before
  // the base teardown.
  void TearDown() override {
    playback_->Stop();
    model::IncidentCameraServices() = saved_;
    IncidentRoutes::TearDown();
  }

  std::string IncidentPath() const { return "/incidents/" + incident_.ToShortString(); }
  // The name an exported file of the camera (id as rendered) is stored and listed under.
  static std::string Stored(const std::string& id, const std::string& name) {
    return TGUID::Parse(id).ToShortString() + "_" + name;
  }
  TJson NewCamera(const std::string& name) const {
    return {{"name", name},
            {"description", "By the door"},
            {"server_id", serverId_.ToShortString()},
            {"start_datetime", "2025-03-01T08:00:00.000Z"},
            {"end_datetime", "2025-03-01T08:05:00.000Z"},
            {"vms_must_download_video", true}};
  }
  // Polls every 50 ms, 200 times, about 10 seconds, until the import is Complete with its first
  // file OK. It returns the last status even on timeout, so callers make the assertion.
  TJson WaitForImport(const std::string& id) {
    TJson status;
    for (int i = 0; i < 200; ++i) {
      status = Json(Call("GET", "/incidents/cameras/" + id + "/import_video_status", As(operator_)));
      if (status.is_object() && status["video_files_found"] == true && status["step"] == "Complete" &&
          !status["files"].empty() && status["files"][0]["file_status"] == "OK")
        break;
      std::this_thread::sleep_for(50ms);
    }
    return status;
  }

  // Only the credentials, with no files; each test fills in the exports it needs.
  TStandInBehaviour Behaviour() const {
    TStandInBehaviour b;
    b.Username = "operator";
    b.Password = "op-secret";
    return b;
  }
  TGUID AddIncident(const std::string& description) { return NewIncident(type_, description)->GetKey(); }
  // Returns an empty string when the insert is not answered with 201, after the expectation has
  // failed.
  std::string Add(const TGUID& incident, const std::string& name) {
    const auto added =
        CallJson("POST", "/incidents/" + incident.ToShortString() + "/cameras", operator_, NewCamera(name));
    EXPECT_EQ(added.Status, 201) << added.Body;
    return added.Status == 201 ? Json(added)["id"].get<std::string>() : std::string();
  }
  TJson Camera(const std::string& id) { return Json(Call("GET", "/incidents/cameras/" + id, As(operator_))); }
  // Waits until the camera has no export queued or running and its outcome is written.
  TJson WaitForOutcome(const std::string& id) {
    TJson camera;
    for (int i = 0; i < 400; ++i) {
      camera = Camera(id);
      if (!playback_->GetStatus(TGUID::Parse(id)) &&
          (!camera["vms_video_file_found"].is_null() || !camera["vms_error_message"].is_null()))
        break;
      std::this_thread::sleep_for(25ms);
    }
    return camera;
  }
  TClientResponse GetFile(const TGUID& incident, const std::string& name) {
    return Call("GET", "/incidents/" + incident.ToShortString() + "/cameras/files/" + name, As(operator_));
  }
  // Whether the file route serves `expected` under that name.
  ::testing::AssertionResult Serves(const TGUID& incident, const std::string& name, const std::string& expected) {
    const auto answer = GetFile(incident, name);
    if (answer.Status == 200 && answer.Body == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": status " << answer.Status << ", " << answer.Body.size()
                                         << " bytes, not the " << expected.size() << " bytes stored";
  }
  // Removes with the administrator's password in the query, sent as operator_, and returns the
  // status.
  int RemoveCamera(const std::string& id) {
    return CallJson("DELETE", "/incidents/cameras/" + id + "?password=" + std::string(model::testing::kAdminPassword),
                    operator_, {{"delete_reason", "Not needed"}})
        .Status;
  }
  fs::path Folder(const TGUID& incident) const { return storage / "incidents" / incident.ToShortString() / "cameras"; }
  // The error_code constructor turns a missing folder into an empty set.
  std::set<std::string> FilesIn(const TGUID& incident) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Folder(incident), ec))
      names.insert(entry.path().filename().string());
    return names;
  }

  TStandInVms vmsServer_;
  // Owned by the fixture; the Playback service reaches it only through the lambda set in SetUp.
  std::unique_ptr<vms::TSentrovaPlayback> playback_;
  model::TIncidentCameraServices saved_;
  TGUID serverId_, operator_, type_, incident_;
};

TEST_F(IncidentCameraRoutes, AddedCameraIsExportedListedAndDownloaded) {
  const auto added = CallJson("POST", IncidentPath() + "/cameras", operator_, NewCamera("Front door"));
  ASSERT_EQ(added.Status, 201) << added.Body;
  const auto camera = Json(added);
  EXPECT_EQ(camera["name"], "Front door");
  EXPECT_EQ(camera["server_id"], serverId_.ToShortString());
  // add_user_id is compared with ToString while server_id is compared with ToShortString; the two
  // renderings differ.
  EXPECT_EQ(camera["add_user_id"], operator_.ToString());
  const std::string id = camera["id"];

  const auto status = WaitForImport(id);
  EXPECT_EQ(status["step"], "Complete") << status.dump();
  EXPECT_EQ(status["start_export_progress"], 100);
  ASSERT_EQ(status["files"].size(), 1u);
  // Stored and listed under the camera-prefixed name, not the server's bare "front.mp4".
  const auto front = Stored(id, "front.mp4");
  EXPECT_EQ(status["files"][0]["file_name"], front);
  EXPECT_EQ(status["files"][0]["file_status"], "OK");
  EXPECT_EQ(status["files"][0]["file_size"], 5000);

  const auto list = Json(Call("GET", IncidentPath() + "/cameras", As(operator_)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["vms_video_file_names"][0]["file_name"], front);
  EXPECT_EQ(list[0]["vms_video_file_found"], true);
  // The purge flag is not part of the listed camera.
  EXPECT_FALSE(list[0].contains("to_delete_file"));

  const auto file = Call("GET", IncidentPath() + "/cameras/files/" + front, As(operator_));
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.Header("content-type"), "video/mp4");
  EXPECT_EQ(file.Body, std::string(5000, 'f'));

  // Nothing outside the listed files of the camera folder is served.
  std::ofstream(storage / "secret.txt") << "secret";
  // Both encodings of a climb to the storage root, an unlisted name and the server's bare name are
  // refused with 404, and no answer contains the secret.
  for (const std::string name : {"..%2F..%2F..%2Fsecret.txt", "%2E%2E%2F%2E%2E%2F%2E%2E%2Fsecret.txt", "other.mp4",
                                 "front.mp4"}) {
    const auto refused = Call("GET", IncidentPath() + "/cameras/files/" + name, As(operator_));
    EXPECT_EQ(refused.Status, 404) << name;
    EXPECT_EQ(refused.Body.find("secret"), std::string::npos);
  }

  // A PUT carrying only a description changes only that; the name stays.
  const auto edited = CallJson("PUT", "/incidents/cameras/" + id, operator_, {{"description", "Inside"}});
  ASSERT_EQ(edited.Status, 200) << edited.Body;
  EXPECT_EQ(Json(edited)["description"], "Inside");
  EXPECT_EQ(Json(edited)["name"], "Front door");

  // One entry per server and camera name, with its count of cameras.
  const auto used = Json(Call("GET", "/incidents/cameras/all/used", As(operator_)));
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0], (TJson{{"server_id", serverId_.ToShortString()}, {"server_name", "Main"},
                            {"camera_name", "Front door"}, {"count_cameras", 1}}));
}

TEST_F(IncidentCameraRoutes, RemovalWithTheAdministratorsPasswordThenTheJobDeletesTheFiles) {
  const auto added = CallJson("POST", IncidentPath() + "/cameras", operator_, NewCamera("Back door"));
  ASSERT_EQ(added.Status, 201) << added.Body;
  const std::string id = Json(added)["id"];
  ASSERT_EQ(WaitForImport(id)["step"], "Complete");
  const auto folder = storage / "incidents" / incident_.ToShortString() / "cameras";
  const auto front = Stored(id, "front.mp4");
  ASSERT_TRUE(fs::exists(folder / front));

  const TJson reason{{"delete_reason", "Recorded by mistake"}};
  // A wrong password is refused with 409 and this message.
  const auto wrong = CallJson("DELETE", "/incidents/cameras/" + id + "?password=wrong", operator_, reason);
  EXPECT_EQ(wrong.Status, 409);
  EXPECT_EQ(Json(wrong)["message"], "Invalid admin password");

  const auto removed =
      CallJson("DELETE", "/incidents/cameras/" + id + "?password=" + std::string(model::testing::kAdminPassword),
               operator_, reason);
  // With the administrator's password the camera's removal succeeds even though operator_ sends
  // it.
  EXPECT_EQ(removed.Status, 204) << removed.Body;
  EXPECT_TRUE(Json(Call("GET", IncidentPath() + "/cameras", As(operator_))).empty());
  const auto again =
      CallJson("DELETE", "/incidents/cameras/" + id + "?password=" + std::string(model::testing::kAdminPassword),
               operator_, reason);
  // A second removal of the same camera answers 406 with code 1026.
  EXPECT_EQ(again.Status, 406);
  EXPECT_EQ(AppCode(again), 1026);

  // After the purge the stored file is gone from disk and from the file route.
  TIncidentCameraController::DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(folder / front));
  EXPECT_EQ(Call("GET", IncidentPath() + "/cameras/files/" + front, As(operator_)).Status, 404);
}

TEST_F(IncidentCameraRoutes, ReadsNeedTheViewRightAndChangesTheEditRight) {
  const auto added = CallJson("POST", IncidentPath() + "/cameras", operator_, NewCamera("Front door"));
  ASSERT_EQ(added.Status, 201) << added.Body;
  const std::string id = Json(added)["id"];
  ASSERT_EQ(WaitForImport(id)["step"], "Complete");
  const auto outsider = NewUser("outsider");  // no right on the incident's type
  const auto viewer = NewUser("viewer");      // may delete incidents of the type, and so view them
  const auto group = NewGroup("Viewers");
  AddMember(group, viewer);
  Grant(group, type_, 3);

  // The outsider gets 1025 on reads and 1026 on the change. The viewer reads with 200 and code 0
  // but still gets 1026 on the PUT.
  const struct {
    TGUID User;
    std::string Method, Path;
    int Status, Code;
  } cases[] = {
      {outsider, "GET", "/incidents/cameras/" + id, 406, 1025},
      {outsider, "GET", IncidentPath() + "/cameras", 406, 1025},
      {outsider, "GET", IncidentPath() + "/cameras/files/" + Stored(id, "front.mp4"), 406, 1025},
      {outsider, "GET", "/incidents/cameras/" + id + "/import_video_status", 406, 1025},
      {outsider, "PUT", "/incidents/cameras/" + id, 406, 1026},
      {viewer, "GET", "/incidents/cameras/" + id, 200, 0},
      {viewer, "GET", IncidentPath() + "/cameras", 200, 0},
      {viewer, "GET", IncidentPath() + "/cameras/files/" + Stored(id, "front.mp4"), 200, 0},
      {viewer, "GET", "/incidents/cameras/" + id + "/import_video_status", 200, 0},
      {viewer, "PUT", "/incidents/cameras/" + id, 406, 1026},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method + " " + c.Path + " as " + (c.User == outsider ? "outsider" : "viewer"));
    // Only the PUT takes a JSON body; the reads go as bare requests.
    const auto answer = c.Method == "PUT" ? CallJson(c.Method, c.Path, c.User, {{"description", "Changed"}})
                                          : Call(c.Method, c.Path, As(c.User));
    EXPECT_EQ(answer.Status, c.Status) << answer.Body;
    EXPECT_EQ(AppCode(answer), c.Code);
  }
  // The description is unchanged, so neither refused PUT altered the camera.
  EXPECT_EQ(Json(Call("GET", "/incidents/cameras/" + id, As(operator_)))["description"], "By the door");
}

// The restart route, several requests sent together again and again, while short
// exports end: a camera whose outcome is written is never exported again and none is
// exported twice at once, so every camera keeps the video it stored.
TEST_F(IncidentCameraRoutes, RestartWhileExportsEndExportsEachCameraOnce) {
  // 3 rounds of 12 cameras, with 4 restart requests in flight at once.
  constexpr int kRounds = 3, kCameras = 12, kTogether = 4;
  auto b = Behaviour();
  const auto name = [](int round, int camera) {
    return "Round " + std::to_string(round) + " camera " + std::to_string(camera);
  };
  // Content length is 2000 + 10·camera, and the byte is 'a' + round, so each pair is unique. Round
  // 1, camera 3 gives 2030 'b' bytes, and a video stored for the wrong camera would not match.
  const auto content = [](int round, int camera) {
    return std::string(2000 + 10 * camera, static_cast<char>('a' + round));
  };
  // Each camera name exports one clip with its own content.
  for (int round = 0; round < kRounds; ++round)
    for (int camera = 0; camera < kCameras; ++camera)
      b.CameraExports[name(round, camera)] = {
          {{"clip-" + std::to_string(camera) + ".mp4", content(round, camera), {}}}, {}};
  vmsServer_.SetBehaviour(b);

  // Connections are kept across batches and rounds. A slot emptied by reset is reopened in the
  // next batch.
  std::vector<std::unique_ptr<TTestConnection>> connections;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto incident = AddIncident("Round " + std::to_string(round));
    std::vector<std::string> cameras;
    for (int camera = 0; camera < kCameras; ++camera) cameras.push_back(Add(incident, name(round, camera)));
    // Restarts sent together until every export of the round has ended with its outcome.
    for (int batch = 0; batch < 2000; ++batch) {
      connections.resize(kTogether);
      for (auto& connection : connections)
        if (!connection) {
          connection = std::make_unique<TTestConnection>(bridge->Port());
          ASSERT_TRUE(connection->Connect());
        }
      // All four requests are sent before any is read, so the restarts overlap on the server.
      for (auto& connection : connections)
        connection->Send("PUT", "/api/incidents/cameras/all/import_videos_download_broken", As(operator_));
      for (auto& connection : connections) {
        const auto answer = connection->Read("PUT");
        EXPECT_TRUE(answer && answer->Status == 204);
        // A connection with no answer, or one not kept alive, is dropped and reopened in the next
        // batch.
        if (!answer || !answer->KeepAlive) connection.reset();
      }
      // A round ends when no camera has an export queued or running and every row has its outcome.
      const bool ended = std::all_of(cameras.begin(), cameras.end(), [&](const std::string& id) {
        return !playback_->GetStatus(TGUID::Parse(id)) &&
               Count("select count(*) from incident_cameras where id = '" + id +
                     "' and (vms_video_file_found is not null or vms_error_message is not null)") == 1;
      });
      if (ended) break;
    }
    for (int camera = 0; camera < kCameras; ++camera) {
      const auto row = WaitForOutcome(cameras[camera]);
      SCOPED_TRACE(name(round, camera) + ": " + row["vms_error_message"].dump());
      EXPECT_EQ(row["vms_video_file_found"], true);
      ASSERT_EQ(row["vms_video_file_names"].size(), 1u);
      EXPECT_TRUE(Serves(incident, row["vms_video_file_names"][0]["file_name"], content(round, camera)));
    }
  }
  // Counts successful StartExport calls per value of their Camera parameter. Each must be exactly
  // one, so no camera was exported twice.
  std::map<std::string, int> starts;
  for (const auto& r : vmsServer_.Requests("/Interface/Cameras/Playback/StartExport"))
    if (r.Status == 200) ++starts[r.Params.at("Camera")];
  for (const auto& [camera, count] : starts) EXPECT_EQ(count, 1) << camera;
  // 36 distinct keys, so every camera of every round was exported.
  EXPECT_EQ(starts.size(), static_cast<std::size_t>(kRounds * kCameras));
}

// Two cameras of one incident whose exports give files of the same name (the same
// camera of the video-management server added twice): each stores its own video, and a
// failed export or the removal of one leaves the other's video stored and reachable.
TEST_F(IncidentCameraRoutes, CamerasWithFilesOfTheSameNameKeepTheirOwnVideos) {
  // Different sizes and bytes, so a file served for the wrong camera shows.
  const std::string first(6000, '1'), second(7000, '2');
  const struct {
    const char* Case;
    bool SecondFails;
  } cases[] = {{"both stored", false}, {"the second fails", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    auto b = Behaviour();
    b.CameraExports["First"] = {{{"front.mp4", first, {}}}, {}};
    b.CameraExports["Second"] = {{{"front.mp4", second, {}}}, {}};
    // The second camera's "front.mp4" comes short, so its export fails.
    if (c.SecondFails) b.CameraExports["Second"].ShortFiles = {"front.mp4"};
    vmsServer_.SetBehaviour(b);
    const auto incident = AddIncident(c.Case);
    // The first camera's outcome is awaited before the second is added, so its file is stored
    // first.
    const auto firstId = Add(incident, "First");
    const auto firstRow = WaitForOutcome(firstId);
    ASSERT_EQ(firstRow["vms_video_file_names"].size(), 1u) << firstRow.dump();
    const std::string firstName = firstRow["vms_video_file_names"][0]["file_name"];
    const auto secondId = Add(incident, "Second");
    const auto secondRow = WaitForOutcome(secondId);

    std::set<std::string> stored{firstName};
    if (c.SecondFails) {
      EXPECT_EQ(secondRow["vms_error_message"], "Received incomplete file") << secondRow.dump();
      EXPECT_TRUE(secondRow["vms_video_file_names"].empty()) << secondRow.dump();
    } else {
      EXPECT_EQ(secondRow["vms_video_file_names"].size(), 1u) << secondRow["vms_error_message"];
    }
    // Indexes the second camera's names only when there is exactly one, so a failed expectation
    // above cannot lead into an empty list.
    if (!c.SecondFails && secondRow["vms_video_file_names"].size() == 1) {
      const std::string secondName = secondRow["vms_video_file_names"][0]["file_name"];
      // The same server file name is stored under different names for the two cameras.
      EXPECT_NE(secondName, firstName);
      EXPECT_TRUE(Serves(incident, secondName, second));
      stored.insert(secondName);
    }
    EXPECT_EQ(Camera(firstId)["vms_video_file_found"], true);
    EXPECT_TRUE(Serves(incident, firstName, first));
    const auto status = Json(Call("GET", "/incidents/cameras/" + firstId + "/import_video_status", As(operator_)));
    EXPECT_EQ(status["files"][0]["file_status"], "OK") << status.dump();
    // A failed second export leaves no file of its own behind.
    EXPECT_EQ(FilesIn(incident), stored);

    // Removing the second camera deletes its files only.
    EXPECT_EQ(RemoveCamera(secondId), 204);
    // Purging after removing the second camera leaves the first camera's video in place.
    TIncidentCameraController::DeleteFilesAsync();
    EXPECT_TRUE(Serves(incident, firstName, first));
    EXPECT_EQ(FilesIn(incident), std::set<std::string>{firstName});
    EXPECT_EQ(RemoveCamera(firstId), 204);
    TIncidentCameraController::DeleteFilesAsync();
    EXPECT_TRUE(FilesIn(incident).empty());
  }
}

// Videos stored before each camera had file names of its own lie under the server's
// names straight in the incident's folder, and two cameras may list the same one: they
// are served and checked as before, and a removal deletes a file only once no live
// camera of the incident lists it.
TEST_F(IncidentCameraRoutes, VideosStoredUnderTheServersNamesStayReachable) {
  const auto incident = AddIncident("Stored earlier");
  const auto other = AddIncident("Other incident");
  // Writes a camera row straight into the table with vms_video_file_names as given: "name" and
  // "size" keys and bare server names with no camera prefix.
  const auto row = [&](const TGUID& owner, const std::string& names) {
    const auto id = TGUID::NewGuid();
    Exec("insert into incident_cameras (id, incident_id, name, server_id, vms_must_download_video, "
         "vms_video_file_found, vms_video_file_names, add_datetime, add_user_id) values (" +
         Q(id) + ", " + Q(owner) + ", 'Gate', " + Q(serverId_) + ", true, true, '" + names + "', localtimestamp, " +
         Q(operator_) + ")");
    return id.ToShortString();
  };
  const auto a = row(incident, R"([{"name": "shared.mp4", "size": 3000}, {"name": "a-only.mp4", "size": 2000}])");
  const auto b = row(incident, R"([{"name": "shared.mp4", "size": 3000}])");
  row(other, R"([{"name": "shared.mp4", "size": 3000}])");
  // Puts the listed files into each incident's cameras folder under those bare names.
  for (const auto& [owner, name, size] : {std::tuple{incident, "shared.mp4", 3000},
                                          std::tuple{incident, "a-only.mp4", 2000},
                                          std::tuple{other, "shared.mp4", 3000}}) {
    fs::create_directories(Folder(owner));
    std::ofstream(Folder(owner) / name, std::ios::binary) << std::string(size, 's');
  }
  EXPECT_TRUE(Serves(incident, "shared.mp4", std::string(3000, 's')));
  EXPECT_TRUE(Serves(incident, "a-only.mp4", std::string(2000, 's')));
  // The second camera's status finds the shared file and reports it OK.
  auto status = Json(Call("GET", "/incidents/cameras/" + b + "/import_video_status", As(operator_)));
  EXPECT_EQ(status["files"][0]["file_status"], "OK") << status.dump();

  // Removing the first camera and purging deletes "a-only.mp4", but keeps "shared.mp4", which the
  // second camera still lists.
  EXPECT_EQ(RemoveCamera(a), 204);
  TIncidentCameraController::DeleteFilesAsync();
  EXPECT_EQ(GetFile(incident, "a-only.mp4").Status, 404);
  EXPECT_TRUE(Serves(incident, "shared.mp4", std::string(3000, 's')));
  status = Json(Call("GET", "/incidents/cameras/" + b + "/import_video_status", As(operator_)));
  EXPECT_EQ(status["files"][0]["file_status"], "OK") << status.dump();

  // Once the second camera is removed, the incident's shared file goes. The other incident's file
  // of the same name stays, and no row is left flagged for the purge.
  EXPECT_EQ(RemoveCamera(b), 204);
  TIncidentCameraController::DeleteFilesAsync();
  EXPECT_TRUE(FilesIn(incident).empty());
  EXPECT_TRUE(Serves(other, "shared.mp4", std::string(3000, 's')));
  EXPECT_EQ(Count("select count(*) from incident_cameras where to_delete_file"), 0);
}

TEST_F(IncidentCameraRoutes, ErrorsAndTheRestartRoute) {
  // A camera without end_datetime is refused with 406 and code 1026.
  auto noEnd = NewCamera("Yard");
  noEnd.erase("end_datetime");
  const auto refused = CallJson("POST", IncidentPath() + "/cameras", operator_, noEnd);
  EXPECT_EQ(refused.Status, 406);
  EXPECT_EQ(AppCode(refused), 1026);

  // The import status of an unknown camera is 404 with an empty body.
  const auto unknown = Call("GET", "/incidents/cameras/" + TGUID::NewGuid().ToShortString() + "/import_video_status",
                            As(operator_));
  EXPECT_EQ(unknown.Status, 404);
  EXPECT_TRUE(unknown.Body.empty());
  // An unknown id in the long GUID form also answers 404.
  EXPECT_EQ(Call("GET", "/incidents/cameras/" + TGUID::NewGuid().ToString(), As(operator_)).Status, 404);
  // A text that is no id at all answers 404 with code 1023.
  const auto badId = Call("GET", "/incidents/cameras/not-an-id", As(operator_));
  EXPECT_EQ(badId.Status, 404);
  EXPECT_EQ(AppCode(badId), 1023);

  // The restart route answers 204 with an empty body.
  const auto restart = Call("PUT", "/incidents/cameras/all/import_videos_download_broken", As(operator_));
  EXPECT_EQ(restart.Status, 204);
  EXPECT_TRUE(restart.Body.empty());
  // Without the user argument the list route answers 401.
  EXPECT_EQ(Call("GET", IncidentPath() + "/cameras").Status, 401);
}

}  // namespace
}  // namespace dossiva::server::host::controllers::route_testing

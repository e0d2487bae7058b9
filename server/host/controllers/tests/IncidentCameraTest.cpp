// The incident camera routes over TLS against a schema database, a storage folder, a
// stand-in video-management server and an export manager of their own.
#include "server/host/controllers/IncidentCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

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
using namespace std::chrono_literals;

class IncidentCameraRoutes : public IncidentRoutes {
 protected:
  void SetUp() override {
    dossiva::testing::UseTestConnectionSettings();
    RegisterIncidentCameraControllers();
    IncidentRoutes::SetUp();
    playback_ = std::make_unique<vms::TSentrovaPlayback>();
    saved_ = model::IncidentCameraServices();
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
    AddMember(group, operator_);
    incident_ = NewIncident(type_, "Burglary")->GetKey();
  }
  void TearDown() override {
    playback_->Stop();
    model::IncidentCameraServices() = saved_;
    IncidentRoutes::TearDown();
  }

  std::string IncidentPath() const { return "/incidents/" + incident_.ToShortString(); }
  TJson NewCamera(const std::string& name) const {
    return {{"name", name},
            {"description", "By the door"},
            {"server_id", serverId_.ToShortString()},
            {"start_datetime", "2025-03-01T08:00:00.000Z"},
            {"end_datetime", "2025-03-01T08:05:00.000Z"},
            {"vms_must_download_video", true}};
  }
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

  TStandInVms vmsServer_;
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
  EXPECT_EQ(camera["add_user_id"], operator_.ToString());
  const std::string id = camera["id"];

  const auto status = WaitForImport(id);
  EXPECT_EQ(status["step"], "Complete") << status.dump();
  EXPECT_EQ(status["start_export_progress"], 100);
  ASSERT_EQ(status["files"].size(), 1u);
  EXPECT_EQ(status["files"][0]["file_name"], "front.mp4");
  EXPECT_EQ(status["files"][0]["file_status"], "OK");
  EXPECT_EQ(status["files"][0]["file_size"], 5000);

  const auto list = Json(Call("GET", IncidentPath() + "/cameras", As(operator_)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["vms_video_file_names"][0]["file_name"], "front.mp4");
  EXPECT_EQ(list[0]["vms_video_file_found"], true);
  EXPECT_FALSE(list[0].contains("to_delete_file"));

  const auto file = Call("GET", IncidentPath() + "/cameras/files/front.mp4", As(operator_));
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.Header("content-type"), "video/mp4");
  EXPECT_EQ(file.Body, std::string(5000, 'f'));

  // Nothing outside the listed files of the camera folder is served.
  std::ofstream(storage / "secret.txt") << "secret";
  for (const std::string name : {"..%2F..%2F..%2Fsecret.txt", "%2E%2E%2F%2E%2E%2F%2E%2E%2Fsecret.txt", "other.mp4"}) {
    const auto refused = Call("GET", IncidentPath() + "/cameras/files/" + name, As(operator_));
    EXPECT_EQ(refused.Status, 404) << name;
    EXPECT_EQ(refused.Body.find("secret"), std::string::npos);
  }

  const auto edited = CallJson("PUT", "/incidents/cameras/" + id, operator_, {{"description", "Inside"}});
  ASSERT_EQ(edited.Status, 200) << edited.Body;
  EXPECT_EQ(Json(edited)["description"], "Inside");
  EXPECT_EQ(Json(edited)["name"], "Front door");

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
  ASSERT_TRUE(fs::exists(folder / "front.mp4"));

  const TJson reason{{"delete_reason", "Recorded by mistake"}};
  const auto wrong = CallJson("DELETE", "/incidents/cameras/" + id + "?password=wrong", operator_, reason);
  EXPECT_EQ(wrong.Status, 409);
  EXPECT_EQ(Json(wrong)["message"], "Invalid admin password");

  const auto removed =
      CallJson("DELETE", "/incidents/cameras/" + id + "?password=" + std::string(model::testing::kAdminPassword),
               operator_, reason);
  EXPECT_EQ(removed.Status, 204) << removed.Body;
  EXPECT_TRUE(Json(Call("GET", IncidentPath() + "/cameras", As(operator_))).empty());
  const auto again =
      CallJson("DELETE", "/incidents/cameras/" + id + "?password=" + std::string(model::testing::kAdminPassword),
               operator_, reason);
  EXPECT_EQ(again.Status, 406);
  EXPECT_EQ(AppCode(again), 1026);

  TIncidentCameraController::DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(folder / "front.mp4"));
  EXPECT_EQ(Call("GET", IncidentPath() + "/cameras/files/front.mp4", As(operator_)).Status, 404);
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

  const struct {
    TGUID User;
    std::string Method, Path;
    int Status, Code;
  } cases[] = {
      {outsider, "GET", "/incidents/cameras/" + id, 406, 1025},
      {outsider, "GET", IncidentPath() + "/cameras", 406, 1025},
      {outsider, "GET", IncidentPath() + "/cameras/files/front.mp4", 406, 1025},
      {outsider, "GET", "/incidents/cameras/" + id + "/import_video_status", 406, 1025},
      {outsider, "PUT", "/incidents/cameras/" + id, 406, 1026},
      {viewer, "GET", "/incidents/cameras/" + id, 200, 0},
      {viewer, "GET", IncidentPath() + "/cameras", 200, 0},
      {viewer, "GET", IncidentPath() + "/cameras/files/front.mp4", 200, 0},
      {viewer, "GET", "/incidents/cameras/" + id + "/import_video_status", 200, 0},
      {viewer, "PUT", "/incidents/cameras/" + id, 406, 1026},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method + " " + c.Path + " as " + (c.User == outsider ? "outsider" : "viewer"));
    const auto answer = c.Method == "PUT" ? CallJson(c.Method, c.Path, c.User, {{"description", "Changed"}})
                                          : Call(c.Method, c.Path, As(c.User));
    EXPECT_EQ(answer.Status, c.Status) << answer.Body;
    EXPECT_EQ(AppCode(answer), c.Code);
  }
  EXPECT_EQ(Json(Call("GET", "/incidents/cameras/" + id, As(operator_)))["description"], "By the door");
}

TEST_F(IncidentCameraRoutes, ErrorsAndTheRestartRoute) {
  auto noEnd = NewCamera("Yard");
  noEnd.erase("end_datetime");
  const auto refused = CallJson("POST", IncidentPath() + "/cameras", operator_, noEnd);
  EXPECT_EQ(refused.Status, 406);
  EXPECT_EQ(AppCode(refused), 1026);

  const auto unknown = Call("GET", "/incidents/cameras/" + TGUID::NewGuid().ToShortString() + "/import_video_status",
                            As(operator_));
  EXPECT_EQ(unknown.Status, 404);
  EXPECT_TRUE(unknown.Body.empty());
  EXPECT_EQ(Call("GET", "/incidents/cameras/" + TGUID::NewGuid().ToString(), As(operator_)).Status, 404);
  const auto badId = Call("GET", "/incidents/cameras/not-an-id", As(operator_));
  EXPECT_EQ(badId.Status, 404);
  EXPECT_EQ(AppCode(badId), 1023);

  const auto restart = Call("PUT", "/incidents/cameras/all/import_videos_download_broken", As(operator_));
  EXPECT_EQ(restart.Status, 204);
  EXPECT_TRUE(restart.Body.empty());
  EXPECT_EQ(Call("GET", IncidentPath() + "/cameras").Status, 401);
}

}  // namespace
}  // namespace dossiva::server::host::controllers::route_testing

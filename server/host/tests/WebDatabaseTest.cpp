/*
 * Runs the host against a scratch PostgreSQL database holding one incident row. It checks that
 * request handlers and upload owner checks reach that database through a per-request thread
 * connection. It also checks that worker jobs wrapped by WithThreadConnection get a connection of
 * their own. The fixture inserts the row through a separate client before building the driver, and
 * drops the driver in TearDown. A probe controller counts rows and echoes the transfer-id header,
 * so a test can see where an upload body went.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "testing/TestTls.h"
#include "server/core/DB.h"
#include "base/Settings.h"
#include "server/host/Controller.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/TaskManager.h"
#include "server/host/WebBrokerBridge.h"
#include "testing/PermissiveAuthenticator.h"
#include "testing/ScratchDatabase.h"

using namespace dossiva::server::host;
using namespace dossiva::testing;
namespace core = dossiva::server::core;
namespace db = dossiva::platform::db;

namespace {

const std::string kIncident = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";

// Uses the connection bound to the calling thread; both callers here, the Count action and the
// wrapped worker job, run on threads that were given one.
std::int64_t CountIncidents() {
  db::TQuery query(db::RequireThreadConnection());
  query.Open("select count(*) from incidents");
  return query.Fields(0).AsLargeInt();
}

class TDbProbeController : public TController {
 public:
  static void Declare(TControllerDeclaration<TDbProbeController>& d) {
    d.QualifiedName("Dossiva.Server.Controller.Test.TDbProbeController").Path("").WithoutAuthentication();
    d.Action("Count", THttpVerb::Get, "/db_probe", &TDbProbeController::Count);
    d.Action("ReceiveFile", THttpVerb::Post, "/incidents/{id}/attachments/file/{name}", &TDbProbeController::ReceiveFile);
  }
  // Works on the request thread's default connection, as the models do.
  void Count() { RenderJson(std::to_string(CountIncidents())); }
  // An empty echoed id means the upload body was kept in memory rather than written to a transfer
  // file.
  void ReceiveFile() { RenderText(Request().Headers.Value(kFileTransferIdHeader)); }
};

class WebDatabaseHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    database.Create();
    dossiva::testing::TPgClient client(database.Name());
    client.Query("create table incidents (id uuid primary key)");
    client.Query("insert into incidents (id) values ($1)", {kIncident});
    // The row already exists when the driver is built, so every count seen through it should be
    // one.
    driver = std::make_unique<core::TPostgresSqlDriver>(dossiva::base::DatabasePassword(), database.Name());
  }
  void TearDown() override { driver.reset(); }

  dossiva::testing::TScratchDatabase database;
  std::unique_ptr<core::TPostgresSqlDriver> driver;
};

TEST_F(WebDatabaseHooks, RequestsAndUploadChecksUseTheDatabase) {
  RegisterController<TDbProbeController>();
  TTempFolder folder;
  MakeTestCertificate(folder.Path());
  auto authenticator = std::make_shared<dossiva::testing::TPermissiveAuthenticator>();
  TWebModuleOptions options;
  options.Authenticator = authenticator;
  options.DatabaseConnection = ThreadConnectionPerRequest();
  auto module = std::make_shared<TWebModuleServer>(options);
  TWebBrokerBridgeOptions bridgeOptions;
  bridgeOptions.Address = "127.0.0.1";
  bridgeOptions.Port = 0;
  bridgeOptions.TlsFolder = folder.Path();
  THTTPWebBrokerBridge bridge(
      bridgeOptions, module, authenticator,
      [&] {
        TFileTransferConfig rule;
        // Both uploads below match this GUID pattern, so the missing incident's in-memory body
        // comes from the owner check, not from the rule.
        rule.URIRegex = R"(^/api/incidents/[a-fA-F0-9]{8}-([a-fA-F0-9]{4}-){3}[a-fA-F0-9]{12}/attachments/file/[\S\d]*$)";
        rule.DefaultPath = (folder.Path() / "files").string();
        // The %s slot takes the incident id, giving files/incidents/<id>/attachments/ as checked
        // below.
        rule.RelativePath = "incidents\\%s\\attachments\\";
        rule.ControllerQualifiedClassName = "Dossiva.Server.Controller.Test.TDbProbeController";
        rule.ActionName = "ReceiveFile";
        rule.ResourceName = "incidents";
        rule.FileResourceName = "file";
        return THTTPWebBrokerBridgeConfig{{rule}};
      },
      OwnerRecordExists());
  bridge.Start();

  auto count = Request(bridge.Port(), "GET", "/api/db_probe");
  EXPECT_EQ(count.Status, 200) << count.Body;
  EXPECT_EQ(count.Body, "1");

  const std::vector<std::pair<std::string, std::string>> auth{{"Authorization", "Bearer x"}};
  // An incident that exists: the body goes to a transfer file.
  auto existing = Request(bridge.Port(), "POST", "/api/incidents/" + kIncident + "/attachments/file/a.txt", auth, "x");
  EXPECT_EQ(existing.Status, 200);
  ASSERT_FALSE(existing.Body.empty());
  // The transfer file is named by the returned id plus the .dvstransf extension.
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "files" / "incidents" / kIncident / "attachments" /
                                      (existing.Body + ".dvstransf")));
  // One that does not: the body stays in memory and no id is given.
  auto missing = Request(bridge.Port(), "POST",
                         "/api/incidents/11111111-2222-4333-8444-555555555555/attachments/file/a.txt", auth, "x");
  EXPECT_EQ(missing.Status, 200);
  EXPECT_TRUE(missing.Body.empty());
  bridge.Stop();
}

TEST_F(WebDatabaseHooks, WorkerJobsRunWithAConnectionOfTheirOwn) {
  std::atomic<std::int64_t> counted{-1};
  {
    // Run-at-start is set so the job fires at once instead of after a full interval.
    TTaskManager worker(kTaskInterval, WithThreadConnection([&] { counted = CountIncidents(); }), true);
    // Up to 500 polls of 10 ms; -1 marks that the job has not run yet.
    for (int i = 0; i < 500 && counted < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(counted, 1);
  // The test thread itself was never given one.
  EXPECT_EQ(db::CurrentThreadConnection(), nullptr);
}

}  // namespace

/*
 * Drives the full web module on an ephemeral port with a test certificate. It covers routing,
 * token and feature checks, error rendering, web-client files chosen by language, and uploads
 * streamed to transfer files under reloadable rules. Each fixture test builds its own bridge,
 * whose config callback reads uriRegex and storageRoot under the fixture mutex. A test changes
 * those fields and calls LoadConfig to apply the new rule. A counting connection stub shows
 * whether the database middleware ran and whether every handle was released. The last group calls
 * the query readers, the Accept-Language parser and the embedded-files middleware directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "DossivaWebClientZip.h"
#include "base/Convert.h"
#include "base/Encoding.h"
#include "server/core/Errors.h"
#include "server/host/Controller.h"
#include "server/host/Middlewares.h"
#include "server/host/RootController.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/WebModule.h"
#include "testing/TestTls.h"
#include "testing/PermissiveAuthenticator.h"

using namespace dossiva::server::host;
using namespace dossiva::testing;
namespace core = dossiva::server::core;

namespace {

// Reads the whole file in binary so decoded response bodies compare byte for byte.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects .dvstransf files at any depth; an absent root returns none early, since a
// recursive_directory_iterator on a missing path throws.
std::vector<std::filesystem::path> TransferFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().extension() == ".dvstransf") out.push_back(e.path());
  return out;
}

// Token login double: "good" is the user "tester", "nofeature" lacks every
// feature, anything else does not load.
class TTestAuthenticator : public dossiva::testing::TPermissiveAuthenticator {
 public:
  // Any user id other than good or nofeature is refused with a 401 error, which the tests see as a
  // bad token.
  TLoggedUser Authenticate(std::string_view header) override {
    TLoggedUser user = TPermissiveAuthenticator::Authenticate(header);
    if (user.UserId != "good" && user.UserId != "nofeature") throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Invalid token");
    return user;
  }
  // Records controller.action before checking, so tests see the action even when it is refused; a
  // nofeature user gets the unauthorized-access error, which the tests expect as 403.
  bool Authorize(std::string_view header, std::string_view controller, std::string_view action) override {
    {
      std::lock_guard lock(mutex);
      asked.emplace_back(std::string(controller) + "." + std::string(action));
    }
    if (Authenticate(header).UserId == "nofeature")
      throw core::EErrorUnauthorizedAccess("Feature not authorized for this user");
    return true;
  }
  // Guards asked, which server threads append to while a test reads it.
  std::mutex mutex;
  std::vector<std::string> asked;
};

constexpr const char* kAttachmentController = "Dossiva.Server.Controller.IncidentAttachment.TTestAttachmentController";
// The incident id must be GUID-shaped in either letter case, and the file name is any run of
// non-space characters up to the end.
constexpr const char* kAttachmentRule =
    R"(^/api/incidents/[a-fA-F0-9]{8}-([a-fA-F0-9]{4}-){3}[a-fA-F0-9]{12}/attachments/file/[\S\d]*$)";

class TTestItemsController : public TController {
 public:
  static void Declare(TControllerDeclaration<TTestItemsController>& d) {
    d.QualifiedName("Dossiva.Server.Controller.Test.TTestItemsController")
        .Path("/test_items")
        .Feature("50f209d1-0f5a-4f63-afd4-90306cc8d33e");
    d.Action("Get", THttpVerb::Get, "/{id}", &TTestItemsController::Get);
    // Even with this marking, the charts test below still expects Authorize to be asked for this
    // action.
    d.Action("Charts", THttpVerb::Get, "/charts", &TTestItemsController::Charts).AllowsListReadingAfterUserAuthenticated();
    d.Action("Remove", THttpVerb::Delete, "/{id}", &TTestItemsController::Remove);
    d.Action("Fail", THttpVerb::Post, "/fail/{kind}", &TTestItemsController::Fail);
    d.Action("Echo", THttpVerb::Post, "/echo", &TTestItemsController::Echo);
  }
  // PathParam gives the decoded segment, so a%20b renders as a b.
  void Get() { RenderJson(R"({"id":")" + PathParam("id") + R"(","user":")" + LoggedUser()->UserName + R"("})"); }
  void Charts() { RenderJson(R"({"charts":true})"); }
  void Remove() { RenderStatus(204, "Record removed with success"); }
  void Fail() {
    const std::string kind = PathParam("kind");
    // The message looks like a database error so the test can check that none of it reaches the
    // client.
    if (kind == "sql") throw std::runtime_error("ERROR: relation \"users\" does not exist SELECT password FROM users");
    if (kind == "notfound") throw core::EExceptionNotFound();
    throw core::EError("Invalid period date", core::TAppErrorCode::InvalidPeriodDate);
  }
  void Echo() {
    RenderJson(R"({"fileid":")" + Request().Headers.Value(kFileTransferIdHeader) + R"(","body":")" + Request().Body +
               "\"}");
  }
};

class TTestAttachmentController : public TController {
 public:
  static void Declare(TControllerDeclaration<TTestAttachmentController>& d) {
    d.QualifiedName(kAttachmentController).Path("/incidents");
    d.Action("ReceiveFile", THttpVerb::Post, "/{id}/attachments/file/{filename}", &TTestAttachmentController::ReceiveFile);
  }
  // An empty transfer id means the body was kept in memory, so its size is reported; otherwise the
  // id names the transfer file.
  void ReceiveFile() {
    const std::string id = Request().Headers.Value(kFileTransferIdHeader);
    if (id.empty()) {
      RenderJson(R"({"stored":"memory","size":)" + std::to_string(Request().Body.size()) + "}");
      return;
    }
    RenderJson(R"({"stored":"file","id":")" + id + R"(","name":")" + PathParam("filename") + "\"}");
  }
};

class WebModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterController<TTestItemsController>();
    RegisterController<TTestAttachmentController>();
  }

  void SetUp() override {
    MakeTestCertificate(folder.Path());
    storageRoot = folder.Path() / "files";
    TWebModuleOptions options;
    options.Authenticator = authenticator;
    // Counting stub: each pass through the database middleware takes one handle. The deleter on
    // the null shared_ptr counts it back, so connectionsOpen returns to zero once every handle is
    // released.
    options.DatabaseConnection = [this]() -> std::shared_ptr<void> {
      ++connectionsGiven;
      ++connectionsOpen;
      return std::shared_ptr<void>(nullptr, [this](void*) { --connectionsOpen; });
    };
    auto module = std::make_shared<TWebModuleServer>(options);
    TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder.Path();
    bridge = std::make_unique<THTTPWebBrokerBridge>(
        bridgeOptions, module, authenticator,
        [this] {
          TFileTransferConfig rule;
          std::lock_guard lock(mutex);
          rule.URIRegex = uriRegex;
          rule.DefaultPath = storageRoot.string();
          // The %s slot takes the incident id in lower case, as the upper-case upload test shows.
          rule.RelativePath = "incidents\\%s\\attachments\\";
          rule.ControllerQualifiedClassName = kAttachmentController;
          rule.ActionName = "ReceiveFile";
          rule.ResourceName = "incidents";
          rule.FileResourceName = "file";
          return THTTPWebBrokerBridgeConfig{{rule}};
        },
        [this](const TFileTransferConfig&, std::string_view owner) {
          ++ownerChecks;
          return existingIncidents.count(std::string(owner)) > 0;
        });
    bridge->Start();
    // Port 0 lets the system choose a free port, which is read back after Start.
    port = bridge->Port();
  }
  void TearDown() override {
    if (bridge) bridge->Stop();
  }

  TTempFolder folder;
  std::filesystem::path storageRoot;
  std::string uriRegex = kAttachmentRule;
  std::mutex mutex;
  std::shared_ptr<TTestAuthenticator> authenticator = std::make_shared<TTestAuthenticator>();
  std::set<std::string> existingIncidents{"0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d"};
  std::atomic<int> ownerChecks{0};
  std::atomic<int> connectionsGiven{0};
  std::atomic<int> connectionsOpen{0};
  std::unique_ptr<THTTPWebBrokerBridge> bridge;
  std::uint16_t port = 0;
};

const std::string kIncident = "0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d";
// The same GUID in upper case; uploads with it still land under the lower-case folder.
const std::string kIncidentUpper = "0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D";

TEST_F(WebModuleTest, StatusRootIsOpenAndCarriesTheCommonHeaders) {
  for (const char* target : {"/api", "/api/"}) {
    auto r = Request(port, "GET", target);
    EXPECT_EQ(r.Status, 200) << target;
    EXPECT_EQ(r.Body, "Dossiva Server API is online!");
    EXPECT_EQ(r.Header("content-type"), "application/json; charset=UTF-8");
    EXPECT_EQ(r.Header("access-control-allow-origin"), "*");
    EXPECT_EQ(r.Header("x-powered-by"), "Sentrova");
    EXPECT_EQ(r.Header("server"), "Sentrova Dossiva Server API (2.3.0)");
  }
  // Each status request passed through the database middleware yet left no handle open.
  EXPECT_EQ(connectionsOpen, 0);
  EXPECT_GE(connectionsGiven, 2);
}

TEST_F(WebModuleTest, WebClientFilesByLanguageCookie) {
  const std::filesystem::path client = DOSSIVA_SOURCE_DIR "/resources/webclient";
  struct Case {
    std::string target;
    std::string cookie;
    std::filesystem::path file;  // empty: 404
    std::string contentType;
  };
  // The lang cookie picks the folder in any letter case, and unknown or absent languages fall back
  // to en-US. Assets come from common, and a path in other letter case is still served but with an
  // empty content type.
  const Case cases[] = {
      {"/", "lang=pt_br", client / "pt/index.html", "text/html"},
      {"/", "theme=dark; lang=PT_BR", client / "pt/index.html", "text/html"},
      {"/", "lang=es_es", client / "es/index.html", "text/html"},
      {"/", "lang=en_us", client / "en-US/index.html", "text/html"},
      {"/", "lang=xx", client / "en-US/index.html", "text/html"},
      {"/", "", client / "en-US/index.html", "text/html"},
      {"/reset-password?token=abc", "lang=pt_br", client / "pt/index.html", "text/html"},
      {"/app.js", "lang=es_es", client / "common/app.js", "text/javascript"},
      {"/assets/dossiva.png", "", client / "common/assets/dossiva.png", "image/png"},
      {"/ASSETS/DOSSIVA.PNG", "", client / "common/assets/dossiva.png", ""},
      {"/missing.js", "", {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.cookie.empty()) headers.emplace_back("Cookie", c.cookie);
    auto r = Request(port, "GET", c.target, headers);
    SCOPED_TRACE(c.target + " " + c.cookie);
    // Web-client responses carry no CORS header, unlike the API status root.
    EXPECT_FALSE(r.HasHeader("access-control-allow-origin"));
    if (c.file.empty()) {
      EXPECT_EQ(r.Status, 404);
      EXPECT_TRUE(r.Body.empty());
      continue;
    }
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Header("content-encoding"), "gzip");
    EXPECT_EQ(r.Header("content-type"), c.contentType);
    EXPECT_EQ(GunzipText(r.Body), ReadFile(c.file));
  }
  // Web-client paths never reach the database middleware.
  EXPECT_EQ(connectionsGiven, 0);
}

TEST_F(WebModuleTest, UnknownApiPathsAreNotFound) {
  // /apixyz only starts like the API prefix, /api/test_items has no list action, and /1/2 has one
  // segment too many for any route.
  for (const char* target : {"/api/nothing", "/apixyz", "/api/test_items", "/api/test_items/1/2"}) {
    auto r = Request(port, "GET", target, {{"Authorization", "Bearer good"}});
    EXPECT_EQ(r.Status, 404) << target;
    EXPECT_EQ(r.Header("content-type"), "application/json; charset=UTF-8") << target;
    EXPECT_NE(r.Body.find("\"classname\""), std::string::npos) << target;
  }
  // A known path with another verb is no route either.
  EXPECT_EQ(Request(port, "PUT", "/api/test_items/1", {{"Authorization", "Bearer good"}}).Status, 404);
}

TEST_F(WebModuleTest, TokenMiddlewareGuardsProtectedActions) {
  auto missing = Request(port, "GET", "/api/test_items/7");
  EXPECT_EQ(missing.Status, 401);
  EXPECT_NE(missing.Body.find(R"("apperrorcode":1003)"), std::string::npos);
  EXPECT_NE(missing.Body.find("Authorization Required"), std::string::npos);
  // Refusals from the token middleware lack the CORS header that the status root carries.
  EXPECT_FALSE(missing.HasHeader("access-control-allow-origin"));

  EXPECT_EQ(Request(port, "GET", "/api/test_items/7", {{"Authorization", "Bearer bad"}}).Status, 401);
  auto forbidden = Request(port, "GET", "/api/test_items/7", {{"Authorization", "Bearer nofeature"}});
  EXPECT_EQ(forbidden.Status, 403);
  EXPECT_NE(forbidden.Body.find("Feature not authorized for this user"), std::string::npos);

  auto ok = Request(port, "GET", "/api/test_items/a%20b", {{"Authorization", "Bearer good"}});
  EXPECT_EQ(ok.Status, 200);
  EXPECT_EQ(ok.Body, R"({"id":"a b","user":"tester"})");
  // A literal segment wins over a parameter.
  EXPECT_EQ(Request(port, "GET", "/api/test_items/charts", {{"Authorization", "Bearer good"}}).Body,
            R"({"charts":true})");
  std::lock_guard lock(authenticator->mutex);
  EXPECT_EQ(authenticator->asked.back(), "Dossiva.Server.Controller.Test.TTestItemsController.Charts");

  // The login path is answered by the token middleware, in any letter case.
  auto login = Request(port, "POST", "/api/LOGIN", {}, "{}");
  EXPECT_EQ(login.Status, 200);
  EXPECT_EQ(login.Body, R"({"token":"test"})");
}

TEST_F(WebModuleTest, ExceptionsAreRenderedWithoutInternalDetail) {
  const std::vector<std::pair<std::string, std::string>> auth{{"Authorization", "Bearer good"}};
  auto sql = Request(port, "POST", "/api/test_items/fail/sql", auth, "");
  EXPECT_EQ(sql.Status, 500);
  // The runtime_error keeps only its class name; its message is replaced, so the SQL-like text
  // never appears.
  EXPECT_EQ(sql.Body, R"({"classname":"runtime_error","message":"An internal error occurred"})");
  auto notFound = Request(port, "POST", "/api/test_items/fail/notfound", auth, "");
  EXPECT_EQ(notFound.Status, 404);
  EXPECT_EQ(notFound.Body, R"({"classname":"EExceptionNotFound","message":"Not found"})");
  auto error = Request(port, "POST", "/api/test_items/fail/error", auth, "");
  EXPECT_EQ(error.Status, 400);
  EXPECT_NE(error.Body.find(R"("apperrorcode":1017)"), std::string::npos);
  auto removed = Request(port, "DELETE", "/api/test_items/1", auth);
  EXPECT_EQ(removed.Status, 204);
  EXPECT_TRUE(removed.Body.empty());
  // Error and 204 responses still released their connection handles.
  EXPECT_EQ(connectionsOpen, 0);
}

TEST_F(WebModuleTest, UploadIsStreamedToATransferFile) {
  const std::string body(300000, 'q');
  // Upper-case GUID and BEARER scheme both pass: the rule's hex class takes either case and the
  // scheme is accepted as written.
  auto r = Request(port, "POST", "/api/incidents/" + kIncidentUpper + "/attachments/file/photo.jpg",
                   {{"Authorization", "BEARER good"}}, body);
  ASSERT_EQ(r.Status, 200) << r.Body;
  const auto files = TransferFiles(storageRoot);
  ASSERT_EQ(files.size(), 1u);
  // The folder uses the lower-case id even though the request used upper case.
  EXPECT_EQ(files[0].parent_path(), storageRoot / "incidents" / kIncident / "attachments");
  // The transfer file's stem is the id the controller received in the header.
  const std::string id = files[0].stem().string();
  EXPECT_EQ(r.Body, R"({"stored":"file","id":")" + id + R"(","name":"photo.jpg"})");
  EXPECT_EQ(ReadFile(files[0]), body);
  std::lock_guard lock(authenticator->mutex);
  // The fixture is fresh per test, so front is this upload's own authorization.
  EXPECT_EQ(authenticator->asked.front(), std::string(kAttachmentController) + ".ReceiveFile");
}

TEST_F(WebModuleTest, UploadPreCheckLeavesOtherRequestsAlone) {
  const std::vector<std::pair<std::string, std::string>> auth{{"Authorization", "Bearer good"}};
  // An incident that does not exist: the body stays in memory.
  auto unknown = Request(port, "POST", "/api/incidents/11111111-2222-4333-8444-555555555555/attachments/file/a",
                         auth, "abc");
  EXPECT_EQ(unknown.Body, R"({"stored":"memory","size":3})");
  // An id that is not a GUID does not match the rule: no owner check.
  const int checks = ownerChecks;
  auto notGuid = Request(port, "POST", "/api/incidents/123/attachments/file/a", auth, "abc");
  EXPECT_EQ(notGuid.Body, R"({"stored":"memory","size":3})");
  EXPECT_EQ(ownerChecks, checks);
  // A client cannot name a transfer file of its own.
  auto spoofed = Request(port, "POST", "/api/test_items/echo", {{"Authorization", "Bearer good"},
                                                                 {"Dossiva-File-Transfer-FileID", "../../x"}}, "b");
  EXPECT_EQ(spoofed.Body, R"({"fileid":"","body":"b"})");
  EXPECT_TRUE(TransferFiles(storageRoot).empty());
}

TEST_F(WebModuleTest, RefusedUploadIsAnsweredAndClosedWithoutAFile) {
  // nofeature expects 403 and no header expects 401; with Expect: 100-continue the refusal comes
  // before any body is sent.
  for (const char* header : {"Bearer nofeature", ""}) {
    TTestConnection c(port);
    ASSERT_TRUE(c.Connect());
    std::vector<std::pair<std::string, std::string>> headers{{"Expect", "100-continue"}};
    if (*header) headers.emplace_back("Authorization", header);
    c.Send("POST", "/api/incidents/" + kIncident + "/attachments/file/a.txt", headers, "");
    auto r = c.Read();
    ASSERT_TRUE(r) << header;
    EXPECT_EQ(r->Status, *header ? 403 : 401) << header;
    EXPECT_EQ(r->Header("content-type"), "application/json; charset=UTF-8");
    EXPECT_NE(r->Body.find("\"classname\""), std::string::npos) << r->Body;
    // The server neither keeps the connection alive nor leaves it open after the refusal.
    EXPECT_FALSE(r->KeepAlive);
    EXPECT_TRUE(c.ClosedByServer());
  }
  // A client that sends its body without waiting still reads the refusal.
  auto sent = Request(port, "POST", "/api/incidents/" + kIncident + "/attachments/file/b.txt",
                      {{"Authorization", "Bearer nofeature"}}, std::string(200000, 'b'));
  EXPECT_EQ(sent.Status, 403);
  // No refused upload, with or without a body, left a transfer file.
  EXPECT_TRUE(TransferFiles(storageRoot).empty());
}

TEST_F(WebModuleTest, BrokenUploadStreamLeavesNoTransferFile) {
  {
    TTestConnection c(port);
    ASSERT_TRUE(c.Connect());
    // Declares 1000000 bytes but sends only 20000, so the transfer file exists while the body is
    // incomplete.
    c.SendRaw("POST /api/incidents/" + kIncident +
              "/attachments/file/big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good\r\n"
              "Content-Length: 1000000\r\n\r\n" +
              std::string(20000, 'z'));
    // Waits up to 5 s for the partial file to appear before aborting.
    for (int i = 0; i < 250 && TransferFiles(storageRoot).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(TransferFiles(storageRoot).size(), 1u);
    // Aborting mid-body should make the server remove the partial file.
    c.Abort();
  }
  // Removal happens on the server side after the abort, so the test polls for up to 10 s.
  for (int i = 0; i < 500 && !TransferFiles(storageRoot).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(TransferFiles(storageRoot).empty());
}

TEST_F(WebModuleTest, ReloadedRuleSendsTheNextUploadToTheNewRoot) {
  {
    std::lock_guard lock(mutex);
    // Changing storageRoot alone does nothing until LoadConfig reads the rule again.
    storageRoot = folder.Path() / "other";
  }
  bridge->LoadConfig();
  auto r = Request(port, "POST", "/api/incidents/" + kIncident + "/attachments/file/x", {{"Authorization", "Bearer good"}},
                   "data");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(TransferFiles(folder.Path() / "other").size(), 1u);
  EXPECT_TRUE(TransferFiles(folder.Path() / "files").empty());
}

// Rules reloaded while uploads run on every loop: each upload goes whole to the root
// of one loaded set, and once the reloads end every thread uses the last set.
TEST_F(WebModuleTest, RulesReloadedDuringUploadsTakeEffectOnEveryThread) {
  const std::filesystem::path roots[] = {folder.Path() / "a", folder.Path() / "b"};
  // Loaded before the first upload: none may go to the fixture's root.
  {
    std::lock_guard lock(mutex);
    storageRoot = roots[1];
  }
  bridge->LoadConfig();
  std::atomic<bool> uploading{true};
  std::atomic<int> stored{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i)
    clients.emplace_back([&, i] {
      // Each client repeats uploads until the reload loop ends; stored counts answers that went to
      // a file.
      for (int j = 0; uploading; ++j) {
        auto r = Request(port, "POST", "/api/incidents/" + kIncident + "/attachments/file/f" + std::to_string(i),
                         {{"Authorization", "Bearer good"}}, "data");
        EXPECT_EQ(r.Status, 200) << r.Body;
        if (r.Body.find(R"("stored":"file")") != std::string::npos) ++stored;
      }
    });
  // Forty reloads, 5 ms apart, alternate the roots; n = 39 is odd, so the last one names roots[1].
  for (int n = 0; n < 40; ++n) {
    {
      std::lock_guard lock(mutex);
      storageRoot = roots[n % 2];
    }
    bridge->LoadConfig();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uploading = false;
  for (auto& t : clients) t.join();
  // Every upload answered as stored left exactly one file in one of the two roots, and none went
  // to the fixture's root.
  EXPECT_EQ(TransferFiles(roots[0]).size() + TransferFiles(roots[1]).size(), static_cast<std::size_t>(stored.load()));
  EXPECT_TRUE(TransferFiles(folder.Path() / "files").empty());
  // The last load named roots[1]; connections spread over the loops reach every thread.
  const std::size_t before = TransferFiles(roots[1]).size();
  std::vector<std::thread> last;
  for (int i = 0; i < 8; ++i)
    last.emplace_back([&, i] {
      auto r = Request(port, "POST", "/api/incidents/" + kIncident + "/attachments/file/last" + std::to_string(i),
                       {{"Authorization", "Bearer good"}}, "data");
      EXPECT_NE(r.Body.find(R"("stored":"file")"), std::string::npos) << r.Body;
    });
  for (auto& t : last) t.join();
  // Eight more files in roots[1] shows no thread kept an older root.
  EXPECT_EQ(TransferFiles(roots[1]).size(), before + 8);
}

// The longest request line the listener takes (with its headers it fills the header
// limit exactly), the file name taking all the room, against rules that a backtracking
// matcher walks with a frame or a saved state per character, or in time exponential in
// the name. Each answer is the rule's own and the server stays up; the rules are matched
// on the loop thread that took the headers in.
TEST_F(WebModuleTest, UploadRulesMatchTheLongestPathTheListenerTakes) {
  // The header limit comes from the default server options; room is what is left for the file
  // name, so each case's head fills the limit exactly.
  const std::size_t limit = dossiva::platform::web::THttpServerOptions().MaxHeaderSize;
  const std::string prefix = "/api/incidents/" + kIncident + "/attachments/file/";
  const auto head = [](const std::string& target) {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer good\r\nContent-Length: 4\r\n\r\n";
  };
  const std::size_t room = limit - head(prefix).size();
  // The unit repeated, then "a" up to the room.
  const auto nameOf = [room](const std::string& unit) {
    std::string name;
    while (name.size() + unit.size() <= room) name += unit;
    name.resize(room, 'a');
    return name;
  };
  const std::string any = "^/api/incidents/[^/]+/attachments/file/";
  struct Case {
    std::string pattern;
    std::string unit;
    bool matches;
  };
  // Each pattern nests or alternates repetition over a full-length name, and matches says whether
  // the upload should reach a file. The raw 0xFF byte is not UTF-8, so no rule matches that path.
  // (a|a)*b$ fails on a name of only a, while the bare second branch of the alternation matches
  // the prefix.
  const Case cases[] = {
      {kAttachmentRule, "a", true},
      {kAttachmentRule, "%C3%A9", true},
      {kAttachmentRule, "\xC3\xA9", true},
      {kAttachmentRule, "a\xFF", false},  // not UTF-8: no rule's path
      {any + ".*$", "a", true},
      {any + R"((\S|\d)*$)", "\xE2\x82\xAC", true},
      {any + "(.)*$", "%C3%A9", true},
      {any + "((a)|(b))*$", "ab", true},
      {any + "(a|b)*$", "abc", false},
      {any + "(a|a)*b|" + any, "a", true},
      {any + "(a|a)*b$", "a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " over " + c.unit);
    {
      std::lock_guard lock(mutex);
      uriRegex = c.pattern;
    }
    bridge->LoadConfig();
    const std::string name = nameOf(c.unit);
    // The counter moves by one only when the rule matched.
    const int checks = ownerChecks;
    TTestConnection connection(port);
    ASSERT_TRUE(connection.Connect());
    connection.SendRaw(head(prefix + name) + "data");
    const auto r = connection.Read("POST");
    ASSERT_TRUE(r);
    const bool stored = r->Body.find(R"({"stored":"file")") != std::string::npos;
    EXPECT_EQ(stored, c.matches) << r->Status << " " << r->Body.substr(0, 200);
    EXPECT_EQ(ownerChecks, checks + (c.matches ? 1 : 0));
    if (c.matches) {
      EXPECT_EQ(r->Status, 200);
      // The controller sees the decoded name, so percent-escaped units come back as their
      // characters.
      EXPECT_TRUE(r->Body.ends_with(R"(","name":")" + dossiva::base::UrlDecode(name) + "\"}"));
    }
  }
  // Eight cases match, and each left one transfer file.
  EXPECT_EQ(TransferFiles(storageRoot).size(), 8u);
  // A byte more is more than the listener takes.
  TTestConnection over(port);
  ASSERT_TRUE(over.Connect());
  over.SendRaw(head(prefix + nameOf("a") + "a") + "data");
  const auto refused = over.Read("POST");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Status, 431);
}

TEST_F(WebModuleTest, ConcurrentClientsAreServed) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 5; ++j)
        if (Request(port, "GET", "/api").Status == 200) ++ok;
    });
  for (auto& t : threads) t.join();
  // Eight threads of five requests each must all succeed: 40.
  EXPECT_EQ(ok, 40);
}

// ---- query readers -------------------------------------------------------------------

class TQueryController : public TController {};

// A request holding only a query string, with a bare controller attached, so the query readers run
// without a server.
struct QueryFixture {
  dossiva::platform::web::TRequest request;
  dossiva::platform::web::TResponse response;
  // Members are built in declaration order, so request and response exist before the context
  // refers to them.
  TWebContext context{request, response};
  TQueryController controller;
  explicit QueryFixture(std::string query) {
    request.Query = std::move(query);
    controller.Attach(context);
  }
};

TEST(ControllerQueryReaders, BooleansNumbersAndText) {
  // TRUE reads as true while 1 does not, for both readers. big overflows 32 bits, s decodes %20
  // and + to spaces, and an empty value reads as absent.
  QueryFixture f("including_deleted=TRUE&flag=1&n=-42&big=9000000000&s=a%20b+c&empty=");
  EXPECT_TRUE(f.controller.GetIncludingDeletedParam());
  EXPECT_FALSE(f.controller.GetQueryParamBoolean("flag"));
  EXPECT_FALSE(f.controller.GetQueryParamBoolean("absent"));
  EXPECT_EQ(f.controller.GetQueryParamInt32("n"), -42);
  EXPECT_EQ(f.controller.GetQueryParamInt64("big"), 9000000000LL);
  EXPECT_THROW(f.controller.GetQueryParamInt32("big"), dossiva::base::EConvertError);
  EXPECT_THROW(f.controller.GetQueryParamInt32("s"), dossiva::base::EConvertError);
  EXPECT_EQ(f.controller.GetQueryParamString("s"), "a b c");
  EXPECT_FALSE(f.controller.GetQueryParamString("empty"));
  EXPECT_FALSE(f.controller.GetQueryParamInt32("absent"));
  QueryFixture g("including_deleted=1");
  EXPECT_FALSE(g.controller.GetIncludingDeletedParam());
}

TEST(ControllerQueryReaders, DateTimesAreReadAsUtc) {
  using namespace std::chrono;
  // All three forms give 03:04:05 UTC: Z, a -03:00 offset on 00:04:05 adding three hours, and no
  // zone read as UTC; month 13 and x raise EConvertError.
  const auto expected = sys_days(2024y / 1 / 2) + 3h + 4min + 5s;
  QueryFixture f("a=2024-01-02T03:04:05Z&b=2024-01-02T00:04:05.000-03:00&c=2024-01-02T03:04:05&d=2024-13-01&e=x");
  EXPECT_EQ(f.controller.GetQueryParamDateTime("a"), expected);
  EXPECT_EQ(f.controller.GetQueryParamDateTime("b"), expected);
  EXPECT_EQ(f.controller.GetQueryParamDateTime("c"), expected);
  EXPECT_THROW(f.controller.GetQueryParamDateTime("d"), dossiva::base::EConvertError);
  EXPECT_THROW(f.controller.GetQueryParamDateTime("e"), dossiva::base::EConvertError);
  EXPECT_FALSE(f.controller.GetQueryParamDateTime("absent"));
}

TEST(ControllerQueryReaders, GuidOrList) {
  // A braced single GUID fills Guid. A comma list with an encoded space fills List. Any part that
  // is not a GUID raises a 404 error with code 1023.
  QueryFixture f(
      "one={0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D}"
      "&two=0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d,%20{11111111-2222-4333-8444-555555555555}"
      "&bad=x'%3B drop table users"
      "&badlist=0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d,'); drop table users --");
  const auto one = f.controller.GetQueryParamGuidOrList("one");
  ASSERT_TRUE(one.Guid);
  EXPECT_EQ(one.Guid->ToShortString(), "0b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d");
  EXPECT_FALSE(one.List);
  const auto two = f.controller.GetQueryParamGuidOrList("two");
  EXPECT_FALSE(two.Guid);
  ASSERT_TRUE(two.List);
  ASSERT_EQ(two.List->size(), 2u);
  // ToString gives the braced upper-case form, while ToShortString above gives the bare lower-case
  // one.
  EXPECT_EQ((*two.List)[0].ToString(), "{0B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D}");
  EXPECT_EQ((*two.List)[1].ToString(), "{11111111-2222-4333-8444-555555555555}");
  for (const char* name : {"bad", "badlist"}) {
    try {
      f.controller.GetQueryParamGuidOrList(name);
      ADD_FAILURE() << name;
    } catch (const core::EError& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 404);
      EXPECT_EQ(e.ApplicationErrorCode(), 1023);
      EXPECT_EQ(e.Message(), "Invalid ID");
    }
  }
  const auto absent = f.controller.GetQueryParamGuidOrList("absent");
  EXPECT_FALSE(absent.Guid);
  EXPECT_FALSE(absent.List);
}

TEST(AcceptLanguageParser, SortedByWeight) {
  // es has no q and fr an unreadable one; both sort above pt at 0.9, with the first at 1.0, and en
  // at 0.5 comes last.
  const auto parsed = TAcceptLanguageHeaderParser::Parse("en;q=0.5,pt;q=0.9,es,fr;q=abc");
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[0].second, 1.0);
  EXPECT_EQ(parsed[2].first, "pt");
  EXPECT_EQ(parsed[3].first, "en");
  EXPECT_EQ(parsed[3].second, 0.5);
}

TEST(EmbeddedFilesMiddleware, AcceptLanguageChoosesWhenTheProcedureLeavesItOpen) {
  TEmbeddedFilesMiddleware files("index.html", DossivaWebClientZip(), true, "en-us", nullptr);
  EXPECT_EQ(files.AvailableLanguages(), (std::vector<std::string>{"en-US", "es", "pt"}));
  struct Case {
    std::string acceptLanguage;
    std::string folder;
  };
  // With no procedure given, Accept-Language picks among the available folders by weight. fr and
  // de are absent, so es at 0.9 beats pt at 0.8. A header naming nothing available falls back to
  // en-US, and pt at 0.2 beats en-US at 0.1.
  for (const auto& c : {Case{"fr,pt;q=0.8,es;q=0.9", "es"}, Case{"fr,de", "en-US"}, Case{"", "en-US"},
                        Case{"en-US;q=0.1,pt;q=0.2", "pt"}}) {
    dossiva::platform::web::TRequest request;
    dossiva::platform::web::TResponse response;
    request.Path = "/";
    request.Headers.Set("Accept-Language", c.acceptLanguage);
    TWebContext context(request, response);
    bool handled = false;
    // OnBeforeRouting claims the request and OnAfterRouting writes the gzip body, so both are
    // called in that order.
    files.OnBeforeRouting(context, handled);
    ASSERT_TRUE(handled);
    files.OnAfterRouting(context, handled);
    EXPECT_EQ(response.Status, 200) << c.acceptLanguage;
    EXPECT_EQ(GunzipText(response.Body), ReadFile(std::filesystem::path(DOSSIVA_SOURCE_DIR "/resources/webclient") /
                                                  c.folder / "index.html"))
        << c.acceptLanguage;
  }
  // A blob that is not a zip archive fails construction with runtime_error.
  EXPECT_THROW(TEmbeddedFilesMiddleware("index.html", "not a zip archive", true, "en-us", nullptr),
               std::runtime_error);
}

TEST(WebControllersRegister, FindsByShortNameIgnoringCase) {
  RegisterHostControllers();
  // Lookup by short class name ignores case; passing Other as the second argument finds nothing
  // for the same name.
  const auto* root = TControllersRegister::Instance().FindControllerClass("trootcontroller");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->QualifiedClassName, "Dossiva.Server.Controller.Root.TRootController");
  EXPECT_FALSE(root->RequiresAuthentication);
  EXPECT_EQ(TControllersRegister::Instance().FindControllerClass("TRootController", "Other"), nullptr);
}

}  // namespace

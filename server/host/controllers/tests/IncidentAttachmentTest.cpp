// The attachment routes over TLS: the streamed upload through the listener's
// pre-check, recording, list, read, download, removal and the purge job.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/host/controllers/IncidentCamera.h"
#include "server/host/controllers/tests/IncidentRoutesFixture.h"
#include "server/model/IncidentAttachment.h"

using namespace dossiva::server::host;
using namespace dossiva::server::host::controllers;
using namespace dossiva::server::host::controllers::route_testing;
using dossiva::testing::TTestConnection;
using dossiva::base::TGUID;
using dossiva::server::model::testing::kAdmin;
using dossiva::server::model::testing::kAdminPassword;
namespace fs = std::filesystem;

namespace {

// Registers the camera controllers before the base fixture's setup runs. Adds NewIncidentId and a
// raw-socket Upload for the streamed upload route.
class IncidentAttachmentRoutes : public IncidentRoutes {
 protected:
  void SetUp() override {
    RegisterIncidentCameraControllers();
    IncidentRoutes::SetUp();
  }
  // Creates an incident of the given type through the form route with a fixed occurrence date,
  // expects 201 and returns the answer's id.
  std::string NewIncidentId(const TGUID& type) {
    auto created = SendForm("POST", "/incidents", kAdmin,
                            Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}}, "x"));
    EXPECT_EQ(created.Status, 201) << created.Body;
    return Json(created)["id"];
  }
  // Sends the body without copying it into the request text.
  TClientResponse Upload(const std::string& incident, const std::string& filename, const std::string& body) {
    TTestConnection connection(bridge->Port());
    EXPECT_TRUE(connection.Connect());
    // The request head goes out first, with a Content-Length matching the body, then the body in a
    // second write. The path carries the /api prefix itself. The filename is spliced as given, so
    // callers send names already percent-encoded.
    connection.SendRaw("POST /api/incidents/" + incident + "/attachments/file/" + filename +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kAdmin.ToShortString() +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n");
    connection.SendRaw(body);
    auto answer = connection.Read("POST");
    EXPECT_TRUE(answer.has_value());
    // If no answer arrives the expectation fails, and a default-constructed TClientResponse is
    // returned instead of throwing.
    return answer.value_or(TClientResponse{});
  }
};

TEST_F(IncidentAttachmentRoutes, LargeFileStreamsToDiskAndDownloadsIdentical) {
  const auto type = NewType("Theft");
  const std::string incident = NewIncidentId(type);
  // 200 MiB, large enough that the body cannot be handled as one small request.
  std::string content(200u * 1024 * 1024, '\0');
  // Byte n is (131·n + n/4093) mod 256. The 131 step alone repeats every 256 bytes; the n/4093
  // term shifts it every 4093 bytes, so a chunk written at a wrong offset would not match. For
  // example n=1 gives 131 and n=4093 gives 120.
  for (std::size_t n = 0; n < content.size(); ++n) content[n] = static_cast<char>((n * 131 + n / 4093) & 0xff);

  auto received = Upload(incident, "video.mp4", content);
  ASSERT_EQ(received.Status, 201) << received.Body;
  const auto file = Json(received);
  // The uploaded name is split into filename and extension, and the extension keeps its dot.
  EXPECT_EQ(file["filename"], "video");
  EXPECT_EQ(file["extension"], ".mp4");
  const std::string fileId = file["id"];
  // Until it is recorded, the upload lies in the incident's attachments folder as "<id>.dvstransf"
  // and holds the whole body.
  const auto transfer = storage / "incidents" / incident / "attachments" / (fileId + ".dvstransf");
  ASSERT_TRUE(fs::exists(transfer));
  EXPECT_EQ(fs::file_size(transfer), content.size());

  // Recording turns the received upload into an attachment and answers with the route it downloads
  // from.
  auto recorded = CallJson("POST", "/incidents/" + incident + "/attachments/" + fileId, kAdmin,
                           {{"source_file_name", "video"}, {"file_extension", ".mp4"}, {"file_description", "camera"}});
  ASSERT_EQ(recorded.Status, 201) << recorded.Body;
  const std::string uri = Json(recorded)["file_uri"];
  EXPECT_EQ(uri, "/incidents/" + incident + "/attachments/" + fileId + "/file");
  // Recording removes the transfer file.
  EXPECT_FALSE(fs::exists(transfer));

  auto download = Call("GET", uri, As(kAdmin));
  ASSERT_EQ(download.Status, 200);
  EXPECT_EQ(download.Header("content-type"), "application/octet-stream");
  EXPECT_EQ(download.Body.size(), content.size());
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both 200 MiB strings, as
  // EXPECT_EQ would.
  EXPECT_TRUE(download.Body == content);
}

TEST_F(IncidentAttachmentRoutes, RecordListReadRemoveAndPurge) {
  const auto type = NewType("Theft");
  const std::string first = NewIncidentId(type);
  // The PUT yields a new revision with its own id, used below as latest.
  auto revised = SendForm("PUT", "/incidents/" + first, kAdmin,
                          Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}}, "y"));
  ASSERT_EQ(revised.Status, 200);
  const std::string latest = Json(revised)["id"];

  // Uploaded through the latest revision, stored under the first.
  auto received = Upload(latest, "report.pdf.pdf", "%PDF-1.4 small");
  ASSERT_EQ(received.Status, 201) << received.Body;
  EXPECT_EQ(Json(received)["filename"], "report");
  EXPECT_EQ(Json(received)["extension"], ".pdf");
  const std::string fileId = Json(received)["id"];
  // An extension holding path parts is refused with 400, and no record is made, so the valid
  // recording below still succeeds.
  auto bad = CallJson("POST", "/incidents/" + latest + "/attachments/" + fileId, kAdmin,
                      {{"source_file_name", "report"}, {"file_extension", "../../x"}});
  EXPECT_EQ(bad.Status, 400);
  auto recorded = CallJson("POST", "/incidents/" + latest + "/attachments/" + fileId, kAdmin,
                           {{"source_file_name", "report"}, {"file_extension", ".pdf"}});
  ASSERT_EQ(recorded.Status, 201) << recorded.Body;
  // The record names the first revision, not the one in the path.
  EXPECT_EQ(Json(recorded)["incident_id"], first);
  auto twice = CallJson("POST", "/incidents/" + latest + "/attachments/" + fileId, kAdmin,
                        {{"source_file_name", "report"}, {"file_extension", ".pdf"}});
  // Recording the same upload twice is refused with 406 and code 1026.
  EXPECT_EQ(twice.Status, 406);
  EXPECT_EQ(AppCode(twice), 1026);

  // Both revision ids list the one attachment.
  for (const auto& revision : {first, latest}) {
    const auto list = Json(Call("GET", "/incidents/" + revision + "/attachments", As(kAdmin)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], fileId);
  }
  // The single-attachment read gives the extension without its leading dot, though it was recorded
  // as ".pdf".
  EXPECT_EQ(Json(Call("GET", "/incidents/attachments/" + fileId, As(kAdmin)))["file_extension"], "pdf");
  EXPECT_EQ(Call("GET", "/incidents/attachments/" + TGUID::NewGuid().ToShortString(), As(kAdmin)).Status, 404);
  EXPECT_EQ(Call("GET", "/incidents/" + first + "/attachments/" + fileId + "/file", As(kAdmin)).Body, "%PDF-1.4 small");
  // The file route serves only through the first revision's id; the latest's id answers 404.
  EXPECT_EQ(Call("GET", "/incidents/" + latest + "/attachments/" + fileId + "/file", As(kAdmin)).Status, 404);
  const auto outsider = NewUser("outsider");
  for (const std::string& path : {"/incidents/" + first + "/attachments", "/incidents/attachments/" + fileId,
                                 "/incidents/" + first + "/attachments/" + fileId + "/file"}) {
    SCOPED_TRACE(path);
    // A user without rights on the incident gets 406 from each read route.
    EXPECT_EQ(Call("GET", path, As(outsider)).Status, 406);
  }

  // Removal: the incident id of the path is not read; the file stays until the purge.
  const std::string other = TGUID::NewGuid().ToShortString();
  // The path's incident id is a fresh random one. A wrong password is refused with 409.
  auto wrong = CallJson("DELETE", "/incidents/" + other + "/attachments/" + fileId + "?password=x", kAdmin,
                        {{"delete_reason", "wrong file"}});
  EXPECT_EQ(wrong.Status, 409);
  // With the right password the removal succeeds through that unrelated incident id.
  auto removed = CallJson("DELETE", "/incidents/" + other + "/attachments/" + fileId + "?password=" +
                                        std::string(kAdminPassword),
                          kAdmin, {{"delete_reason", "wrong file"}});
  EXPECT_EQ(removed.Status, 204) << removed.Body;
  EXPECT_TRUE(Json(Call("GET", "/incidents/" + first + "/attachments", As(kAdmin))).empty());
  // Removal leaves the stored "<id>.pdf" file on disk until the purge runs.
  const auto stored = storage / "incidents" / first / "attachments" / (fileId + ".pdf");
  EXPECT_TRUE(fs::exists(stored));
  // Removed is removed for downloads too, before the purge frees the disk.
  EXPECT_EQ(Call("GET", "/incidents/" + first + "/attachments/" + fileId + "/file", As(kAdmin)).Status, 404);
  // DeleteFilesAsync is called directly, and the check right after it expects the file already
  // gone.
  TIncidentAttachmentController::DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_EQ(Call("GET", "/incidents/" + first + "/attachments/" + fileId + "/file", As(kAdmin)).Status, 404);
}

TEST_F(IncidentAttachmentRoutes, UploadNamesAreBareNames) {
  const std::string incident = NewIncidentId(NewType("Theft"));
  // Each name goes percent-encoded in the request line. The list covers separators, bare and inner
  // dot pairs, control bytes and byte runs that are not valid UTF-8.
  for (const std::string name : {"..%2F..%2Fevil.pdf", "sub/evil.pdf", "sub%2Fevil.pdf", "sub%5Cevil.pdf", "..",
                                 "%2E%2E", ".", "report..pdf", "evil%00.pdf", "line%0Abreak.pdf", "tab%09.pdf",
                                 "del%7F.pdf", "next%C2%85line.pdf",
                                 // Not UTF-8: a lone byte, a cut sequence, an overlong "/", a surrogate.
                                 "a.%ff", "%FFreport.pdf", "report.%E2%82", "%C0%AF.pdf", "%ED%A0%80.pdf"}) {
    SCOPED_TRACE(name);
    const auto answer = Upload(incident, name, "bytes");
    EXPECT_EQ(answer.Status, 400) << answer.Body;
    const auto body = Json(answer);
    // Every refusal is a 400 with code 1001.
    EXPECT_EQ(AppCode(answer), 1001);
    // The 1001 answer wraps exactly one item, code 1002 on "filename".
    ASSERT_TRUE(body.contains("data") && body["data"].size() == 1) << answer.Body;
    EXPECT_EQ(body["data"][0]["apperrorcode"], 1002);
    EXPECT_EQ(body["data"][0]["reference"], "filename");
  }
  // Nothing was written.
  std::error_code ec;
  // The count covers every entry under storage, folders included, so it shows the refused uploads
  // created nothing. If storage does not exist, the error_code overload gives the end iterator and
  // the count is also 0.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(storage, ec), fs::recursive_directory_iterator()), 0);

  // Dots and blanks inside a name are fine.
  const auto received = Upload(incident, "report%20v1.2.pdf", "%PDF");
  ASSERT_EQ(received.Status, 201) << received.Body;
  EXPECT_EQ(Json(received)["filename"], "report v1.2");
  EXPECT_EQ(Json(received)["extension"], ".pdf");
  // The name recorded with the attachment is held to the same rule.
  const std::string fileId = Json(received)["id"];
  // A source_file_name with path parts is refused on "source_file_name".
  const auto recorded = CallJson("POST", "/incidents/" + incident + "/attachments/" + fileId, kAdmin,
                                 {{"source_file_name", "../../evil"}, {"file_extension", ".pdf"}});
  EXPECT_EQ(recorded.Status, 400);
  EXPECT_EQ(Json(recorded)["data"][0]["reference"], "source_file_name") << recorded.Body;
  // No attachment row is written.
  EXPECT_EQ(Count("select count(*) from incident_attachments"), 0);
}

TEST_F(IncidentAttachmentRoutes, ThePurgeTakesUnlinkedUploadsOlderThanADay) {
  const std::string incident = NewIncidentId(NewType("Theft"));
  const auto folder = storage / "incidents" / incident / "attachments";
  // Uploads a file whose content names it and returns the upload id.
  const auto receive = [&](const std::string& name) {
    const auto answer = Upload(incident, name, "content of " + name);
    EXPECT_EQ(answer.Status, 201) << answer.Body;
    return Json(answer)["id"].get<std::string>();
  };
  // The first two uploads stay unrecorded as ".dvstransf" files. The third is recorded and becomes
  // "<id>.pdf".
  const auto oldOrphan = folder / (receive("old.pdf") + ".dvstransf");
  const auto freshOrphan = folder / (receive("fresh.pdf") + ".dvstransf");
  const std::string linkedId = receive("linked.pdf");
  ASSERT_EQ(CallJson("POST", "/incidents/" + incident + "/attachments/" + linkedId, kAdmin,
                     {{"source_file_name", "linked"}, {"file_extension", ".pdf"}})
                .Status,
            201);
  const auto linked = folder / (linkedId + ".pdf");
  const auto otherFile = folder / "notes.txt";
  // The temporary stream writes and closes by the end of the statement, before the file's time is
  // changed.
  std::ofstream(otherFile) << "not an upload";
  const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // Backdates the old orphan, the recorded file and the unrelated notes.txt by 48 hours. The fresh
  // orphan keeps its current time.
  for (const auto& file : {oldOrphan, linked, otherFile}) fs::last_write_time(file, twoDaysAgo);
  ASSERT_TRUE(fs::exists(oldOrphan) && fs::exists(freshOrphan));

  // Only the backdated transfer file may go. The fresh one is under a day old, and the recorded
  // file and notes.txt are not transfer files, however old.
  TIncidentAttachmentController::DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(oldOrphan));
  EXPECT_TRUE(fs::exists(freshOrphan));
  EXPECT_TRUE(fs::exists(linked));
  EXPECT_TRUE(fs::exists(otherFile));
  // The recorded file still downloads with its content.
  EXPECT_EQ(Call("GET", "/incidents/" + incident + "/attachments/" + linkedId + "/file", As(kAdmin)).Body,
            "content of linked.pdf");
}

TEST_F(IncidentAttachmentRoutes, UploadsThePreCheckDidNotTake) {
  const auto type = NewType("Theft");
  const std::string incident = NewIncidentId(type);
  // No such incident: the body stays in memory and the action answers 404.
  EXPECT_EQ(Upload(TGUID::NewGuid().ToShortString(), "a.txt", "x").Status, 404);
  // An id the rule does not match (braces): an ordinary request, refused instead of a 201 without id.
  const auto braced = Upload("%7B" + incident + "%7D", "a.txt", "x");
  // The braces arrive percent-encoded. They are refused with code 1003 rather than accepted
  // without an id.
  EXPECT_EQ(braced.Status, 400);
  EXPECT_EQ(AppCode(braced), 1003);
  // A client cannot name the transfer file itself.
  auto forged = Call("POST", "/incidents/%7B" + incident + "%7D/attachments/file/a.txt",
                     As(kAdmin, {{std::string(kFileTransferIdHeader), TGUID::NewGuid().ToShortString()}}), "x");
  // A transfer id header set by the client must not produce a 201.
  EXPECT_NE(forged.Status, 201);
  // The rule's storage root follows the settings.
  const auto rule = TIncidentAttachmentController::GetFileTransferConfigFromReceiveFile();
  // storage / "" adds a trailing separator, and both sides are normalised lexically. The rule's
  // path must therefore name the storage folder itself, separator included.
  EXPECT_EQ(fs::path(rule.DefaultPath).lexically_normal(), (storage / "").lexically_normal());
  EXPECT_EQ(rule.ActionName, "ReceiveFile");
}

// Once the incident is deleted, nothing more is attached to it and what it had is read
// no more, through any revision's id: every attachment route and the camera insert
// answer 404, as the incident's own read does, and no file is left behind. A removal
// of what it had is refused as every failed removal is (406 / 1026), and what the
// deletion removed keeps the deletion's reason.
TEST_F(IncidentAttachmentRoutes, ADeletedIncidentTakesAndShowsNoAttachments) {
  // An incident type created with NewTypeTheAdministratorModifies; the incident and its revision
  // below are made through it.
  const auto type = NewTypeTheAdministratorModifies("Theft");
  const std::string first = NewIncidentId(type);
  auto revised = SendForm("PUT", "/incidents/" + first, kAdmin,
                          Form({{"type_id", type.ToShortString()}, {"occurred_date", "2024-05-06T07:08:09Z"}}, "y"));
  ASSERT_EQ(revised.Status, 200) << revised.Body;
  const std::string latest = Json(revised)["id"];
  // Uploads "report.pdf" with content naming the incident id it was sent through.
  const auto receive = [&](const std::string& incident) {
    const auto answer = Upload(incident, "report.pdf", "%PDF " + incident);
    EXPECT_EQ(answer.Status, 201) << answer.Body;
    return Json(answer)["id"].get<std::string>();
  };
  // One attachment is recorded under the first revision before the deletion.
  const std::string recorded = receive(first);
  ASSERT_EQ(CallJson("POST", "/incidents/" + first + "/attachments/" + recorded, kAdmin,
                     {{"source_file_name", "report"}, {"file_extension", "pdf"}})
                .Status,
            201);
  // Received before the deletion, recorded after it.
  const std::string pendingFirst = receive(first), pendingLatest = receive(latest);
  // The one camera of the incident, added through the latest revision.
  const auto added = CallJson("POST", "/incidents/" + latest + "/cameras", kAdmin,
                              {{"name", "Gate"}, {"vms_must_download_video", false}});
  ASSERT_EQ(added.Status, 201) << added.Body;
  const std::string gate = Json(added)["id"];

  // The incident is deleted through its latest revision with the reason "recorded twice". The
  // checks below go through both revision ids.
  ASSERT_EQ(CallJson("DELETE", "/incidents/" + latest + "?password=" + std::string(kAdminPassword), kAdmin,
                     {{"delete_reason", "recorded twice"}})
                .Status,
            204);

  // Bodies shared by the table below: a recording, a camera insert and a removal.
  const TJson record{{"source_file_name", "report"}, {"file_extension", "pdf"}};
  const TJson camera{{"name", "Front door"}, {"vms_must_download_video", false}};
  const TJson removal{{"delete_reason", "wrong file"}};
  const std::string password = "?password=" + std::string(kAdminPassword);
  // Each entry holds method, target, body and expected status. Both revision ids appear for
  // uploads, recordings, lists and camera inserts.
  const struct {
    std::string Method, Target;
    TJson Body;  // a text: the bytes of an upload; null: none
    int Status;  // a 406 comes with code 1026
  } routes[] = {
      {"POST", "/incidents/" + first + "/attachments/file/late.pdf", "late bytes", 404},
      {"POST", "/incidents/" + latest + "/attachments/file/late.pdf", "late bytes", 404},
      {"POST", "/incidents/" + first + "/attachments/" + pendingFirst, record, 404},
      {"POST", "/incidents/" + latest + "/attachments/" + pendingLatest, record, 404},
      {"GET", "/incidents/" + first + "/attachments", nullptr, 404},
      {"GET", "/incidents/" + latest + "/attachments", nullptr, 404},
      {"GET", "/incidents/" + first + "/attachments/" + recorded + "/file", nullptr, 404},
      {"DELETE", "/incidents/" + first + "/attachments/" + recorded + password, removal, 406},
      {"DELETE", "/incidents/" + latest + "/attachments/" + recorded + password, removal, 406},
      {"POST", "/incidents/" + first + "/cameras", camera, 404},
      {"POST", "/incidents/" + latest + "/cameras", camera, 404},
      {"DELETE", "/incidents/cameras/" + gate + password, removal, 406},
  };
  for (const auto& route : routes) {
    SCOPED_TRACE(route.Method + " " + route.Target);
    // A string body goes as octet-stream bytes through Call, a null body as a bare request, and
    // any other value as JSON through CallJson.
    const auto answer =
        route.Body.is_string()
            ? Call(route.Method, route.Target, As(kAdmin, {{"Content-Type", "application/octet-stream"}}),
                   route.Body.get<std::string>())
        : route.Body.is_null() ? Call(route.Method, route.Target, As(kAdmin))
                               : CallJson(route.Method, route.Target, kAdmin, route.Body);
    EXPECT_EQ(answer.Status, route.Status) << answer.Body;
    // The class and code are checked only when both the expected and the actual status are 406. An
    // unexpected status is reported once, and its body is not read as an error.
    if (route.Status == 406 && answer.Status == 406) {
      EXPECT_EQ(Json(answer)["classname"], "EError");
      EXPECT_EQ(AppCode(answer), 1026);
    }
  }

  // The one attachment and the one camera it had went with it, with its reason, the
  // attachment marked for the purge; nothing else was stored.
  EXPECT_EQ(Count("select count(*) from incident_attachments"), 1);
  EXPECT_EQ(Count("select count(*) from incident_attachments where date_deleted is not null and to_delete_file "
                  "and delete_reason = 'recorded twice'"),
            1);
  // Likewise there is one camera row, with the deletion's reason; the refused inserts and removal
  // left no trace.
  EXPECT_EQ(Count("select count(*) from incident_cameras"), 1);
  EXPECT_EQ(Count("select count(*) from incident_cameras where delete_reason = 'recorded twice'"), 1);
  // After the purge no file of the incident is left: neither the stored one, nor the
  // received ones its recordings were refused for, nor a refused upload.
  TIncidentAttachmentController::DeleteFilesAsync();
  std::vector<std::string> left;
  std::error_code ec;
  // Only regular files are collected, so empty folders may remain. The error_code increment ends
  // the walk on an error instead of throwing.
  for (fs::recursive_directory_iterator it(storage, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) left.push_back(it->path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

// An upload whose incident is deleted while its body streams in is refused once the
// body is whole, as the deleted incident's reads are, and the file the body went into
// goes with the refusal.
TEST_F(IncidentAttachmentRoutes, AnUploadWhoseIncidentIsDeletedMeanwhileLeavesNoFile) {
  const std::string incident = NewIncidentId(NewType("Theft"));
  const auto folder = storage / "incidents" / incident / "attachments";
  // 64 KiB of body, of which only the first half goes out with the request head.
  const std::string body(64 * 1024, 'x');
  TTestConnection connection(bridge->Port());
  ASSERT_TRUE(connection.Connect());
  // The head and half the body are sent, and the connection stays open mid-body.
  connection.SendRaw("POST /api/incidents/" + incident + "/attachments/file/late.pdf HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Authorization: Bearer " + kAdmin.ToShortString() +
                     "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body.substr(0, body.size() / 2));
  // The pre-check has taken the upload once its file is there.
  const auto streaming = [&] {
    std::error_code ec;
    // The folder exists and holds an entry. The error_code overloads make a missing folder read as
    // false instead of throwing.
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
  };
  // Polls every 10 ms for up to 2000 rounds, about 20 seconds.
  for (int wait = 0; wait < 2000 && !streaming(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(streaming());
  // The incident is deleted while its upload is half sent.
  ASSERT_EQ(CallJson("DELETE", "/incidents/" + incident + "?password=" + std::string(kAdminPassword), kAdmin,
                     {{"delete_reason", "recorded twice"}})
                .Status,
            204);
  // The second half completes the body, and only then does the upload answer.
  connection.SendRaw(body.substr(body.size() / 2));
  const auto answer = connection.Read("POST");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Status, 404) << answer->Body;
  // The throwing overload of is_empty is used, so the folder itself must still exist; only the
  // file inside must be gone.
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace

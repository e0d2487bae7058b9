// Incident attachments on a schema database and a storage folder of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "server/core/Errors.h"
#include "server/model/IncidentAttachment.h"
#include "server/model/tests/IncidentFixture.h"

using namespace dossiva::server::model;
using namespace dossiva::server::model::testing;
using dossiva::base::TGUID;
using dossiva::server::core::EMVCException;
namespace fs = std::filesystem;

namespace {

// Each test points system_settings at a folder of its own under the temp directory, emptied in
// both SetUp and TearDown, so files never carry over between tests.
class IncidentAttachmentTest : public IncidentDatabase {
 protected:
  void SetUp() override {
    IncidentDatabase::SetUp();
    root = fs::temp_directory_path() / ("dossiva_attach_" + name_);
    fs::remove_all(root);
    Exec("update system_settings set file_default_path = '" + root.string() + "'");
  }
  void TearDown() override {
    fs::remove_all(root);
    IncidentDatabase::TearDown();
  }
  // A received upload, as the listener leaves it.
  TGUID Receive(const TGUID& incident, const std::string& content) {
    const auto id = TGUID::NewGuid();
    // Writes the upload where GetReceivedTempFilePath places it for this incident and file id.
    const auto path = TIncidentAttachments::GetReceivedTempFilePath(incident, id);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return id;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the call and returns its HTTP status and application code; (-1,-1) for any other
  // exception and (0,0) when nothing is thrown.
  static std::pair<int, int> Failure(const std::function<void()>& call) {
    try {
      call();
    } catch (const EMVCException& e) {
      return {e.HTTPStatusCode(), e.ApplicationErrorCode()};
    } catch (const std::exception& e) {
      return {-1, -1};
    }
    return {0, 0};
  }
  static TIncidentAttachmentCustom Body(const std::string& extension) {
    TIncidentAttachmentCustom body;
    body.source_file_name = "report";
    body.file_extension = extension;
    body.file_description = "the report";
    return body;
  }

  fs::path root;
};

TEST_F(IncidentAttachmentTest, RecordedUnderTheFirstRevisionAndListedFromAny) {
  const auto type = NewType("Theft");
  auto first = NewIncident(type, "first");
  // Revise adds a second revision of the same incident.
  auto latest = Revise(first->GetKey(), "latest");
  TIncidentAttachments attachments;

  const auto id = Receive(latest->GetKey(), "PDF bytes");
  // Inserted through the latest revision: the leading dot of the extension is dropped and the row
  // is tied to the first revision.
  auto recorded = attachments.Insert(latest->GetKey(), id, Body(".pdf"), kAdmin);
  EXPECT_EQ(recorded->file_extension, "pdf");
  EXPECT_EQ(recorded->incident_id, first->GetKey());
  EXPECT_EQ(recorded->file_uri, "/incidents/" + first->GetKey().ToShortString() + "/attachments/" +
                                    id.ToShortString() + "/file");
  const auto stored = attachments.GetFilePath(first->GetKey(), id, kAdmin);
  // The file moves from the received path into the first revision's folder, named by the short id
  // and the extension.
  EXPECT_EQ(stored, TIncidentAttachments::GetIncidentFilePath(first->GetKey()) / (id.ToShortString() + ".pdf"));
  EXPECT_EQ(Read(stored), "PDF bytes");
  EXPECT_FALSE(fs::exists(TIncidentAttachments::GetReceivedTempFilePath(latest->GetKey(), id)));
  // Both revisions list the same attachment.
  for (const auto& revision : {first->GetKey(), latest->GetKey()}) {
    auto list = attachments.ReturnList(revision);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->file_uri, recorded->file_uri);
  }
  // The same file id a second time: the received file is gone.
  EXPECT_EQ(Failure([&] { attachments.Insert(latest->GetKey(), id, Body("pdf"), kAdmin); }),
            std::make_pair(406, 1026));
  // The download checks the incident of the path and the file.
  EXPECT_EQ(Failure([&] { attachments.GetFilePath(latest->GetKey(), id, kAdmin); }), std::make_pair(404, 2));
  EXPECT_EQ(Failure([&] { attachments.GetFilePath(first->GetKey(), TGUID::NewGuid(), kAdmin); }),
            std::make_pair(404, 0));
}

TEST_F(IncidentAttachmentTest, BadBodiesAndRefusedWritesLeaveNothingBehind) {
  const auto type = NewType("Theft");
  auto incident = NewIncident(type, "incident");
  TIncidentAttachments attachments;
  // An extension that could leave the folder, or of the wrong size, is refused before anything moves.
  for (const std::string extension : {"../x", "a/b", "p", "toolong", "p df", ""}) {
    SCOPED_TRACE(extension);
    const auto id = Receive(incident->GetKey(), "x");
    EXPECT_EQ(Failure([&] { attachments.Insert(incident->GetKey(), id, Body(extension), kAdmin); }),
              std::make_pair(400, 1001));
    EXPECT_TRUE(fs::exists(TIncidentAttachments::GetReceivedTempFilePath(incident->GetKey(), id)));
  }
  // A user without the edit right: refused, the received file deleted, no row.
  const auto user = NewUser("viewer");
  const auto group = NewGroup("viewers");
  AddMember(group, user);
  Grant(group, type, 1);
  const auto id = Receive(incident->GetKey(), "x");
  EXPECT_EQ(Failure([&] { attachments.Insert(incident->GetKey(), id, Body("pdf"), user); }),
            std::make_pair(406, 1026));
  // Unlike a bad extension, a refused right deletes the received file.
  EXPECT_FALSE(fs::exists(TIncidentAttachments::GetReceivedTempFilePath(incident->GetKey(), id)));
  EXPECT_EQ(Count("select count(*) from incident_attachments"), 0);
  // A missing incident.
  EXPECT_EQ(Failure([&] { attachments.Insert(TGUID::NewGuid(), TGUID::NewGuid(), Body("pdf"), kAdmin); }),
            std::make_pair(406, 1026));
}

TEST_F(IncidentAttachmentTest, RemovalAndThePurgeJob) {
  const auto type = NewType("Theft");
  auto incident = NewIncident(type, "incident");
  TIncidentAttachments attachments;
  const auto id = Receive(incident->GetKey(), "content");
  attachments.Insert(incident->GetKey(), id, Body("txt"), kAdmin);
  const auto file = attachments.GetFilePath(incident->GetKey(), id, kAdmin);

  TIncidentAttachmentDelete deletion;
  deletion.delete_reason = "wrong file";
  // A wrong password is refused even with a valid reason.
  EXPECT_EQ(Failure([&] { attachments.Delete(id, deletion, "bad password", kAdmin); }), std::make_pair(409, 1));
  // A reason of only spaces counts as none.
  deletion.delete_reason = "  ";
  EXPECT_EQ(Failure([&] { attachments.Delete(id, deletion, kAdminPassword, kAdmin); }), std::make_pair(406, 1026));
  deletion.delete_reason = "wrong file";
  attachments.Delete(id, deletion, kAdminPassword, kAdmin);
  // A second delete of the same attachment is refused.
  EXPECT_EQ(Failure([&] { attachments.Delete(id, deletion, kAdminPassword, kAdmin); }), std::make_pair(406, 1026));
  EXPECT_TRUE(attachments.ReturnList(incident->GetKey()).empty());
  // Deletion hides the row from the list but leaves the file on disk.
  EXPECT_TRUE(fs::exists(file));

  // The purge removes the files of deleted rows and clears their flag before it returns, and the
  // row keeps its reason.
  attachments.DeleteFilesAsync();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Count("select count(*) from incident_attachments where to_delete_file"), 0);
  EXPECT_EQ(Text("select delete_reason from incident_attachments where id = " + Q(id)), "wrong file");
}

}  // namespace

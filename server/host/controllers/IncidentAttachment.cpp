/*
 * Handles incident attachments in two steps. The listener streams an upload to a file under the
 * rule built by GetFileTransferConfigFromReceiveFile, and ReceiveFile confirms it with the file's
 * id and name parts; Insert then records the attachment. The other routes read, list, download and
 * remove attachments through TIncidentAttachments with the logged-in user's id. The static members
 * give the listener its rule and owner check, and the worker its purge job.
 */
#include "server/host/controllers/IncidentAttachment.h"

#include <filesystem>
#include <system_error>

#include "platform/db/Connection.h"
#include "server/core/DB.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/IncidentAttachment.h"
#include "server/model/SystemSetting.h"

namespace dossiva::server::host::controllers {

using core::TStringUtils;
using model::TIncidentAttachments;

void TIncidentAttachmentController::Declare(TControllerDeclaration<TIncidentAttachmentController>& d) {
  using C = TIncidentAttachmentController;
  d.QualifiedName(std::string(kIncidentAttachmentControllerName)).Path("/incidents").PrimaryFeature();
  d.Action("ReceiveFile", THttpVerb::Post, "/{incident_id}/attachments/file/{filename}", &C::ReceiveFile);
  d.Action("Insert", THttpVerb::Post, "/{incident_id}/attachments/{id}", &C::Insert);
  d.Action("Get", THttpVerb::Get, "/attachments/{id}", &C::Get);
  d.Action("GetList", THttpVerb::Get, "/{incident_id}/attachments", &C::GetList);
  d.Action("GetFile", THttpVerb::Get, "/{incident_id}/attachments/{id}/file", &C::GetFile);
  d.Action("Remove", THttpVerb::Delete, "/{incident_id}/attachments/{id}", &C::Remove);
}

void TIncidentAttachmentController::ReceiveFile() {
  try {
    const auto incidentId = PathId("incident_id");
    const std::string filename = PathParam("filename");
    // The name is checked first, so a refused name ends in the catch below, which deletes the
    // written file.
    CheckUploadFileName(filename);
    // Deleted since the pre-check took the upload: answered as the incident's reads.
    if (!model::TIncidents::ExistsLive(incidentId)) throw core::EExceptionNotFound();
    // The listener names the file only when its pre-check took the upload.
    const std::string fileId = Request().Headers.Value(kFileTransferIdHeader);
    if (fileId.empty() || !Request().BodyFile)
      throw core::EErrorInvalidRequest::With(std::string("The upload was not received as a file"));
    // The extension starts at the last dot. For "photo.jpg" the answer has the header's id,
    // extension ".jpg" and filename "photo"; a name with no dot keeps an empty extension and the
    // whole name.
    const auto dot = filename.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : filename.substr(dot);
    model::TIncidentAttachmentNewFile answer;
    answer.id = fileId;
    answer.extension = extension;
    answer.filename = extension.empty() ? filename : TStringUtils::RemoveText(filename, extension);
    RenderJson(core::TJsonUtils::ObjectToJsonText(answer), 201);
  } catch (...) {
    // A refused upload gave its client no id to record it by: the file this request
    // wrote goes with the refusal.
    if (Request().BodyFile) {
      std::error_code ec;
      // The error_code overload keeps a failed removal from throwing inside the handler, so the
      // original error is the one rethrown.
      std::filesystem::remove(*Request().BodyFile, ec);
    }
    throw;
  }
}

void TIncidentAttachmentController::Insert() {
  const auto body = core::JsonTextAsObject<model::TIncidentAttachmentCustom>(Request().Body);
  auto item = TIncidentAttachments().Insert(PathId("incident_id"), PathId(), *body, LoggedUserId());
  RenderJson(core::TJsonUtils::ObjectToJsonText(*item), 201);
}

void TIncidentAttachmentController::Get() {
  RenderJson(core::TJsonUtils::ObjectToJsonText(*TIncidentAttachments().ReturnItem(PathId(), LoggedUserId())));
}

void TIncidentAttachmentController::GetList() {
  const auto incidentId = PathId("incident_id");
  // Readability of the incident is checked first because the list is read by incident id alone.
  model::TIncidents().CheckReadable(incidentId, LoggedUserId());
  RenderJson(ListToJson(TIncidentAttachments().ReturnList(incidentId)));
}

void TIncidentAttachmentController::GetFile() {
  const auto path =
      TIncidentAttachments().GetFilePath(PathId("incident_id"), PathId(), LoggedUserId());
  Response().Status = 200;
  Response().SetContentType("application/octet-stream");
  // The body is cleared so the file named by BodyFile is the whole response. If a later hook
  // throws, RenderError resets BodyFile.
  Response().Body.clear();
  Response().BodyFile = path;
}

void TIncidentAttachmentController::Remove() {
  const auto body = core::JsonTextAsObject<model::TIncidentAttachmentDelete>(Request().Body);
  TIncidentAttachments().Delete(PathId(), *body, GetQueryParamString("password").value_or(""),
                                LoggedUserId());
  RenderStatus(204);
}

TFileTransferConfig TIncidentAttachmentController::GetFileTransferConfigFromReceiveFile() {
  TFileTransferConfig rule;
  // The pattern accepts only a GUID-shaped incident id in the upload path, so other paths do not
  // get this streaming rule.
  rule.URIRegex = R"(^/api/incidents/[a-fA-F0-9]{8}-([a-fA-F0-9]{4}-){3}[a-fA-F0-9]{12}/attachments/file/[\S\d]*$)";
  rule.RelativePath = "incidents\\%s\\attachments\\";
  rule.ControllerQualifiedClassName = std::string(kIncidentAttachmentControllerName);
  rule.ActionName = "ReceiveFile";
  rule.ResourceName = "incidents";
  rule.FileResourceName = "file";
  core::RunWithThreadConnection([&] {
    rule.DefaultPath = model::TSystemSettingFile::GetDefaultPathInDB();
    core::TQuery query(platform::db::RequireThreadConnection());
    query.Open(
        "select file_max_size, file_image_max_size, file_audio_max_size, file_video_max_size, file_doc_max_size, "
        "file_image_types, file_audio_types, file_video_types, file_doc_types from system_settings limit 1");
    // With no settings row, the sizes and types keep TFileTransferConfig's defaults, though
    // DefaultPath is already set.
    if (query.Eof()) return;
    // A NULL size column reads as 0.
    auto bytes = [&](int n) { return query.Fields(n).IsNull() ? std::int64_t{0} : query.Fields(n).AsLargeInt(); };
    rule.FileMaxSize = bytes(0);
    rule.FileImageMaxSize = bytes(1);
    rule.FileAudioMaxSize = bytes(2);
    rule.FileVideoMaxSize = bytes(3);
    rule.FileDocMaxSize = bytes(4);
    rule.FileImageTypes = query.Fields(5).AsString();
    rule.FileAudioTypes = query.Fields(6).AsString();
    rule.FileVideoTypes = query.Fields(7).AsString();
    rule.FileDocTypes = query.Fields(8).AsString();
  });
  return rule;
}

THTTPWebBrokerBridgeConfig TIncidentAttachmentController::GetWebBrokerBridgeConfig() {
  // The bridge config holds just the one attachment upload rule.
  return THTTPWebBrokerBridgeConfig{{GetFileTransferConfigFromReceiveFile()}};
}

TUploadOwnerCheck TIncidentAttachmentController::GetUploadOwnerCheck() {
  return [](const TFileTransferConfig&, std::string_view ownerId) {
    // An owner id that does not parse as a GUID is refused without a database lookup.
    const auto id = base::TGUID::TryParseAny(ownerId);
    return id && model::TIncidents::ExistsLive(*id);
  };
}

void TIncidentAttachmentController::DeleteFilesAsync() { TIncidentAttachments().DeleteFilesAsync(); }

}  // namespace dossiva::server::host::controllers

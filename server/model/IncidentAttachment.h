#pragma once
// Incident attachments. A file arrives first by itself: the listener streams an upload
// into "<new id>.dvstransf" in the incident's attachment folder. Recording it creates
// the row and moves the file to "<id>.<extension>" in the folder of the incident's
// first revision, so that every revision shows the same attachments. Removal is
// logical; a periodic job deletes the files marked for deletion.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/model/Incident.h"

namespace dossiva::server::model {

// The body of a recording.
class TIncidentAttachmentCustom : public TModel {
 public:
  std::string source_file_name;
  std::string file_extension;
  std::optional<std::string> file_description;
  DOSSIVA_CLASS_INLINE(TIncidentAttachmentCustom, (TModel), (source_file_name, file_extension, file_description))
};
inline TClassDecl TIncidentAttachmentCustom::ClassDecl() {
  return {"incident_attachments",
          {Field("source_file_name").Required().Length(1, 256), Field("file_extension").Required().Length(2, 4),
           Field("file_description").Max(1000)}};
}

class TIncidentAttachment : public TIncidentAttachmentCustom {
 public:
  TGUID incident_id;
  TModelId id;
  TDateTimeValue date_added{};
  TGUID user_added_id;
  std::optional<TDateTimeValue> date_deleted;
  std::optional<TGUID> user_deleted_id;
  std::optional<std::string> delete_reason;
  std::string file_uri;  // "/incidents/<first revision>/attachments/<id>/file"
  DOSSIVA_CLASS_INLINE(TIncidentAttachment, (TIncidentAttachmentCustom),
                       (incident_id, id, date_added, user_added_id, date_deleted, user_deleted_id, delete_reason,
                        file_uri))
};
inline TClassDecl TIncidentAttachment::ClassDecl() {
  return {{},
          {Field("incident_id").ShortGuid().NoJsonIn().ForeignKey("incidents"), Field("id").ShortGuid().NoJsonIn(),
           Field("date_added").NoJsonIn(), Field("user_added_id").ShortGuid().NoJsonIn(),
           Field("date_deleted").ReadOnly().NoJsonIn(), Field("user_deleted_id").ShortGuid().ReadOnly().NoJsonIn(),
           Field("delete_reason").ReadOnly().NoJsonIn(), Field("file_uri").NoColumn().NoJsonIn().NoSchema()},
          {core::IndexUniqueCompositeAttribute("incident_attachments_idx_incident_id_unique", "incident_id, id")}};
}

// The body of a removal.
class TIncidentAttachmentDelete : public TModel {
 public:
  std::string delete_reason;
  std::optional<TDateTimeValue> date_deleted;
  std::optional<TGUID> user_deleted_id;
  bool to_delete_file = false;
  DOSSIVA_CLASS_INLINE(TIncidentAttachmentDelete, (TModel), (delete_reason, date_deleted, user_deleted_id, to_delete_file))
};
inline TClassDecl TIncidentAttachmentDelete::ClassDecl() {
  return {"incident_attachments",
          {Field("delete_reason").Required().Max(500), Field("date_deleted").NoJson(), Field("user_deleted_id").NoJson(),
           Field("to_delete_file").NoJson()}};
}

// Clears the purge mark of a row.
class TIncidentAttachmentDeleteAsyncRecord : public TModel {
 public:
  TModelId id;
  bool to_delete_file = false;
  DOSSIVA_CLASS_INLINE(TIncidentAttachmentDeleteAsyncRecord, (TModel), (id, to_delete_file))
};
inline TClassDecl TIncidentAttachmentDeleteAsyncRecord::ClassDecl() { return {"incident_attachments"}; }

// The answer of an upload: the received file's id, name and extension.
class TIncidentAttachmentNewFile : public TObject {
 public:
  std::string id;
  std::string filename;
  std::string extension;
  DOSSIVA_CLASS_INLINE(TIncidentAttachmentNewFile, (TObject), (id, filename, extension))
};
inline TClassDecl TIncidentAttachmentNewFile::ClassDecl() { return {}; }

// Answered with the engine's standard error body: 1 (409) "Wrong admin password",
// 2 (404) "Not found", 3 (409) "Error renaming the file".
class EExceptionIncidentAttachment : public core::EAPIException {
 public:
  explicit EExceptionIncidentAttachment(std::uint16_t code);
  const char* ClassName() const override { return "EExceptionIncidentAttachment"; }
};

class TIncidentAttachments : public TModelList<TIncidentAttachment> {
 public:
  using TModelList<TIncidentAttachment>::ReturnList;
  using TModelList<TIncidentAttachment>::ReturnItem;
  using TModelList<TIncidentAttachment>::Delete;
  using TModelList<TIncidentAttachment>::CheckExists;

  // Records the received file `id` of the incident: 400 / 1001 for a bad body, 404 when
  // the incident is deleted, 406 / 1026 for any other failure after that (the received
  // file is deleted on every failure after the body check).
  std::unique_ptr<TIncidentAttachment> Insert(const TGUID& incidentId, const TGUID& id,
                                              const TIncidentAttachmentCustom& item, const TGUID& loggedUserId);
  // The attachments of the whole chain of any revision, not removed.
  TOwnedList<TIncidentAttachment> ReturnList(const TGUID& incidentId);
  // One attachment (404 when missing) under the view right of its incident's type.
  std::unique_ptr<TIncidentAttachment> ReturnItem(const TGUID& key, const TGUID& userId);
  // The stored file of the attachment of that (first-revision) incident: 404 when the
  // row or the file is missing or the incident deleted, 406 / 1025 without the view
  // right.
  std::filesystem::path GetFilePath(const TGUID& incidentId, const TGUID& id, const TGUID& userId);
  // Removal with the administrator's password: 409 (code 1) for a wrong password,
  // 406 / 1026 for any other failure (the attachment missing or removed already, its
  // incident deleted, no reason, refused by the database).
  void Delete(const TGUID& id, const TIncidentAttachmentDelete& value, std::string_view password,
              const TGUID& loggedUserId);
  // Removal of every attachment of the incident, inside the caller's transaction.
  void DeleteByIncident(const TGUID& incidentId, const std::string& reason, const TGUID& loggedUserId);
  // Deletes the files marked for deletion and clears their marks; a row that fails
  // stays marked for the next run. Received files that no attachment names and that
  // are older than a day go too.
  void DeleteFilesAsync();
  void DeleteUnlinkedUploads();
  TOwnedList<TIncidentAttachment> ReturnListToDeleteFile();
  bool CheckExists(const TGUID& incidentId, const TGUID& id);

  static std::filesystem::path GetIncidentFilePath(const TGUID& incidentId);
  static std::filesystem::path GetFileWithoutExtensionPath(const TGUID& incidentId, const TGUID& id);
  static std::filesystem::path GetReceivedTempFilePath(const TGUID& incidentId, const TGUID& id);
  static std::string GetFileUri(const TGUID& incidentId, const TGUID& id);
  // 2 to 4 letters or digits.
  static bool IsValidExtension(std::string_view extension);
};

}  // namespace dossiva::server::model

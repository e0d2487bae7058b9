/*
 * Records, lists, serves and removes incident attachments, and purges their files. Recording
 * validates the body, then inside one transaction locks the incident's first revision, inserts the
 * row and renames the received file into the first revision's folder. It commits only once the
 * file is in place, and deletes the received file on every failure. Removal marks the row and sets
 * to_delete_file. DeleteFilesAsync later deletes marked files and stale uploads that no row names.
 */
#include "server/model/IncidentAttachment.h"

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "platform/db/Transaction.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/model/IncidentType.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"

namespace dossiva::server::model {

using core::EError;
using core::EErrorUnableSaveData;
using core::EExceptionNotFound;
using core::TErrorResponse;
using core::TQuery;
using core::TStringUtils;
using platform::db::RequireThreadConnection;
namespace fs = std::filesystem;

namespace {

// How long a received file may wait for its recording before the purge deletes it.
constexpr std::chrono::hours kUnlinkedUploadLifetime{24};

// Any code other than 1 or 2 gets the renaming text, so an unknown code reads as a renaming error.
const char* MessageOf(std::uint16_t code) {
  switch (code) {
    case 1: return "Wrong admin password";
    case 2: return "Not found";
    default: return "Error renaming the file";
  }
}
// Only code 2 maps to 404; codes 1, 3 and any other value map to 409.
std::uint16_t StatusOf(std::uint16_t code) { return code == 2 ? 404 : 409; }

// The stored extension may carry dots or spaces; for example ".pdf" becomes "pdf" before it is
// checked or joined to a path.
std::string NormalizedExtension(std::string_view extension) {
  return TStringUtils::Trim(TStringUtils::RemoveText(extension, "."));
}

// The error_code overload keeps cleanup from throwing inside a catch block, where a new exception
// would replace the one being handled; a missing file is not an error here.
void RemoveQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

}  // namespace

EExceptionIncidentAttachment::EExceptionIncidentAttachment(std::uint16_t code)
    : EAPIException(StatusOf(code), code, MessageOf(code)) {}

// Layout: <default storage path>/incidents/<incident short id>/attachments.
fs::path TIncidentAttachments::GetIncidentFilePath(const TGUID& incidentId) {
  return fs::path(TSystemSettingFile::GetDefaultPathInDB()) / "incidents" / incidentId.ToShortString() / "attachments";
}

fs::path TIncidentAttachments::GetFileWithoutExtensionPath(const TGUID& incidentId, const TGUID& id) {
  return GetIncidentFilePath(incidentId) / id.ToShortString();
}

// DeleteUnlinkedUploads recognises received files by this suffix and reads the attachment id from
// the file's stem.
fs::path TIncidentAttachments::GetReceivedTempFilePath(const TGUID& incidentId, const TGUID& id) {
  return GetIncidentFilePath(incidentId) / (id.ToShortString() + ".dvstransf");
}

std::string TIncidentAttachments::GetFileUri(const TGUID& incidentId, const TGUID& id) {
  return "/incidents/" + incidentId.ToShortString() + "/attachments/" + id.ToShortString() + "/file";
}

// The size test runs first, so "a" or "jpegx" fail at once. The unsigned char cast keeps isalnum
// defined for bytes above 127. "pdf" and "jpeg" pass, "p-f" fails.
bool TIncidentAttachments::IsValidExtension(std::string_view extension) {
  if (extension.size() < 2 || extension.size() > 4) return false;
  for (char c : extension)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The body check throws before the try block, so its 400 reaches the caller unchanged; every
// failure after it goes through the catch block.
std::unique_ptr<TIncidentAttachment> TIncidentAttachments::Insert(const TGUID& incidentId, const TGUID& id,
                                                                  const TIncidentAttachmentCustom& body,
                                                                  const TGUID& loggedUserId) {
  auto item = std::make_unique<TIncidentAttachment>();
  item->SetKey(id);
  item->source_file_name = body.source_file_name;
  item->file_description = body.file_description;
  item->file_extension = NormalizedExtension(body.file_extension);
  item->date_added = core::TDateTimeUtils::Now();
  item->user_added_id = loggedUserId;

  // The body is checked before anything moves: the extension becomes part of a path.
  {
    // A copy holding only the body fields, with the extension already normalized, is validated so
    // that the length rule applies to the form that becomes part of the path.
    TErrorResponsePtr errors;
    TIncidentAttachmentCustom check;
    check.source_file_name = item->source_file_name;
    check.file_extension = item->file_extension;
    check.file_description = item->file_description;
    Validate(check, errors);
    // Clients save the file by its source name.
    if (!item->source_file_name.empty() && !TStringUtils::IsBareFileName(item->source_file_name))
      TErrorResponse::AddErrorToList(errors, "source_file_name");
    if (!IsValidExtension(item->file_extension)) TErrorResponse::AddErrorToList(errors, core::TAppErrorCode::InvalidField, "Invalid field", "file_extension");
    if (!IsEmpty(errors)) throw EErrorUnableSaveData(std::move(errors));
  }

  // The received file sits under the incident id the client sent, which may be a later revision;
  // the target uses the first revision, so the two folders can differ.
  const fs::path source = GetReceivedTempFilePath(incidentId, id);
  fs::path target;
  bool moved = false;
  bool incidentDeleted = false;
  auto& connection = RequireThreadConnection();
  try {
    platform::db::TTransaction transaction(connection);
    // Held until the commit: a deletion of the incident waits for this recording and
    // removes it with the rest, or has come first and the incident is found deleted.
    const auto locked = LockIncidentForAttaching(incidentId);
    if (!locked) {
      incidentDeleted = true;
      throw EExceptionNotFound();
    }
    // Setting incident_id to the first revision, not the one asked for, is what makes every
    // revision of the chain show this attachment.
    const TGUID firstRevision = *locked;
    item->incident_id = firstRevision;
    // The row is written before the file moves. If the rename fails, the exception leaves the
    // transaction uncommitted and no row points at a missing file.
    item->InsertRecord(connection);
    target = GetFileWithoutExtensionPath(firstRevision, id);
    target += "." + item->file_extension;
    std::error_code ec;
    if (!fs::exists(source, ec)) throw EExceptionIncidentAttachment(3);
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw EExceptionIncidentAttachment(3);
    fs::rename(source, target, ec);
    if (ec) throw EExceptionIncidentAttachment(3);
    // Marks that the target now holds the file, so a failing commit makes the catch block delete
    // the moved file rather than leave it without a row.
    moved = true;
    transaction.Commit();
  } catch (...) {
    if (moved) RemoveQuietly(target);
    // After a successful rename the source no longer exists, so this removal is a no-op in that
    // case.
    RemoveQuietly(source);
    // A deleted incident answers as its own reads do.
    if (incidentDeleted) throw EExceptionNotFound();
    core::LogError("Attachment not recorded: " + core::CurrentExceptionText());
    // A renaming failure (code 3) is logged and also answered as 406 / 1026, not as 409.
    RaiseNoEditRight();
  }
  item->file_uri = GetFileUri(item->incident_id, id);
  return item;
}

TOwnedList<TIncidentAttachment> TIncidentAttachments::ReturnList(const TGUID& incidentId) {
  // Every URI uses the first revision's id, because that is the folder where Insert stores the
  // files.
  const TGUID firstRevision = TIncidentHistoryTreeList().ReturnFirstRevisionId(incidentId);
  TQuery query(RequireThreadConnection());
  query.SQL().SetText(
      "select a.*\r\n"
      "from incident_attachments a\r\n"
      "inner join get_incident_history_tree(:id) i on i.id = a.incident_id\r\n"
      "where a.date_deleted is null\r\n"
      "order by a.date_added\r\n");
  query.ParamByName("id").SetGuid(incidentId);
  query.Open();
  auto list = ReadAll(query, {});
  for (auto& item : list) item->file_uri = GetFileUri(firstRevision, item->GetKey());
  return list;
}

std::unique_ptr<TIncidentAttachment> TIncidentAttachments::ReturnItem(const TGUID& key, const TGUID& userId) {
  auto item = TModelList<TIncidentAttachment>::ReturnItem(key, true);
  TIncidentTypePermissionsList().CheckPermission(userId, IncidentTypeOf(item->incident_id));
  item->file_uri = GetFileUri(item->incident_id, key);
  return item;
}

fs::path TIncidentAttachments::GetFilePath(const TGUID& incidentId, const TGUID& id, const TGUID& userId) {
  auto item = TModelList<TIncidentAttachment>::ReturnItem(id, true);
  // A removed attachment is gone for its readers at once; the purge only frees the disk.
  if (item->incident_id != incidentId || item->date_deleted) throw EExceptionIncidentAttachment(2);
  TIncidents().CheckReadable(item->incident_id, userId);
  const std::string extension = NormalizedExtension(item->file_extension);
  // The stored extension is checked again because it is joined to a path here.
  if (!IsValidExtension(extension)) throw EExceptionIncidentAttachment(2);
  fs::path path = GetFileWithoutExtensionPath(incidentId, id);
  path += "." + extension;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw EExceptionIncidentAttachment(2);
  return path;
}

void TIncidentAttachments::Delete(const TGUID& id, const TIncidentAttachmentDelete& value, std::string_view password,
                                  const TGUID& loggedUserId) {
  // The password is checked outside the try block so that its 409 is not turned into 406 / 1026.
  if (!TUsers::CheckAdminPassword(password)) throw EExceptionIncidentAttachment(1);
  try {
    // Under the incident's lock: a second removal finds the attachment removed, and the
    // incident's deletion either comes first (the attachment went with it, its reason
    // kept, and this removal is refused) or removes what is still live afterwards.
    platform::db::TTransaction transaction(RequireThreadConnection());
    if (!LockIncidentOfAttachedRow("incident_attachments", id))
      throw std::runtime_error("its incident is deleted");
    TModelList<TIncidentAttachmentDelete> deletes;
    auto custom = value.CloneAs<TIncidentAttachmentDelete>();
    auto result = deletes.Update(id, *custom, [&](core::TModel& current, core::TModel& customItem,
                                                  TErrorResponsePtr& errorResponse) {
      auto& stored = dynamic_cast<TIncidentAttachmentDelete&>(current);
      auto& deletion = dynamic_cast<TIncidentAttachmentDelete&>(customItem);
      if (stored.date_deleted)
        TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The attachment is already removed", "id");
      if (TStringUtils::Trim(deletion.delete_reason).empty())
        TErrorResponse::AddErrorToList(errorResponse, core::TAppErrorCode::InvalidField, "The reason is mandatory", "delete_reason");
      // Returning false refuses the update; the errors then lead to the 406 / 1026 answer.
      if (!IsEmpty(errorResponse)) return false;
      deletion.date_deleted = core::TDateTimeUtils::Now();
      deletion.user_deleted_id = loggedUserId;
      // Sets the mark that DeleteFilesAsync looks for; the file stays on disk until then.
      deletion.to_delete_file = true;
      return true;
    });
    if (!result) throw EExceptionNotFound();
    transaction.Commit();
  } catch (...) {
    core::LogWarning("Attachment not removed: " + core::CurrentExceptionText());
    RaiseNoEditRight();
  }
}

// ReturnList skips removed rows, so attachments removed earlier keep their own date and reason.
// All rows get one timestamp.
void TIncidentAttachments::DeleteByIncident(const TGUID& incidentId, const std::string& reason,
                                            const TGUID& loggedUserId) {
  const auto now = core::TDateTimeUtils::Now();
  for (const auto& attachment : ReturnList(incidentId)) {
    TIncidentAttachmentDelete deletion;
    deletion.SetKey(attachment->GetKey());
    deletion.date_deleted = now;
    deletion.delete_reason = reason;
    deletion.user_deleted_id = loggedUserId;
    deletion.to_delete_file = true;
    deletion.UpdateRecord();
  }
}

// Marked rows are read whether or not they are removed, across all incidents.
TOwnedList<TIncidentAttachment> TIncidentAttachments::ReturnListToDeleteFile() {
  TQuery query(RequireThreadConnection());
  query.SQL().SetText("select * from incident_attachments where to_delete_file = :value");
  query.ParamByName("value").SetBoolean(true);
  query.Open();
  return ReadAll(query, {});
}

// Each row has its own try block, so one failure only leaves that row marked. A missing file, or
// an extension that fails the check, still clears the mark, because there is nothing to delete.
void TIncidentAttachments::DeleteFilesAsync() {
  DeleteUnlinkedUploads();
  for (const auto& row : ReturnListToDeleteFile()) {
    try {
      const std::string extension = NormalizedExtension(row->file_extension);
      if (IsValidExtension(extension)) {
        fs::path path = GetFileWithoutExtensionPath(row->incident_id, row->GetKey());
        path += "." + extension;
        std::error_code ec;
        if (fs::exists(path, ec)) {
          fs::remove(path, ec);
          if (ec) throw std::runtime_error("cannot delete " + path.string() + ": " + ec.message());
        }
      }
      TIncidentAttachmentDeleteAsyncRecord record;
      record.SetKey(row->GetKey());
      record.to_delete_file = false;
      record.UpdateRecord();
    } catch (const std::exception& e) {
      core::LogError(std::string("Attachment file not purged: ") + e.what());
    }
  }
}

// Errors while walking a folder end that loop quietly. For example, a received file written 25
// hours ago goes unless its stem parses as an id for which CheckExists finds a row; one written 23
// hours ago stays.
void TIncidentAttachments::DeleteUnlinkedUploads() {
  std::error_code ec;
  const fs::path incidents = fs::path(TSystemSettingFile::GetDefaultPathInDB()) / "incidents";
  if (!fs::is_directory(incidents, ec)) return;
  const auto oldest = fs::file_time_type::clock::now() - kUnlinkedUploadLifetime;
  for (fs::directory_iterator incident(incidents, ec), end; !ec && incident != end; incident.increment(ec)) {
    const fs::path folder = incident->path() / "attachments";
    std::error_code walk;
    for (fs::directory_iterator file(folder, walk); !walk && file != end; file.increment(walk)) {
      const fs::path& path = file->path();
      std::error_code stat;
      if (path.extension() != ".dvstransf" || !file->is_regular_file(stat)) continue;
      const auto written = file->last_write_time(stat);
      if (stat || written > oldest) continue;
      const auto id = TGUID::TryParseAny(path.stem().string());
      try {
        if (id && CheckExists(*id, false)) continue;
        // A stem that is not an id at all is removed too, once old enough.
        fs::remove(path, stat);
        if (stat) core::LogError("Unlinked upload not purged: " + path.string() + ": " + stat.message());
      } catch (const std::exception& e) {
        core::LogError(std::string("Unlinked upload not purged: ") + e.what());
      }
    }
  }
}

bool TIncidentAttachments::CheckExists(const TGUID& incidentId, const TGUID& id) {
  // The filter ties the row to the incident, so an id under another incident answers false.
  return CheckExists(id, true, "eq(incident_id, \"" + incidentId.ToString() + "\")");
}

}  // namespace dossiva::server::model

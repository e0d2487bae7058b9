/*
 * Implements the single settings row: its fixed key, the five per-kind lists with their checks,
 * and how each kind rewrites values between request, storage and response. The mail-server
 * password is enciphered only on its way into the database (DoUpdate, Insert) and deciphered on
 * its way out (ShowAsRead, ReadStoredSMTPSettings). The server address is widened to a full URL by
 * PrepareWrite and cut back to the host by ShowAsRead. StandardLanguage keeps the last language
 * read per database in one process-wide slot, guarded by a mutex and a generation counter that
 * writes of the row bump through ForgetStandardLanguage.
 */
#include "server/model/SystemSetting.h"

#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "server/core/Crypt.h"
#include "server/core/Log.h"
#include "server/core/Pattern.h"
#include "base/Encoding.h"
#include "base/Settings.h"
#include "platform/db/Connection.h"
#include "server/model/mail/MimeMessage.h"
#include "server/model/mail/SMTPClient.h"

namespace dossiva::server::model {

using core::TErrorResponse;
using core::TErrorResponsePtr;
using base::TGUID;
using core::TStringUtils;

namespace {

using core::TPattern;

// Both patterns match bytes. "$" matches only at the very end: a host followed by a
// line break is no host.
const TPattern& HostPattern() {
  static const TPattern pattern(
      R"(^(\d{1,3}\.){3}\d{1,3}$|^([a-zA-Z0-9-]+\.)*[a-zA-Z0-9-]+(\.[a-zA-Z]{2,})?$|^[a-zA-Z0-9-]+$)");
  return pattern;
}

const TPattern& StoredAddressPattern() {
  static const TPattern pattern(R"(^(http:\/\/|https:\/\/)(.+)(:\d+)$)");
  return pattern;
}

// A size the 32-bit column cannot hold (or a negative one).
bool OutsideSizeColumn(const std::optional<std::int64_t>& value) {
  // An empty optional counts as inside; 3000000000 exceeds 2147483647 and is refused, as is -1.
  return value && (*value < 0 || *value > std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// ---- the row ----------------------------------------------------------------------------

TGUID TSystemSettingBase::GetDefaultKey() {
  // Parsed once, on the first call; a function-local static is initialised exactly once even when
  // threads race.
  static const TGUID key = TGUID::Parse(kSystemSettingsId);
  return key;
}

TGUID TSystemSettingBase::GetKey() const {
  const TGUID own = TModel::GetKey();
  // A model with an empty key, such as one read from a request body without an id, still addresses
  // the fixed row.
  return own.IsEmpty() ? GetDefaultKey() : own;
}

// The password goes over as this object holds it, so it is plain only if the caller deciphered it
// first, as ReadStoredSMTPSettings does.
mail::TSMTPSettingsColumns TSystemSettingSMTPCustom::ToColumns() const {
  mail::TSMTPSettingsColumns columns;
  columns.Host = host;
  columns.Port = port;
  columns.Sender = sender;
  columns.Username = username;
  columns.Password = password;
  columns.SSL = ssl;
  return columns;
}

std::string TSystemSettingFileCustom::Default_Path() const {
  namespace fs = std::filesystem;
  // A stored text of only spaces counts as no folder.
  const std::string stored = default_path ? TStringUtils::Trim(*default_path) : std::string();
  std::string folder;
  if (stored.empty()) {
    folder = (dossiva::base::ProgramFolder() / "files").string();
  } else {
    const fs::path path(stored);
    // Program folder "/opt/app" with stored " data " gives "/opt/app/data/"; stored "/srv/files"
    // gives "/srv/files/".
    folder = path.is_absolute() ? stored : (dossiva::base::ProgramFolder() / path).string();
  }
  // The slash is added only when missing, so a stored "/srv/files/" stays as it is.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string TSystemSettingFile::GetDefaultPathInDB() {
  TSystemSettingsFile list;
  // Passing true makes a missing row throw, so the dereference never sees null.
  return list.ReturnItemOf<TSystemSettingFile>(TSystemSettingBase::GetDefaultKey(), true)->Default_Path();
}

// ---- language ---------------------------------------------------------------------------

void TSystemSettingsLanguage::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  // Numbers below the first language pass the schema's upper bound; refuse them here.
  if (const auto* language = dynamic_cast<TSystemSettingLanguageCustom*>(&item))
    if (static_cast<int>(language->language) < 0) TErrorResponse::AddErrorToList(errorResponse, "language");
}

// ---- mail server -------------------------------------------------------------------------

// 100 characters of at most four UTF-8 bytes each, enciphered to as many bytes, give at
// most 536 characters of Base64: the width of the column.
static_assert(4 * ((kSMTPPasswordMaxLength * 4 + 2) / 3) == kSMTPPasswordColumnWidth);

std::string TSystemSettingsSMTP::EncipherPassword(std::string_view plain) {
  const auto cipher = core::TCrypt::Encrypt(plain);
  // The cipher bytes are Base64-encoded so that they fit the text column.
  return dossiva::base::Base64Encode(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
}

std::optional<std::string> TSystemSettingsSMTP::DecipherPassword(std::string_view stored) {
  // An empty stored text gives an empty password without going through the cipher.
  if (stored.empty()) return std::string();
  try {
    return core::TCrypt::DecryptToString(TStringUtils::Base64DecodeBytes(stored));
  } catch (const std::exception&) {
    core::LogWarning("The stored SMTP password cannot be read; it must be saved again");
    return std::nullopt;
  }
}

void TSystemSettingsSMTP::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  const auto* smtp = dynamic_cast<TSystemSettingSMTPCustom*>(&item);
  // Items of any other type pass without checks.
  if (!smtp) return;
  // Port 0 counts as empty for the schema check, but no mail server listens there.
  if (smtp->port && *smtp->port == 0) TErrorResponse::AddErrorToList(errorResponse, "port");
  // Every mail goes out from this address: a sender that is not one address (a line
  // break, a second address, a display name) would make every mail fail.
  if (smtp->sender && !smtp->sender->empty() && !mail::IsSenderAddress(*smtp->sender))
    TErrorResponse::AddErrorToList(errorResponse, "sender");
}

bool TSystemSettingsSMTP::DoUpdate(core::TModel& currentItem, core::TModel& customItem,
                                   TErrorResponsePtr& errorResponse) {
  // When the base update returns false, the password is left plain and the false is passed on.
  if (!TSystemSettingsBase::DoUpdate(currentItem, customItem, errorResponse)) return false;
  // The request's item is what gets written: it carries the stored form from here on.
  auto& custom = dynamic_cast<TSystemSettingSMTPCustom&>(customItem);
  // A body without a password leaves the field absent; Update has already refilled it from the row
  // by then.
  if (custom.password) custom.password = EncipherPassword(*custom.password);
  return true;
}

TSystemSettingSMTP& TSystemSettingsSMTP::Insert(TSystemSettingSMTP& item) {
  // This override does not go through TSystemSettingsWrites::Insert, so it holds its own guard to
  // drop the kept language.
  TLanguageWritten written;  // the row may be new
  PrepareInsert(item);
  // The clone is enciphered and written, so the caller's item keeps the plain password.
  auto stored = item.CloneAs<TSystemSettingSMTP>();
  if (stored->password) stored->password = EncipherPassword(*stored->password);
  stored->InsertRecord();
  return item;
}

std::unique_ptr<TSystemSettingSMTP> TSystemSettingsSMTP::Update(TSystemSettingSMTP& customItem) {
  if (!customItem.password) {
    // raiseException false lets a missing row pass, leaving the password absent; a stored password
    // that does not decipher also stays nullopt.
    auto stored = ReturnItemOf<TSystemSettingSMTP>(TSystemSettingBase::GetDefaultKey(), false);
    if (stored && stored->password) customItem.password = DecipherPassword(*stored->password);
  }
  // Kept aside because DoUpdate enciphers customItem.password in place; it is restored on both the
  // success and the failure path.
  const auto plain = customItem.password;
  try {
    TSystemSettingsBase::Update(customItem);
  } catch (...) {
    customItem.password = plain;
    throw;
  }
  customItem.password = plain;
  // Answers a fresh read instead of the base result, so the returned object carries the password
  // as ShowAsRead deciphers it.
  return ReturnItem();
}

void TSystemSettingsSMTP::ShowAsRead(TSystemSettingSMTP& item) {
  // Replaces the stored cipher text with the plain password, or with nullopt when it does not
  // decipher.
  if (item.password) item.password = DecipherPassword(*item.password);
}

// ---- file storage -------------------------------------------------------------------------

void TSystemSettingsFile::CheckItem(core::TObject& item, TErrorResponsePtr& errorResponse) {
  const auto* file = dynamic_cast<TSystemSettingFileCustom*>(&item);
  if (!file) return;
  // Each size is paired with its field name, so one bad size adds one error under its own name:
  // image_max_size -1 reports only image_max_size.
  const std::pair<const char*, const std::optional<std::int64_t>*> sizes[] = {
      {"max_size", &file->max_size},
      {"image_max_size", &file->image_max_size},
      {"audio_max_size", &file->audio_max_size},
      {"video_max_size", &file->video_max_size},
      {"doc_max_size", &file->doc_max_size}};
  for (const auto& [name, value] : sizes)
    if (OutsideSizeColumn(*value)) TErrorResponse::AddErrorToList(errorResponse, name);
}

// A response shows the resolved absolute folder with its trailing slash; reads get it too, through
// the base ShowAsRead.
void TSystemSettingsFile::ShowAsStored(TSystemSettingFile& item) { item.default_path = item.Default_Path(); }

// ---- server address -----------------------------------------------------------------------

bool TSystemSettingsServer::IsValidHost(std::string_view host) { return HostPattern().Search(host); }

std::string TSystemSettingsServer::HostOfStoredAddress(std::string_view stored) {
  const auto groups = StoredAddressPattern().SearchGroups(stored);
  if (!groups || groups->size() < 3) return {};
  return (*groups)[2];
}

void TSystemSettingsServer::PrepareWrite(TSystemSettingServer& item) {
  // A missing domain is checked as the empty text, which no alternative of the host pattern
  // matches, so it is refused.
  const std::string host = item.server_domain.value_or(std::string());
  if (!IsValidHost(host)) throw core::EError(400, core::TAppErrorCode::InvalidField, std::string(kMsgInvalidServerAddress));
  item.server_domain = "https://" + host + ":" + std::string(kServerAddressPort);
}

void TSystemSettingsServer::ShowAsRead(TSystemSettingServer& item) {
  // An unset or unparsable stored value shows as the empty text.
  item.server_domain = HostOfStoredAddress(item.server_domain.value_or(std::string()));
}

// ---- the whole row --------------------------------------------------------------------------

std::unique_ptr<TSystemSetting> TSystemSettings::ReturnItem() {
  // Each kind is read again through its own list, so its ShowAsRead rules apply: the password
  // deciphered, the address cut to the host, the folder resolved.
  auto item = ReturnItemOf<TSystemSetting>(TSystemSettingBase::GetDefaultKey(), true);
  item->map = TSystemSettingsMap().ReturnItem();
  item->smtp = TSystemSettingsSMTP().ReturnItem();
  item->files = TSystemSettingsFile().ReturnItem();
  item->server = TSystemSettingsServer().ReturnItem();
  return item;
}

std::int32_t TSystemSettings::ReturnStandardLanguage() {
  // The value is accepted as a 32-bit integer, a 64-bit integer or text; another type, a 64-bit
  // value out of the 32-bit range, or text that is no integer gives 0.
  const auto value = ReturnColumnValue(TSystemSettingBase::GetDefaultKey(), "language", true);
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (const auto* l = std::get_if<std::int64_t>(&value)) {
    if (*l >= std::numeric_limits<std::int32_t>::min() && *l <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(*l);
    return 0;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    try {
      return TStringUtils::ToInteger(*s);
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// ---- the kept language ------------------------------------------------------------------------

namespace {

// The language read last and the database it came from. A read keeps its value only if
// no write was reported while it ran: the generation tells.
struct TKeptLanguage {
  std::mutex Lock;
  // Bumped by each ForgetStandardLanguage; a read compares it before and after its query.
  std::uint64_t Generation = 0;
  // Keyed by database name, so a thread working on another database reads its own row.
  std::optional<std::pair<std::string, std::int32_t>> Value;  // database, language
};

TKeptLanguage& KeptLanguage() {
  static TKeptLanguage kept;
  return kept;
}

// The database the thread's default connection works on.
std::string ThreadDatabase() {
  const auto& connection = platform::db::RequireThreadConnection();
  // The connection's definition name is looked up in the manager to get the database name, which
  // is the key of the kept value.
  return platform::db::TConnectionManager::Instance().Definition(connection.DefinitionName()).Database;
}

}  // namespace

std::int32_t StandardLanguage() {
  auto& kept = KeptLanguage();
  // Computed before the lock is taken, so the lock guards only the kept fields.
  std::string database = ThreadDatabase();
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(kept.Lock);
    if (kept.Value && kept.Value->first == database) return kept.Value->second;
    // Remembered so that a write during the unlocked read below can be detected.
    generation = kept.Generation;
  }
  // Read with the lock released, so a slow query does not block other threads; an exception here
  // keeps nothing.
  const std::int32_t language = TSystemSettings().ReturnStandardLanguage();
  std::lock_guard guard(kept.Lock);
  // A read starts at generation 3 and an update's ForgetStandardLanguage makes it 4: the read
  // still returns its value to the caller but does not keep it.
  if (kept.Generation == generation) kept.Value.emplace(std::move(database), language);
  return language;
}

void ForgetStandardLanguage() noexcept {
  auto& kept = KeptLanguage();
  std::lock_guard guard(kept.Lock);
  // Bumping makes any read already running discard its result; the reset drops the current value.
  ++kept.Generation;
  kept.Value.reset();
}

// ---- the mail client's view -------------------------------------------------------------------

std::optional<mail::TSMTPSettingsColumns> ReadStoredSMTPSettings() {
  // raiseException false: a missing row gives null and so nullopt, not a throw.
  auto stored = TSystemSettingsSMTP().ReturnItemOf<TSystemSettingSMTP>(TSystemSettingBase::GetDefaultKey(), false);
  if (!stored) return std::nullopt;
  // A password that does not decipher becomes nullopt, so the mail client never receives cipher
  // text as a password.
  if (stored->password) stored->password = TSystemSettingsSMTP::DecipherPassword(*stored->password);
  return stored->ToColumns();
}

std::optional<std::string> ReadStoredServerAddress() {
  auto stored = TSystemSettingsServer().ReturnItemOf<TSystemSettingServer>(TSystemSettingBase::GetDefaultKey(), false);
  if (!stored) return std::nullopt;
  return stored->server_domain;
}

void InstallMailSettingsSource() {
  mail::TMailSettingsSource source;
  source.SMTPSettings = []() -> std::optional<mail::TSMTPSettingsData> {
    std::optional<mail::TSMTPSettingsColumns> columns;
    // The read runs inside SetNewConnectionForThread; the lambda captures columns by reference to
    // carry the result out.
    core::TModel::SetNewConnectionForThread([&] { columns = ReadStoredSMTPSettings(); });
    if (!columns) return std::nullopt;
    // From converts the column form into the mail client's own settings data.
    return mail::TSMTPSettingsData::From(*columns);
  };
  source.ServerAddress = []() -> std::optional<std::string> {
    std::optional<std::string> address;
    core::TModel::SetNewConnectionForThread([&] { address = ReadStoredServerAddress(); });
    return address;
  };
  mail::SetMailSettingsSource(std::move(source));
}

}  // namespace dossiva::server::model

#pragma once
// The installation's settings: one row of the table "system_settings" with a fixed id.
// It is read and written as a whole or as one of five kinds: the default language, the
// map key of the web client, the mail server, the file storage and the public server
// address used in mail links. Every settings object addresses the one row, also one
// read from a request body.
//
// The mail-server password is stored enciphered (the stored-credential cipher, then
// Base64) and held in plain text only in memory; the API never shows it, and an update
// without it keeps the stored one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/Model.h"
#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/core/Utils.h"

namespace dossiva::server::model::mail {
struct TSMTPSettingsColumns;
}  // namespace dossiva::server::model::mail

namespace dossiva::server::model {

// The row's id, also the one the database builder seeds.
inline constexpr std::string_view kSystemSettingsId = "{28D45469-404C-4117-AF5A-F57C0B7BF8E8}";
// The listener's port, part of the stored server address.
inline constexpr std::string_view kServerAddressPort = "4433";
inline constexpr std::string_view kMsgInvalidServerAddress = "Enter a ip address, domain name or computer name";
// The longest mail-server password (characters), and the width of its column, which
// holds the Base64 text of the enciphered UTF-8 bytes of any such password.
inline constexpr std::size_t kSMTPPasswordMaxLength = 100;
inline constexpr std::size_t kSMTPPasswordColumnWidth = 536;

class TSystemSettingBase : public core::TModel {
 public:
  static base::TGUID GetDefaultKey();
  // The fixed id while the object has no key of its own.
  base::TGUID GetKey() const override;
  DOSSIVA_CLASS_INLINE(TSystemSettingBase, (core::TModel), ())
};
inline core::TClassDecl TSystemSettingBase::ClassDecl() { return {"system_settings"}; }

// ---- language ----
class TSystemSettingLanguageCustom : public TSystemSettingBase {
 public:
  core::TSystemLanguage language = core::TSystemLanguage::en_us;
  DOSSIVA_CLASS_INLINE(TSystemSettingLanguageCustom, (TSystemSettingBase), (language))
};
inline core::TClassDecl TSystemSettingLanguageCustom::ClassDecl() {
  return {{}, {core::Field("language").Required().Range(0, 2)}};
}
class TSystemSettingLanguage : public TSystemSettingLanguageCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TSystemSettingLanguage, (TSystemSettingLanguageCustom), (id))
};
inline core::TClassDecl TSystemSettingLanguage::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---- map ----
class TSystemSettingMapCustom : public TSystemSettingBase {
 public:
  std::optional<std::string> google_map_api_key;
  DOSSIVA_CLASS_INLINE(TSystemSettingMapCustom, (TSystemSettingBase), (google_map_api_key))
};
inline core::TClassDecl TSystemSettingMapCustom::ClassDecl() {
  return {{}, {core::Field("google_map_api_key").Column("map_google_api_key").Length(0, 40)}};
}
class TSystemSettingMap : public TSystemSettingMapCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TSystemSettingMap, (TSystemSettingMapCustom), (id))
};
inline core::TClassDecl TSystemSettingMap::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---- mail server ----
class TSystemSettingSMTPCustom : public TSystemSettingBase {
 public:
  std::optional<std::string> host;
  std::optional<std::int32_t> port;
  std::optional<std::string> sender;
  std::optional<std::string> username;
  std::optional<std::string> password;  // plain text in memory; never rendered by the API
  std::optional<bool> ssl;
  // The columns as the mail client takes them.
  mail::TSMTPSettingsColumns ToColumns() const;
  DOSSIVA_CLASS_INLINE(TSystemSettingSMTPCustom, (TSystemSettingBase), (host, port, sender, username, password, ssl))
};
inline core::TClassDecl TSystemSettingSMTPCustom::ClassDecl() {
  return {{},
          {core::Field("host").Column("smtp_host").Length(1, 100),
           core::Field("port").Column("smtp_port").Range(1, 65535),
           core::Field("sender").Column("smtp_sender").Length(1, 100),
           core::Field("username").Column("smtp_username").Length(1, 100),
           core::Field("password").Column("smtp_password").Length(1, kSMTPPasswordMaxLength),
           core::Field("ssl").Column("smtp_ssl")}};
}
class TSystemSettingSMTP : public TSystemSettingSMTPCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TSystemSettingSMTP, (TSystemSettingSMTPCustom), (id))
};
inline core::TClassDecl TSystemSettingSMTP::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---- file storage ----
class TSystemSettingFileCustom : public TSystemSettingBase {
 public:
  std::optional<std::string> default_path;  // as stored; Default_Path gives the folder in use
  std::optional<std::int64_t> max_size;     // bytes
  std::optional<std::int64_t> image_max_size;
  std::optional<std::int64_t> audio_max_size;
  std::optional<std::int64_t> video_max_size;
  std::optional<std::int64_t> doc_max_size;
  std::optional<std::string> image_types;
  std::optional<std::string> audio_types;
  std::optional<std::string> video_types;
  std::optional<std::string> doc_types;
  // The storage folder with a trailing "/": without a stored folder (null or blank)
  // "files" beside the program; otherwise the stored text trimmed, a relative one taken
  // from the program folder.
  std::string Default_Path() const;
  DOSSIVA_CLASS_INLINE(TSystemSettingFileCustom, (TSystemSettingBase),
                       (default_path, max_size, image_max_size, audio_max_size, video_max_size, doc_max_size,
                        image_types, audio_types, video_types, doc_types))
};
inline core::TClassDecl TSystemSettingFileCustom::ClassDecl() {
  constexpr std::int64_t kIntMax = 2147483647;  // the columns are 32-bit integers
  return {{},
          {core::Field("default_path").Column("file_default_path").Length(0, 1000),
           core::Field("max_size").Column("file_max_size").Range(0, kIntMax).Description("bytes"),
           core::Field("image_max_size").Column("file_image_max_size").Range(0, kIntMax).Description("bytes"),
           core::Field("audio_max_size").Column("file_audio_max_size").Range(0, kIntMax).Description("bytes"),
           core::Field("video_max_size").Column("file_video_max_size").Range(0, kIntMax).Description("bytes"),
           core::Field("doc_max_size").Column("file_doc_max_size").Range(0, kIntMax).Description("bytes"),
           core::Field("image_types").Column("file_image_types").Length(0, 200),
           core::Field("audio_types").Column("file_audio_types").Length(0, 200),
           core::Field("video_types").Column("file_video_types").Length(0, 200),
           core::Field("doc_types").Column("file_doc_types").Length(0, 200)}};
}
class TSystemSettingFile : public TSystemSettingFileCustom {
 public:
  core::TModelId id;
  // The storage folder of the stored row; EExceptionNotFound when the row is missing.
  static std::string GetDefaultPathInDB();
  DOSSIVA_CLASS_INLINE(TSystemSettingFile, (TSystemSettingFileCustom), (id))
};
inline core::TClassDecl TSystemSettingFile::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---- server address ----
class TSystemSettingServerCustom : public TSystemSettingBase {
 public:
  // Stored as "https://" + host + ":4433", shown as the bare host.
  std::optional<std::string> server_domain;
  DOSSIVA_CLASS_INLINE(TSystemSettingServerCustom, (TSystemSettingBase), (server_domain))
};
inline core::TClassDecl TSystemSettingServerCustom::ClassDecl() {
  return {{}, {core::Field("server_domain").Length(0, 100)}};
}
class TSystemSettingServer : public TSystemSettingServerCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TSystemSettingServer, (TSystemSettingServerCustom), (id))
};
inline core::TClassDecl TSystemSettingServer::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---- the whole row ----
class TSystemSettingCustom : public TSystemSettingBase {
 public:
  core::TSystemLanguage language = core::TSystemLanguage::en_us;
  std::unique_ptr<TSystemSettingMapCustom> map;
  std::unique_ptr<TSystemSettingSMTPCustom> smtp;
  std::unique_ptr<TSystemSettingFileCustom> files;
  std::unique_ptr<TSystemSettingServerCustom> server;
  DOSSIVA_CLASS_INLINE(TSystemSettingCustom, (TSystemSettingBase), (language, map, smtp, files, server))
};
inline core::TClassDecl TSystemSettingCustom::ClassDecl() {
  return {{}, {core::Field("language").Required().Range(0, 2), core::Field("map").Nullable()}};
}
class TSystemSetting : public TSystemSettingCustom {
 public:
  core::TModelId id;
  DOSSIVA_CLASS_INLINE(TSystemSetting, (TSystemSettingCustom), (id))
};
inline core::TClassDecl TSystemSetting::ClassDecl() { return {{}, {core::Field("id").ShortGuid()}}; }

// ---------------------------------------------------------------------------------
// The system language, kept in memory: every text search needs it, and it changes only
// when an administrator sets it.

// The row's language as its number, read on the thread's default connection the first
// time and kept for that database until ForgetStandardLanguage(); a missing row raises
// EExceptionNotFound each time and keeps nothing. Safe on any thread.
std::int32_t StandardLanguage();
// Drops the kept language, so that the next StandardLanguage() reads the row again; a
// read that began before this call keeps nothing. Every write of the row calls it once
// the write is committed: the lists below do, a statement of its own must.
void ForgetStandardLanguage() noexcept;

// ---------------------------------------------------------------------------------
// Lists. Each call works on the calling thread's default connection.

// The writes of the row every list of it offers; each drops the kept language.
template <class T>
class TSystemSettingsWrites : public core::TModelList<T> {
 public:
  using core::TModelList<T>::Update;

  T& Insert(T& item) override {
    TLanguageWritten written;
    return core::TModelList<T>::Insert(item);
  }
  std::unique_ptr<T> Update(const base::TGUID& key, core::TModel& customItem) override {
    TLanguageWritten written;
    return core::TModelList<T>::Update(key, customItem);
  }
  void Delete(const base::TGUID& key) override {
    TLanguageWritten written;
    core::TModelList<T>::Delete(key);
  }

 protected:
  // Drops the kept language when the write is over, whether it went through or not.
  struct TLanguageWritten {
    TLanguageWritten() = default;
    TLanguageWritten(const TLanguageWritten&) = delete;
    TLanguageWritten& operator=(const TLanguageWritten&) = delete;
    ~TLanguageWritten() { ForgetStandardLanguage(); }
  };
};

template <class T>
class TSystemSettingsBase : public TSystemSettingsWrites<T> {
 public:
  using core::TModelList<T>::ReturnItem;
  using TSystemSettingsWrites<T>::Update;

  // The row seen as this kind; EExceptionNotFound when the row is missing.
  virtual std::unique_ptr<T> ReturnItem() {
    auto item = this->template ReturnItemOf<T>(TSystemSettingBase::GetDefaultKey(), true);
    ShowAsRead(*item);
    return item;
  }

  // Writes this kind's columns (the other kinds' columns keep their values), inserting
  // the row when it is missing. Answers the stored object.
  virtual std::unique_ptr<T> Update(T& customItem) {
    typename TSystemSettingsWrites<T>::TLanguageWritten written;
    const auto key = TSystemSettingBase::GetDefaultKey();
    customItem.SetKey(key);  // the one row, whatever id the body named
    PrepareWrite(customItem);
    std::unique_ptr<T> stored;
    if (RowCount() != 0) {
      stored = core::TModelList<T>::Update(key, customItem);
    } else {
      this->Insert(customItem);
      stored = customItem.template CloneAs<T>();
    }
    ShowAsStored(*stored);
    return stored;
  }

 protected:
  // Changes a request's item before it is validated and written.
  virtual void PrepareWrite(T& /*item*/) {}
  // Changes an item read by ReturnItem() before it is handed out.
  virtual void ShowAsRead(T& item) { ShowAsStored(item); }
  // Changes every item handed out (reads and the result of updates).
  virtual void ShowAsStored(T& /*item*/) {}

  static std::int32_t RowCount() {
    return core::TModel::CountEqualSQL("select count(1) from system_settings where id = :param",
                                       {core::TDBValue(TSystemSettingBase::GetDefaultKey())},
                                       {core::TFieldType::Guid});
  }
};

class TSystemSettingsLanguage : public TSystemSettingsBase<TSystemSettingLanguage> {
 public:
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;
};

class TSystemSettingsMap : public TSystemSettingsBase<TSystemSettingMap> {};

class TSystemSettingsSMTP : public TSystemSettingsBase<TSystemSettingSMTP> {
 public:
  using TSystemSettingsBase<TSystemSettingSMTP>::Update;
  // A body without a password keeps the stored one.
  std::unique_ptr<TSystemSettingSMTP> Update(TSystemSettingSMTP& customItem) override;
  TSystemSettingSMTP& Insert(TSystemSettingSMTP& item) override;
  bool DoUpdate(core::TModel& currentItem, core::TModel& customItem, core::TErrorResponsePtr& errorResponse) override;
  // Port 0: item 1002 on "port"; a sender that is not one mailbox address (see
  // mail::IsSenderAddress): item 1002 on "sender".
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;

  // The stored form of a password and back. A stored text that does not decipher gives
  // nothing (and a warning in the log).
  static std::string EncipherPassword(std::string_view plain);
  static std::optional<std::string> DecipherPassword(std::string_view stored);

 protected:
  void ShowAsRead(TSystemSettingSMTP& item) override;
};

class TSystemSettingsFile : public TSystemSettingsBase<TSystemSettingFile> {
 public:
  // Sizes below 0 or beyond the 32-bit columns: item 1002 each.
  void CheckItem(core::TObject& item, core::TErrorResponsePtr& errorResponse) override;

 protected:
  void ShowAsStored(TSystemSettingFile& item) override;
};

class TSystemSettingsServer : public TSystemSettingsBase<TSystemSettingServer> {
 public:
  // The host a client gives: a dotted IPv4 address, a domain name or a single computer
  // name, matched up to the end of the text.
  static bool IsValidHost(std::string_view host);
  // The host of a stored address ("http(s)://" host ":" digits), else the empty text.
  static std::string HostOfStoredAddress(std::string_view stored);

 protected:
  // Checks the host (EError 400 / 1002 "Enter a ip address, domain name or computer
  // name") and stores it as "https://" + host + ":4433".
  void PrepareWrite(TSystemSettingServer& item) override;
  void ShowAsRead(TSystemSettingServer& item) override;
};

class TSystemSettings : public TSystemSettingsWrites<TSystemSetting> {
 public:
  using core::TModelList<TSystemSetting>::ReturnItem;
  // The whole row with its four kinds (as their own lists show them).
  virtual std::unique_ptr<TSystemSetting> ReturnItem();
  // The row's language as its number, read now; EExceptionNotFound when the row is
  // missing. StandardLanguage() keeps it.
  std::int32_t ReturnStandardLanguage();
};

// ---------------------------------------------------------------------------------
// The mail client's view of the row.

// The stored mail-server settings with the password deciphered; nothing when the row
// is missing. Works on the thread's default connection.
std::optional<mail::TSMTPSettingsColumns> ReadStoredSMTPSettings();
// The stored server address in its full form; nothing when unset or the row is missing.
std::optional<std::string> ReadStoredServerAddress();

// Registers the mail client's settings source: readers of the row that run on a
// connection of their own when the calling thread has none. Call it before the mail
// client is created.
void InstallMailSettingsSource();

}  // namespace dossiva::server::model

#pragma once
// The library's settings: built-in keys and store locations that an installation
// may change. They come from the host's settings file beside the program (for the
// server, "DossivaServer.conf"; see dossiva::base::ProgramSettings). A key that is
// absent keeps its built-in default.
//
// Tests replace the settings for the whole process:
//
//   TLibrarySettingsOverride settings("registry_folder = /tmp/x/registry");
//
// and the host's file is read again once the override object is gone.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Settings.h"

namespace sentrova::base {

namespace library_settings_keys {
// Folder of the machine-wide configuration store.
inline constexpr std::string_view kRegistryFolder = "registry_folder";
// "storage_drive_" followed by a drive letter: the folder that stands for that drive.
inline constexpr std::string_view kStorageDrivePrefix = "storage_drive_";
// Key text of the certificate-file store (default built in).
inline constexpr std::string_view kCertificateStoreKey = "certificate_store_key";
// Salt of the TCrypter key derivation (default built in).
inline constexpr std::string_view kCrypterSalt = "crypter_salt";
}  // namespace library_settings_keys

inline constexpr std::string_view kDefaultRegistryFolder = "/var/lib/dossiva/registry";

// The settings now in force (thread-safe; the object stays valid while held).
std::shared_ptr<const dossiva::base::TSettingsFile> LibrarySettings();
// The value of key, or nothing when absent.
std::optional<std::string> FindLibrarySetting(std::string_view key);
// The value of key, or fallback when absent.
std::string LibrarySetting(std::string_view key, std::string_view fallback);

// Replaces the settings for the process; nullptr goes back to the host's file.
void SetLibrarySettings(std::shared_ptr<const dossiva::base::TSettingsFile> settings);

// Replaces the settings while it lives and puts the previous ones back after.
class TLibrarySettingsOverride {
 public:
  explicit TLibrarySettingsOverride(std::string_view settingsText);
  explicit TLibrarySettingsOverride(dossiva::base::TSettingsFile settings);
  ~TLibrarySettingsOverride();
  TLibrarySettingsOverride(const TLibrarySettingsOverride&) = delete;
  TLibrarySettingsOverride& operator=(const TLibrarySettingsOverride&) = delete;

 private:
  std::shared_ptr<const dossiva::base::TSettingsFile> previous_;
};

}  // namespace sentrova::base

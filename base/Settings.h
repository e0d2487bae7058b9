#pragma once
// The settings file "DossivaServer.conf" beside the program: `key = value` lines and
// `#` comments. It holds the secrets that would otherwise be built into the program;
// a key that is absent falls back to its built-in default.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/SafeString.h"

namespace dossiva::base {

inline constexpr std::string_view kSettingsFileName = "DossivaServer.conf";

namespace settings_keys {
inline constexpr std::string_view kDatabasePassword = "database_password";
inline constexpr std::string_view kCipherPassphrase = "cipher_passphrase";
inline constexpr std::string_view kTokenSigningKey = "token_signing_key";
inline constexpr std::string_view kPasswordPepper = "password_pepper";
inline constexpr std::string_view kAdminInitialPassword = "admin_initial_password";
}  // namespace settings_keys

// The folder of the running executable (/proc/self/exe).
std::filesystem::path ProgramFolder();

// A settings file that is there but cannot be read; the message names it and why.
class TSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSettingsFile {
 public:
  TSettingsFile() = default;
  // Reads the file; a missing or unreadable file gives an empty set (every key at its default).
  static TSettingsFile Load(const std::filesystem::path& file);
  // Reads the file; a missing one gives an empty set, but one that is there and cannot
  // be read (a folder or other non-file in its place, no right to read it, a read error)
  // throws TSettingsError.
  static TSettingsFile Read(const std::filesystem::path& file);
  static TSettingsFile Parse(std::string_view text);

  std::optional<std::string> Get(std::string_view key) const;
  std::string Get(std::string_view key, std::string_view fallback) const;
  bool GetBool(std::string_view key, bool fallback) const;

 private:
  std::map<std::string, TSafeString, std::less<>> values_;  // values kept masked
};

// The process-wide settings, read once from the program folder.
const TSettingsFile& ProgramSettings();

// The PostgreSQL superuser password: `database_password`, else the built-in routine.
std::string DatabasePassword(const TSettingsFile& settings = ProgramSettings());

// The cipher pass phrase: `cipher_passphrase`, else the built-in one.
TSafeString CipherPassPhrase(const TSettingsFile& settings = ProgramSettings());

}  // namespace dossiva::base

#pragma once
// User passwords: the stored hash of a password, and the password view of a user row
// (the stored hash, the reset token and, for imported users, the enciphered
// video-management password).
#include <optional>
#include <string>
#include <string_view>

#include "base/Guid.h"
#include "server/core/Model.h"
#include "base/Settings.h"

namespace dossiva::server::model {

// The pepper appended in every password hash when the settings file names none.
inline constexpr std::string_view kDefaultPasswordPepper = "d07b3e19-6c42-4a5d-8f1e-2b9c70e4a613";

// The two kinds of account: a local one with a password hash, or one imported from a
// video-management server, whose password that server checks.
enum class TUserKind { user_dossiva = 0, user_vms_imported = 1 };
BOOST_DESCRIBE_ENUM(TUserKind, user_dossiva, user_vms_imported)

// The password view of a row of "users". In a request body "password" is the current
// password and "new_password" the new one; loaded, "password" is the stored hash.
class TPassword : public core::TModel {
 public:
  std::optional<std::string> password;      // read only: the stored hash
  std::optional<std::string> new_password;  // written to the column password
  std::optional<std::string> token_password;
  std::optional<core::TDateTimeValue> token_valid_date;
  std::optional<std::string> email;  // read only
  TUserKind kind = TUserKind::user_dossiva;  // read only
  std::optional<base::TGUID> vms_server_id;  // read only
  std::optional<core::TBytes> vms_password;  // enciphered video-management password
  DOSSIVA_CLASS(TPassword, (core::TModel),
                (password, new_password, token_password, token_valid_date, email, kind, vms_server_id, vms_password))

  // The hash stored for a password: SHA-256 over the UTF-8 text of the user's id in
  // braced upper-case form, the pepper (setting `password_pepper`) and the password as
  // given; 64 lower-case hexadecimal digits. The id makes equal passwords of two users
  // hash differently.
  static std::string EncodeToHash(const base::TGUID& key, std::string_view password,
                                  const base::TSettingsFile& settings = base::ProgramSettings());

  // Compares two hashes without leaking, through its run time, where they differ.
  static bool HashEquals(std::string_view a, std::string_view b) noexcept;

  // A stored video-management password in plain text (TCrypt).
  static std::string DecryptVMSPassword(const core::TBytes& value);
};

}  // namespace dossiva::server::model

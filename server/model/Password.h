#pragma once
// User passwords: the stored hash of a password.
#include <string>
#include <string_view>

#include "server/core/Guid.h"
#include "server/core/base/Settings.h"

namespace dossiva::server::model {

// The pepper appended in every password hash when the settings file names none.
inline constexpr std::string_view kDefaultPasswordPepper = "d07b3e19-6c42-4a5d-8f1e-2b9c70e4a613";

class TPassword {
 public:
  // The hash stored for a password: SHA-256 over the UTF-8 text of the user's id in
  // braced upper-case form, the pepper (setting `password_pepper`) and the password as
  // given; 64 lower-case hexadecimal digits. The id makes equal passwords of two users
  // hash differently.
  static std::string EncodeToHash(const core::TGUID& key, std::string_view password,
                                  const base::TSettingsFile& settings = base::ProgramSettings());

  // Compares two hashes without leaking, through its run time, where they differ.
  static bool HashEquals(std::string_view a, std::string_view b) noexcept;
};

}  // namespace dossiva::server::model

#pragma once
// The server-wide settings of user accounts: password and login security, and
// the connection to a directory service (LDAP) from which users and groups can
// be taken.
//
// The directory account's password is stored either in clear (older data) or
// enciphered with the "EV1" tag: the parameter string of the one item "EV1:"
// followed by the Base64 cipher text (RC5, SHA-512 key hash) under the
// directory key. The key is the library setting `directory_key`; absent or
// empty, a built-in key is used.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "base/SafeString.h"
#include "lib/base/USerialization.h"

namespace sentrova::events {

using dossiva::base::TSafeString;
using sentrova::base::TBytes;

namespace library_settings_keys {
// Key of the directory passwords stored with the "EV1" tag (default built in).
inline constexpr std::string_view kDirectoryKey = "directory_key";
}  // namespace library_settings_keys

// The key directory passwords are enciphered under: the setting, else the
// built-in one (32 upper-case hexadecimal characters).
TSafeString DirectoryKey();

struct TUsersOptionsSecurity {
  bool EnforceStrongPasswords = false;
  bool ForceChangeWeakPassword = true;
  bool OTPCache = false;  // a one-time-password login is remembered
  std::int32_t OTPCacheHours = 24;
  bool BlockByLoginInactivity = false;  // block accounts that have not logged in
  std::int32_t BlockByLoginInactivityDays = 30;

  void SetDefaults() { *this = TUsersOptionsSecurity{}; }
};
BOOST_DESCRIBE_STRUCT(TUsersOptionsSecurity, (),
                      (EnforceStrongPasswords, ForceChangeWeakPassword, OTPCache, OTPCacheHours,
                       BlockByLoginInactivity, BlockByLoginInactivityDays))

enum class TLDAPAuthenticationMethod : std::uint8_t { laOSLogin, laDirectQuery };
BOOST_DESCRIBE_ENUM(TLDAPAuthenticationMethod, laOSLogin, laDirectQuery)

struct TUsersOptionsLDAP {
  std::string Domain;
  std::string Username;  // the account that queries the directory
  TSafeString Password;  // its password in stored form
  bool SecureConnection = false;
  TLDAPAuthenticationMethod AuthenticationMethod = TLDAPAuthenticationMethod::laDirectQuery;
  bool AutoRegisterGroupUsers = false;  // members of directory groups are registered as users
  bool Synchronization = false;         // periodic synchronization with the directory
  std::int32_t Interval = 6;            // hours between synchronizations

  void SetDefaults() { *this = TUsersOptionsLDAP{}; }
  // Domain, Username and Password all given.
  bool ValidateInfo() const;
  // The plain password: deciphered when stored with the "EV1" tag, else the
  // stored text itself. A wrong key gives whatever the decipherment yields.
  TSafeString ReadPassword() const;
  // Stores plain enciphered with the "EV1" tag under the directory key.
  void WritePassword(const TSafeString& plain);
};
BOOST_DESCRIBE_STRUCT(TUsersOptionsLDAP, (),
                      (Domain, Username, Password, SecureConnection, AuthenticationMethod, AutoRegisterGroupUsers,
                       Synchronization, Interval))

struct TUsersOptions {
  TUsersOptionsSecurity Security;
  TUsersOptionsLDAP LDAP;

  void SetDefaults() { *this = TUsersOptions{}; }
  TBytes Serialize() const;
  // False for bytes that are not a parameter set or lack a number.
  bool Deserialize(const TBytes& data);
  // diff becomes the audit change text from this record to newData (every
  // field whose path names a password by name only); true when any differs.
  bool AnalyseDiff(const TUsersOptions& newData, std::string& diff) const;
};
BOOST_DESCRIBE_STRUCT(TUsersOptions, (), (Security, LDAP))

}  // namespace sentrova::events

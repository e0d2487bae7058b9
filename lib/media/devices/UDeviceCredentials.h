#pragma once
// The protection of a device record's user name and password (cameras, I/O
// devices): each is enciphered in place (RC5 in 8-bit cipher feedback, Base64
// text) under a key made at run time from the device name, and for the password
// from the name and the plain user name, both mixed with a secret of the
// installation (a library setting). No key is stored; a wrong key gives wrong
// text, not an error.
#include <string>
#include <string_view>

#include "base/SafeString.h"

namespace sentrova::media {

// The key of the user name: 32 upper-case hexadecimal characters.
dossiva::base::TSafeString DeviceUsernameKey(std::string_view secret, std::string_view deviceName);
// The key of the password.
dossiva::base::TSafeString DevicePasswordKey(std::string_view secret, std::string_view deviceName,
                                             std::string_view username);
// Protects (encrypt) or restores both fields in place; the password key is
// always made from the plain user name.
void CryptDeviceCredentials(std::string_view secret, std::string_view deviceName, std::string& username,
                            dossiva::base::TSafeString& password, bool encrypt);

}  // namespace sentrova::media

/*
 * Derives the keys that protect a device record's user name and password, and enciphers or
 * restores both fields in place. Each key is the MD5 of its parts joined by line feeds. The parts
 * are the installation secret and the device name, plus derived texts: for the user name, the name
 * reversed by code points and the name's MD5; for the password, the user name, its reverse and the
 * MD5 of name and user name. Plain intermediate copies are held in strings wiped on scope exit.
 * CryptDeviceCredentials orders its steps so that the password key is always built from the plain
 * user name.
 */
#include "lib/media/devices/UDeviceCredentials.h"

#include <initializer_list>
#include <vector>

#include "base/Utf.h"
#include "lib/base/UFuncoesCrypt.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using dossiva::base::TWipeOnExit;
using sentrova::base::TCrypt;
using sentrova::base::TCryptAlgorithm;
using sentrova::base::TCryptHashAlgorithm;
using sentrova::base::TCryptTextEncoding;

namespace {

std::string Md5(std::string_view text) {
  return TCrypt::Hash(text, TCryptHashAlgorithm::chMD5, TCryptTextEncoding::teUTF8);
}

// The text reversed by code points.
std::string Reversed(std::string_view text) {
  std::vector<char32_t> points;
  // NextCodePoint advances i past one whole code point, so a multi-byte UTF-8 character is moved
  // as a unit; for example "Cam1" gives "1maC".
  for (std::size_t i = 0; i < text.size();) points.push_back(dossiva::base::NextCodePoint(text, i));
  std::string out;
  out.reserve(text.size());
  for (auto it = points.rbegin(); it != points.rend(); ++it) dossiva::base::AppendCodePoint(out, *it);
  return out;
}

// MD5 of the texts joined by line feeds.
TSafeString KeyOf(std::initializer_list<std::string_view> parts) {
  std::string mix;
  TWipeOnExit wipeMix(mix);
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) mix += '\n';
    first = false;
    mix += part;
  }
  std::string key = Md5(mix);
  TWipeOnExit wipeKey(key);
  return TSafeString(key);
}

// One field through the cipher, in the given direction, wiping the plain copies.
void CryptField(std::string& field, const TSafeString& key, bool encrypt) {
  std::string keyText = key.AsString();
  TWipeOnExit wipeKey(keyText);
  std::string result = encrypt ? TCrypt::Encrypt(field, keyText, TCryptAlgorithm::caRC5, TCryptHashAlgorithm::chMD5)
                               : TCrypt::Decrypt(field, keyText, TCryptAlgorithm::caRC5, TCryptHashAlgorithm::chMD5);
  // After the swap, result holds the previous text, and the guard declared next wipes it when the
  // function returns.
  field.swap(result);
  TWipeOnExit wipeOld(result);  // now the previous text
}

}  // namespace

TSafeString DeviceUsernameKey(std::string_view secret, std::string_view deviceName) {
  const std::string reversed = Reversed(deviceName);
  const std::string digest = Md5(deviceName);
  return KeyOf({secret, deviceName, reversed, digest});
}

TSafeString DevicePasswordKey(std::string_view secret, std::string_view deviceName, std::string_view username) {
  std::string reversed = Reversed(username);
  TWipeOnExit wipeReversed(reversed);
  // For device "cam" and user "admin", pair is "cam\nadmin", and its MD5 becomes the last part of
  // the key.
  std::string pair = std::string(deviceName) + '\n' + std::string(username);
  TWipeOnExit wipePair(pair);
  const std::string digest = Md5(pair);
  return KeyOf({secret, deviceName, username, reversed, digest});
}

void CryptDeviceCredentials(std::string_view secret, std::string_view deviceName, std::string& username,
                            TSafeString& password, bool encrypt) {
  std::string plainPassword = password.AsString();
  TWipeOnExit wipePassword(plainPassword);
  const TSafeString usernameKey = DeviceUsernameKey(secret, deviceName);
  // When enciphering, the password key is made before the user name is enciphered, while it is
  // still plain.
  if (encrypt) {
    const TSafeString passwordKey = DevicePasswordKey(secret, deviceName, username);
    CryptField(username, usernameKey, true);
    CryptField(plainPassword, passwordKey, true);
  } else {
    // When restoring, the user name is deciphered first, so the password key below sees the same
    // plain user name that was used to encipher.
    CryptField(username, usernameKey, false);
    const TSafeString passwordKey = DevicePasswordKey(secret, deviceName, username);
    CryptField(plainPassword, passwordKey, false);
  }
  password = TSafeString(plainPassword);
}

}  // namespace sentrova::media

#pragma once
// TCrypt: the cipher of the credentials the server stores and must use again in plain
// form (the video-management passwords of imported users). AES-256 in 8-bit cipher
// feedback; the key is the first 32 bytes of SHA-512 over the UTF-16LE bytes of the
// pass phrase, the initialisation vector is the encryption of a zero block under that
// key. The cipher text has exactly the length of the plain bytes and equal plain texts
// give equal cipher texts. The pass phrase is the setting `cipher_passphrase` (default:
// the built-in one).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/SafeString.h"

namespace dossiva::server::core {

using dossiva::base::TBytes;
using dossiva::base::TSafeString;

class TCrypt {
 public:
  // Key and initialisation vector derived from a pass phrase; wiped when destroyed.
  struct TKeyMaterial {
    std::array<std::uint8_t, 32> Key{};
    std::array<std::uint8_t, 16> IV{};
    TKeyMaterial() = default;
    TKeyMaterial(const TKeyMaterial&) = delete;
    TKeyMaterial& operator=(const TKeyMaterial&) = delete;
    ~TKeyMaterial();
  };

  // With the program's pass phrase.
  static TBytes Encrypt(std::string_view value);  // the text's UTF-8 bytes
  static TBytes Encrypt(const TBytes& value);
  static TBytes Decrypt(const TBytes& value);
  static std::string DecryptToString(const TBytes& value);  // invalid UTF-8 -> U+FFFD

  // With a given pass phrase.
  static TBytes Encrypt(const TBytes& value, const TSafeString& passPhrase);
  static TBytes Decrypt(const TBytes& value, const TSafeString& passPhrase);

  // Fills `material` from the pass phrase (the derivation every call makes).
  static void DeriveKey(const TSafeString& passPhrase, TKeyMaterial& material);
};

}  // namespace dossiva::server::core

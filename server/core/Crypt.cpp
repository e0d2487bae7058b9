/*
 * Encrypts and decrypts byte buffers with AES-256 in 8-bit cipher feedback, using a key derived
 * from a pass phrase. Each call derives the key anew: the pass phrase as UTF-16LE bytes, hashed
 * with SHA-512, with the first 32 bytes kept. Every intermediate buffer sits under a wipe guard.
 * Encrypt and Decrypt share Run and differ only in direction; the one-argument forms take the
 * program's pass phrase from the settings.
 */
#include "server/core/Crypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "base/BlockCipher.h"
#include "base/Settings.h"
#include "base/Utf.h"

namespace dossiva::server::core {
namespace {

// Every cipher failure surfaces as std::runtime_error naming the failed step.
[[noreturn]] void Fail(const char* step) { throw std::runtime_error(std::string("Cipher failure: ") + step); }

// The AES-256 key: the first 32 bytes of SHA-512 over the pass phrase's UTF-16LE bytes.
void DeriveCipherKey(const TSafeString& passPhrase, std::array<std::uint8_t, 32>& key) {
  // The pass phrase in plain form lives only inside this function.
  std::string text = passPhrase.AsString();
  dossiva::base::TWipeOnExit<std::string> wipeText(text);
  std::u16string utf16 = dossiva::base::Utf8ToUtf16(text);
  dossiva::base::TWipeOnExit<std::u16string> wipeUtf16(utf16);
  TBytes bytes;
  dossiva::base::TWipeOnExit<TBytes> wipeBytes(bytes);
  bytes.reserve(utf16.size() * 2);
  for (char16_t c : utf16) {
    // Low byte first: 'A' (U+0041) becomes 41 00, which is the UTF-16LE order the key derivation
    // hashes.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }

  std::array<std::uint8_t, 64> digest{};
  dossiva::base::TWipeOnExit<std::array<std::uint8_t, 64>> wipeDigest(digest);
  unsigned int digestLength = 0;
  // Anything other than 64 digest bytes counts as failure, since the key takes the first 32 of
  // them.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digestLength, EVP_sha512(), nullptr) != 1 ||
      digestLength != digest.size())
    Fail("digest");
  std::copy_n(digest.begin(), key.size(), key.begin());
}

TBytes Run(const TBytes& value, const TSafeString& passPhrase, bool encrypt) {
  // Empty input returns empty without deriving a key.
  if (value.empty()) return {};
  TCrypt::TKeyMaterial material;
  DeriveCipherKey(passPhrase, material.Key);
  dossiva::base::TAesCipher aes(material.Key);
  // CFB-8 works byte by byte, so the output has the input's length and needs no padding.
  return encrypt ? dossiva::base::Cfb8Encrypt(aes, value) : dossiva::base::Cfb8Decrypt(aes, value);
}

}  // namespace

TCrypt::TKeyMaterial::~TKeyMaterial() {
  OPENSSL_cleanse(Key.data(), Key.size());
  OPENSSL_cleanse(IV.data(), IV.size());
}

void TCrypt::DeriveKey(const TSafeString& passPhrase, TKeyMaterial& material) {
  DeriveCipherKey(passPhrase, material.Key);
  dossiva::base::TAesCipher aes(material.Key);
  // The IV is the encryption of a zero block under the derived key, so it depends only on the pass
  // phrase.
  dossiva::base::ZeroBlockVector(aes, material.IV.data());
}

TBytes TCrypt::Encrypt(const TBytes& value, const TSafeString& passPhrase) { return Run(value, passPhrase, true); }

TBytes TCrypt::Decrypt(const TBytes& value, const TSafeString& passPhrase) { return Run(value, passPhrase, false); }

TBytes TCrypt::Encrypt(std::string_view value) { return Encrypt(TBytes(value.begin(), value.end())); }

TBytes TCrypt::Encrypt(const TBytes& value) { return Encrypt(value, dossiva::base::CipherPassPhrase()); }

TBytes TCrypt::Decrypt(const TBytes& value) { return Decrypt(value, dossiva::base::CipherPassPhrase()); }

std::string TCrypt::DecryptToString(const TBytes& value) {
  const TBytes plain = Decrypt(value);
  // Round trip through UTF-16 replaces invalid UTF-8 sequences by U+FFFD.
  return dossiva::base::Utf16ToUtf8(
      dossiva::base::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())));
}

}  // namespace dossiva::server::core

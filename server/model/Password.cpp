/*
 * Builds and compares password hashes, and deciphers the video-management password held on a user
 * row. EncodeToHash joins the user id text, the configured pepper and the password, digests them
 * with SHA-256 and renders the digest as lower-case hexadecimal. HashEquals then compares such a
 * computed hash with a stored one.
 */
#include "server/model/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "server/core/Crypt.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

DOSSIVA_DEFINE_CLASS(TPassword)

core::TClassDecl TPassword::ClassDecl() {
  using core::Field;
  return {"users",
          {
              Field("password").ReadOnly().Nullable(),
              Field("new_password").Column("password").WriteOnly().Required().Length(5, 64),
              Field("token_password").NoJson(),
              Field("token_valid_date").NoJson(),
              Field("email").NoJson().ReadOnly(),
              Field("kind").NoJson().ReadOnly(),
              Field("vms_server_id").NoJson().ReadOnly(),
              Field("vms_password").NoJson(),
          }};
}

std::string TPassword::EncodeToHash(const base::TGUID& key, std::string_view password,
                                    const base::TSettingsFile& settings) {
  std::string text = key.ToString();
  text += settings.Get(base::settings_keys::kPasswordPepper, kDefaultPasswordPepper);
  text += password;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    // The joined text holds the pepper and the plain password, so it is wiped on the failure path
    // before the exception leaves and the string is freed.
    OPENSSL_cleanse(text.data(), text.size());
    throw std::runtime_error("SHA-256 failed");
  }
  // The same wipe on success, done before the hex encoding so the plain text lives no longer than
  // the digest needs it.
  OPENSSL_cleanse(text.data(), text.size());

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hash;
  hash.reserve(length * 2);
  // Each digest byte becomes two digits, high nibble first: byte 0xA7 gives "a7", so the 32 bytes
  // of SHA-256 give 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    hash.push_back(kHex[digest[i] >> 4]);
    hash.push_back(kHex[digest[i] & 0x0F]);
  }
  return hash;
}

bool TPassword::HashEquals(std::string_view a, std::string_view b) noexcept {
  // A length mismatch returns at once, so only the length can show in the timing; two empty texts
  // count as equal without calling CRYPTO_memcmp.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string TPassword::DecryptVMSPassword(const core::TBytes& value) { return core::TCrypt::DecryptToString(value); }

}  // namespace dossiva::server::model

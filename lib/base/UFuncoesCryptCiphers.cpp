// The ciphers, signatures and certificate-file store of UFuncoesCrypt. The digests
// live in UFuncoesCrypt.cpp, which builds on its own (the directory cache and its
// fuzzer need only them).
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/SafeString.h"
#include "base/Utf.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/ULibrarySettings.h"

namespace sentrova::base {

// ---------------------------------------------------------------------------
// TCrypt.Encrypt and Decrypt

namespace {

using dossiva::base::TSafeString;
using dossiva::base::TWipeOnExit;

// The built-in secrets, picked from the shared alphabet at run time.
constexpr std::array<std::uint8_t, 32> kStoreKeyPositions{27, 3,  44, 59, 12, 38, 6,  51, 20, 33, 0,  47, 15, 56, 24, 9,
                                                          41, 30, 2,  53, 18, 36, 61, 11, 45, 26, 5,  49, 14, 58, 23, 39};
constexpr std::array<std::uint8_t, 9> kCrypterSaltPositions{31, 8, 54, 17, 42, 4, 60, 25, 37};

// A setting that holds a secret: an empty value counts as absent.
std::string SecretSetting(std::string_view key, std::span<const std::uint8_t> builtIn) {
  if (auto value = FindLibrarySetting(key); value && !value->empty()) return std::move(*value);
  // The built-in secret is rebuilt on every call; StoreCipher and SetupKey wipe their copies after
  // use.
  return dossiva::base::PickSecretCharacters(builtIn);
}

// Looked up on every store operation, so a changed setting applies from the next read or write.
std::string CertificateStoreKey() {
  return SecretSetting(library_settings_keys::kCertificateStoreKey, kStoreKeyPositions);
}

// The salt for SetupKey's PBKDF2. Changing the setting changes every derived key, so buffers
// enciphered earlier no longer decipher.
std::string CrypterSalt() { return SecretSetting(library_settings_keys::kCrypterSalt, kCrypterSaltPositions); }

bool IsHashKind(TCryptHashAlgorithm algorithm) {
  const int value = static_cast<int>(algorithm);
  // The enumerators' range. KeyedCipher uses it to send out-of-range kinds to MD5.
  return value >= -1 && value <= 3;
}

// The digest of a key set-up: chNone and kinds outside -1..3 use MD5.
const EVP_MD* KeyDigest(TCryptHashAlgorithm algorithm) {
  switch (algorithm) {
    case TCryptHashAlgorithm::chSHA1: return EVP_sha1();
    case TCryptHashAlgorithm::chSHA256: return EVP_sha256();
    case TCryptHashAlgorithm::chSHA512: return EVP_sha512();
    default: return EVP_md5();
  }
}

// The cipher of TCrypt.Encrypt and Decrypt: the MD5 of the key text's UTF-8 bytes as key.
std::unique_ptr<TBlockCipher> KeyedCipher(std::string_view key, TCryptAlgorithm algorithm,
                                          TCryptHashAlgorithm keyHash) {
  if (!IsHashKind(keyHash)) keyHash = TCryptHashAlgorithm::chMD5;
  // Digest text is upper-case hexadecimal; for example, chSHA256 turns any key into 64 characters,
  // whose MD5 is then taken below.
  std::string keyText =
      keyHash == TCryptHashAlgorithm::chNone ? std::string(key) : TCrypt::Hash(key, keyHash, TCryptTextEncoding::teUTF8);
  TWipeOnExit<std::string> wipeText(keyText);
  // A digest of its own: an empty key text has its MD5 too.
  std::array<std::uint8_t, 16> material{};
  TWipeOnExit<std::array<std::uint8_t, 16>> wipeMaterial(material);
  unsigned int length = 0;
  // MD5 always yields 16 bytes, so a different length can only come from an OpenSSL failure.
  if (EVP_Digest(keyText.data(), keyText.size(), material.data(), &length, EVP_md5(), nullptr) != 1 ||
      length != material.size())
    throw std::runtime_error("Cipher failure: key digest");
  // Every cipher kind therefore receives a 16-byte key, whatever digest kind was chosen above.
  return CreateBlockCipher(algorithm, material);
}

// Shared by TCrypt and the certificate store. A fresh cipher is keyed on every call, so nothing
// carries over between calls.
TBytes Cfb8(const TBytes& data, std::string_view key, TCryptAlgorithm algorithm, TCryptHashAlgorithm keyHash,
            bool encrypt) {
  // Empty data returns before keying, so no digest or cipher is built.
  if (data.empty()) return {};
  const auto cipher = KeyedCipher(key, algorithm, keyHash);
  return encrypt ? dossiva::base::Cfb8Encrypt(*cipher, data) : dossiva::base::Cfb8Decrypt(*cipher, data);
}

TBytes Utf8Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

// The bytes read as UTF-8; malformed sequences become U+FFFD.
std::string Utf8Text(const TBytes& bytes) {
  return dossiva::base::Utf16ToUtf8(dossiva::base::Utf8ToUtf16(BytesToString(bytes)));
}

}  // namespace

TBytes TCrypt::Encrypt(const TBytes& data, std::string_view key, TCryptAlgorithm algorithm,
                       TCryptHashAlgorithm keyHash) {
  return Cfb8(data, key, algorithm, keyHash, true);
}

TBytes TCrypt::Decrypt(const TBytes& data, std::string_view key, TCryptAlgorithm algorithm,
                       TCryptHashAlgorithm keyHash) {
  return Cfb8(data, key, algorithm, keyHash, false);
}

std::string TCrypt::Encrypt(std::string_view text, std::string_view key, TCryptAlgorithm algorithm,
                            TCryptHashAlgorithm keyHash) {
  // The text's UTF-8 bytes are enciphered, then Base64-encoded; the text Decrypt undoes these
  // steps in reverse order.
  return Base64EncodeBytes(Encrypt(Utf8Bytes(text), key, algorithm, keyHash));
}

std::string TCrypt::Decrypt(std::string_view text, std::string_view key, TCryptAlgorithm algorithm,
                            TCryptHashAlgorithm keyHash) {
  return Utf8Text(Decrypt(Base64DecodeBytes(text), key, algorithm, keyHash));
}

// ---------------------------------------------------------------------------
// TCrypter

TCrypter::TCrypter(TCryptAlgorithm algorithm, TCryptHashAlgorithm hashAlgorithm, TCrypterMode mode)
    : algorithm_(algorithm), hashAlgorithm_(hashAlgorithm), mode_(mode), cipherAlgorithm_(algorithm) {}

TCrypter::~TCrypter() = default;

void TCrypter::Initialize(TCryptAlgorithm algorithm, TCryptHashAlgorithm hashAlgorithm, std::string_view key,
                          int iterations) {
  // The flag is cleared and the old cipher dropped first, so if SetupKey throws the object stays
  // uninitialised instead of using a stale key.
  initialized_ = false;
  // feedback_ was built over *cipher_, so it is released before the cipher it was built from.
  feedback_.reset();
  cipher_.reset();
  // SetupKey reads cipherAlgorithm_, so it must be set before the call; algorithm_ keeps the
  // constructor's kind.
  cipherAlgorithm_ = algorithm;
  SetupKey(hashAlgorithm, key, iterations);
  initialized_ = true;
}

void TCrypter::Initialize(std::string_view key, int iterations) {
  Initialize(algorithm_, hashAlgorithm_, key, iterations);
}

void TCrypter::SetupKey(TCryptHashAlgorithm hashAlgorithm, std::string_view key, int iterations) {
  const EVP_MD* digest = KeyDigest(hashAlgorithm);
  // Windows-1252 bytes, unlike the UTF-8 used by TCrypt, so the same text gives different keys in
  // the two classes.
  std::string password = Utf8ToAnsi(key);
  TWipeOnExit<std::string> wipePassword(password);
  std::string salt = CrypterSalt();
  TWipeOnExit<std::string> wipeSalt(salt);
  // The key length equals the digest size: 16 bytes for MD5, 20 for SHA-1, 32 for SHA-256, 64 for
  // SHA-512.
  TBytes derived(static_cast<std::size_t>(EVP_MD_get_size(digest)));
  TWipeOnExit<TBytes> wipeDerived(derived);
  // Iterations below 1 are raised to 1; for example, Initialize(key, 0) derives with a single
  // iteration.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        std::max(iterations, 1), digest, static_cast<int>(derived.size()), derived.data()) != 1)
    throw std::runtime_error("Cipher failure: key derivation");
  cipher_ = CreateBlockCipher(cipherAlgorithm_, derived);
  // A new feedback mode over the new cipher replaces any mode from an earlier Initialize.
  feedback_ = std::make_unique<TCfbBlockMode>(*cipher_);
}

void TCrypter::CheckInitialized() const {
  if (!initialized_) throw ECrypterNotInitialized();
}

TBytes TCrypter::Run(const void* data, std::size_t size, bool encrypt) {
  CheckInitialized();
  const auto* in = static_cast<const std::uint8_t*>(data);
  // The mode comes from the constructor; no Initialize changes it.
  switch (mode_) {
    case TCrypterMode::cmCFB: {
      // Output is sized to the input; empty input returns here without touching the feedback
      // state.
      TBytes out(size);
      if (size == 0) return out;
      // Successive calls continue one stream, so deciphering must see the pieces in the same
      // order, or Reset must be called at the same points on both sides.
      if (encrypt) feedback_->Encrypt(in, out.data(), size);
      else feedback_->Decrypt(in, out.data(), size);
      return out;
    }
    case TCrypterMode::cmECB: return encrypt ? EcbEncrypt(*cipher_, in, size) : EcbDecrypt(*cipher_, in, size);
    default: return {};
  }
}

TBytes TCrypter::Encrypt(const void* data, std::size_t size) { return Run(data, size, true); }

TBytes TCrypter::Decrypt(const void* data, std::size_t size) { return Run(data, size, false); }

std::string TCrypter::Encrypt(std::string_view text) { return Base64EncodeBytes(Encrypt(text.data(), text.size())); }

// Base64 text is decoded, deciphered, then read as UTF-8, with malformed bytes becoming U+FFFD.
std::string TCrypter::Decrypt(std::string_view text) { return Utf8Text(Decrypt(Base64DecodeBytes(text))); }

void TCrypter::Reset() {
  CheckInitialized();
  feedback_->Reset();
}

// ---------------------------------------------------------------------------
// TAsymetricCrypt

namespace {

// Reads exactly N bytes of hexadecimal text (either case).
template <std::size_t N>
bool ReadHex(std::string_view text, std::array<std::uint8_t, N>& out) {
  // Length is checked before decoding; for example, 63 characters for N = 32 fails without calling
  // HexStrToBytes.
  if (text.size() != 2 * N) return false;
  TBytes bytes = HexStrToBytes(text);
  TWipeOnExit<TBytes> wipe(bytes);
  // Catches text of the right length that does not decode to N bytes.
  if (bytes.size() != N) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

// The plain text of a masked key, read as N bytes of hexadecimal text.
template <std::size_t N>
bool ReadKey(const TSafeString& masked, std::array<std::uint8_t, N>& out) {
  std::string text = masked.AsString();
  TWipeOnExit<std::string> wipe(text);
  return ReadHex(text, out);
}

std::string SignMessage(std::span<const std::uint8_t> message, const TSafeString& publicKey,
                        const TSafeString& privateKey) {
  TEd25519Key seed{}, expectedPublic{}, derivedPublic{};
  TWipeOnExit<TEd25519Key> wipeSeed(seed);
  TEd25519Signature signature{};
  // The given public key must equal the one derived from the seed. On a mismatch the result is
  // empty rather than a signature that would not verify under that key.
  if (!ReadKey(privateKey, seed) || !ReadKey(publicKey, expectedPublic) || !Ed25519PublicKey(seed, derivedPublic) ||
      derivedPublic != expectedPublic || !Ed25519Sign(seed, message, signature))
    return {};
  // 64 signature bytes become 128 upper-case hexadecimal characters.
  return BytesToHexStr(signature.data(), signature.size());
}

bool VerifyMessage(std::span<const std::uint8_t> message, std::string_view signatureText,
                   const TSafeString& publicKey) {
  TEd25519Key key{};
  TEd25519Signature signature{};
  // Short-circuits, so a malformed key or signature returns false without calling Ed25519Verify.
  return ReadKey(publicKey, key) && ReadHex(signatureText, signature) && Ed25519Verify(key, message, signature);
}

}  // namespace

std::string TAsymetricCrypt::Sign(const TSafeString& data, const TSafeString& publicKey,
                                  const TSafeString& privateKey) {
  std::string text = data.AsString();
  TWipeOnExit<std::string> wipe(text);
  // The text's bytes themselves form the signed message.
  return SignMessage(Utf8Bytes(text), publicKey, privateKey);
}

std::string TAsymetricCrypt::Sign(const TBytes& data, const TSafeString& publicKey, const TSafeString& privateKey) {
  // The bytes are signed as their hexadecimal text: TBytes{0xAB} signs the two ASCII bytes "AB". A
  // signature made here therefore verifies only through the TBytes Verify.
  const std::string hex = BytesToHexStr(data);
  return SignMessage(Utf8Bytes(hex), publicKey, privateKey);
}

bool TAsymetricCrypt::Verify(const TSafeString& data, std::string_view signature, const TSafeString& publicKey) {
  std::string text = data.AsString();
  TWipeOnExit<std::string> wipe(text);
  return VerifyMessage(Utf8Bytes(text), signature, publicKey);
}

bool TAsymetricCrypt::Verify(const TBytes& data, std::string_view signature, const TSafeString& publicKey) {
  return VerifyMessage(Utf8Bytes(BytesToHexStr(data)), signature, publicKey);
}

// ---------------------------------------------------------------------------
// TSSLKeyStore

namespace {

constexpr std::string_view kStoreVersion = "Version";
// The entry names also serve as the temporary file names, through TempFile.
constexpr std::string_view kStoreKey = "SSLKey";
constexpr std::string_view kStoreCert = "SSLCert";
constexpr std::string_view kStoreRootCert = "SSLRootCert";
constexpr std::int32_t kStoreVersionNumber = 1;

TBytes StoreCipher(const TBytes& data, bool encrypt) {
  std::string key = CertificateStoreKey();
  TWipeOnExit<std::string> wipe(key);
  // The store key goes through TCrypt's key set-up: its SHA-512 hexadecimal digest is taken, then
  // its MD5 keys Rijndael in 8-bit CFB.
  return Cfb8(data, key, TCryptAlgorithm::caRijndael, TCryptHashAlgorithm::chSHA512, encrypt);
}

// The temporary folder ends with its separator; no folder, no file name.
std::string TempFile(std::string_view name) {
  const std::string folder = GetProductTempDir();
  return folder.empty() ? std::string() : folder + std::string(name);
}

// Writes a temporary file afresh: whatever stands under its name goes first (a link is
// removed, never followed), so the file is new and gets mode 0600.
bool WriteTempFile(const std::string& fileName, const TBytes& data) {
  if (fileName.empty()) return false;
  // Whatever stands under the name is removed first; its result is not checked, so WriteFileBytes
  // decides success.
  DeleteFileChecked(fileName);
  return WriteFileBytes(fileName, data);
}

}  // namespace

// The temporary PEM files exist only as long as this object.
TSSLKeyStore::~TSSLKeyStore() { DeleteCertificateTempFile(); }

TBytes TSSLKeyStore::MakeCertificateFileData(const TBytes& pemSslKey, const TBytes& pemSslCert,
                                             const TBytes& pemSslRootCert) {
  TCommParams params;
  // Version is written alongside the PEM entries; ReadCertificateFileData rejects any set whose
  // Version is not 1.
  params.CreateIntegerParam(kStoreVersion, kStoreVersionNumber);
  params.CreateBytesParam(kStoreKey, pemSslKey);
  params.CreateBytesParam(kStoreCert, pemSslCert);
  params.CreateBytesParam(kStoreRootCert, pemSslRootCert);
  TBytes plain = params.Serialize();
  // The serialised set holds the private key in plain form.
  TWipeOnExit<TBytes> wipe(plain);
  return StoreCipher(plain, true);
}

bool TSSLKeyStore::ReadCertificateFileData(const TBytes& data, TBytes& pemSslKey, TBytes& pemSslCert,
                                           TBytes& pemSslRootCert) {
  try {
    // A wrong key or a corrupt file deciphers to noise without error, and Deserialize or the
    // version check then rejects it.
    TBytes plain = StoreCipher(data, false);
    TWipeOnExit<TBytes> wipe(plain);
    TCommParams params;
    if (!params.Deserialize(plain)) return false;
    if (params.ReadIntegerParam(kStoreVersion) != kStoreVersionNumber) return false;
    pemSslKey = params.ReadBytesParam(kStoreKey);
    pemSslCert = params.ReadBytesParam(kStoreCert);
    pemSslRootCert = params.ReadBytesParam(kStoreRootCert);
    return true;
  } catch (...) {
    return false;
  }
}

bool TSSLKeyStore::ReadCertificateFileData(std::string_view fileName, TBytes& pemSslKey, TBytes& pemSslCert,
                                           TBytes& pemSslRootCert) {
  TBytes data;
  // A failed file read short-circuits and leaves the outputs untouched.
  return ReadFileBytes(fileName, data) && ReadCertificateFileData(data, pemSslKey, pemSslCert, pemSslRootCert);
}

std::string TSSLKeyStore::TempSSLKeyFile() { return TempFile(kStoreKey); }
std::string TSSLKeyStore::TempSSLCertFile() { return TempFile(kStoreCert); }
std::string TSSLKeyStore::TempSSLRootCertFile() { return TempFile(kStoreRootCert); }

bool TSSLKeyStore::MakeCertificateTempFiles(const TBytes& data) {
  TBytes key, cert, root;
  TWipeOnExit<TBytes> wipeKey(key);
  if (!ReadCertificateFileData(data, key, cert, root)) return false;
  // Writes key, then certificate, then root, stopping at the first failure. Files already written
  // stay until DeleteCertificateTempFile or destruction.
  return WriteTempFile(TempSSLKeyFile(), key) && WriteTempFile(TempSSLCertFile(), cert) &&
         WriteTempFile(TempSSLRootCertFile(), root);
}

bool TSSLKeyStore::MakeCertificateTempFiles(std::string_view certificateFile) {
  TBytes data;
  // The file is read whole before anything is deciphered; a read failure returns false at once.
  return ReadFileBytes(certificateFile, data) && MakeCertificateTempFiles(data);
}

void TSSLKeyStore::DeleteCertificateTempFile() {
  // Names are rebuilt from the current temporary folder, so only files under that folder are
  // reached.
  for (const std::string& file : {TempSSLKeyFile(), TempSSLCertFile(), TempSSLRootCertFile()})
    if (!file.empty()) DeleteFileChecked(file);
}

}  // namespace sentrova::base

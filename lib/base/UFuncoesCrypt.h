#pragma once
// The library's ciphers, digests and signatures: TCrypt (class methods only), TCrypter
// (one initialised cipher for many buffers), TAsymetricCrypt (Ed25519 signatures) and
// TSSLKeyStore (the certificate-file store and the temporary PEM files made from it).
// This TCrypt is the library's; the server's cipher for stored credentials is another
// class of the same name. The block ciphers and modes are in UCryptPrimitives.
//
// Digests: MD5, SHA-1, SHA-256 and SHA-512 over the bytes of a text in a chosen
// encoding, a byte array or a file; results are the raw digest or its upper-case
// hexadecimal text. No bytes give an empty result, not the digest of empty
// input. Any thread may call; calls share nothing but the digest kinds, fetched
// once each and freed by the unit's shut-down procedure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/SafeString.h"
#include "lib/base/UCryptPrimitives.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// Used as a digest, chNone digests with MD5. Values outside -1..3 give an empty result.
enum class TCryptHashAlgorithm : std::int8_t { chNone = -1, chMD5 = 0, chSHA1 = 1, chSHA256 = 2, chSHA512 = 3 };

// The bytes of a text that are digested: UTF-8; UTF-16 little- or big-endian
// without byte-order mark; Windows-1252; 7-bit ASCII (each UTF-16 unit above 127
// becomes "?"). Values outside 0..4 give no bytes.
enum class TCryptTextEncoding : std::uint8_t { teUTF8 = 0, teUTF16LE = 1, teUTF16BE = 2, teANSI = 3, teASCII = 4 };

class TCrypt {
 public:
  TCrypt() = delete;

  // Upper-case hexadecimal digests.
  static std::string Hash(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding);
  static std::string Hash(const TBytes& data, TCryptHashAlgorithm algorithm);
  // A Windows-1252 text, digested as its UTF-8 form.
  static std::string HashAnsi(std::string_view ansiText, TCryptHashAlgorithm algorithm);

  // Raw digests.
  static TBytes HashBytes(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding);
  static TBytes HashBytes(const TBytes& data, TCryptHashAlgorithm algorithm);
  static TBytes HashBytes(const void* data, std::size_t size, TCryptHashAlgorithm algorithm);

  // The hexadecimal digest of the whole file, read in pieces; empty on any
  // failure and for an empty file.
  static std::string HashFile(const std::string& fileName, TCryptHashAlgorithm algorithm);

  // The bytes of text in an encoding (empty for an unknown encoding).
  static TBytes TextBytes(std::string_view text, TCryptTextEncoding encoding);

  // Ciphers. The key text is Key itself with chNone, else its upper-case hexadecimal
  // digest of the kind (a kind outside -1..3 digests with MD5); the MD5 of the key
  // text's UTF-8 bytes keys the cipher. The data go through 8-bit cipher feedback from
  // the zero block enciphered under the key: the output is as long as the input, and
  // equal input, key and kinds give equal output. Nothing detects a wrong key.
  // Text forms: Base64 of the cipher text of the text's UTF-8 bytes, and back (bytes
  // that are not UTF-8 read as U+FFFD).
  static std::string Encrypt(std::string_view text, std::string_view key, TCryptAlgorithm algorithm,
                             TCryptHashAlgorithm keyHash);
  static TBytes Encrypt(const TBytes& data, std::string_view key, TCryptAlgorithm algorithm,
                        TCryptHashAlgorithm keyHash);
  static std::string Decrypt(std::string_view text, std::string_view key, TCryptAlgorithm algorithm,
                             TCryptHashAlgorithm keyHash);
  static TBytes Decrypt(const TBytes& data, std::string_view key, TCryptAlgorithm algorithm,
                        TCryptHashAlgorithm keyHash);
};

// ---------------------------------------------------------------------------
// TCrypter: one initialised cipher that enciphers or deciphers many buffers

enum class TCrypterMode : std::uint8_t {
  cmCFB = 0,  // cipher feedback over whole blocks; the chaining value carries over until Reset
  cmECB = 1,  // code book over 16-byte blocks, filled up with 0x0B bytes
};

// Raised when a TCrypter is used before Initialize.
class ECrypterNotInitialized : public std::runtime_error {
 public:
  ECrypterNotInitialized() : std::runtime_error("Crypter not initialized") {}
};

class TCrypter {
 public:
  // Not initialised yet.
  TCrypter(TCryptAlgorithm algorithm, TCryptHashAlgorithm hashAlgorithm, TCrypterMode mode);
  virtual ~TCrypter();
  TCrypter(const TCrypter&) = delete;
  TCrypter& operator=(const TCrypter&) = delete;

  // Makes a new cipher of the kind keyed from Key with the digest kind (see SetupKey);
  // replaces any earlier one. The kinds given to the constructor stay as they are.
  void Initialize(TCryptAlgorithm algorithm, TCryptHashAlgorithm hashAlgorithm, std::string_view key, int iterations);
  // With the kinds given to the constructor.
  void Initialize(std::string_view key, int iterations);

  // Raise ECrypterNotInitialized before Initialize. cmCFB: as long as the input; cmECB:
  // enciphering fills up to 16-byte blocks, deciphering keeps the length and the fill;
  // any other mode: empty.
  virtual TBytes Encrypt(const void* data, std::size_t size);
  virtual TBytes Decrypt(const void* data, std::size_t size);
  TBytes Encrypt(const TBytes& data) { return Encrypt(data.data(), data.size()); }
  TBytes Decrypt(const TBytes& data) { return Decrypt(data.data(), data.size()); }
  // Base64 of the cipher text of the text's UTF-8 bytes, and back.
  std::string Encrypt(std::string_view text);
  std::string Decrypt(std::string_view text);

  // Back to the starting chaining value; raises ECrypterNotInitialized before Initialize.
  virtual void Reset();

 protected:
  // Keys the cipher with PBKDF2-HMAC of the digest kind (chNone and kinds outside
  // 0..3: MD5) over Key's Windows-1252 bytes, the salt (setting `crypter_salt`, else the
  // built-in one) and Iterations (at least 1), giving the digest's length in bytes.
  virtual void SetupKey(TCryptHashAlgorithm hashAlgorithm, std::string_view key, int iterations);

 private:
  void CheckInitialized() const;
  TBytes Run(const void* data, std::size_t size, bool encrypt);

  // The kinds given to the constructor.
  TCryptAlgorithm algorithm_;
  TCryptHashAlgorithm hashAlgorithm_;
  TCrypterMode mode_;
  // The kind of the cipher the last Initialize made, which SetupKey keys.
  TCryptAlgorithm cipherAlgorithm_;
  std::unique_ptr<TBlockCipher> cipher_;
  std::unique_ptr<TCfbBlockMode> feedback_;
  bool initialized_ = false;
};

// ---------------------------------------------------------------------------
// TAsymetricCrypt: Ed25519 signatures
//
// The private key is the 32-byte seed and the public key 32 bytes, both as
// hexadecimal text (either case); a signature is 64 bytes as upper-case hexadecimal
// text. Keys and data are held masked and unmasked only for the call. Malformed input
// (a key or signature of the wrong length or not hexadecimal, a public key that is not
// the private key's) signs to "" and verifies False.

class TAsymetricCrypt {
 public:
  TAsymetricCrypt() = delete;

  // The signature of the text's UTF-8 bytes.
  static std::string Sign(const dossiva::base::TSafeString& data, const dossiva::base::TSafeString& publicKey,
                          const dossiva::base::TSafeString& privateKey);
  // The signature of the upper-case hexadecimal text of the bytes.
  static std::string Sign(const TBytes& data, const dossiva::base::TSafeString& publicKey,
                          const dossiva::base::TSafeString& privateKey);
  static bool Verify(const dossiva::base::TSafeString& data, std::string_view signature,
                     const dossiva::base::TSafeString& publicKey);
  static bool Verify(const TBytes& data, std::string_view signature, const dossiva::base::TSafeString& publicKey);
};

// ---------------------------------------------------------------------------
// TSSLKeyStore: the certificate-file store and the temporary PEM files made from it
//
// The store ("SSLCertificate.qcf") is a parameter set {"Version": 1, "SSLKey",
// "SSLCert", "SSLRootCert": the PEM bytes} in its binary form, enciphered with
// TCrypt::Encrypt (caRijndael, chSHA512) under the store key: the setting
// `certificate_store_key`, else the built-in one. It is exactly as long as the set.

class TSSLKeyStore {
 public:
  TSSLKeyStore() = default;
  // Deletes the temporary files.
  ~TSSLKeyStore();
  TSSLKeyStore(const TSSLKeyStore&) = delete;
  TSSLKeyStore& operator=(const TSSLKeyStore&) = delete;

  static TBytes MakeCertificateFileData(const TBytes& pemSslKey, const TBytes& pemSslCert,
                                        const TBytes& pemSslRootCert);
  // False when the data are no store of version 1 with the three entries; entries read
  // before a missing one are assigned already. Raises nothing.
  static bool ReadCertificateFileData(const TBytes& data, TBytes& pemSslKey, TBytes& pemSslCert,
                                      TBytes& pemSslRootCert);
  // The file read whole, then as above; False when it cannot be read.
  static bool ReadCertificateFileData(std::string_view fileName, TBytes& pemSslKey, TBytes& pemSslCert,
                                      TBytes& pemSslRootCert);

  // The temporary folder (GetProductTempDir) followed by "SSLKey", "SSLCert" or
  // "SSLRootCert"; empty when there is no usable temporary folder.
  static std::string TempSSLKeyFile();
  static std::string TempSSLCertFile();
  static std::string TempSSLRootCertFile();

  // Reads the store and writes the key, the certificate and the root certificate to
  // their temporary files (WriteFileBytes: mode 0600, a link in the way is replaced,
  // never followed), stopping at the first failure. True when all three are written.
  bool MakeCertificateTempFiles(const TBytes& data);
  bool MakeCertificateTempFiles(std::string_view certificateFile);
  // Deletes the three temporary files, ignoring failures.
  void DeleteCertificateTempFile();
};

}  // namespace sentrova::base

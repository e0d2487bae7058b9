#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/base/UCommParams.h"
#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using enum sentrova::base::TCryptAlgorithm;
using enum sentrova::base::TCryptHashAlgorithm;
using dossiva::base::TSafeString;
namespace fs = std::filesystem;

namespace {

TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

TBytes Pattern(std::size_t size) {
  TBytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 17);
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCrypt.Encrypt / Decrypt

TEST(LibBaseCryptCipher, EncryptMatchesStandardPrimitives) {
  // MD5 of the key text as the key, the zero block enciphered as the vector, CFB-8.
  EXPECT_EQ(TCrypt::Encrypt("abc", "k", caRijndael, chNone), "vqA5");
  EXPECT_EQ(TCrypt::Encrypt("abc", "k", caRijndael, chSHA512), "GSv+");
  EXPECT_EQ(TCrypt::Encrypt("abc", "k", caBlowfish, chNone), "gqWb");
  // openssl enc -aes-128-cfb8 -K 8ce4b16b22b58894aa86c421e8759df3 -iv 66fb17098d84c17e92e357fd0cd0ac1a
  EXPECT_EQ(BytesToHexStr(TCrypt::Encrypt(Bytes("The quick brown fox jumps over the lazy dog"), "k", caRijndael, chNone)),
            "8BE9ED009EDB7B44F89B4205CF878C1540899E53F21F4336DFAE911AE978D50D2908E45A12225AF812023B");
  EXPECT_EQ(TCrypt::Encrypt("", "k", caRijndael, chNone), "");
  EXPECT_EQ(TCrypt::Decrypt("", "k", caRijndael, chNone), "");
  EXPECT_TRUE(TCrypt::Encrypt(TBytes{}, "k", caRC6, chSHA1).empty());
}

TEST(LibBaseCryptCipher, RoundTripsWithEveryCipherAndKeyHash) {
  const std::string text = "Senha \xC3\xA7 \xE2\x82\xAC " + std::string(300, 'x');
  const TBytes data = Pattern(1000);
  for (auto algorithm : {caBlowfish, caRC5, caRC6, caRijndael}) {
    std::string previous;
    for (auto keyHash : {chNone, chMD5, chSHA1, chSHA256, chSHA512}) {
      SCOPED_TRACE(::testing::Message() << "cipher " << int(algorithm) << " key hash " << int(keyHash));
      const std::string cipher = TCrypt::Encrypt(text, "the key", algorithm, keyHash);
      EXPECT_EQ(TCrypt::Decrypt(cipher, "the key", algorithm, keyHash), text);
      EXPECT_NE(cipher, previous);  // another key hash, another cipher text
      EXPECT_EQ(cipher, TCrypt::Encrypt(text, "the key", algorithm, keyHash));
      previous = cipher;

      const TBytes bytes = TCrypt::Encrypt(data, "the key", algorithm, keyHash);
      EXPECT_EQ(bytes.size(), data.size());
      EXPECT_EQ(TCrypt::Decrypt(bytes, "the key", algorithm, keyHash), data);
    }
  }
}

TEST(LibBaseCryptCipher, OddKindsFallBackToRc5AndMd5) {
  const TBytes data = Pattern(40);
  EXPECT_EQ(TCrypt::Encrypt(data, "k", static_cast<TCryptAlgorithm>(200), chSHA1),
            TCrypt::Encrypt(data, "k", caRC5, chSHA1));
  EXPECT_EQ(TCrypt::Encrypt(data, "k", caRijndael, static_cast<TCryptHashAlgorithm>(9)),
            TCrypt::Encrypt(data, "k", caRijndael, chMD5));
}

TEST(LibBaseCryptCipher, DecryptDetectsNoWrongKeyOrBadText) {
  const std::string cipher = TCrypt::Encrypt("plain text", "right", caRC6, chSHA256);
  const std::string wrong = TCrypt::Decrypt(cipher, "wrong", caRC6, chSHA256);
  EXPECT_NE(wrong, "plain text");
  EXPECT_EQ(wrong, dossiva::base::Utf16ToUtf8(dossiva::base::Utf8ToUtf16(wrong)));  // always valid UTF-8
  EXPECT_EQ(TCrypt::Decrypt("***", "right", caRC6, chSHA256), "");
}

// ---------------------------------------------------------------------------
// TCrypter

class LibBaseCrypter : public ::testing::Test {
 protected:
  TLibrarySettingsOverride settings_{"crypter_salt = NaCl12345"};
};

TEST_F(LibBaseCrypter, KeySetUpIsPbkdf2OverTheDigestKind) {
  // openssl kdf -keylen 16 -kdfopt digest:MD5 -kdfopt pass:secret -kdfopt salt:NaCl12345 -kdfopt iter:1000
  // PBKDF2, then AES-128-ECB of "0123456789abcdef"; with SHA-1 the 20-byte key is filled up to 24.
  struct Case {
    TCryptHashAlgorithm hash;
    const char* expected;
  };
  for (const auto& c : {Case{chMD5, "E02C2789FD284F27C128B151809054B8"}, Case{chNone, "E02C2789FD284F27C128B151809054B8"},
                        Case{chSHA1, "9C07D5CFFB05E42EC667E5BF9515D6B4"}}) {
    TCrypter crypter(caRijndael, c.hash, TCrypterMode::cmECB);
    crypter.Initialize("secret", 1000);
    EXPECT_EQ(BytesToHexStr(crypter.Encrypt(Bytes("0123456789abcdef"))), c.expected) << int(c.hash);
  }
  // Another salt, another key.
  TLibrarySettingsOverride other("crypter_salt = NaCl54321");
  TCrypter crypter(caRijndael, chMD5, TCrypterMode::cmECB);
  crypter.Initialize("secret", 1000);
  EXPECT_NE(BytesToHexStr(crypter.Encrypt(Bytes("0123456789abcdef"))), "E02C2789FD284F27C128B151809054B8");
}

TEST_F(LibBaseCrypter, EcbFillsToWholeBlocksWithEleven) {
  for (auto algorithm : {caBlowfish, caRC5, caRC6, caRijndael}) {
    TCrypter crypter(algorithm, chSHA256, TCrypterMode::cmECB);
    crypter.Initialize("key", 10);
    const TBytes out = crypter.Encrypt(Pattern(17));
    ASSERT_EQ(out.size(), 32u);
    const TBytes back = crypter.Decrypt(out);
    ASSERT_EQ(back.size(), 32u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 17, Pattern(17).begin()));
    EXPECT_EQ(TBytes(back.begin() + 17, back.end()), TBytes(15, 0x0B));
    EXPECT_EQ(crypter.Encrypt(Pattern(16)).size(), 16u);
    EXPECT_TRUE(crypter.Encrypt(TBytes{}).empty());
  }
}

TEST_F(LibBaseCrypter, BlowfishEcbEnciphersAllSixteenBytesOfABlock) {
  TCrypter crypter(caBlowfish, chMD5, TCrypterMode::cmECB);
  crypter.Initialize("key", 1);
  // Two blocks whose first halves agree and second halves differ: so do the cipher texts.
  TBytes plain = Pattern(16);
  TBytes other = plain;
  other[12] ^= 1;
  const TBytes a = crypter.Encrypt(plain), b = crypter.Encrypt(other);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 8, a.end(), plain.begin() + 8));
  EXPECT_FALSE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));
}

TEST_F(LibBaseCrypter, CfbInPiecesEqualsTheWholeAndResetRestarts) {
  const TBytes data = Pattern(100);
  TCrypter whole(caRC6, chSHA512, TCrypterMode::cmCFB);
  whole.Initialize("key", 5);
  const TBytes expected = whole.Encrypt(data);
  ASSERT_EQ(expected.size(), data.size());

  TCrypter pieces(caRC6, chSHA512, TCrypterMode::cmCFB);
  pieces.Initialize("key", 5);
  TBytes got = pieces.Encrypt(data.data(), 7);
  const TBytes rest = pieces.Encrypt(data.data() + 7, data.size() - 7);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, expected);

  // The chaining value carries on: the same data again gives other bytes, until Reset.
  EXPECT_NE(pieces.Encrypt(data), expected);
  pieces.Reset();
  EXPECT_EQ(pieces.Encrypt(data), expected);

  TCrypter reader(caRC6, chSHA512, TCrypterMode::cmCFB);
  reader.Initialize("key", 5);
  EXPECT_EQ(reader.Decrypt(expected), data);

  // Text forms: Base64 of the cipher text of the UTF-8 bytes.
  reader.Reset();
  const std::string text = reader.Encrypt(std::string_view("ol\xC3\xA1"));
  reader.Reset();
  EXPECT_EQ(reader.Decrypt(text), "ol\xC3\xA1");
}

TEST_F(LibBaseCrypter, UseBeforeInitializeRaises) {
  TCrypter crypter(caRijndael, chMD5, TCrypterMode::cmCFB);
  const TBytes data = Pattern(4);
  EXPECT_THROW(crypter.Encrypt(data), ECrypterNotInitialized);
  EXPECT_THROW(crypter.Decrypt(data), ECrypterNotInitialized);
  try {
    crypter.Reset();
    FAIL() << "Reset before Initialize";
  } catch (const ECrypterNotInitialized& e) {
    EXPECT_STREQ(e.what(), "Crypter not initialized");
  }
  // A second Initialize replaces the cipher: the kinds given there hold.
  crypter.Initialize(caRC5, chSHA1, "one", 1);
  crypter.Initialize(caBlowfish, chMD5, "two", 1);
  TCrypter reference(caBlowfish, chMD5, TCrypterMode::cmCFB);
  reference.Initialize("two", 1);
  EXPECT_EQ(crypter.Encrypt(data), reference.Encrypt(data));
  // The two-argument form keeps to the constructor's kinds.
  crypter.Initialize("two", 1);
  TCrypter aes(caRijndael, chMD5, TCrypterMode::cmCFB);
  aes.Initialize("two", 1);
  EXPECT_EQ(crypter.Encrypt(data), aes.Encrypt(data));
  // A mode outside the two gives nothing.
  TCrypter odd(caRijndael, chMD5, static_cast<TCrypterMode>(7));
  odd.Initialize("k", 1);
  EXPECT_TRUE(odd.Encrypt(data).empty());
}

// ---------------------------------------------------------------------------
// TAsymetricCrypt

namespace {

const TSafeString kSeed1("9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60");
const TSafeString kPublic1("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const char* const kSignature1 =
    "E5564300C360AC729086E2CC806E828A84877F1EB8E5D974D873E065224901555FB8821590A33BACC61E39701CF9B46BD25BF5F0595BBE24"
    "655141438E7A100B";
const TSafeString kSeed2("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
const TSafeString kPublic2("3D4017C3E843895A92B70AA74D1B7EBC9C982CCF2EC4968CC0CD55F12AF4660C");
const char* const kSignature2 =
    "92A009A9F0D4CAB8720E820B5F642540A2B27B5416503F8FB3762223EBDB69DA085AC1E43E15996E458F3613D0F11D8C387B2EAEB4302AEE"
    "B00D291612BB0C00";

}  // namespace

TEST(LibBaseCryptSignature, SignsAndVerifiesTheRfc8032Vectors) {
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString(""), kPublic1, kSeed1), kSignature1);
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString("r"), kPublic2, kSeed2), kSignature2);
  EXPECT_TRUE(TAsymetricCrypt::Verify(TSafeString(""), kSignature1, kPublic1));
  EXPECT_TRUE(TAsymetricCrypt::Verify(TSafeString("r"), kSignature2, kPublic2));
  // Lower-case signature text reads too; one changed digit does not verify.
  std::string lower = kSignature2;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(TAsymetricCrypt::Verify(TSafeString("r"), lower, kPublic2));
  std::string changed = kSignature2;
  changed[10] = changed[10] == '0' ? '1' : '0';
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString("r"), changed, kPublic2));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString("s"), kSignature2, kPublic2));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString("r"), kSignature2, kPublic1));
}

TEST(LibBaseCryptSignature, BytesAreSignedAsTheirUpperCaseHexText) {
  const TBytes data{0x72, 0xAB, 0x01};
  const std::string signature = TAsymetricCrypt::Sign(data, kPublic1, kSeed1);
  EXPECT_EQ(signature, TAsymetricCrypt::Sign(TSafeString("72AB01"), kPublic1, kSeed1));
  EXPECT_TRUE(TAsymetricCrypt::Verify(data, signature, kPublic1));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString("72ab01"), signature, kPublic1));
  // A text is signed as its UTF-8 bytes.
  const std::string text = TAsymetricCrypt::Sign(TSafeString("a\xC3\xA7\xE2\x82\xAC"), kPublic1, kSeed1);
  EXPECT_TRUE(TAsymetricCrypt::Verify(TSafeString("a\xC3\xA7\xE2\x82\xAC"), text, kPublic1));
}

TEST(LibBaseCryptSignature, MalformedInputSignsNothingAndVerifiesFalse) {
  const TSafeString shortKey("9D61B19DEFFD5A60");
  const TSafeString notHex(std::string(64, 'Z'));
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString("x"), kPublic1, shortKey), "");
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString("x"), kPublic1, notHex), "");
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString("x"), shortKey, kSeed1), "");
  // A public key that is not the private key's.
  EXPECT_EQ(TAsymetricCrypt::Sign(TSafeString("x"), kPublic2, kSeed1), "");
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString(""), std::string(kSignature1).substr(2), kPublic1));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString(""), std::string(kSignature1) + "00", kPublic1));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString(""), kSignature1, notHex));
  EXPECT_FALSE(TAsymetricCrypt::Verify(TSafeString(""), "", TSafeString("")));
}

// ---------------------------------------------------------------------------
// TSSLKeyStore

namespace {

const TBytes kKey = Bytes("-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIA==\n-----END PRIVATE KEY-----\n");
const TBytes kCert = Bytes("-----BEGIN CERTIFICATE-----\nMIIBfake\n-----END CERTIFICATE-----\n");
const TBytes kRoot = Bytes("-----BEGIN CERTIFICATE-----\nMIIBroot\n-----END CERTIFICATE-----\n");

// Enciphers a parameter set as the store does.
TBytes StoreOf(const TCommParams& params) {
  return TCrypt::Encrypt(params.Serialize(), LibrarySetting("certificate_store_key", ""), caRijndael, chSHA512);
}

}  // namespace

TEST(LibBaseCertificateStore, RoundTripKeepsTheSerializedLength) {
  const TBytes data = TSSLKeyStore::MakeCertificateFileData(kKey, kCert, kRoot);
  TCommParams params;
  params.CreateIntegerParam("Version", 1);
  params.CreateBytesParam("SSLKey", kKey);
  params.CreateBytesParam("SSLCert", kCert);
  params.CreateBytesParam("SSLRootCert", kRoot);
  EXPECT_EQ(data.size(), params.Serialize().size());
  EXPECT_EQ(std::search(data.begin(), data.end(), kCert.begin(), kCert.end()), data.end());  // enciphered

  TBytes key, cert, root;
  ASSERT_TRUE(TSSLKeyStore::ReadCertificateFileData(data, key, cert, root));
  EXPECT_EQ(key, kKey);
  EXPECT_EQ(cert, kCert);
  EXPECT_EQ(root, kRoot);
}

TEST(LibBaseCertificateStore, RefusesOtherVersionsMissingEntriesForeignBytesAndOtherKeys) {
  TLibrarySettingsOverride settings("certificate_store_key = first store key");
  const TBytes old = Bytes("old");
  TBytes key = old, cert = old, root = old;

  TCommParams version2;
  version2.CreateIntegerParam("Version", 2);
  version2.CreateBytesParam("SSLKey", kKey);
  version2.CreateBytesParam("SSLCert", kCert);
  version2.CreateBytesParam("SSLRootCert", kRoot);
  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(StoreOf(version2), key, cert, root));
  EXPECT_EQ(key, old);

  TCommParams noRoot;
  noRoot.CreateIntegerParam("Version", 1);
  noRoot.CreateBytesParam("SSLKey", kKey);
  noRoot.CreateBytesParam("SSLCert", kCert);
  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(StoreOf(noRoot), key, cert, root));
  EXPECT_EQ(root, old);

  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(Pattern(300), key, cert, root));
  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(TBytes{}, key, cert, root));

  const TBytes data = TSSLKeyStore::MakeCertificateFileData(kKey, kCert, kRoot);
  {
    TLibrarySettingsOverride other("certificate_store_key = second store key");
    EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData(data, key, cert, root));
  }
  EXPECT_TRUE(TSSLKeyStore::ReadCertificateFileData(data, key, cert, root));
}

namespace {

using sentrova::base::testing::ModeOf;
using sentrova::base::testing::ReadAll;
using sentrova::base::testing::TScopedEnv;
using sentrova::base::testing::TTempFolder;

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// The library's temporary folder inside a test folder.
class LibBaseCertificateTempFiles : public ::testing::Test {
 protected:
  fs::path Folder() const { return root_.Path() / "Sentrova"; }

  TTempFolder root_;
  TScopedEnv temp_{"TEMP", root_.Path().string()};
  const TBytes store_ = TSSLKeyStore::MakeCertificateFileData(kKey, kCert, kRoot);
};

}  // namespace

TEST_F(LibBaseCertificateTempFiles, WritesPrivateFilesAndRemovesThemWithTheStore) {
  EXPECT_EQ(TSSLKeyStore::TempSSLKeyFile(), (Folder() / "SSLKey").string());
  EXPECT_EQ(TSSLKeyStore::TempSSLCertFile(), (Folder() / "SSLCert").string());
  EXPECT_EQ(TSSLKeyStore::TempSSLRootCertFile(), (Folder() / "SSLRootCert").string());
  {
    TSSLKeyStore store;
    ASSERT_TRUE(store.MakeCertificateTempFiles(store_));
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    for (const auto& [name, content] : {std::pair{"SSLKey", kKey}, {"SSLCert", kCert}, {"SSLRootCert", kRoot}}) {
      EXPECT_EQ(ReadAll(Folder() / name), BytesToString(content)) << name;
      EXPECT_EQ(ModeOf(Folder() / name), 0600u) << name;
    }
    store.DeleteCertificateTempFile();
    EXPECT_FALSE(fs::exists(Folder() / "SSLKey"));
    store.DeleteCertificateTempFile();  // nothing left to delete: no harm
    ASSERT_TRUE(store.MakeCertificateTempFiles(store_));
  }
  for (const char* name : {"SSLKey", "SSLCert", "SSLRootCert"}) EXPECT_FALSE(fs::exists(Folder() / name)) << name;
}

TEST_F(LibBaseCertificateTempFiles, APlantedLinkIsReplacedNotFollowed) {
  const fs::path victim = root_.Path() / "victim";
  sentrova::base::testing::WriteAll(victim, "keep");
  ::chmod(victim.c_str(), 0644);
  ASSERT_EQ(TSSLKeyStore::TempSSLKeyFile(), (Folder() / "SSLKey").string());  // makes the folder
  fs::create_symlink(victim, Folder() / "SSLKey");

  TSSLKeyStore store;
  ASSERT_TRUE(store.MakeCertificateTempFiles(store_));
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_FALSE(IsLink(Folder() / "SSLKey"));
  EXPECT_EQ(ReadAll(Folder() / "SSLKey"), BytesToString(kKey));
  EXPECT_EQ(ModeOf(Folder() / "SSLKey"), 0600u);

  // Deleting removes a link, never the file behind it.
  fs::remove(Folder() / "SSLCert");
  fs::create_symlink(victim, Folder() / "SSLCert");
  store.DeleteCertificateTempFile();
  EXPECT_FALSE(IsLink(Folder() / "SSLCert"));
  EXPECT_EQ(ReadAll(victim), "keep");
}

TEST_F(LibBaseCertificateTempFiles, ReadsStoreFilesAndWritesNothingFromBadData) {
  const fs::path file = root_.Path() / "SSLCertificate.qcf";
  ASSERT_TRUE(WriteFileBytes(file.string(), store_));
  TBytes key, cert, root;
  ASSERT_TRUE(TSSLKeyStore::ReadCertificateFileData(file.string(), key, cert, root));
  EXPECT_EQ(root, kRoot);
  EXPECT_FALSE(TSSLKeyStore::ReadCertificateFileData((root_.Path() / "missing.qcf").string(), key, cert, root));

  TSSLKeyStore store;
  EXPECT_FALSE(store.MakeCertificateTempFiles((root_.Path() / "missing.qcf").string()));
  EXPECT_FALSE(store.MakeCertificateTempFiles(Pattern(200)));
  EXPECT_FALSE(fs::exists(Folder() / "SSLKey"));
  ASSERT_TRUE(store.MakeCertificateTempFiles(file.string()));
  EXPECT_EQ(ReadAll(Folder() / "SSLCert"), BytesToString(kCert));
}

TEST_F(LibBaseCertificateTempFiles, AnOpenTemporaryFolderIsRefused) {
  fs::create_directory(Folder());
  ::chmod(Folder().c_str(), 0777);
  EXPECT_EQ(TSSLKeyStore::TempSSLKeyFile(), "");
  TSSLKeyStore store;
  EXPECT_FALSE(store.MakeCertificateTempFiles(store_));
  EXPECT_FALSE(fs::exists(Folder() / "SSLKey"));
}

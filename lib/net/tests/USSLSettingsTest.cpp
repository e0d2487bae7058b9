/*
 * Tests TLS settings: mapping of version methods onto platform versions, the default version
 * range, and how TSSLContextFactory builds a context from the static TSSLSettings. A context
 * carries the cipher list, groups, minimum version, and the certificate and key text. Key material
 * is read once and cached. A certificate store file takes precedence over the single files.
 * Missing files leave the material empty, while a malformed certificate or an unknown cipher makes
 * InitContext throw ESslContextError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/net/USockets.h"
#include "testing/TestTls.h"

using namespace sentrova::net;
namespace pnet = dossiva::platform::net;
using dossiva::testing::MakeTestCertificate;
using dossiva::testing::TTempFolder;

namespace {

// Returns the byte type that the settings accessors return, so results compare directly.
TSSLSettings::TBytes ReadBytes(const std::filesystem::path& file) {
  TSSLSettings::TBytes bytes;
  sentrova::base::ReadFileBytes(file.string(), bytes);
  return bytes;
}

class LibNetSSLSettings : public ::testing::Test {
 protected:
  // TSSLSettings is static process state; resetting it on both entry and exit keeps one test's
  // keys root and versions from reaching another.
  LibNetSSLSettings() { TSSLSettings::Reset(); }
  ~LibNetSSLSettings() override { TSSLSettings::Reset(); }

  // A certificate, its key and root in folder under the single-file names.
  static void SingleFiles(const std::filesystem::path& folder) {
    dossiva::testing::MakeLibraryTestKeys(folder);
  }

  TTempFolder folder_;
};

TEST(LibNetSSLVersion, MapsByNameAndDefaultsToTheRange) {
  const std::pair<TSSLVersionMethod, pnet::TSslVersion> table[] = {
      {TSSLVersionMethod::sslVerMax, pnet::TSslVersion::sslVerMax},
      {TSSLVersionMethod::sslVerSSL3, pnet::TSslVersion::sslVerSSL3},
      {TSSLVersionMethod::sslVerTLS1, pnet::TSslVersion::sslVerTLS1},
      {TSSLVersionMethod::sslVerTLS1_1, pnet::TSslVersion::sslVerTLS1_1},
      {TSSLVersionMethod::sslVerTLS1_2, pnet::TSslVersion::sslVerTLS1_2},
      {TSSLVersionMethod::sslVerTLS1_3, pnet::TSslVersion::sslVerTLS1_3},
      {static_cast<TSSLVersionMethod>(9), pnet::TSslVersion::sslVerMax},
  };
  // The cast value 9 lies past every listed method, and the test expects it to fall back to
  // sslVerMax.
  for (const auto& [method, version] : table) EXPECT_EQ(SSLVersionOf(method), version) << static_cast<int>(method);
  // Pins the last method at 5, which keeps the cast value 9 above the table's range.
  EXPECT_EQ(static_cast<int>(TSSLVersionMethod::sslVerTLS1_3), 5);
  TSSLSettings::Reset();
  EXPECT_EQ(TSSLSettings::MinVersion, TSSLVersionMethod::sslVerTLS1_2);
  EXPECT_EQ(TSSLSettings::MaxVersion, TSSLVersionMethod::sslVerMax);
}

TEST_F(LibNetSSLSettings, AContextCarriesTheSettingsAndTheFilesOnce) {
  SingleFiles(folder_.Path());
  TSSLSettings::KeysRoot = folder_.Path().string();
  // GetKeysRoot adds a trailing slash when KeysRoot lacks one.
  EXPECT_EQ(TSSLSettings::GetKeysRoot(), folder_.Path().string() + "/");
  TSSLSettings::MinVersion = TSSLVersionMethod::sslVerTLS1_3;

  auto context = TSSLContextFactory::CreateSSLContext();
  EXPECT_EQ(context->CipherList, kDefaultSSLCipherList);
  EXPECT_EQ(context->Groups, "");
  EXPECT_EQ(context->MinVersion, pnet::TSslVersion::sslVerTLS1_3);
  const auto certificate = ReadBytes(folder_.Path() / "SSLCert");
  EXPECT_EQ(context->CertificateLines, std::string(certificate.begin(), certificate.end()));
  EXPECT_NE(context->PrivateKeyLines.find("PRIVATE KEY"), std::string::npos);
  EXPECT_NO_THROW(context->InitContext());
  EXPECT_TRUE(TSSLSettings::Loaded());

  // A set cipher list replaces the default whole; the files are not read again.
  TSSLSettings::CipherList = "ECDHE-ECDSA-AES128-GCM-SHA256";
  TSSLSettings::CryptoGroups = "P-256";
  // The key file is deleted before the second context is made. The key text is still present, so
  // it came from what the first load cached.
  std::filesystem::remove(folder_.Path() / "SSLKey");
  context = TSSLContextFactory::CreateSSLContext();
  EXPECT_EQ(context->CipherList, "ECDHE-ECDSA-AES128-GCM-SHA256");
  EXPECT_EQ(context->Groups, "P-256");
  EXPECT_FALSE(context->PrivateKeyLines.empty());
  EXPECT_NO_THROW(context->InitContext());
}

TEST_F(LibNetSSLSettings, TheCertificateStoreWinsOverTheSingleFiles) {
  SingleFiles(folder_.Path());
  TTempFolder other;
  MakeTestCertificate(other.Path());
  const auto key = ReadBytes(other.Path() / "ssl.key");
  const auto cert = ReadBytes(other.Path() / "sslcert.crt");
  const auto root = ReadBytes(other.Path() / "sslrootcert.crt");
  // The store is built from a second, different certificate set. Later checks show its contents
  // are returned instead of the single files' contents.
  sentrova::base::WriteFileBytes((folder_.Path() / "SSLCertificate.qcf").string(), sentrova::base::TSSLKeyStore::MakeCertificateFileData(key, cert, root));
  TSSLSettings::KeysRoot = folder_.Path().string() + "/";

  EXPECT_EQ(TSSLSettings::PrivateKey(), key);
  EXPECT_EQ(TSSLSettings::Certificate(), cert);
  EXPECT_EQ(TSSLSettings::RootCertificate(), root);
  EXPECT_NE(TSSLSettings::Certificate(), ReadBytes(folder_.Path() / "SSLCert"));
  EXPECT_NO_THROW(TSSLContextFactory::CreateSSLContext()->InitContext());
}

TEST_F(LibNetSSLSettings, MissingFilesLeaveTheMaterialEmptyAndBadMaterialIsRefused) {
  TSSLSettings::KeysRoot = folder_.Path().string();
  auto context = TSSLContextFactory::CreateSSLContext();
  // Loaded turns true even though the folder holds no key files.
  EXPECT_TRUE(TSSLSettings::Loaded());
  EXPECT_TRUE(context->CertificateLines.empty());
  EXPECT_NO_THROW(context->InitContext()) << "a client context needs no certificate";

  pnet::TSslContext broken;
  // Has the certificate markers but a body that is not a valid certificate.
  broken.CertificateLines = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  EXPECT_THROW(broken.InitContext(), pnet::ESslContextError);
  pnet::TSslContext ciphers;
  ciphers.CipherList = "NO-SUCH-CIPHER";
  EXPECT_THROW(ciphers.InitContext(), pnet::ESslContextError);
}

}  // namespace

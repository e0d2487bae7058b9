#include "lib/net/USockets.h"

#include <filesystem>
#include <mutex>

#include "base/Settings.h"
#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoesCrypt.h"

namespace sentrova::net {

using dossiva::platform::net::TSslVersion;

TSslVersion SSLVersionOf(TSSLVersionMethod method) {
  switch (method) {
    case TSSLVersionMethod::sslVerSSL3: return TSslVersion::sslVerSSL3;
    case TSSLVersionMethod::sslVerTLS1: return TSslVersion::sslVerTLS1;
    case TSSLVersionMethod::sslVerTLS1_1: return TSslVersion::sslVerTLS1_1;
    case TSSLVersionMethod::sslVerTLS1_2: return TSslVersion::sslVerTLS1_2;
    case TSSLVersionMethod::sslVerTLS1_3: return TSslVersion::sslVerTLS1_3;
    case TSSLVersionMethod::sslVerMax: break;
  }
  return TSslVersion::sslVerMax;
}

std::string TSSLSettings::KeysRoot;
std::string TSSLSettings::CipherList;
std::string TSSLSettings::CryptoGroups;
TSSLVersionMethod TSSLSettings::MinVersion = TSSLVersionMethod::sslVerTLS1_2;
TSSLVersionMethod TSSLSettings::MaxVersion = TSSLVersionMethod::sslVerMax;

namespace {

struct TMaterial {
  std::mutex Lock;
  bool Loaded = false;
  TSSLSettings::TBytes Certificate, PrivateKey, RootCertificate;
};

TMaterial& Material() {
  static TMaterial material;
  return material;
}

void ReadIfPresent(const std::string& fileName, TSSLSettings::TBytes& into) {
  if (!std::filesystem::is_regular_file(fileName)) return;
  TSSLSettings::TBytes data;
  if (sentrova::base::ReadFileBytes(fileName, data)) into = std::move(data);
}

std::string AsText(const TSSLSettings::TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

std::string TSSLSettings::GetKeysRoot() {
  std::string root = KeysRoot.empty() ? dossiva::base::ProgramFolder().string() : KeysRoot;
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

void TSSLSettings::LoadCertificates() {
  TMaterial& material = Material();
  std::lock_guard lock(material.Lock);
  if (material.Loaded) return;
  const std::string root = GetKeysRoot();
  ReadIfPresent(root + "SSLCert", material.Certificate);
  ReadIfPresent(root + "SSLKey", material.PrivateKey);
  ReadIfPresent(root + "SSLRootCert", material.RootCertificate);
  const std::string store = root + "SSLCertificate.qcf";
  if (std::filesystem::is_regular_file(store)) {
    TBytes key, cert, rootCert;
    sentrova::base::TSSLKeyStore::ReadCertificateFileData(store, key, cert, rootCert);
    // What the store holds wins over the single files.
    if (!key.empty()) material.PrivateKey = std::move(key);
    if (!cert.empty()) material.Certificate = std::move(cert);
    if (!rootCert.empty()) material.RootCertificate = std::move(rootCert);
  }
  material.Loaded = true;
}

TSSLSettings::TBytes TSSLSettings::Certificate() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().Certificate;
}

TSSLSettings::TBytes TSSLSettings::PrivateKey() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().PrivateKey;
}

TSSLSettings::TBytes TSSLSettings::RootCertificate() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().RootCertificate;
}

bool TSSLSettings::Loaded() {
  std::lock_guard lock(Material().Lock);
  return Material().Loaded;
}

void TSSLSettings::Reset() {
  KeysRoot.clear();
  CipherList.clear();
  CryptoGroups.clear();
  MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  MaxVersion = TSSLVersionMethod::sslVerMax;
  TMaterial& material = Material();
  std::lock_guard lock(material.Lock);
  material.Loaded = false;
  material.Certificate.clear();
  material.PrivateKey.clear();
  material.RootCertificate.clear();
}

std::unique_ptr<TSslContext> TSSLContextFactory::CreateSSLContext() {
  auto context = std::make_unique<TSslContext>();
  context->CipherList = TSSLSettings::CipherList.empty() ? kDefaultSSLCipherList : TSSLSettings::CipherList;
  context->Groups = TSSLSettings::CryptoGroups;
  context->MinVersion = SSLVersionOf(TSSLSettings::MinVersion);
  context->MaxVersion = SSLVersionOf(TSSLSettings::MaxVersion);
  TSSLSettings::LoadCertificates();
  context->CertificateLines = AsText(TSSLSettings::Certificate());
  context->PrivateKeyLines = AsText(TSSLSettings::PrivateKey());
  context->CALines = AsText(TSSLSettings::RootCertificate());
  return context;
}

}  // namespace sentrova::net

#pragma once
// The TLS settings every socket of the library shares, and the factory that
// makes TLS contexts from them.
//
// TSSLSettings holds one set of values per process: set them before the first
// TLS socket or listener starts. The certificate material is read from the keys
// folder once, by the first CreateSSLContext: "SSLCert", "SSLKey" and
// "SSLRootCert", then "SSLCertificate.qcf" (the certificate-file store), whose
// values win over the single files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/SslContext.h"

namespace sentrova::net {

using dossiva::platform::net::TSslContext;

// Bound of the TLS protocol versions of a listening or connecting socket.
// Versions below TLS 1.2 are never spoken: such a bound acts as TLS 1.2.
enum class TSSLVersionMethod : std::uint8_t {
  sslVerMax = 0,
  sslVerSSL3 = 1,
  sslVerTLS1 = 2,
  sslVerTLS1_1 = 3,
  sslVerTLS1_2 = 4,
  sslVerTLS1_3 = 5,
};

// The platform's version value of the same name; any other value is the highest.
dossiva::platform::net::TSslVersion SSLVersionOf(TSSLVersionMethod method);

// The cipher list used while TSSLSettings::CipherList is empty.
inline constexpr const char* kDefaultSSLCipherList = "HIGH:!aNULL:!eNULL:!RC4:!3DES:!MD5";

class TSSLSettings {
 public:
  using TBytes = std::vector<std::uint8_t>;

  // Folder of the certificate files; empty: the program's folder.
  static std::string KeysRoot;
  // Empty: kDefaultSSLCipherList.
  static std::string CipherList;
  // Key-exchange groups; empty: the TLS library's default.
  static std::string CryptoGroups;
  static TSSLVersionMethod MinVersion;
  static TSSLVersionMethod MaxVersion;

  // KeysRoot, or the program's folder, with a trailing "/".
  static std::string GetKeysRoot();

  // The PEM material, read on first use (see the unit's comment).
  static TBytes Certificate();
  static TBytes PrivateKey();
  static TBytes RootCertificate();
  static bool Loaded();
  // Reads the material now if it has not been read (thread-safe; once).
  static void LoadCertificates();
  // Back to the state at start-up: defaults, nothing loaded.
  static void Reset();
};

class TSSLContextFactory {
 public:
  // A new context from TSSLSettings, owned by the caller. Not built yet: a
  // socket builds it when it first speaks TLS.
  static std::unique_ptr<TSslContext> CreateSSLContext();
};

}  // namespace sentrova::net

#pragma once
// Test helpers: a self-signed certificate for 127.0.0.1 (also valid for ::1 and
// localhost) in a folder, and a small TLS client with a chosen protocol version.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/TempFolder.h"

namespace dossiva::testing {

// Writes "sslcert.crt", "sslrootcert.crt" and "ssl.key" into folder.
void MakeTestCertificate(const std::filesystem::path& folder);
// The same certificate under the names the library's keys folder uses: "SSLCert",
// "SSLKey" and "SSLRootCert".
void MakeLibraryTestKeys(const std::filesystem::path& folder);

// The SHA-256 digest (raw bytes) of the DER form of the PEM certificate in certFile.
std::string CertificateSha256(const std::filesystem::path& certFile);

// A server certificate and its key, as PEM files.
struct TCertificateFiles {
  std::filesystem::path Cert;
  std::filesystem::path Key;
};

// What a server certificate says: the names it is for and when it is valid (hours from
// now; negative is in the past).
struct TCertificateSpec {
  std::string SubjectAltName = "IP:127.0.0.1,IP:::1,DNS:localhost";
  long ValidFromHours = -1;
  long ValidToHours = 24 * 30;
};

// A certificate authority of the test's own, in a folder, for the tests of TLS clients:
// the server certificates it issues fail a client's checks only where their spec says
// so (dates, names), and CaFile() is what the client is told to trust.
class TTestAuthority {
 public:
  explicit TTestAuthority(std::filesystem::path folder, const std::string& name = "Dossiva Test Authority");
  ~TTestAuthority();
  TTestAuthority(const TTestAuthority&) = delete;
  TTestAuthority& operator=(const TTestAuthority&) = delete;

  const std::filesystem::path& CaFile() const { return caFile_; }
  // A certificate named `name` (the files' stem) signed by this authority.
  TCertificateFiles Issue(const std::string& name, const TCertificateSpec& spec = {}) const;
  // A certificate that signs itself, in this authority's folder.
  TCertificateFiles SelfSigned(const std::string& name, const TCertificateSpec& spec = {}) const;

 private:
  TCertificateFiles Make(const std::string& name, const TCertificateSpec& spec, bool signedHere) const;

  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::filesystem::path folder_;
  std::filesystem::path caFile_;
};

enum class TTlsVersion { Tls11, Tls12, Tls13 };

struct TClientResponse {
  int Status = 0;
  std::multimap<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  bool KeepAlive = false;
  std::string Header(const std::string& lowerName) const {
    auto it = Headers.find(lowerName);
    return it == Headers.end() ? std::string() : it->second;
  }
  bool HasHeader(const std::string& lowerName) const { return Headers.count(lowerName) > 0; }
};

// One TLS connection to 127.0.0.1:port.
class TTestConnection {
 public:
  TTestConnection(std::uint16_t port, TTlsVersion version = TTlsVersion::Tls12);
  ~TTestConnection();
  // False when the TLS handshake fails.
  bool Connect();
  void SendRaw(const std::string& bytes);
  // Sends one request; headers "Host" and "Content-Length" are added.
  void Send(const std::string& method, const std::string& target,
            const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& body = {});
  // Reads one answer; nullopt when the connection ended first.
  std::optional<TClientResponse> Read(const std::string& method = "GET");
  // True when the server has closed the connection (a read gives end of stream or an error).
  bool ClosedByServer();
  // Closes the socket without a TLS close, as a broken client does.
  void Abort();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Connects, sends one request, reads its answer.
TClientResponse Request(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {},
                        const std::string& body = {});

std::string GunzipText(const std::string& gz);

}  // namespace dossiva::testing

#pragma once
// TSslContext: the TLS settings a socket or a listener works with (protocol
// range, cipher list, key-exchange groups, PEM material). The OpenSSL context
// is built from them on first use and shared, read-only, by every connection
// made with it; change the settings before that.
//
// The protocol never goes below TLS 1.2: a lower minimum acts as TLS 1.2.
// Client connections check the peer against the system trust store and the CA
// lines given here.
#include <memory>
#include <stdexcept>
#include <string>

namespace dossiva::platform::net {

enum class TSslVersion { sslVerMax, sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2, sslVerTLS1_3 };

// A context whose material or settings OpenSSL refused.
class ESslContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSslContext {
 public:
  TSslContext();
  ~TSslContext();
  TSslContext(const TSslContext&) = delete;
  TSslContext& operator=(const TSslContext&) = delete;

  std::string CipherList;
  // Empty: OpenSSL's default groups.
  std::string Groups;
  TSslVersion MinVersion = TSslVersion::sslVerTLS1_2;
  TSslVersion MaxVersion = TSslVersion::sslVerMax;
  // PEM text; empty lines leave that part out.
  std::string CertificateLines;
  std::string PrivateKeyLines;
  std::string CALines;

  // Builds the OpenSSL context now (it is built on first use otherwise); raises
  // ESslContextError with OpenSSL's reason when a setting or the material is
  // refused.
  void InitContext();
  bool Initialized() const;

  struct TImpl;
  // For the socket layer: the built context (InitContext first).
  const std::shared_ptr<TImpl>& Impl();

 private:
  std::shared_ptr<TImpl> impl_;
};

}  // namespace dossiva::platform::net

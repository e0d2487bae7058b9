/*
 * Turns the public fields of a TSslContext into an OpenSSL SSL_CTX. InitContext creates the
 * context under TImpl's lock and hands it to Build, which applies protocol range, ciphers, groups,
 * write modes, certificate chain, private key and trust store in that order. The context is stored
 * in TImpl only when every step succeeded. Impl calls InitContext first, so the socket layer
 * always gets a built context.
 */
#include "platform/net/SslContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "platform/net/detail/TlsContext.h"

namespace dossiva::platform::net {

namespace {

// sslVerMax, and any value the switch does not list, falls to TLS 1.3, so the default MaxVersion
// means the highest version named here.
int ProtocolOf(TSslVersion version) {
  switch (version) {
    case TSslVersion::sslVerSSL3: return SSL3_VERSION;
    case TSslVersion::sslVerTLS1: return TLS1_VERSION;
    case TSslVersion::sslVerTLS1_1: return TLS1_1_VERSION;
    case TSslVersion::sslVerTLS1_2: return TLS1_2_VERSION;
    case TSslVersion::sslVerTLS1_3: return TLS1_3_VERSION;
    case TSslVersion::sslVerMax: break;
  }
  return TLS1_3_VERSION;
}

// Only the oldest queued OpenSSL error is appended to the message. The rest of the queue is
// cleared so that a later Fail does not report a stale reason.
[[noreturn]] void Fail(const std::string& what) {
  std::string reason = what;
  if (const unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    reason += ": ";
    reason += text;
  }
  ERR_clear_error();
  throw ESslContextError(reason);
}

struct TBioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TX509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using TBio = std::unique_ptr<BIO, TBioFree>;
using TX509 = std::unique_ptr<X509, TX509Free>;

// The BIO reads the string's bytes in place, so the string must outlive it.
TBio MemoryOf(const std::string& text) { return TBio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size()))); }

// Every certificate of a PEM text, in order.
template <typename Fn>
void EachCertificate(const std::string& text, Fn&& fn) {
  TBio bio = MemoryOf(text);
  while (TX509 cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) fn(std::move(cert));
  ERR_clear_error();  // the end of the text reads as an error
}

void Build(SSL_CTX* ctx, const TSslContext& settings) {
  const int floor = TLS1_2_VERSION;
  // Both ends are raised to at least TLS 1.2. For example, MinVersion sslVerTLS1 gives
  // TLS1_VERSION, and the max with TLS1_2_VERSION gives TLS 1.2. A MaxVersion below TLS 1.2
  // becomes TLS 1.2 as well.
  const int low = std::max(ProtocolOf(settings.MinVersion), floor);
  const int high = std::max(ProtocolOf(settings.MaxVersion), floor);
  if (!SSL_CTX_set_min_proto_version(ctx, low) || !SSL_CTX_set_max_proto_version(ctx, high))
    Fail("Protocol range refused");
  if (!settings.CipherList.empty() && !SSL_CTX_set_cipher_list(ctx, settings.CipherList.c_str()))
    Fail("Cipher list refused");
  if (!settings.Groups.empty() && !SSL_CTX_set1_groups_list(ctx, settings.Groups.c_str()))
    Fail("Key-exchange groups refused");
  // Lets SSL_write report a partial write, and lets a retried write come from a different buffer
  // address.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (!settings.CertificateLines.empty()) {
    bool first = true;
    EachCertificate(settings.CertificateLines, [&](TX509 cert) {
      // The first certificate is the leaf, and the context takes its own reference to it, so ours
      // is freed on return. Later certificates become chain certificates, owned by the context
      // once added.
      if (first) {
        if (!SSL_CTX_use_certificate(ctx, cert.get())) Fail("Certificate refused");
        first = false;
      } else if (SSL_CTX_add_extra_chain_cert(ctx, cert.get())) {
        cert.release();  // the context owns it now
      }
    });
    if (first) Fail("No certificate in the certificate lines");
  }
  if (!settings.PrivateKeyLines.empty()) {
    TBio bio = MemoryOf(settings.PrivateKeyLines);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!key) Fail("Private key refused");
    const int used = SSL_CTX_use_PrivateKey(ctx, key);
    // The context holds its own reference to the key after use.
    EVP_PKEY_free(key);
    if (!used) Fail("Private key refused");
    // Matching needs both a certificate and a key, so it runs only when both were given.
    if (!settings.CertificateLines.empty() && !SSL_CTX_check_private_key(ctx))
      Fail("Private key does not match the certificate");
  }
  // The system store and the CA lines fill one store. Failures here are not raised; the
  // ERR_clear_error below drops them.
  SSL_CTX_set_default_verify_paths(ctx);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  EachCertificate(settings.CALines, [&](TX509 cert) { X509_STORE_add_cert(store, cert.get()); });
  ERR_clear_error();
}

}  // namespace

TSslContext::TSslContext() : impl_(std::make_shared<TImpl>()) {}
TSslContext::~TSslContext() = default;

void TSslContext::InitContext() {
  std::lock_guard lock(impl_->Lock);
  // The context is built once. Later calls return early, even if the settings have changed since.
  if (impl_->Ctx) return;
  SSL_CTX* ctx = SSL_CTX_new(TLS_method());
  if (!ctx) Fail("TLS context not created");
  try {
    Build(ctx, *this);
  } catch (...) {
    SSL_CTX_free(ctx);
    throw;
  }
  impl_->Ctx = ctx;
}

bool TSslContext::Initialized() const {
  std::lock_guard lock(impl_->Lock);
  return impl_->Ctx != nullptr;
}

const std::shared_ptr<TSslContext::TImpl>& TSslContext::Impl() {
  InitContext();
  return impl_;
}

}  // namespace dossiva::platform::net

/*
 * Builds a server-side TLS context once, in the constructor, with fixed protocol settings, and
 * defers reading the certificate files to Open. Open loads the certificate chain, the root
 * certificate if present, and the private key from the folder. It then checks that the key matches
 * the certificate, and only then marks the context opened. Any failure throws before Opened is
 * set, so IsOpen stays false.
 */
#include "platform/web/IOHandleSSL.h"

#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

#include "platform/web/IOHandleSSLImpl.h"

namespace dossiva::platform::web {

namespace ssl = boost::asio::ssl;

TIOHandleSSL::TIOHandleSSL(std::filesystem::path folder, TWebLogSink log) : folder_(std::move(folder)) {
  auto info = [&](std::string_view m) {
    if (log) log(TWebLogLevel::Info, m);
  };
  info("TIOHandleSSL.Create... 1...");
  // OpenSSL is linked into the program, so there are no library files to look for.
  info("TIOHandleSSL.Create... 2...");
  impl_ = std::make_unique<TImpl>();
  auto& ctx = impl_->Context;
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                  ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_tlsv1_3 |
                  ssl::context::single_dh_use);
  // Setting both the minimum and the maximum to TLS 1.2 pins the version, on top of the no_*
  // options above.
  SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  // In server mode, this means clients are not asked for a certificate.
  ctx.set_verify_mode(ssl::verify_none);
  // The key carries no pass phrase: the request for one is answered with the empty text.
  ctx.set_password_callback([](std::size_t, ssl::context::password_purpose) { return std::string(); });
  info("TIOHandleSSL.Create... 3...");
}

TIOHandleSSL::~TIOHandleSSL() = default;

void TIOHandleSSL::Open() {
  // Once loading has succeeded, repeated calls do nothing.
  if (impl_->Opened) return;
  auto& ctx = impl_->Context;
  const auto cert = folder_ / kCertificateFileName;
  const auto root = folder_ / kRootCertificateFileName;
  const auto key = folder_ / kPrivateKeyFileName;
  boost::system::error_code ec;
  ctx.use_certificate_chain_file(cert.string(), ec);
  if (ec) throw std::runtime_error("Cannot load the TLS certificate " + cert.string() + ": " + ec.message());
  if (std::filesystem::exists(root)) {
    // The root certificate completes the chain that the server sends.
    ctx.load_verify_file(root.string(), ec);
    if (ec)
      throw std::runtime_error("Cannot load the TLS root certificate " + root.string() + ": " + ec.message());
  }
  ctx.use_private_key_file(key.string(), ssl::context::pem, ec);
  if (ec) throw std::runtime_error("Cannot load the TLS private key " + key.string() + ": " + ec.message());
  // This catches a key from a different key pair here, rather than at the first handshake.
  if (SSL_CTX_check_private_key(ctx.native_handle()) != 1)
    throw std::runtime_error("The TLS private key does not match the certificate " + cert.string());
  impl_->Opened = true;
}

bool TIOHandleSSL::IsOpen() const { return impl_->Opened; }

}  // namespace dossiva::platform::web

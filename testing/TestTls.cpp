#include "testing/TestTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdio>
#include <stdexcept>

namespace dossiva::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

void MakeTestCertificate(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("key generation failed");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
  X509_set_version(cert, 2);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost")) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  auto writeCert = [&](const std::filesystem::path& p) {
    FILE* f = std::fopen(p.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
  };
  writeCert(folder / "sslcert.crt");
  writeCert(folder / "sslrootcert.crt");
  FILE* f = std::fopen((folder / "ssl.key").c_str(), "wb");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
}

std::string CertificateSha256(const std::filesystem::path& certFile) {
  FILE* f = std::fopen(certFile.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read " + certFile.string());
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (cert == nullptr) throw std::runtime_error("no certificate in " + certFile.string());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  X509_free(cert);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

void MakeLibraryTestKeys(const std::filesystem::path& folder) {
  MakeTestCertificate(folder);
  std::filesystem::rename(folder / "sslcert.crt", folder / "SSLCert");
  std::filesystem::rename(folder / "ssl.key", folder / "SSLKey");
  std::filesystem::rename(folder / "sslrootcert.crt", folder / "SSLRootCert");
}

struct TTestConnection::TImpl {
  asio::io_context Ioc;
  asio::ssl::context Ctx{asio::ssl::context::tls_client};
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> Stream;
  beast::flat_buffer Buffer;
  std::uint16_t Port;
};

TTestConnection::TTestConnection(std::uint16_t port, TTlsVersion version) : impl_(std::make_unique<TImpl>()) {
  impl_->Port = port;
  const int v = version == TTlsVersion::Tls11 ? TLS1_1_VERSION
                : version == TTlsVersion::Tls12 ? TLS1_2_VERSION
                                                : TLS1_3_VERSION;
  SSL_CTX_set_min_proto_version(impl_->Ctx.native_handle(), v);
  SSL_CTX_set_max_proto_version(impl_->Ctx.native_handle(), v);
  // Level 0 so that this client really offers the old versions to the server.
  SSL_CTX_set_security_level(impl_->Ctx.native_handle(), 0);
  SSL_CTX_set_cipher_list(impl_->Ctx.native_handle(), "DEFAULT:@SECLEVEL=0");
  impl_->Ctx.set_verify_mode(asio::ssl::verify_none);
  impl_->Stream = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(impl_->Ioc, impl_->Ctx);
}

TTestConnection::~TTestConnection() = default;

bool TTestConnection::Connect() {
  auto& s = *impl_->Stream;
  s.next_layer().expires_after(std::chrono::seconds(20));
  s.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), impl_->Port));
  boost::system::error_code ec;
  s.handshake(asio::ssl::stream_base::client, ec);
  return !ec;
}

void TTestConnection::SendRaw(const std::string& bytes) { asio::write(*impl_->Stream, asio::buffer(bytes)); }

void TTestConnection::Send(const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [n, v] : headers) raw += n + ": " + v + "\r\n";
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n" + body;
  SendRaw(raw);
}

std::optional<TClientResponse> TTestConnection::Read(const std::string& method) {
  http::response_parser<http::string_body> parser;
  parser.body_limit(1ull << 30);
  if (method == "HEAD") parser.skip(true);
  boost::system::error_code ec;
  impl_->Stream->next_layer().expires_after(std::chrono::seconds(30));
  http::read(*impl_->Stream, impl_->Buffer, parser, ec);
  if (ec) return std::nullopt;
  TClientResponse r;
  const auto& msg = parser.get();
  r.Status = static_cast<int>(msg.result_int());
  for (const auto& f : msg) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.Headers.emplace(name, std::string(f.value()));
  }
  r.Body = msg.body();
  r.KeepAlive = msg.keep_alive();
  return r;
}

bool TTestConnection::ClosedByServer() {
  boost::system::error_code ec;
  char byte;
  impl_->Stream->next_layer().expires_after(std::chrono::seconds(20));
  impl_->Stream->read_some(asio::buffer(&byte, 1), ec);
  return static_cast<bool>(ec);
}

void TTestConnection::Abort() {
  boost::system::error_code ec;
  impl_->Stream->next_layer().socket().set_option(asio::socket_base::linger(true, 0), ec);
  impl_->Stream->next_layer().socket().close(ec);
}

TClientResponse Request(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  TTestConnection c(port);
  if (!c.Connect()) throw std::runtime_error("TLS handshake failed");
  c.Send(method, target, headers, body);
  auto r = c.Read(method);
  if (!r) throw std::runtime_error("no answer for " + method + " " + target);
  return *r;
}

std::string GunzipText(const std::string& gz) {
  z_stream zs{};
  if (inflateInit2(&zs, 31) != Z_OK) throw std::runtime_error("inflateInit2");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw std::runtime_error("not gzip data");
    }
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

}  // namespace dossiva::testing

/*
 * Builds test certificates with OpenSSL and writes them as PEM files, and provides a small
 * Boost.Beast TLS client pinned to one protocol version, plus a gzip decoder. NewCertificate
 * serves every certificate here: MakeTestCertificate makes a self-signed one, while TTestAuthority
 * makes its authority certificate once and then issues server certificates signed by it or by
 * themselves. A TTestConnection must Connect before Send, and each Read takes one answer from the
 * buffered stream. Request runs one connect, send and read round on a fresh connection.
 */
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

namespace {

// These deleters let unique_ptr free OpenSSL objects on every exit, including the throws inside
// NewCertificate.
struct TKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;
using TCert = std::unique_ptr<X509, TCertDeleter>;

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key generation failed");
  return key;
}

// The context gets both issuer and subject so that values such as "hash" and "keyid:always" can be
// worked out. X509_add_ext stores a copy, so the extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error(std::string("bad certificate extension ") + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for the key with the common name: signed by the issuer (certificate and
// key), or by itself when there is none. An authority's certificate when subjectAltName
// is empty.
TCert NewCertificate(EVP_PKEY* key, const std::string& commonName, const std::string& subjectAltName,
                     long validFromHours, long validToHours, X509* issuer, EVP_PKEY* issuerKey) {
  // Atomic and static, so each certificate made in the process gets its own serial, counting up
  // from 1.
  static std::atomic<long> serial{1};
  TCert cert(X509_new());
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Hours become seconds from now. For example, -1 puts notBefore one hour back, and 24 * 30 puts
  // notAfter 720 hours (30 days) ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFromHours * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validToHours * 3600);
  // The value 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  // With no issuer the issuer name is the subject name, which makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  // An empty subjectAltName gives a CA certificate that may sign others; otherwise it is a leaf
  // bound to the listed names.
  if (subjectAltName.empty()) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName.c_str());
  }
  // Signs with issuerKey when one is given, else with the certificate's own key. Make passes the
  // authority's key only when signedHere is true.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
    throw std::runtime_error("certificate signing failed");
  return cert;
}

void WritePem(const std::filesystem::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  PEM_write_X509(f, cert);
  std::fclose(f);
}

void WritePem(const std::filesystem::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path.string());
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

}  // namespace

// The same certificate is written both as server certificate and as root, because a self-signed
// certificate is its own trust anchor.
void MakeTestCertificate(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const TKey key = NewKey();
  const TCert cert = NewCertificate(key.get(), "127.0.0.1", "IP:127.0.0.1,IP:::1,DNS:localhost", -1, 24 * 30,
                                    nullptr, nullptr);
  WritePem(folder / "sslcert.crt", cert.get());
  WritePem(folder / "sslrootcert.crt", cert.get());
  WritePem(folder / "ssl.key", key.get());
}

struct TTestAuthority::TImpl {
  TKey Key;
  TCert Cert;
};

TTestAuthority::TTestAuthority(std::filesystem::path folder, const std::string& name)
    : impl_(std::make_unique<TImpl>()), folder_(std::move(folder)), caFile_(folder_ / "authority.pem") {
  std::filesystem::create_directories(folder_);
  impl_->Key = NewKey();
  // The authority is valid from 24 hours back for a year. The empty subjectAltName makes it a CA.
  impl_->Cert = NewCertificate(impl_->Key.get(), name, "", -24, 24 * 365, nullptr, nullptr);
  WritePem(caFile_, impl_->Cert.get());
}

TTestAuthority::~TTestAuthority() = default;

TCertificateFiles TTestAuthority::Issue(const std::string& name, const TCertificateSpec& spec) const {
  return Make(name, spec, true);
}

TCertificateFiles TTestAuthority::SelfSigned(const std::string& name, const TCertificateSpec& spec) const {
  return Make(name, spec, false);
}

// Each call makes a fresh key. Files are "<name>.pem" and "<name>-key.pem" in the authority's
// folder, so reusing a name overwrites the earlier pair.
TCertificateFiles TTestAuthority::Make(const std::string& name, const TCertificateSpec& spec, bool signedHere) const {
  const TKey key = NewKey();
  const TCert cert = NewCertificate(key.get(), name, spec.SubjectAltName, spec.ValidFromHours, spec.ValidToHours,
                                    signedHere ? impl_->Cert.get() : nullptr, signedHere ? impl_->Key.get() : nullptr);
  TCertificateFiles files{folder_ / (name + ".pem"), folder_ / (name + "-key.pem")};
  WritePem(files.Cert, cert.get());
  WritePem(files.Key, key.get());
  return files;
}

// The digest is over the certificate's DER encoding and comes back as raw bytes, 32 of them for
// SHA-256, not as hex.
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

// std::filesystem::rename replaces targets that already exist, so a second call on the same folder
// gives fresh keys under the library names.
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

// Minimum and maximum are set to the same version, so the handshake uses exactly that version or
// fails.
TTestConnection::TTestConnection(std::uint16_t port, TTlsVersion version) : impl_(std::make_unique<TImpl>()) {
  impl_->Port = port;
  const int v = version == TTlsVersion::Tls11 ? TLS1_1_VERSION
                : version == TTlsVersion::Tls12 ? TLS1_2_VERSION
                                                : TLS1_3_VERSION;
  SSL_CTX_set_min_proto_version(impl_->Ctx.native_handle(), v);
  SSL_CTX_set_max_proto_version(impl_->Ctx.native_handle(), v);
  // Level 0 so that this client really offers the old versions to the server.
  SSL_CTX_set_security_level(impl_->Ctx.native_handle(), 0);
  // The cipher list is lowered as well, so ciphers that only TLS 1.1 can use stay available.
  SSL_CTX_set_cipher_list(impl_->Ctx.native_handle(), "DEFAULT:@SECLEVEL=0");
  // No verification, so the self-signed certificates made above are accepted.
  impl_->Ctx.set_verify_mode(asio::ssl::verify_none);
  impl_->Stream = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(impl_->Ioc, impl_->Ctx);
}

TTestConnection::~TTestConnection() = default;

// The 20-second expiry covers both connect and handshake. A TCP connect failure throws; only a
// handshake failure returns false.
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
  // Host is always 127.0.0.1. Content-Length is added when there is a body or the method normally
  // carries one, so a POST with an empty body sends "Content-Length: 0".
  std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [n, v] : headers) raw += n + ": " + v + "\r\n";
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n" + body;
  SendRaw(raw);
}

std::optional<TClientResponse> TTestConnection::Read(const std::string& method) {
  http::response_parser<http::string_body> parser;
  // Answers up to 1 GiB are allowed. For HEAD, skip stops the parser from waiting for a body that
  // Content-Length announces but never follows.
  parser.body_limit(1ull << 30);
  if (method == "HEAD") parser.skip(true);
  boost::system::error_code ec;
  impl_->Stream->next_layer().expires_after(std::chrono::seconds(30));
  // The buffer lives in TImpl, so bytes read past this answer stay there for the next Read on the
  // same connection.
  http::read(*impl_->Stream, impl_->Buffer, parser, ec);
  if (ec) return std::nullopt;
  TClientResponse r;
  const auto& msg = parser.get();
  r.Status = static_cast<int>(msg.result_int());
  for (const auto& f : msg) {
    std::string name(f.name_string());
    // Names are lowered to match the lower-case lookups of TClientResponse. The multimap keeps
    // repeated headers such as Set-Cookie.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.Headers.emplace(name, std::string(f.value()));
  }
  r.Body = msg.body();
  r.KeepAlive = msg.keep_alive();
  return r;
}

// Waits up to 20 seconds for one byte. A byte that does arrive is consumed and gives false.
bool TTestConnection::ClosedByServer() {
  boost::system::error_code ec;
  char byte;
  impl_->Stream->next_layer().expires_after(std::chrono::seconds(20));
  impl_->Stream->read_some(asio::buffer(&byte, 1), ec);
  return static_cast<bool>(ec);
}

// Linger with zero time makes close reset the TCP connection without any TLS close_notify. Errors
// are ignored.
void TTestConnection::Abort() {
  boost::system::error_code ec;
  impl_->Stream->next_layer().socket().set_option(asio::socket_base::linger(true, 0), ec);
  impl_->Stream->next_layer().socket().close(ec);
}

// Uses the default protocol, TLS 1.2. A failed handshake or a missing answer becomes an exception.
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
  // windowBits 31 is 15 plus 16, which makes zlib accept only a gzip wrapper. Input that ends
  // before the stream end makes inflate fail, and that is thrown as "not gzip data".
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
    // Appends only the bytes inflated in this round: the buffer size minus the space left.
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

}  // namespace dossiva::testing

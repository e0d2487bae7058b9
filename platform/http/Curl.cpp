/*
 * Starts libcurl once per process and provides a TLS-context callback that adds certificate
 * authorities from a PEM file.
 */
#include "platform/http/Curl.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace dossiva::platform::http {

void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A throw leaves the flag unset, so a later call tries to start libcurl again.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not be initialised");
  });
}

CURLcode AddExtraCAs(CURL*, void* sslContext, void* caFile) {
  const auto* file = static_cast<const std::string*>(caFile);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  // Either failure ends the handshake with curl's bad-CA-file error.
  if (store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

}  // namespace dossiva::platform::http

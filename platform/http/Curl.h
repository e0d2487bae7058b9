#pragma once
// Inside the platform layers over libcurl only (HTTP and SMTP): the library's one-time
// start-up and the extra certificate authorities of a TLS transfer.
#include <curl/curl.h>

namespace dossiva::platform::http {

// Starts libcurl once per process; throws std::runtime_error when it cannot start.
void InitializeCurl();

// A CURLOPT_SSL_CTX_FUNCTION that adds the certificate authorities of the PEM file named
// by the std::string at `caFile` (CURLOPT_SSL_CTX_DATA) to the trust store curl has
// already loaded (the system's).
CURLcode AddExtraCAs(CURL* handle, void* sslContext, void* caFile);

}  // namespace dossiva::platform::http

#pragma once
// Inside the socket layer: the OpenSSL context of a TSslContext.
#include <openssl/ssl.h>

#include <mutex>

#include "platform/net/SslContext.h"

namespace dossiva::platform::net {

struct TSslContext::TImpl {
  std::mutex Lock;  // guards building
  SSL_CTX* Ctx = nullptr;
  ~TImpl() { SSL_CTX_free(Ctx); }
};

}  // namespace dossiva::platform::net

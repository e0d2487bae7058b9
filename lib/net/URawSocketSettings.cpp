/*
 * Derives, from a socket's settings and the shared TCP/IP configuration, the TLS server name to
 * send and whether TCP_NODELAY is set.
 */
#include "lib/net/URawSocketSettings.h"

#include "lib/base/UFuncoes.h"
#include "lib/net/UTTCPIPConfig.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::net {

std::string SSLServerNameFor(std::string_view addr, bool useSSL) {
  if (!useSSL || !IsHostName(addr) || sentrova::base::TextEquals(addr, "localhost")) return {};
  return std::string(addr);
}

bool UseTcpNoDelay() { return !TCPIPConfig().UseNagleAlgorithm; }

}  // namespace sentrova::net

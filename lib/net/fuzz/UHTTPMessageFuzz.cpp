// Feeds reply heads and Digest challenges from outside to their parsers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/net/UHTTPProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sentrova::net;
  THTTPMessage message;
  const int used = ParseHTTPMessage(data, static_cast<int>(size), &message);
  if (used > static_cast<int>(size)) __builtin_trap();
  message.GetCustomHeaderValue("Content-Type");
  THTTPDigestAuthentication digest;
  const auto challenge = message.AuthenticationHeaders.Default();
  if (digest.SetChallenge(challenge.AuthenticationChallenge)) digest.MakeAuthentication(rmGet, message.URI);
  digest.SetChallenge(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

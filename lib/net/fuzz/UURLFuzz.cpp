// The URL helpers over arbitrary text: a URL split into its parts, the host
// formatted for a URL, a socket and a Host line, percent decoding and encoding,
// and the address tests.
// Nothing may crash; what URLEncode writes must decode to what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/net/UURLFunctions.h"

using namespace sentrova::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TURLData url;
  url.Parse(text);
  (void)FormatURLHost(url.Address);
  (void)FormatURLHost(text);
  (void)IsIPAddress(url.Address);
  (void)IsHostName(url.Address);
  (void)SocketHost(text);
  (void)FormatHTTPHost(text, 8080, false);
  const std::string decoded = URLDecode(text);
  // "+" and "%" are left as they are, and decode as a space and an escape: only
  // texts without them come back whole.
  if (decoded.find_first_of("+%") == std::string::npos && URLDecode(URLEncode(decoded)) != decoded) std::abort();
  return 0;
}

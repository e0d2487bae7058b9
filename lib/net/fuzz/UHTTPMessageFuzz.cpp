// Feeds bytes from a peer to the HTTP parsers: a reply head, a Digest challenge,
// and a whole reply given to the client's reply processing in pieces, then
// ended by the close. The first byte picks the connection mode and the options,
// the second how many pieces the rest arrives in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/net/UHTTPProtocol.h"

namespace sentrova::net {

struct THTTPProtocolFuzzAccess {
  static void Feed(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    THTTPProtocol client(hsNormal);
    client.ConnectionMode = data[0] & 1;
    client.AllowChunked = (data[0] & 2) == 0;
    client.AllowMultipart = (data[0] & 4) == 0;
    client.FullUnauthorizedReply = (data[0] & 8) != 0;
    client.channel_ = (data[0] & 16) != 0;
    if (data[0] & 32) client.ExpectedBoundary = "frame";
    std::size_t delivered = 0;
    client.OnResponse = [&](THTTPProtocol&, THTTPMessage&, std::uint8_t, THTTPResponseData* body) {
      if (body->DataSize() < 0) __builtin_trap();
      delivered += body->DataBytes().size();
    };
    const std::size_t pieces = 1 + data[1] % 8;
    data += 2;
    size -= 2;
    client.state_ = 3;
    client.responseDelivered_ = false;
    const std::size_t step = size / pieces + 1;
    for (std::size_t at = 0; at < size; at += step) {
      const std::size_t len = std::min(step, size - at);
      client.receiveBuffer_.AppendBuffer(data + at, static_cast<std::int32_t>(len));
      client.ProcessReceived(false);
    }
    client.SocketClosed(0);
  }
};

}  // namespace sentrova::net

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sentrova::net;
  THTTPMessage message;
  const int used = ParseHTTPMessage(data, static_cast<int>(size), &message);
  if (used > static_cast<int>(size)) __builtin_trap();
  message.GetCustomHeaderValue("Content-Type");
  THTTPDigestAuthentication digest;
  const auto challenge = message.AuthenticationHeaders.Default();
  if (digest.SetChallenge(challenge.AuthenticationChallenge)) digest.MakeAuthentication(rmGet, message.URI);
  THTTPProtocolFuzzAccess::Feed(data, size);
  return 0;
}

/*
 * Checks how errno values and resolver codes map to the module's own error numbers, and how those
 * numbers map to texts, including zero and an unknown number.
 */
#include "platform/net/SocketErrors.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

using namespace dossiva::platform::net;

namespace {

TEST(PlatformNetErrors, ErrnoAndResolverNumbersWithTexts) {
  const struct {
    int errnoValue;
    int number;
    const char* text;
  } cases[] = {
      {ECONNREFUSED, 10061, "Connection refused"},   {ETIMEDOUT, 10060, "Connection timed out"},
      {ECONNRESET, 10054, "Connection reset by peer"}, {EPIPE, 10054, "Connection reset by peer"},
      {ENETUNREACH, 10051, "Network is unreachable"}, {EHOSTUNREACH, 10065, "No route to host"},
      {EADDRINUSE, 10048, "Address already in use"},
  };
  // Each errno value is checked against its number, and that number against its text; EPIPE and
  // ECONNRESET share one number and so one text.
  for (const auto& c : cases) {
    EXPECT_EQ(SocketErrorFromErrno(c.errnoValue), c.number) << c.errnoValue;
    EXPECT_EQ(SocketErrorDesc(c.number), c.text);
  }
  EXPECT_EQ(SocketErrorFromErrno(0), 0);
  EXPECT_EQ(SocketErrorFromResolver(0), 0);
  EXPECT_EQ(SocketErrorFromResolver(EAI_NONAME), 11001);
  EXPECT_EQ(SocketErrorFromResolver(EAI_AGAIN), 11002);
  EXPECT_EQ(SocketErrorDesc(11001), "Host not found");
  // A number with no known text gets a generic message carrying the number.
  EXPECT_EQ(SocketErrorDesc(4242), "Unknown error #4242");
}

}  // namespace

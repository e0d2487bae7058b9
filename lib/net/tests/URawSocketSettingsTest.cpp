/*
 * Checks two socket-setting helpers. SSLServerNameFor returns the address as the TLS server name
 * only when TLS is on and the address is a host name. IPv4 and IPv6 literals, bracketed or not,
 * and localhost in any letter case give an empty name. UseTcpNoDelay is the inverse of the global
 * UseNagleAlgorithm flag.
 */
#include "lib/net/URawSocketSettings.h"

#include <gtest/gtest.h>

#include "lib/net/UTTCPIPConfig.h"

using namespace sentrova::net;

namespace {

TEST(LibNetSocketSettings, ServerNameOnlyForHostNamesUnderTLS) {
  const struct {
    const char* addr;
    bool useSSL;
    const char* serverName;
  } cases[] = {
      {"cam.example", true, "cam.example"}, {"cam.example", false, ""}, {"127.0.0.1", true, ""},
      {"[::1]", true, ""},                  {"::1", true, ""},         {"LOCALHOST", true, ""},
      {"localhost", true, ""},              {"localhost.example", true, "localhost.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(SSLServerNameFor(c.addr, c.useSSL), c.serverName) << c.addr;
}

TEST(LibNetSocketSettings, NoDelayUnlessNagleIsKept) {
  const bool saved = TCPIPConfig().UseNagleAlgorithm;
  TCPIPConfig().UseNagleAlgorithm = false;
  EXPECT_TRUE(UseTcpNoDelay());
  TCPIPConfig().UseNagleAlgorithm = true;
  EXPECT_FALSE(UseTcpNoDelay());
  // The configuration is process-wide, so the saved value is put back for the tests that follow.
  TCPIPConfig().UseNagleAlgorithm = saved;
}

}  // namespace

/*
 * Tests the URL helpers: percent-encoding and decoding, splitting a URL into its fields with
 * TURLData::Parse, writing a host for a URL, giving a host one form for the socket and another for
 * the Host line, and telling IP literals from host names. Most tests run a table in a loop, and
 * each failure prints its input.
 */
#include "lib/net/UURLFunctions.h"

#include <gtest/gtest.h>

using namespace sentrova::net;

namespace {

// Space, "<", '"', ">", tab and every byte from 0x80 up are escaped byte by byte. The URL's own
// marks %/?&=#~ and the 0x7F byte pass through untouched, as does an empty string.
TEST(LibNetURL, EncodeEscapesOnlyWhatMustBe) {
  EXPECT_EQ(URLEncode("a b<\xC3\xA9"), "a%20b%3C%C3%A9");
  EXPECT_EQ(URLEncode("%/?&=#~"), "%/?&=#~");
  EXPECT_EQ(URLEncode("\">\t\x7F"), "%22%3E%09\x7F");
  EXPECT_EQ(URLEncode("\xF0\x9F\x98\x80"), "%F0%9F%98%80");
  EXPECT_EQ(URLEncode(""), "");
}

// "+" becomes a space, and hex digits may be in either case. "%u" plus four hex digits gives
// UTF-8, and a surrogate pair joins into one code point. A "%" without two valid hex digits, or
// "%u" with fewer than four, is copied as it stands.
TEST(LibNetURL, DecodeTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a+b%20c", "a b c"},
      {"%C3%A9t%c3%a9", "\xC3\xA9t\xC3\xA9"},
      {"%u00E9", "\xC3\xA9"},
      {"%uD83D%uDE00", "\xF0\x9F\x98\x80"},  // a surrogate pair written as two units
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%u12", "%u12"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLDecode(c.in), c.out) << c.in;
}

TEST(LibNetURL, ParseSplitsAllSevenFields) {
  TURLData url;
  url.Parse("http://u:p@10.0.0.5:81/dir/doc.cgi?x=1");
  EXPECT_EQ(url.Protocol, "http");
  EXPECT_EQ(url.Username, "u");
  EXPECT_EQ(url.Password, "p");
  EXPECT_EQ(url.Address, "10.0.0.5");
  EXPECT_EQ(url.Port, "81");
  EXPECT_EQ(url.Params, "/dir/doc.cgi?x=1");
  EXPECT_EQ(url.IPVersion, TIdIPVersion::Id_IPv4);
}

// Without a scheme the protocol is empty. Brackets come off IPv6 addresses and make the version
// Id_IPv6. A lone "?" is dropped from the params, a query with no path is kept and a fragment is
// removed. A "%25" in a zone is read back as "%".
TEST(LibNetURL, ParseTable) {
  const struct {
    const char* in;
    const char* protocol;
    const char* address;
    const char* port;
    const char* params;
    TIdIPVersion version;
  } cases[] = {
      {"cam.local:8080/a/b.jpg", "", "cam.local", "8080", "/a/b.jpg", TIdIPVersion::Id_IPv4},
      {"https://[fe80::1]:443/x?", "https", "fe80::1", "443", "/x", TIdIPVersion::Id_IPv6},
      {"rtsp://[::1]", "rtsp", "::1", "", "", TIdIPVersion::Id_IPv6},
      {"http://host?q=1#frag", "http", "host", "", "?q=1", TIdIPVersion::Id_IPv4},
      {"http://a@b@host/p", "http", "host", "", "/p", TIdIPVersion::Id_IPv4},
      // A zone index as a URL writes it ("%25" is the "%"), and as written by hand.
      {"http://[fe80::1%25eth0]:8080/x", "http", "fe80::1%eth0", "8080", "/x", TIdIPVersion::Id_IPv6},
      {"[fe80::1%eth0]/", "", "fe80::1%eth0", "", "/", TIdIPVersion::Id_IPv6},
  };
  for (const auto& c : cases) {
    TURLData url;
    url.Username = "stale";
    url.Parse(c.in);
    EXPECT_EQ(url.Protocol, c.protocol) << c.in;
    EXPECT_EQ(url.Address, c.address) << c.in;
    EXPECT_EQ(url.Port, c.port) << c.in;
    EXPECT_EQ(url.Params, c.params) << c.in;
    EXPECT_EQ(url.IPVersion, c.version) << c.in;
  }
  TURLData url;
  url.Parse("http://a@b@host/p");
  EXPECT_EQ(url.Username, "a@b") << "the last @ ends the user part";
}

// The port is dropped and IPv6 is lowercased, written in its shortest form and put in brackets, so
// "0:0:0:0:0:0:0:1" becomes "[::1]". A zone is always written as "%25", whether it came as "%" or
// "%25".
TEST(LibNetURL, FormatURLHostTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"cam.local:8080", "cam.local"}, {"cam.local", "cam.local"},  {"::1", "[::1]"},
      {"0:0:0:0:0:0:0:1", "[::1]"},    {"[::1]:8080", "[::1]"},     {"10.0.0.5", "10.0.0.5"},
      {"10.0.0.5:81", "10.0.0.5"},     {"FE80:0::A", "[fe80::a]"},
      // An IPv6 literal with a zone index is one address, its zone written "%25".
      {"fe80::1%eth0", "[fe80::1%25eth0]"},     {"FE80::1%25eth0", "[fe80::1%25eth0]"},
      {"[fe80::1%25eth0]:8080", "[fe80::1%25eth0]"}, {"[fe80::1%eth0]", "[fe80::1%25eth0]"},
      {"::1%lo", "[::1%25lo]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatURLHost(c.in), c.out) << c.in;
    EXPECT_EQ(FormatURLHost(FormatURLHost(c.in)), c.out) << c.in << ": a host formatted once stays as it is";
  }
}

// What the client connects to and what its Host line names, for a host as the
// owner gives it: a zoned link-local literal keeps its zone for the socket
// (RFC 4007) and leaves it out of the Host line, as curl does (RFC 6874).
TEST(LibNetURL, ZonedLiteralsForTheSocketAndTheHostLine) {
  const struct {
    const char* in;
    const char* socket;
    const char* hostLine;
  } cases[] = {
      {"fe80::1%eth0", "fe80::1%eth0", "[fe80::1]"},   {"[fe80::1%25eth0]", "fe80::1%eth0", "[fe80::1]"},
      {"FE80::1%25eth0", "fe80::1%eth0", "[fe80::1]"}, {"::1%lo", "::1%lo", "[::1]"},
      {"[::1]", "::1", "[::1]"},                       {"::1", "::1", "[::1]"},
      {"cam.local", "cam.local", "cam.local"},         {"10.0.0.5", "10.0.0.5", "10.0.0.5"},
  };
  for (const auto& c : cases) {
    // SocketHost undoes the formatting, removing the brackets and turning "%25" back into "%".
    EXPECT_EQ(SocketHost(FormatURLHost(c.in)), c.socket) << c.in;
    EXPECT_EQ(FormatHTTPHost(c.in, 80, false), c.hostLine) << c.in;
  }
}

// Surrounding spaces and one pair of balanced brackets are accepted. A zone is allowed only after
// IPv6 and must be non-empty, with no "/" or "]". The unspecified "::", out-of-range or short IPv4
// addresses, and names are rejected. IsHostName refuses IP literals, bracketed ones included.
TEST(LibNetURL, IPAddressOrHostName) {
  for (const char* address :
       {"::1", "[::1]", " 127.0.0.1 ", "192.168.1.200", "fe80::1", "fe80::1%eth0", "[fe80::1%25eth0]", "::1%1"})
    EXPECT_TRUE(IsIPAddress(address)) << address;
  for (const char* address : {"ab", "::", "[]", "localhost", "256.1.1.1", "1.2.3", "[::1", "::1]", "fe80::1%",
                              "fe80::1%a/b", "fe80::1%a]", "cam%eth0", "10.0.0.1%eth0"})
    EXPECT_FALSE(IsIPAddress(address)) << address;
  EXPECT_FALSE(IsHostName("fe80::1%eth0")) << "a zoned literal never becomes a TLS server name";
  EXPECT_TRUE(IsHostName("localhost"));
  EXPECT_FALSE(IsHostName("[::1]"));
}

}  // namespace

#pragma once
// Text helpers for addresses and URLs: splitting a URL into its parts, the host
// as it must stand in a URL or a Host line, percent encoding and decoding, and
// telling IP addresses from host names.
#include <string>
#include <string_view>

namespace sentrova::net {

// The address family of a host taken from a URL.
enum class TIdIPVersion { Id_IPv4, Id_IPv6 };

struct TURLData {
  std::string Protocol;
  std::string Address;
  std::string Port;
  // Path and document, then "?" and the query when there is one.
  std::string Params;
  std::string Username;
  std::string Password;
  TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;

  // Fills every field from url. A text without "://" is read as a host with
  // optional port and path (the protocol stays empty). A host in square
  // brackets comes back without them and with Id_IPv6; an IPv6 literal's zone
  // index comes back after a plain "%" ("[fe80::1%25eth0]" gives
  // "fe80::1%eth0"). A "#" fragment is dropped.
  void Parse(std::string_view url);
};

// IPv4: canonical dotted form; IPv6: canonical form in square brackets, a zone
// index written "%25" and its name ("fe80::1%eth0" gives "[fe80::1%25eth0]");
// anything else: the host part of the text (a port is dropped), bracketed when
// IPv6.
std::string FormatURLHost(std::string_view host);

// The host a socket connects to, from a host as FormatURLHost writes it (or as
// given): IPv6 literals without brackets and with the zone index after a plain
// "%" ("[fe80::1%25eth0]" gives "fe80::1%eth0"); anything else as it stands.
std::string SocketHost(std::string_view host);

// The value of the Host line of an HTTP request to host and port:
// FormatURLHost(host) without an IPv6 zone index (it means nothing to the
// peer), then ":" and the port unless it is the scheme's default (443 with
// TLS, 80 without).
std::string FormatHTTPHost(std::string_view host, int port, bool tls);

// Every character that is not in 0x21..0x7F, or is "<", ">" or a double quote,
// becomes "%" and two upper-case hex digits per UTF-8 byte.
std::string URLEncode(std::string_view text);
// "+" becomes a space; then "%XX" is one byte and "%uXXXX" one UTF-16 unit
// (written as UTF-8). A "%" that starts neither stays as it is.
std::string URLDecode(std::string_view text);

// Trimmed; two characters or fewer are never an address; one pair of enclosing
// square brackets is ignored. An IPv6 literal with a zone index is an address.
bool IsIPAddress(std::string_view address);
bool IsHostName(std::string_view address);

// The canonical text of an IPv4 or IPv6 address; false when text is neither.
bool CanonicalIPv4(std::string_view text, std::string& canonical);
bool CanonicalIPv6(std::string_view text, std::string& canonical);
// An IPv6 literal with a zone index, "fe80::1%eth0" or as a URL writes it
// "fe80::1%25eth0": the canonical address and the zone. The zone is a run of
// letters, digits, "-", ".", "_" and "~"; false for any other text.
bool SplitZonedIPv6(std::string_view text, std::string& canonical, std::string& zone);

}  // namespace sentrova::net

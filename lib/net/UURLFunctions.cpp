/*
 * Parses and formats URL hosts and encodes URL text. TURLData splits a URL into protocol,
 * credentials, host, port and the rest. IPv4 and IPv6 literals are canonicalized with inet_pton
 * and inet_ntop, and IPv6 zones written with "%" or URL-style "%25" are handled. Text is
 * percent-encoded and decoded. The host helpers build on SplitZonedIPv6 and the Canonical
 * functions, and IsIPAddress and IsHostName classify a host by whether those accept it.
 */
#include "lib/net/UURLFunctions.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/Encoding.h"
#include "base/Utf.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::net {

namespace {

// Value of count hex digits at text[at..]; -1 when any is missing or not hex.
int HexAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = dossiva::base::HexDigitValue(text[at + i]);
    if (digit < 0) return -1;
    // For "1F": 1 * 16 + 15 = 31.
    value = value * 16 + digit;
  }
  return value;
}

// inet_pton wants a terminated string; texts with a NUL inside are no address.
template <int Family, class Address>
bool Canonical(std::string_view text, std::string& canonical) {
  if (text.find('\0') != std::string_view::npos) return false;
  const std::string terminated(text);
  Address address{};
  if (::inet_pton(Family, terminated.c_str(), &address) != 1) return false;
  char buffer[INET6_ADDRSTRLEN] = {};
  // The round trip gives one spelling per address: IPv6 "0:0:0:0:0:0:0:1" comes back as "::1".
  if (::inet_ntop(Family, &address, buffer, sizeof buffer) == nullptr) return false;
  canonical = buffer;
  return true;
}

}  // namespace

bool CanonicalIPv4(std::string_view text, std::string& canonical) {
  return Canonical<AF_INET, in_addr>(text, canonical);
}

bool CanonicalIPv6(std::string_view text, std::string& canonical) {
  return Canonical<AF_INET6, in6_addr>(text, canonical);
}

bool SplitZonedIPv6(std::string_view text, std::string& canonical, std::string& zone) {
  // "fe80::1%25eth0" gives canonical "fe80::1" and zone "eth0".
  const std::size_t percent = text.find('%');
  if (percent == std::string_view::npos) return false;
  std::string_view rest = text.substr(percent + 1);
  // With exactly "%25" and nothing after it, the size test fails and "25" itself becomes the zone.
  if (rest.size() > 2 && rest.substr(0, 2) == "25") rest.remove_prefix(2);  // "%25": a "%" in a URL
  if (rest.empty()) return false;
  for (const char c : rest) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (!unreserved) return false;
  }
  std::string address;
  if (!CanonicalIPv6(text.substr(0, percent), address)) return false;
  // The outputs are written only on success, so the caller's strings are untouched when this
  // returns false.
  canonical = std::move(address);
  zone = std::string(rest);
  return true;
}

void TURLData::Parse(std::string_view url) {
  *this = TURLData{};
  std::string text(url);
  std::size_t scheme = text.find("://");
  if (scheme == std::string::npos) {
    // Prepending an empty scheme lets the same split apply: "host:80/x" gives Protocol "", Address
    // "host", Port "80" and Params "/x".
    text.insert(0, "://");
    scheme = 0;
  }
  Protocol = text.substr(0, scheme);
  std::string_view rest = std::string_view(text).substr(scheme + 3);
  // The fragment is dropped before the authority is searched.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);

  // The authority runs to the first "/" or "?"; the rest is path, document and query.
  const std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  if (authorityEnd != std::string_view::npos) Params = std::string(rest.substr(authorityEnd));
  if (!Params.empty() && Params.back() == '?') Params.pop_back();  // an empty query adds nothing

  // rfind keeps an "@" in the user part: "a@b:c@host" gives Username "a@b" and Password "c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    const std::size_t colon = user.find(':');
    Username = std::string(user.substr(0, colon));
    if (colon != std::string_view::npos) Password = std::string(user.substr(colon + 1));
    authority = authority.substr(at + 1);
  }

  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close != std::string_view::npos) {
      Address = std::string(authority.substr(1, close - 1));
      IPVersion = TIdIPVersion::Id_IPv6;
      std::string canonical, zone;
      // A zoned literal keeps its address text as written, not canonicalized, and its "%25"
      // becomes one "%": "[fe80::1%25eth0]" gives Address "fe80::1%eth0".
      if (SplitZonedIPv6(Address, canonical, zone)) Address = Address.substr(0, Address.find('%')) + "%" + zone;
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty() && after.front() == ':') portText = after.substr(1);
    } else {
      // An unclosed "[" leaves the whole authority, bracket included, as Address, with no port and
      // IPVersion unchanged.
      Address = std::string(authority);
    }
  } else {
    // Without brackets the first ":" ends the host, so an unbracketed IPv6 address is cut at its
    // first colon.
    const std::size_t colon = authority.find(':');
    Address = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  Port = std::string(portText);
}

std::string FormatURLHost(std::string_view host) {
  std::string canonical, zone;
  // The checks run in order: IPv4, plain IPv6 (bracketed), then zoned IPv6 (bracketed, with the
  // zone's "%" written as "%25"). Only after that is the host parsed as a URL.
  if (CanonicalIPv4(host, canonical)) return canonical;
  if (CanonicalIPv6(host, canonical)) return "[" + canonical + "]";
  if (SplitZonedIPv6(host, canonical, zone)) return "[" + canonical + "%25" + zone + "]";
  TURLData url;
  url.Parse(host);
  // Anything not bracketed is returned as the parsed Address, without a port.
  if (url.IPVersion != TIdIPVersion::Id_IPv6) return url.Address;
  if (SplitZonedIPv6(url.Address, canonical, zone))
    return "[" + url.Address.substr(0, url.Address.find('%')) + "%25" + zone + "]";
  // This is neither canonicalized nor checked as IPv6.
  return "[" + url.Address + "]";
}

// Removes the URL brackets and turns a "%25" zone into "%", the form socket calls take:
// "[fe80::1%25eth0]" becomes "fe80::1%eth0".
std::string SocketHost(std::string_view host) {
  std::string_view text = host;
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::string canonical, zone;
  if (SplitZonedIPv6(text, canonical, zone)) return std::string(text.substr(0, text.find('%'))) + "%" + zone;
  return std::string(text);
}

std::string FormatHTTPHost(std::string_view host, int port, bool tls) {
  std::string text = FormatURLHost(host);
  std::string canonical, zone;
  // The zone is dropped inside the brackets: ("fe80::1%eth0", 8080, false) gives "[fe80::1]:8080".
  if (text.size() > 2 && text.front() == '[' && SplitZonedIPv6(std::string_view(text).substr(1, text.size() - 2), canonical, zone))
    text = text.substr(0, text.find('%')) + "]";
  if (port != (tls ? 443 : 80)) text += ":" + std::to_string(port);
  return text;
}

std::string URLEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above belong to multi-byte characters: all are escaped.
    if (byte >= 0x21 && byte <= 0x7F && c != '<' && c != '>' && c != '"') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string URLDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // "%uD83D%uDE00" is converted as one run, so it becomes a single four-byte UTF-8 character
  // instead of two separate halves.
  std::u16string units;  // a run of %u escapes, joined so that surrogate pairs meet
  const auto flushUnits = [&] {
    if (units.empty()) return;
    out += dossiva::base::Utf16ToUtf8(units);
    units.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '%') {
      if (i + 1 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
        if (const int unit = HexAt(text, i + 2, 4); unit >= 0) {
          units += static_cast<char16_t>(unit);
          i += 6;
          continue;
        }
      } else if (const int byte = HexAt(text, i + 1, 2); byte >= 0) {
        flushUnits();
        out += static_cast<char>(byte);
        i += 3;
        continue;
      }
    }
    // A "%" without a valid escape after it ends up here and is copied as is, so "%zz" stays
    // "%zz".
    flushUnits();
    out += c == '+' ? ' ' : c;
    ++i;
  }
  flushUnits();
  return out;
}

bool IsIPAddress(std::string_view address) {
  std::string text = sentrova::base::Trim(address);
  // Text of two characters or fewer is rejected. A bracketed host is unwrapped only when something
  // is inside, so "[::1]" is checked as "::1".
  if (text.size() <= 2) return false;
  if (text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::string canonical, zone;
  return CanonicalIPv4(text, canonical) || CanonicalIPv6(text, canonical) || SplitZonedIPv6(text, canonical, zone);
}

// Any text that is not an IP literal counts as a host name, the empty string included.
bool IsHostName(std::string_view address) { return !IsIPAddress(address); }

}  // namespace sentrova::net

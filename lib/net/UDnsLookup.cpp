/*
 * Resolves host names to numeric address texts, asking a process-wide replaceable resolver first
 * and the system's getaddrinfo second. The replaceable resolver lives in a function-local static
 * guarded by a mutex. Each lookup copies it under the lock and calls the copy outside it, so a
 * slow resolver never holds the mutex. TDnsLookup runs ResolveHostAddresses on its own thread and
 * posts the result through its deferred queue, where the fields are set and OnLookupDone is
 * raised.
 */
#include "lib/net/UDnsLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "lib/base/UDeferredExecute.h"

namespace sentrova::net {

namespace {

std::mutex resolverLock;
THostResolver& Resolver() {
  static THostResolver resolver;
  return resolver;
}

// The numeric text of a resolved address, with its zone index where it has one.
std::string NumericText(const sockaddr* address, socklen_t length) {
  char text[NI_MAXHOST] = {};
  // On failure the text is empty, and callers treat empty text as no address.
  if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return text;
}

// An IPv6 literal with a zone index: the resolver takes interface names only
// for link-local addresses, a socket takes them for any.
bool ZonedLiteral(const std::string& host, std::string& text) {
  const std::size_t percent = host.find('%');
  // With no '%' or a '%' as the last character, this is not a zoned literal and ordinary
  // resolution takes over.
  if (percent == std::string::npos || percent + 1 == host.size()) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  if (::inet_pton(AF_INET6, host.substr(0, percent).c_str(), &address.sin6_addr) != 1) return false;
  const std::string zone = host.substr(percent + 1);
  unsigned scope = ::if_nametoindex(zone.c_str());
  // An unknown interface name gives 0, so the zone is read as a decimal index that must span the
  // whole text: "fe80::1%3" gets scope 3, while "fe80::1%3x" is refused.
  if (scope == 0) {
    const auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), scope);
    if (error != std::errc() || end != zone.data() + zone.size()) return false;
  }
  address.sin6_scope_id = scope;
  text = NumericText(reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return !text.empty();
}

std::vector<std::string> SystemResolve(const std::string& host) {
  std::vector<std::string> addresses;
  if (host.empty()) return addresses;
  if (std::string text; ZonedLiteral(host, text)) return {text};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return addresses;
  // Frees the list on every return path below.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    std::string text = NumericText(entry->ai_addr, entry->ai_addrlen);
    // A text already collected is skipped, so each address stays once at its first position.
    if (!text.empty() && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
      addresses.push_back(std::move(text));
  }
  return addresses;
}

}  // namespace

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
  THostResolver resolver;
  {
    std::lock_guard lock(resolverLock);
    // Copied so the resolver runs without the lock, and a concurrent SetHostResolver affects only
    // later lookups.
    resolver = Resolver();
  }
  if (resolver) {
    std::vector<std::string> answer = resolver(host);
    // An empty answer falls back to the system.
    if (!answer.empty()) return answer;
  }
  return SystemResolve(host);
}

std::string ResolveHost(const std::string& host) {
  const std::vector<std::string> addresses = ResolveHostAddresses(host);
  return addresses.empty() ? std::string() : addresses.front();
}

void SetHostResolver(THostResolver resolver) {
  std::lock_guard lock(resolverLock);
  Resolver() = std::move(resolver);
}

TDnsLookup::TDnsLookup(std::string host)
    : sentrova::base::TSimpleThread("DNS Lookup"),
      host_(std::move(host)),
      report_(std::make_unique<sentrova::base::TDeferredExecute>()) {}

TDnsLookup::~TDnsLookup() {
  // The thread first, so that nothing is queued after the queue is gone; the
  // queue then frees a report that has not run.
  Stop();
  report_.reset();
}

void TDnsLookup::Execute() {
  std::vector<std::string> addresses;
  try {
    addresses = ResolveHostAddresses(host_);
  } catch (...) {
    addresses.clear();
  }
  report_->Execute(
      [this, addresses = std::move(addresses)] {
        success_ = !addresses.empty();
        addresses_ = addresses;
        address_ = success_ ? addresses_.front() : std::string();
        if (OnLookupDone) OnLookupDone(*this, success_, address_);
      },
      sentrova::base::TExecuteType::etPost);
}

}  // namespace sentrova::net

#include "lib/net/UDnsLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "lib/base/UDeferredExecute.h"

namespace sentrova::net {

std::string ResolveHost(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = found->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  if (::inet_ntop(found->ai_family == AF_INET6 ? AF_INET6 : AF_INET, address, text, sizeof text) == nullptr) return {};
  return text;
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
  std::string address;
  try {
    address = ResolveHost(host_);
  } catch (...) {
    address.clear();
  }
  report_->Execute(
      [this, address = std::move(address)] {
        success_ = !address.empty();
        address_ = address;
        if (OnLookupDone) OnLookupDone(*this, success_, address_);
      },
      sentrova::base::TExecuteType::etPost);
}

}  // namespace sentrova::net

#pragma once
// TDnsLookup: a one-shot thread that resolves a host name (TCP, any address
// family) and reports the addresses found, as numeric text in the resolver's
// order, on the thread that created the lookup, when that thread next
// dispatches its messages.
//
//   auto lookup = std::make_unique<TDnsLookup>("camera.local");
//   lookup->OnLookupDone = [](TDnsLookup& sender, bool success, const std::string& address) { ... };
//   lookup->Start();
//
// The owner frees the lookup (in its OnLookupDone handler, say); a lookup freed
// before it has reported never reports. Freeing waits for the resolver to return.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/UThreads.h"

namespace sentrova::base {
class TDeferredExecute;
}

namespace sentrova::net {

class TDnsLookup : public sentrova::base::TSimpleThread {
 public:
  using TLookupDoneEvent = std::function<void(TDnsLookup& sender, bool success, const std::string& address)>;

  // Not started: the caller sets OnLookupDone, then calls Start.
  explicit TDnsLookup(std::string host);
  ~TDnsLookup() override;

  const std::string& Host() const { return host_; }
  // Valid once OnLookupDone has been raised. Address is the first of Addresses.
  bool Success() const { return success_; }
  const std::string& Address() const { return address_; }
  const std::vector<std::string>& Addresses() const { return addresses_; }

  TLookupDoneEvent OnLookupDone;

 protected:
  void Execute() override;

 private:
  std::string host_;
  bool success_ = false;
  std::string address_;
  std::vector<std::string> addresses_;
  std::unique_ptr<sentrova::base::TDeferredExecute> report_;
};

// Resolves host for TCP with any address family: every address once, in the
// resolver's order (the order of preference it chose), as numeric text (IPv6,
// with its zone index where it has one, or dotted IPv4); empty when it cannot be
// resolved. An IPv6 literal with a zone index ("fe80::1%eth0", "::1%lo")
// resolves to itself when the zone names an interface or is a number.
std::vector<std::string> ResolveHostAddresses(const std::string& host);
// The first of ResolveHostAddresses; empty when none.
std::string ResolveHost(const std::string& host);

// Answers before the system's resolver, for the whole process (tests give names
// answers of their own this way): a name it answers with no address is left to
// the system's resolver. An empty function removes it. Any thread.
using THostResolver = std::function<std::vector<std::string>(const std::string& host)>;
void SetHostResolver(THostResolver resolver);

}  // namespace sentrova::net

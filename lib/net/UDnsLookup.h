#pragma once
// TDnsLookup: a one-shot thread that resolves a host name (TCP, any address
// family) and reports the first address found, as numeric text, on the thread
// that created the lookup, when that thread next dispatches its messages.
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
  // Valid once OnLookupDone has been raised.
  bool Success() const { return success_; }
  const std::string& Address() const { return address_; }

  TLookupDoneEvent OnLookupDone;

 protected:
  void Execute() override;

 private:
  std::string host_;
  bool success_ = false;
  std::string address_;
  std::unique_ptr<sentrova::base::TDeferredExecute> report_;
};

// Resolves host for TCP with any address family: the first address as numeric
// text (IPv6 or dotted IPv4); empty when it cannot be resolved.
std::string ResolveHost(const std::string& host);

}  // namespace sentrova::net

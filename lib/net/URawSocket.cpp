#include "lib/net/URawSocket.h"

#include <algorithm>
#include <limits>

#include "lib/net/URawSocketSettings.h"
#include "lib/net/UTTrafego.h"
#include "platform/net/SocketErrors.h"

namespace sentrova::net {

namespace {

int CountOf(std::size_t bytes) {
  return static_cast<int>(std::min<std::size_t>(bytes, std::numeric_limits<int>::max()));
}

}  // namespace

TRawSocket::TRawSocket() {
  socket_.OnRawSent = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncOutputTraffic(CountOf(bytes));
  };
  socket_.OnRawReceived = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncInputTraffic(CountOf(bytes));
  };
}

TRawSocket::~TRawSocket() = default;

void TRawSocket::ApplySettings() {
  socket_.Addr = Addr;
  socket_.Port = Port;
  socket_.LocalAddr = LocalAddr;
  socket_.LocalPort = LocalPort;
  socket_.ReuseAddr = ReuseAddr;
  socket_.TcpNoDelay = UseTcpNoDelay();
}

void TRawSocket::Connect() {
  ApplySettings();
  if (lookup_) {
    TDnsLookup* old = lookup_.get();
    old->OnLookupDone = [this](TDnsLookup& sender, bool, const std::string&) {
      std::erase_if(abandoned_, [&](const auto& lookup) { return lookup.get() == &sender; });
    };
    abandoned_.push_back(std::move(lookup_));
  }
  if (!ThreadedDnsLookup) {
    socket_.Connect();
    return;
  }
  lookup_ = std::make_unique<TDnsLookup>(Addr);
  lookup_->OnLookupDone = [this](TDnsLookup& sender, bool success, const std::string& address) {
    LookupDone(sender, success, address);
  };
  lookup_->Start();
}

void TRawSocket::LookupDone(TDnsLookup& sender, bool success, const std::string& address) {
  if (lookup_.get() != &sender) return;
  // Freed here: the handler is the lookup's last act.
  const std::unique_ptr<TDnsLookup> done = std::move(lookup_);
  if (success) {
    socket_.Addr = address;
    socket_.Connect();
  } else if (socket_.OnSessionConnected) {
    socket_.OnSessionConnected(socket_, dossiva::platform::net::WSAHOST_NOT_FOUND);
  }
}

TSocketState TRawSocket::GetSocketState() const {
  return lookup_ ? dossiva::platform::net::wsConnecting : socket_.State();
}

}  // namespace sentrova::net

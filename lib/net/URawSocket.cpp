#include "lib/net/URawSocket.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "lib/net/URawSocketSettings.h"
#include "lib/net/UTTrafego.h"
#include "platform/net/SocketErrors.h"

namespace sentrova::net {

namespace {

int CountOf(std::size_t bytes) {
  return static_cast<int>(std::min<std::size_t>(bytes, std::numeric_limits<int>::max()));
}

std::uint64_t NextUid() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// The name or address a TLS peer must show: Addr without IPv6 brackets.
std::string VerifyNameOf(const std::string& addr) {
  if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') return addr.substr(1, addr.size() - 2);
  return addr;
}

}  // namespace

void CountTraffic(TAsyncSocket& socket) {
  socket.OnRawSent = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncOutputTraffic(CountOf(bytes));
  };
  socket.OnRawReceived = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncInputTraffic(CountOf(bytes));
  };
}

TRawSocket::TRawSocket() : uid_(NextUid()) { CountTraffic(socket_); }

TRawSocket::TRawSocket(TDetached) : uid_(NextUid()), socket_(TAsyncSocket::TDetached{}) { CountTraffic(socket_); }

TRawSocket::~TRawSocket() = default;

void TRawSocket::Attach() {
  if (!socket_.Attached()) socket_.ThreadAttach();
}

void TRawSocket::ApplySettings() {
  Attach();
  socket_.Addr = Addr;
  socket_.Port = Port;
  socket_.LocalAddr = LocalAddr;
  socket_.LocalPort = LocalPort;
  socket_.Proto = Proto;
  socket_.MultiCast = MultiCast;
  socket_.MultiCastAddrStr = MultiCastAddrStr;
  socket_.MultiCastIpTTL = MultiCastIpTTL;
  socket_.ReuseAddr = ReuseAddr;
  socket_.TcpNoDelay = UseTcpNoDelay();
  socket_.SslContext = UseSSL ? SSLContext : nullptr;
  socket_.SslServerName = SSLServerNameFor(Addr, UseSSL);
  socket_.SslVerifyPeer = SSLVerifyPeer;
  socket_.SslVerifyName = VerifyNameOf(Addr);
  socket_.SslPeerFingerprint = SSLPeerFingerprint;
}

void TRawSocket::AbandonLookup() {
  if (!lookup_) return;
  lookup_->OnLookupDone = [this](TDnsLookup& sender, bool, const std::string&) {
    std::erase_if(abandoned_, [&](const auto& lookup) { return lookup.get() == &sender; });
  };
  abandoned_.push_back(std::move(lookup_));
}

void TRawSocket::Connect() {
  ApplySettings();
  AbandonLookup();
  if (!ThreadedDnsLookup) {
    socket_.Connect();
    return;
  }
  lookup_ = std::make_unique<TDnsLookup>(VerifyNameOf(Addr));
  lookup_->OnLookupDone = [this](TDnsLookup& sender, bool success, const std::string& address) {
    LookupDone(sender, success, address);
  };
  lookup_->Start();
}

void TRawSocket::Listen() {
  ApplySettings();
  // Listening binds the socket's own address and port.
  socket_.LocalAddr = VerifyNameOf(Addr.empty() ? LocalAddr : Addr);
  socket_.LocalPort = Port.empty() ? LocalPort : Port;
  if (const int error = socket_.Listen()) throw dossiva::platform::net::ESocketError(error, "Listen");
}

void TRawSocket::Close() {
  AbandonLookup();
  socket_.Close();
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

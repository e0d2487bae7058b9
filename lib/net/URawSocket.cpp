#include "lib/net/URawSocket.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <limits>
#include <vector>

#include "lib/net/URawSocketSettings.h"
#include "lib/net/UTTrafego.h"
#include "lib/net/UURLFunctions.h"
#include "platform/messages/MessageLoop.h"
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

// The name or address a TLS peer must show: the host of Addr, an IP literal
// without its zone index.
std::string VerifyNameOf(const std::string& addr) {
  std::string host = SocketHost(addr);
  if (IsIPAddress(host)) host = host.substr(0, host.find('%'));
  return host;
}

// What the calling thread frees once its running socket events have returned.
struct TLeftFromEvents {
  int Depth = 0;  // socket events running on this thread
  bool Posted = false;
  std::vector<std::shared_ptr<void>> Objects;
};

TLeftFromEvents& LeftFromEvents() {
  thread_local TLeftFromEvents left;
  return left;
}

void PostSweep() {
  TLeftFromEvents& left = LeftFromEvents();
  if (left.Posted || left.Objects.empty()) return;
  left.Posted = true;
  boost::asio::post(dossiva::platform::messages::ThreadContext(), [] {
    TLeftFromEvents& left = LeftFromEvents();
    left.Posted = false;
    // Dispatched from inside a handler: the end of the outermost event posts again.
    if (left.Depth == 0) FreeSocketsLeftFromEvents();
  });
}

}  // namespace

TSocketEventScope::TSocketEventScope() { ++LeftFromEvents().Depth; }

TSocketEventScope::~TSocketEventScope() {
  if (--LeftFromEvents().Depth == 0) PostSweep();
}

bool TSocketEventScope::Active() { return LeftFromEvents().Depth > 0; }

void FreeAfterSocketEvents(std::shared_ptr<void> object, bool later) {
  if (!object || (!later && !TSocketEventScope::Active())) return;  // freed here
  LeftFromEvents().Objects.push_back(std::move(object));
  PostSweep();
}

void FreeRawSocket(std::unique_ptr<TRawSocket> socket, bool later) {
  if (!socket) return;
  socket->Mute();
  if ((later || TSocketEventScope::Active()) && socket->OnItsThread()) socket->Close();
  FreeAfterSocketEvents(std::shared_ptr<TRawSocket>(std::move(socket)), later);
}

void FreeSocketsLeftFromEvents() {
  TLeftFromEvents& left = LeftFromEvents();
  // What these free may leave more behind; each round takes what is there.
  while (!left.Objects.empty()) {
    std::vector<std::shared_ptr<void>> going;
    going.swap(left.Objects);
    going.clear();
  }
}

void CountTraffic(TAsyncSocket& socket) {
  socket.OnRawSent = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncOutputTraffic(CountOf(bytes));
  };
  socket.OnRawReceived = [](std::size_t bytes) {
    if (TTrafego* traffic = Trafego()) traffic->IncInputTraffic(CountOf(bytes));
  };
}

TRawSocket::TRawSocket() : uid_(NextUid()), thread_(std::this_thread::get_id()) { CountTraffic(socket_); }

TRawSocket::TRawSocket(TDetached) : uid_(NextUid()), socket_(TAsyncSocket::TDetached{}) { CountTraffic(socket_); }

TRawSocket::~TRawSocket() = default;

void TRawSocket::Attach() {
  if (socket_.Attached()) return;
  socket_.ThreadAttach();
  thread_ = std::this_thread::get_id();
}

void TRawSocket::ApplySettings() {
  Attach();
  socket_.Addr = Addr;
  socket_.FallbackAddrs.clear();
  socket_.Port = Port;
  socket_.LocalAddr = SocketHost(LocalAddr);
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
  lookupPending_ = false;
}

void TRawSocket::Connect() {
  ApplySettings();
  AbandonLookup();
  if (!ThreadedDnsLookup) {
    // Looked up here, on the calling thread; a name that does not resolve is
    // reported from the loop, as every outcome of a connect is.
    ConnectTo(ResolveHostAddresses(SocketHost(Addr)));
    return;
  }
  lookup_ = std::make_unique<TDnsLookup>(SocketHost(Addr));
  lookup_->OnLookupDone = [this](TDnsLookup& sender, bool success, const std::string& address) {
    LookupDone(sender, success, address);
  };
  lookupPending_ = true;
  lookup_->Start();
}

void TRawSocket::Listen() {
  ApplySettings();
  // Listening binds the socket's own address and port.
  socket_.LocalAddr = SocketHost(Addr.empty() ? LocalAddr : Addr);
  socket_.LocalPort = Port.empty() ? LocalPort : Port;
  if (const int error = socket_.Listen()) throw dossiva::platform::net::ESocketError(error, "Listen");
}

void TRawSocket::Close() {
  AbandonLookup();
  socket_.Close();
}

void TRawSocket::RaiseError() { Call(OnError, *this); }

void TRawSocket::LookupDone(TDnsLookup& sender, bool success, const std::string& address) {
  if (lookup_.get() != &sender) return;
  // Freed here: the handler is the lookup's last act.
  const std::unique_ptr<TDnsLookup> done = std::move(lookup_);
  lookupPending_ = false;
  if (muted_) return;  // the owner has let this socket go
  if (success) {
    ConnectTo(sender.Addresses());
  } else if (socket_.OnSessionConnected) {
    socket_.OnSessionConnected(socket_, dossiva::platform::net::WSAHOST_NOT_FOUND);
  }
}

void TRawSocket::ConnectTo(const std::vector<std::string>& addresses) {
  // The first that takes the connection wins; none is an address the socket
  // cannot read, which it reports as a name not found.
  socket_.Addr = addresses.empty() ? std::string() : addresses.front();
  socket_.FallbackAddrs.assign(addresses.begin() + (addresses.empty() ? 0 : 1), addresses.end());
  socket_.Connect();
}

TSocketState TRawSocket::GetSocketState() const {
  return lookupPending_ ? dossiva::platform::net::wsConnecting : socket_.State();
}

}  // namespace sentrova::net

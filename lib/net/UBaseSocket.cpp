/*
 * Wraps a replaceable raw socket behind a stable facade, so that event handlers can reconnect,
 * close or destroy the facade while an event of that same raw socket is running. A thread-local
 * stack of event frames records, for each facade event under way on the thread, which raw socket
 * that event belongs to. WithRawSocket consults this stack first, so calls made inside an event go
 * to that event's raw socket, and calls made elsewhere go to raw_, under rawLock_ when a pool is
 * used. CreateRawSocket copies the settings onto a fresh raw socket and wires its callbacks
 * through Raise. Raise drops the events of any muted raw socket, and ReleaseRawSocket mutes a raw
 * socket before giving it up.
 */
#include "lib/net/UBaseSocket.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "lib/base/UTBuffer.h"
#include "lib/net/USockets.h"
#include "lib/net/UTThreadedSocketPool.h"

namespace sentrova::net {

using dossiva::platform::net::wsClosed;
using dossiva::platform::net::wsConnected;
using dossiva::platform::net::wsListening;

namespace {

// The facade events running on this thread, innermost last, each with the raw
// socket its calls go to.
struct TEventFrame {
  const TBaseSocket* Facade;
  TRawSocket* Raw;
};

std::vector<TEventFrame>& EventFrames() {
  // Each thread has its own stack, so events running on a pool worker never see the owner thread's
  // frames.
  thread_local std::vector<TEventFrame> frames;
  return frames;
}

class TEventFrameScope {
 public:
  // The depth is taken before the push, so the destructor truncates back to it even if inner
  // frames were left behind by a throw.
  TEventFrameScope(const TBaseSocket& facade, TRawSocket& raw) : depth_(EventFrames().size()) {
    EventFrames().push_back({&facade, &raw});
  }
  ~TEventFrameScope() { EventFrames().resize(depth_); }
  TEventFrameScope(const TEventFrameScope&) = delete;
  TEventFrameScope& operator=(const TEventFrameScope&) = delete;

 private:
  std::size_t depth_;
};

// The facade's events on this thread go on with raw (an event's handler has
// reconnected or closed its facade for good).
void RetargetFrames(const TBaseSocket* facade, TRawSocket* raw) {
  // Every frame of the facade is updated, outer nested events included, so after a reconnect
  // inside a handler the rest of each of those events works on the new raw socket, or on nullptr
  // after a release.
  for (TEventFrame& frame : EventFrames())
    if (frame.Facade == facade) frame.Raw = raw;
}

}  // namespace

TBaseSocket::TBaseSocket(TThreadedSocketPool* socketPool) : socketPool_(socketPool) {}

TBaseSocket::~TBaseSocket() {
  // Releasing first mutes the raw socket, so any event still unwinding on this thread stops before
  // touching the facade again.
  ReleaseRawSocket();
  // A facade made later at this address is not this one.
  for (TEventFrame& frame : EventFrames())
    if (frame.Facade == this) frame.Facade = nullptr;
}

bool TBaseSocket::InEvent(TRawSocket*& raw) const {
  const auto& frames = EventFrames();
  // The search runs from the innermost frame outward, so a nested event of this facade wins over
  // the outer one.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (it->Facade != this) continue;
    raw = it->Raw;
    return true;
  }
  return false;
}

TRawSocket* TBaseSocket::RawSocket() const {
  return WithRawSocket([](TRawSocket* raw) { return raw; });
}

void TBaseSocket::Raise(TRawSocket& raw, TBaseSocket& self, const std::function<void()>& handler) {
  // The raw socket outlives its own events; the facade may not: it is touched
  // only while it still holds raw. An owner that lets raw go on another thread
  // waits for this event to end.
  if (raw.Muted()) return;
  TSocketEventScope scope;
  TEventFrameScope frame(self, raw);
  // Stays false unless OnBgException sets it, so an exception by itself never closes the socket.
  bool canClose = false;
  const auto failed = [&](const std::exception& e) {
    // Checked again because the handler may have released raw before throwing, and the facade may
    // then be gone.
    if (!raw.Muted()) Call(self.OnBgException, self, e, canClose);
  };
  try {
    handler();
    // On success the event ends here; only a caught exception reaches the close check below.
    return;
  } catch (const std::exception& e) {
    failed(e);
  } catch (...) {
    failed(std::runtime_error("unknown exception"));
  }
  // This is skipped when OnBgException let go of raw, since self may no longer exist.
  if (canClose && !raw.Muted()) self.Close();
}

void TBaseSocket::ReleaseRawSocket() {
  TRawSocket* raw = nullptr;
  std::unique_ptr<TRawSocket> owned;
  {
    std::lock_guard lock(rawLock_);
    // The swap happens under the lock, while the mute and free happen outside it, so an owner's
    // call blocked on rawLock_ never waits on the worker's destruction.
    raw = std::exchange(raw_, nullptr);
    owned = std::move(ownedRaw_);
  }
  // Calls made later in a running event of this facade see nullptr and answer neutral values,
  // rather than reaching the freed socket.
  RetargetFrames(this, nullptr);
  if (!raw) return;
  // From here on none of its events reaches this facade.
  raw->Mute();
  if (socketPool_) {
    // The worker frees it (on its own thread, once what runs there has returned).
    socketPool_->DestroySocket(raw);
  } else {
    FreeRawSocket(std::move(owned));
  }
  sslContext_.reset();  // a later UseSSL makes a new one
}

void TBaseSocket::CreateRawSocket() {
  // Releasing first guarantees that at most one raw socket is ever attached, and that the old
  // one's events stop before the new one exists.
  ReleaseRawSocket();
  // The context is made anew from the settings of this connect (SSLCALines may
  // have changed since UseSSL was set).
  sslContext_.reset();
  TRawSocket* raw = nullptr;
  std::unique_ptr<TRawSocket> owned;
  if (socketPool_) {
    raw = socketPool_->GetSocket();
    // When the pool hands out no socket, the facade stays without one, so Connect does nothing and
    // every query answers neutrally.
    if (!raw) return;
  } else {
    owned = std::make_unique<TRawSocket>();
    raw = owned.get();
  }
  // These settings are copied only now, so changes to the facade's fields take effect from the
  // next Connect or Listen.
  raw->Addr = Addr;
  raw->Port = Port;
  raw->LocalAddr = LocalAddr;
  raw->LocalPort = LocalPort;
  raw->Proto = Proto;
  raw->MultiCast = MultiCast;
  raw->MultiCastAddrStr = MultiCastAddrStr;
  raw->MultiCastIpTTL = MultiCastIpTTL;
  raw->ThreadedDnsLookup = ThreadedDnsLookup;
  raw->ReuseAddr = ReuseAddr;
  raw->SSLVerifyPeer = SSLVerifyPeer;
  raw->SSLPeerFingerprint = SSLPeerFingerprint;
  TAsyncSocket& socket = raw->Socket();
  // The lambda captures raw itself rather than reading raw_, so that Raise tests the mute state of
  // the socket the event actually came from.
  const auto forward = [this, raw](TErrorEvent TBaseSocket::*event) {
    return [this, raw, event](TAsyncSocket&, int code) {
      Raise(*raw, *this, [&] { Call(this->*event, *this, code); });
    };
  };
  socket.OnSessionConnected = forward(&TBaseSocket::OnSessionConnected);
  socket.OnSessionClosed = forward(&TBaseSocket::OnSessionClosed);
  socket.OnDataAvailable = forward(&TBaseSocket::OnDataAvailable);
  socket.OnDataSent = forward(&TBaseSocket::OnDataSent);
  socket.OnChangeState = [this, raw](TAsyncSocket&, TSocketState oldState, TSocketState newState) {
    Raise(*raw, *this, [&] { StateChanged(oldState, newState); });
  };
  // The sender is passed in by the raw socket, so the same muted-socket test applies to errors as
  // well.
  raw->OnError = [this](TRawSocket& sender) {
    Raise(sender, *this, [&] { Call(OnError, *this); });
  };
  socket.NoReceiveLoop = noReceiveLoop_;
  // TLS is configured before raw_ is published, and noReceiveLoop_ was already set, so no other
  // thread sees a half-prepared socket.
  ApplySSL(raw);
  // Set up before anyone else sees it.
  {
    std::lock_guard lock(rawLock_);
    raw_ = raw;
    ownedRaw_ = std::move(owned);
  }
  // A handler that reconnects during an event goes on with the new socket for the rest of that
  // event.
  RetargetFrames(this, raw);
}

void TBaseSocket::StateChanged(TSocketState oldState, TSocketState newState) {
  Call(OnChangeState, *this, oldState, newState);
}

void TBaseSocket::SetNoReceiveLoop(bool value) {
  // Kept in the facade and copied onto each new raw socket, unlike the buffer sizes set just
  // below.
  noReceiveLoop_ = value;
  WithRawSocket([value](TRawSocket* raw) {
    if (raw) raw->Socket().NoReceiveLoop = value;
  });
}

void TBaseSocket::SetRcvBufSize(int bytes) {
  WithRawSocket([bytes](TRawSocket* raw) {
    if (raw) raw->Socket().SetRcvBufSize(bytes);
  });
}

void TBaseSocket::SetSndBufSize(int bytes) {
  WithRawSocket([bytes](TRawSocket* raw) {
    if (raw) raw->Socket().SetSndBufSize(bytes);
  });
}

void TBaseSocket::SetUseSSL(bool value) {
  useSSL_ = value;
  WithRawSocket([this](TRawSocket* raw) { ApplySSL(raw); });
}

void TBaseSocket::ApplySSL(TRawSocket* raw) {
  // The context is made at most once per raw socket lifetime; both releasing and creating reset
  // it, so the next connect reads SSLCALines anew.
  if (useSSL_ && !sslContext_) sslContext_ = TSSLContextFactory::CreateSSLContext(SSLCALines);
  if (!raw) return;
  raw->UseSSL = useSSL_;
  if (useSSL_) raw->SetSSLContext(sslContext_);
}

void TBaseSocket::Connect() {
  // Cleared first, so a Connect that gets no raw socket still counts as a reopening.
  Closing = false;
  CreateRawSocket();
  WithRawSocket([this](TRawSocket* raw) {
    if (!raw) return;
    if (socketPool_) socketPool_->ConnectSocket(raw);
    else raw->Connect();
  });
}

void TBaseSocket::Close() {
  WithRawSocket([this](TRawSocket* raw) {
    if (!raw) return;
    // Set only when a raw socket exists; closing an unconnected facade leaves Closing untouched.
    Closing = true;
    if (socketPool_) socketPool_->DisconnectSocket(raw, false);
    else raw->Close();
  });
}

int TBaseSocket::Receive(void* buffer, int len) {
  return WithRawSocket([&](TRawSocket* raw) { return raw ? raw->Socket().Receive(buffer, len) : 0; });
}

std::string TBaseSocket::ReceiveStr() {
  return WithRawSocket([](TRawSocket* raw) {
    std::string text;
    if (!raw) return text;
    char buffer[4096];
    // Reads in 4096-byte pieces until Receive returns 0 or a negative value, so the result holds
    // everything that had arrived.
    for (int got; (got = raw->Socket().Receive(buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  });
}

int TBaseSocket::Send(const void* data, int len) {
  return WithRawSocket([&](TRawSocket* raw) { return raw ? raw->Socket().Send(data, len) : -1; });
}

// The size is cast to int, so data beyond INT_MAX bytes cannot be sent in one call.
int TBaseSocket::SendStr(const std::string& data) { return Send(data.data(), static_cast<int>(data.size())); }

std::string TBaseSocket::GetXAddr() const {
  return WithRawSocket([](TRawSocket* raw) { return raw ? raw->Socket().GetPeerAddr() : std::string(); });
}

int TBaseSocket::LastError() const {
  return WithRawSocket([](TRawSocket* raw) { return raw ? raw->Socket().LastError() : 0; });
}

bool TBaseSocket::IsSendBufferEmpty() const {
  return WithRawSocket([](TRawSocket* raw) { return raw ? raw->Socket().IsSendBufferEmpty() : true; });
}

TSocketState TBaseSocket::GetSocketState() const {
  return WithRawSocket([](TRawSocket* raw) { return raw ? raw->GetSocketState() : wsClosed; });
}

int TTCPSocket::Receive(sentrova::base::TBuffer* buffer) {
  int total = 0;
  for (int got; (got = TBaseSocket::Receive(scratch_.data(), static_cast<int>(scratch_.size()))) > 0;) {
    // A null buffer still drains the socket, and the bytes are counted but discarded.
    if (buffer) buffer->AppendBuffer(scratch_.data(), got);
    total += got;
  }
  return total;
}

TUDPSocket::TUDPSocket(TThreadedSocketPool* socketPool) : TBaseSocket(socketPool) { Proto = "udp"; }

void TUDPSocket::Listen() {
  CreateRawSocket();
  WithRawSocket([this](TRawSocket* raw) {
    if (!raw) return;
    if (SocketPool()) SocketPool()->ListenSocket(raw, false);
    else raw->Listen();
  });
}

int TUDPSocket::ReceiveFrom(void* buffer, int len, sockaddr* from, socklen_t* fromLen) {
  return WithRawSocket(
      [&](TRawSocket* raw) { return raw ? raw->Socket().ReceiveFrom(buffer, len, from, fromLen) : 0; });
}

int TUDPSocket::SendTo(const sockaddr* dest, socklen_t destLen, const void* data, int len) {
  return WithRawSocket([&](TRawSocket* raw) { return raw ? raw->Socket().SendTo(dest, destLen, data, len) : -1; });
}

void TUDPSocket::StateChanged(TSocketState oldState, TSocketState newState) {
  // The sizes go to whichever raw socket is current, so each fresh socket gets them on its first
  // entry into either state; 0x500000 is 5 MiB and 0x100000 is 1 MiB.
  if (newState == wsConnected || newState == wsListening) {
    SetRcvBufSize(kReceiveBufferSize);
    SetSndBufSize(kSendBufferSize);
  }
  TBaseSocket::StateChanged(oldState, newState);
}

}  // namespace sentrova::net

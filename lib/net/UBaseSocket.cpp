#include "lib/net/UBaseSocket.h"

#include <stdexcept>

#include "lib/base/UTBuffer.h"
#include "lib/net/USockets.h"
#include "lib/net/UTThreadedSocketPool.h"

namespace sentrova::net {

using dossiva::platform::net::wsClosed;
using dossiva::platform::net::wsConnected;
using dossiva::platform::net::wsListening;

TBaseSocket::TBaseSocket(TThreadedSocketPool* socketPool) : socketPool_(socketPool) {}

TBaseSocket::~TBaseSocket() { ReleaseRawSocket(); }

void TBaseSocket::Raise(TRawSocket& raw, TBaseSocket& self, const std::function<void()>& handler) {
  // The raw socket outlives its own events; the facade may not: it is touched
  // only while it still holds raw.
  if (raw.Muted()) return;
  TSocketEventScope scope;
  bool canClose = false;
  const auto failed = [&](const std::exception& e) {
    if (!raw.Muted()) Call(self.OnBgException, self, e, canClose);
  };
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    failed(e);
  } catch (...) {
    failed(std::runtime_error("unknown exception"));
  }
  if (canClose && !raw.Muted()) self.Close();
}

void TBaseSocket::ReleaseRawSocket() {
  if (!raw_) return;
  // From here on none of its events reaches this facade.
  raw_->Mute();
  if (socketPool_) {
    // The worker frees it (on its own thread, once what runs there has returned).
    socketPool_->DestroySocket(raw_);
  } else {
    FreeRawSocket(std::move(ownedRaw_));
  }
  raw_ = nullptr;
  sslContext_.reset();  // a later UseSSL makes a new one
}

void TBaseSocket::CreateRawSocket() {
  ReleaseRawSocket();
  // The context is made anew from the settings of this connect (SSLCALines may
  // have changed since UseSSL was set).
  sslContext_.reset();
  if (socketPool_) {
    raw_ = socketPool_->GetSocket();
    if (!raw_) return;
  } else {
    ownedRaw_ = std::make_unique<TRawSocket>();
    raw_ = ownedRaw_.get();
  }
  raw_->Addr = Addr;
  raw_->Port = Port;
  raw_->LocalAddr = LocalAddr;
  raw_->LocalPort = LocalPort;
  raw_->Proto = Proto;
  raw_->MultiCast = MultiCast;
  raw_->MultiCastAddrStr = MultiCastAddrStr;
  raw_->MultiCastIpTTL = MultiCastIpTTL;
  raw_->ThreadedDnsLookup = ThreadedDnsLookup;
  raw_->ReuseAddr = ReuseAddr;
  raw_->SSLVerifyPeer = SSLVerifyPeer;
  raw_->SSLPeerFingerprint = SSLPeerFingerprint;
  TRawSocket* raw = raw_;
  TAsyncSocket& socket = raw->Socket();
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
  raw->OnError = [this](TRawSocket& sender) {
    Raise(sender, *this, [&] { Call(OnError, *this); });
  };
  SetNoReceiveLoop(noReceiveLoop_);
  SetUseSSL(useSSL_);
}

void TBaseSocket::StateChanged(TSocketState oldState, TSocketState newState) {
  Call(OnChangeState, *this, oldState, newState);
}

void TBaseSocket::SetNoReceiveLoop(bool value) {
  noReceiveLoop_ = value;
  if (raw_) raw_->Socket().NoReceiveLoop = value;
}

void TBaseSocket::SetRcvBufSize(int bytes) {
  if (raw_) raw_->Socket().SetRcvBufSize(bytes);
}

void TBaseSocket::SetSndBufSize(int bytes) {
  if (raw_) raw_->Socket().SetSndBufSize(bytes);
}

void TBaseSocket::SetUseSSL(bool value) {
  useSSL_ = value;
  if (value && !sslContext_) sslContext_ = TSSLContextFactory::CreateSSLContext(SSLCALines);
  if (raw_) {
    raw_->UseSSL = value;
    if (value) raw_->SetSSLContext(sslContext_);
  }
}

void TBaseSocket::Connect() {
  Closing = false;
  CreateRawSocket();
  if (!raw_) return;
  if (socketPool_) socketPool_->ConnectSocket(raw_);
  else raw_->Connect();
}

void TBaseSocket::Close() {
  if (!raw_) return;
  Closing = true;
  if (socketPool_) socketPool_->DisconnectSocket(raw_, false);
  else raw_->Close();
}

int TBaseSocket::Receive(void* buffer, int len) { return raw_ ? raw_->Socket().Receive(buffer, len) : 0; }

std::string TBaseSocket::ReceiveStr() {
  if (!raw_) return {};
  std::string text;
  char buffer[4096];
  for (int got; (got = raw_->Socket().Receive(buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

int TBaseSocket::Send(const void* data, int len) { return raw_ ? raw_->Socket().Send(data, len) : -1; }

int TBaseSocket::SendStr(const std::string& data) {
  return raw_ ? raw_->Socket().Send(data.data(), static_cast<int>(data.size())) : -1;
}

std::string TBaseSocket::GetXAddr() const { return raw_ ? raw_->Socket().GetPeerAddr() : std::string(); }
int TBaseSocket::LastError() const { return raw_ ? raw_->Socket().LastError() : 0; }
bool TBaseSocket::IsSendBufferEmpty() const { return raw_ ? raw_->Socket().IsSendBufferEmpty() : true; }
TSocketState TBaseSocket::GetSocketState() const { return raw_ ? raw_->GetSocketState() : wsClosed; }

int TTCPSocket::Receive(sentrova::base::TBuffer* buffer) {
  int total = 0;
  for (int got; (got = TBaseSocket::Receive(scratch_.data(), static_cast<int>(scratch_.size()))) > 0;) {
    if (buffer) buffer->AppendBuffer(scratch_.data(), got);
    total += got;
  }
  return total;
}

TUDPSocket::TUDPSocket(TThreadedSocketPool* socketPool) : TBaseSocket(socketPool) { Proto = "udp"; }

void TUDPSocket::Listen() {
  CreateRawSocket();
  if (!RawSocket()) return;
  if (SocketPool()) SocketPool()->ListenSocket(RawSocket(), false);
  else RawSocket()->Listen();
}

int TUDPSocket::ReceiveFrom(void* buffer, int len, sockaddr* from, socklen_t* fromLen) {
  return RawSocket() ? RawSocket()->Socket().ReceiveFrom(buffer, len, from, fromLen) : 0;
}

int TUDPSocket::SendTo(const sockaddr* dest, socklen_t destLen, const void* data, int len) {
  return RawSocket() ? RawSocket()->Socket().SendTo(dest, destLen, data, len) : -1;
}

void TUDPSocket::StateChanged(TSocketState oldState, TSocketState newState) {
  if (newState == wsConnected || newState == wsListening) {
    SetRcvBufSize(kReceiveBufferSize);
    SetSndBufSize(kSendBufferSize);
  }
  TBaseSocket::StateChanged(oldState, newState);
}

}  // namespace sentrova::net

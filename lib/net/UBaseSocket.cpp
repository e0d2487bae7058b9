#include "lib/net/UBaseSocket.h"

#include <stdexcept>

#include "lib/base/UTBuffer.h"

namespace sentrova::net {

using dossiva::platform::net::wsClosed;

TBaseSocket::~TBaseSocket() { ReleaseRawSocket(); }

void TBaseSocket::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    bool canClose = false;
    if (OnBgException) OnBgException(*this, e, canClose);
    if (canClose) Close();
  } catch (...) {
    bool canClose = false;
    const std::runtime_error unknown("unknown exception");
    if (OnBgException) OnBgException(*this, unknown, canClose);
    if (canClose) Close();
  }
}

void TBaseSocket::ReleaseRawSocket() {
  if (!raw_) return;
  TAsyncSocket& socket = raw_->Socket();
  socket.OnSessionConnected = nullptr;
  socket.OnSessionClosed = nullptr;
  socket.OnChangeState = nullptr;
  socket.OnDataAvailable = nullptr;
  socket.OnDataSent = nullptr;
  raw_.reset();
}

void TBaseSocket::CreateRawSocket() {
  ReleaseRawSocket();
  raw_ = std::make_unique<TRawSocket>();
  raw_->Addr = Addr;
  raw_->Port = Port;
  raw_->LocalAddr = LocalAddr;
  raw_->LocalPort = LocalPort;
  raw_->Proto = Proto;
  raw_->ThreadedDnsLookup = ThreadedDnsLookup;
  raw_->ReuseAddr = ReuseAddr;
  TAsyncSocket& socket = raw_->Socket();
  const auto forward = [this](TErrorEvent TBaseSocket::*event) {
    return [this, event](TAsyncSocket&, int code) {
      Guarded([&] {
        if (this->*event) (this->*event)(*this, code);
      });
    };
  };
  socket.OnSessionConnected = forward(&TBaseSocket::OnSessionConnected);
  socket.OnSessionClosed = [this](TAsyncSocket&, int code) {
    Guarded([&] {
      if (OnSessionClosed) OnSessionClosed(*this, code);
    });
    if (code != 0 && OnError) Guarded([&] { OnError(*this); });
  };
  socket.OnDataAvailable = forward(&TBaseSocket::OnDataAvailable);
  socket.OnDataSent = forward(&TBaseSocket::OnDataSent);
  socket.OnChangeState = [this](TAsyncSocket&, TSocketState oldState, TSocketState newState) {
    Guarded([&] { StateChanged(oldState, newState); });
  };
}

void TBaseSocket::StateChanged(TSocketState oldState, TSocketState newState) {
  if (OnChangeState) OnChangeState(*this, oldState, newState);
}

void TBaseSocket::Connect() {
  Closing = false;
  CreateRawSocket();
  raw_->Connect();
}

void TBaseSocket::Close() {
  if (!raw_) return;
  Closing = true;
  raw_->Socket().Close();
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

}  // namespace sentrova::net

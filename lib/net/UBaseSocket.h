#pragma once
// TBaseSocket and TTCPSocket: the socket facades the rest of the library uses.
// A facade owns at most one raw socket at a time, made afresh on each Connect;
// the raw socket and all its events live on the thread that called Connect, which
// must dispatch its messages. Without a raw socket every operation answers a
// neutral value.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "lib/net/UListsLibrary.h"
#include "lib/net/URawSocket.h"

namespace sentrova::base {
class TBuffer;
}

namespace sentrova::net {

class TBaseSocket {
 public:
  using TErrorEvent = std::function<void(TBaseSocket& sender, int errCode)>;
  using TStateEvent = std::function<void(TBaseSocket& sender, TSocketState oldState, TSocketState newState)>;
  using TNotifyEvent = std::function<void(TBaseSocket& sender)>;
  using TBgExceptionEvent = std::function<void(TBaseSocket& sender, const std::exception& e, bool& canClose)>;

  TBaseSocket() = default;
  virtual ~TBaseSocket();
  TBaseSocket(const TBaseSocket&) = delete;
  TBaseSocket& operator=(const TBaseSocket&) = delete;

  std::string Addr = "0.0.0.0";
  std::string Port;
  std::string LocalAddr = "0.0.0.0";
  std::string LocalPort = "0";
  std::string Proto = "tcp";
  bool ThreadedDnsLookup = true;
  bool ReuseAddr = false;
  // Set by Close, cleared by Connect: a close was asked for.
  bool Closing = false;
  // Whoever created the socket and handles its events; not owned.
  void* Owner = nullptr;

  TErrorEvent OnSessionConnected;
  TErrorEvent OnSessionClosed;
  TStateEvent OnChangeState;
  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  // The connection ended with an error (raised after OnSessionClosed).
  TNotifyEvent OnError;
  // An exception from one of this socket's event handlers. canClose is False on
  // entry; the handler's answer decides whether the socket closes.
  TBgExceptionEvent OnBgException;

  TRawSocket* RawSocket() const { return raw_.get(); }

  void Connect();
  void Close();

  int Receive(void* buffer, int len);
  std::string ReceiveStr();
  int Send(const void* data, int len);
  int SendStr(const std::string& data);
  std::string GetXAddr() const;
  int LastError() const;
  bool IsSendBufferEmpty() const;
  TSocketState GetSocketState() const;

 protected:
  virtual void StateChanged(TSocketState oldState, TSocketState newState);

 private:
  void CreateRawSocket();
  void ReleaseRawSocket();
  // Runs an event handler; an exception goes to OnBgException.
  void Guarded(const std::function<void()>& handler);

  std::unique_ptr<TRawSocket> raw_;
};

class TTCPSocket : public TBaseSocket {
 public:
  using TBaseSocket::Receive;
  // Reads everything that has arrived, in pieces of up to 64 KiB, appending each
  // to buffer when one is given; the number of bytes read.
  int Receive(sentrova::base::TBuffer* buffer);

 private:
  std::array<std::uint8_t, 65536> scratch_{};
};

using TTCPSocketList = TSortedObjectList<TTCPSocket>;

}  // namespace sentrova::net

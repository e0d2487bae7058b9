#pragma once
// The TLS settings every socket of the library shares, and the factory that
// makes TLS contexts from them.
//
// TSocketServer listens on TCP and TLS ports; TServerSocketClient is a connection
// it accepted.
//
// TSSLSettings holds one set of values per process: set them before the first
// TLS socket or listener starts. The certificate material is read from the keys
// folder once, by the first CreateSSLContext: "SSLCert", "SSLKey" and
// "SSLRootCert", then "SSLCertificate.qcf" (the certificate-file store), whose
// values win over the single files.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/net/USSLVersion.h"
#include "platform/net/AsyncSocket.h"
#include "platform/net/SslContext.h"

namespace sentrova::net {

using dossiva::platform::net::TSslContext;

// The platform's version value of the same name; any other value is the highest.
dossiva::platform::net::TSslVersion SSLVersionOf(TSSLVersionMethod method);

// The cipher list used while TSSLSettings::CipherList is empty.
inline constexpr const char* kDefaultSSLCipherList = "HIGH:!aNULL:!eNULL:!RC4:!3DES:!MD5";

class TSSLSettings {
 public:
  using TBytes = std::vector<std::uint8_t>;

  // Folder of the certificate files; empty: the program's folder.
  static std::string KeysRoot;
  // Empty: kDefaultSSLCipherList.
  static std::string CipherList;
  // Key-exchange groups; empty: the TLS library's default.
  static std::string CryptoGroups;
  static TSSLVersionMethod MinVersion;
  static TSSLVersionMethod MaxVersion;

  // KeysRoot, or the program's folder, with a trailing "/".
  static std::string GetKeysRoot();

  // The PEM material, read on first use (see the unit's comment).
  static TBytes Certificate();
  static TBytes PrivateKey();
  static TBytes RootCertificate();
  static bool Loaded();
  // Reads the material now if it has not been read (thread-safe; once).
  static void LoadCertificates();
  // Back to the state at start-up: defaults, nothing loaded.
  static void Reset();
};

class TSSLContextFactory {
 public:
  // A new context from TSSLSettings, owned by the caller, also trusting the CA
  // certificates of extraCALines (PEM). Not built yet: a socket builds it when
  // it first speaks TLS.
  static std::unique_ptr<TSslContext> CreateSSLContext(std::string_view extraCALines = {});
};

}  // namespace sentrova::net

namespace sentrova::base {
class TDeferredExecute;
}

namespace sentrova::net {

using dossiva::platform::net::TAsyncSocket;
using dossiva::platform::net::TSocketState;

class TSocketServer;

// A connection accepted by a TSocketServer. Its bytes count in the shared
// traffic totals; sends queue for the owning loop as a raw socket's do.
class TServerSocketClient {
 public:
  using TErrorEvent = std::function<void(TServerSocketClient& sender, int errCode)>;
  using TNotifyEvent = std::function<void(TServerSocketClient& sender)>;

  TServerSocketClient(TSocketServer& server, std::unique_ptr<TAsyncSocket> socket);
  // Raises OnClientDestroy first.
  ~TServerSocketClient();
  TServerSocketClient(const TServerSocketClient&) = delete;
  TServerSocketClient& operator=(const TServerSocketClient&) = delete;

  TErrorEvent OnDataAvailable;
  TErrorEvent OnDataSent;
  TNotifyEvent OnClientDestroy;

  // The server that accepted it; none once it has been released from it.
  TSocketServer* Server() const { return server_; }
  TAsyncSocket& Socket() { return *socket_; }

  // Queues the bytes (any thread); 0 unless connected.
  int Send(const void* data, int len);
  int SendStr(const std::string& data);
  bool IsSendBufferEmpty() const;
  int Receive(void* buffer, int len);
  std::string ReceiveStr();
  std::string GetPeerAddr() const;
  std::string GetPeerPort() const;
  TSocketState State() const;
  bool SslActive() const;
  void Close();

  // A client released from its server may move between thread loops. Attach:
  // False when it already has a loop. Detach: only on the owning thread.
  bool ThreadAttach();
  bool ThreadDetach();

 private:
  friend class TSocketServer;
  TSocketServer* server_;
  std::unique_ptr<TAsyncSocket> socket_;
};

// A listening socket on one plain TCP port and, optionally, one TLS port, on
// 0.0.0.0 and, where the system has IPv6, on "::" as well. It owns the
// connections it accepts until they close (they are freed after
// OnClientDisconnect, from the loop) or are released. Everything runs on the
// thread that calls StartListen. Its handlers and those of its clients may stop
// the listeners or free the server: what is still running is freed from the
// loop once the event has returned.
class TSocketServer {
 public:
  using TClientEvent = std::function<void(TSocketServer& sender, TServerSocketClient& client, int errCode)>;

  TSocketServer();
  ~TSocketServer();
  TSocketServer(const TSocketServer&) = delete;
  TSocketServer& operator=(const TSocketServer&) = delete;

  int ListenPort = 0;
  // 0: no TLS port.
  int SSLListenPort = 0;
  bool ReuseAddr = false;

  // A connection was accepted (for TLS, its handshake then runs; a failed one
  // closes it). Set the client's events here.
  TClientEvent OnClientConnect;
  // A connection closed; the client is freed after this returns.
  TClientEvent OnClientDisconnect;

  // Made by the first StartListen with a TLS port and kept.
  TSslContext* SSLContext() const { return sslContext_.get(); }

  // Opens every listener; raises ESocketError (and leaves none open) when one
  // cannot be opened.
  void StartListen();
  // Closes every listening socket; accepted connections stay.
  void StopListen();
  bool IsListening() const;

  int ListenerCount() const { return static_cast<int>(listeners_.size()); }
  const std::string& ListenerAddr(int index) const;
  // The port the listener is bound to (the system's choice for port 0).
  int ListenerPort(int index) const;
  bool ListenerSSL(int index) const;

  int ClientCount() const { return static_cast<int>(clients_.size()); }
  TServerSocketClient& Client(int index) const { return *clients_.at(static_cast<std::size_t>(index)); }
  // Hands the client over to the caller: the server forgets it.
  std::unique_ptr<TServerSocketClient> ReleaseClient(TServerSocketClient& client);

 private:
  friend class TServerSocketClient;
  struct TListener;
  void Accepted(TListener& listener);
  void Closed(TServerSocketClient& client, int errCode);

  std::vector<std::unique_ptr<TListener>> listeners_;
  std::vector<std::unique_ptr<TServerSocketClient>> clients_;
  std::unique_ptr<TSslContext> sslContext_;
  std::unique_ptr<sentrova::base::TDeferredExecute> deferred_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once the server is going
};

}  // namespace sentrova::net

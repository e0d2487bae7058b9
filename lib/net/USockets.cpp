/*
 * Holds the process-wide TLS settings and builds TLS contexts from them, and runs a TCP server
 * whose accepted connections are wrapped as clients. The certificate, private key and root
 * certificate are read lazily, once, from files under the keys root, and are cached until Reset.
 * TSocketServer listens on the IPv4 and, where available, IPv6 any-address. When a listener
 * signals, the server accepts every pending connection as an owned client and reports it. When a
 * client closes, the server reports it, releases it and frees it from the loop. The shared alive_
 * flag lets the server see, after each call-out, whether a handler has freed it.
 */
#include "lib/net/USockets.h"

#include <filesystem>
#include <mutex>

#include "base/Settings.h"
#include "lib/base/UFileSystem.h"
#include "lib/base/UDeferredExecute.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/net/URawSocket.h"
#include "lib/net/URawSocketSettings.h"
#include "platform/net/SocketErrors.h"

namespace sentrova::net {

using dossiva::platform::net::TSslVersion;

// Maps each library bound to the platform bound of the same name. sslVerMax, and any value outside
// the enumerators, fall through to sslVerMax.
TSslVersion SSLVersionOf(TSSLVersionMethod method) {
  switch (method) {
    case TSSLVersionMethod::sslVerSSL3: return TSslVersion::sslVerSSL3;
    case TSSLVersionMethod::sslVerTLS1: return TSslVersion::sslVerTLS1;
    case TSSLVersionMethod::sslVerTLS1_1: return TSslVersion::sslVerTLS1_1;
    case TSSLVersionMethod::sslVerTLS1_2: return TSslVersion::sslVerTLS1_2;
    case TSSLVersionMethod::sslVerTLS1_3: return TSslVersion::sslVerTLS1_3;
    case TSSLVersionMethod::sslVerMax: break;
  }
  return TSslVersion::sslVerMax;
}

std::string TSSLSettings::KeysRoot;
std::string TSSLSettings::CipherList;
std::string TSSLSettings::CryptoGroups;
// Reset restores these same two defaults, so the two places must be kept in step.
TSSLVersionMethod TSSLSettings::MinVersion = TSSLVersionMethod::sslVerTLS1_2;
TSSLVersionMethod TSSLSettings::MaxVersion = TSSLVersionMethod::sslVerMax;

namespace {

// Process-wide cache of the key material, guarded by Lock. Loaded records that the files were
// read, even when none was found.
struct TMaterial {
  std::mutex Lock;
  bool Loaded = false;
  TSSLSettings::TBytes Certificate, PrivateKey, RootCertificate;
};

TMaterial& Material() {
  static TMaterial material;
  return material;
}

// Only a successful read replaces into. A missing file, a path that is not a regular file, or a
// failed read leaves the earlier bytes as they were.
void ReadIfPresent(const std::string& fileName, TSSLSettings::TBytes& into) {
  if (!std::filesystem::is_regular_file(fileName)) return;
  TSSLSettings::TBytes data;
  if (sentrova::base::ReadFileBytes(fileName, data)) into = std::move(data);
}

// The context takes the material as text, so the bytes are copied verbatim.
std::string AsText(const TSSLSettings::TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Returns KeysRoot when it is set, otherwise the program folder, always ending in '/' so that file
// names can be appended. For example, "keys" becomes "keys/", "keys/" stays as it is, and an empty
// folder gives "/".
std::string TSSLSettings::GetKeysRoot() {
  std::string root = KeysRoot.empty() ? dossiva::base::ProgramFolder().string() : KeysRoot;
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

// The lock is held for the whole read, so concurrent first callers read the files only once. Once
// Loaded is set, changes to the files are not seen until Reset.
void TSSLSettings::LoadCertificates() {
  TMaterial& material = Material();
  std::lock_guard lock(material.Lock);
  if (material.Loaded) return;
  const std::string root = GetKeysRoot();
  ReadIfPresent(root + "SSLCert", material.Certificate);
  ReadIfPresent(root + "SSLKey", material.PrivateKey);
  ReadIfPresent(root + "SSLRootCert", material.RootCertificate);
  const std::string store = root + "SSLCertificate.qcf";
  if (std::filesystem::is_regular_file(store)) {
    TBytes key, cert, rootCert;
    sentrova::base::TSSLKeyStore::ReadCertificateFileData(store, key, cert, rootCert);
    // What the store holds wins over the single files.
    if (!key.empty()) material.PrivateKey = std::move(key);
    if (!cert.empty()) material.Certificate = std::move(cert);
    if (!rootCert.empty()) material.RootCertificate = std::move(rootCert);
  }
  // Set even when nothing was found, so missing files are not looked for again until Reset.
  material.Loaded = true;
}

// Returns a copy taken under the lock, so the caller holds no reference into the shared cache. The
// two accessors that follow work the same way.
TSSLSettings::TBytes TSSLSettings::Certificate() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().Certificate;
}

TSSLSettings::TBytes TSSLSettings::PrivateKey() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().PrivateKey;
}

TSSLSettings::TBytes TSSLSettings::RootCertificate() {
  LoadCertificates();
  std::lock_guard lock(Material().Lock);
  return Material().RootCertificate;
}

// Only reports the state; it does not trigger the load.
bool TSSLSettings::Loaded() {
  std::lock_guard lock(Material().Lock);
  return Material().Loaded;
}

// Restores the defaults and drops the cached material, so the next accessor reads the files again,
// under the KeysRoot that is current then.
void TSSLSettings::Reset() {
  KeysRoot.clear();
  CipherList.clear();
  CryptoGroups.clear();
  MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  MaxVersion = TSSLVersionMethod::sslVerMax;
  TMaterial& material = Material();
  std::lock_guard lock(material.Lock);
  material.Loaded = false;
  material.Certificate.clear();
  material.PrivateKey.clear();
  material.RootCertificate.clear();
}

// An empty CipherList falls back to kDefaultSSLCipherList, while an empty CryptoGroups is passed
// on as empty.
std::unique_ptr<TSslContext> TSSLContextFactory::CreateSSLContext(std::string_view extraCALines) {
  auto context = std::make_unique<TSslContext>();
  context->CipherList = TSSLSettings::CipherList.empty() ? kDefaultSSLCipherList : TSSLSettings::CipherList;
  context->Groups = TSSLSettings::CryptoGroups;
  context->MinVersion = SSLVersionOf(TSSLSettings::MinVersion);
  context->MaxVersion = SSLVersionOf(TSSLSettings::MaxVersion);
  TSSLSettings::LoadCertificates();
  context->CertificateLines = AsText(TSSLSettings::Certificate());
  context->PrivateKeyLines = AsText(TSSLSettings::PrivateKey());
  context->CALines = AsText(TSSLSettings::RootCertificate());
  // Extra lines follow the root certificate after a newline. Root text "A" with extra "B" gives
  // "A\nB"; with no root certificate, the result is "\nB".
  if (!extraCALines.empty()) (context->CALines += '\n') += extraCALines;
  return context;
}

// ---- TServerSocketClient

TServerSocketClient::TServerSocketClient(TSocketServer& server, std::unique_ptr<TAsyncSocket> socket)
    : server_(&server), socket_(std::move(socket)) {
  CountTraffic(*socket_);
  // Each forwarded event runs inside a TSocketEventScope, so a handler that frees this client or
  // the server defers the freeing until the event has returned.
  socket_->OnDataAvailable = [this](TAsyncSocket&, int errCode) {
    TSocketEventScope scope;
    Call(OnDataAvailable, *this, errCode);
  };
  socket_->OnDataSent = [this](TAsyncSocket&, int errCode) {
    TSocketEventScope scope;
    Call(OnDataSent, *this, errCode);
  };
  // Reaches the server only while server_ is set; ReleaseClient and the server's destructor clear
  // it, so a released client's close is reported to no server.
  socket_->OnSessionClosed = [this](TAsyncSocket&, int errCode) {
    TSocketEventScope scope;
    if (server_) server_->Closed(*this, errCode);
  };
}

TServerSocketClient::~TServerSocketClient() {
  if (OnClientDestroy) OnClientDestroy(*this);
}

int TServerSocketClient::Send(const void* data, int len) { return socket_->Send(data, len); }
int TServerSocketClient::SendStr(const std::string& data) {
  return socket_->Send(data.data(), static_cast<int>(data.size()));
}
bool TServerSocketClient::IsSendBufferEmpty() const { return socket_->IsSendBufferEmpty(); }
int TServerSocketClient::Receive(void* buffer, int len) { return socket_->Receive(buffer, len); }

std::string TServerSocketClient::ReceiveStr() {
  std::string text;
  char buffer[4096];
  // Reads 4096-byte chunks until Receive answers 0 or less. It returns everything readable now; an
  // error and having no data both simply end the loop.
  for (int got; (got = socket_->Receive(buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

std::string TServerSocketClient::GetPeerAddr() const { return socket_->GetPeerAddr(); }
std::string TServerSocketClient::GetPeerPort() const { return socket_->GetPeerPort(); }
TSocketState TServerSocketClient::State() const { return socket_->State(); }
bool TServerSocketClient::SslActive() const { return socket_->SslActive(); }
void TServerSocketClient::Close() { socket_->Close(); }

bool TServerSocketClient::ThreadAttach() {
  // A client still owned by a server cannot change threads; exceptions from the platform become
  // false.
  if (server_) return false;
  try {
    return socket_->ThreadAttach();
  } catch (...) {
    return false;
  }
}

bool TServerSocketClient::ThreadDetach() {
  if (server_) return false;
  try {
    return socket_->ThreadDetach();
  } catch (...) {
    return false;
  }
}

// ---- TSocketServer

struct TSocketServer::TListener {
  std::string Addr;
  // The configured port; ListenerPort reports the port actually bound.
  int Port = 0;
  bool SSL = false;
  TAsyncSocket Socket;
};

TSocketServer::TSocketServer() : deferred_(std::make_unique<sentrova::base::TDeferredExecute>()) {}

// alive_ is cleared first, so that Accepted or Closed running lower on this thread's stack stop
// after their call-out. Each client's server_ is cleared so its later events no longer reach this
// server.
TSocketServer::~TSocketServer() {
  *alive_ = false;
  StopListen();
  deferred_.reset();  // frees what it still holds unrun
  // Freed from one of their own events, they go once it has returned.
  const bool inEvent = TSocketEventScope::Active();
  for (auto& client : clients_) {
    client->server_ = nullptr;
    if (inEvent) client->Close();  // nothing more arrives for it
    FreeAfterSocketEvents(std::shared_ptr<TServerSocketClient>(std::move(client)));
  }
  clients_.clear();
}

// All listeners are created and set listening before listeners_ is replaced. A failure throws and
// leaves listeners_ empty, because StopListen ran first.
void TSocketServer::StartListen() {
  StopListen();
  std::vector<std::unique_ptr<TListener>> listeners;
  const auto add = [&](const char* addr, int port, bool ssl) {
    auto listener = std::make_unique<TListener>();
    listener->Addr = addr;
    listener->Port = port;
    listener->SSL = ssl;
    listeners.push_back(std::move(listener));
  };
  add("0.0.0.0", ListenPort, false);
  if (SSLListenPort > 0) add("0.0.0.0", SSLListenPort, true);
  if (dossiva::platform::net::IsIPv6Available()) {
    add("::", ListenPort, false);
    if (SSLListenPort > 0) add("::", SSLListenPort, true);
  }
  // The TLS context is created once and kept across restarts.
  if (SSLListenPort > 0 && !sslContext_) sslContext_ = TSSLContextFactory::CreateSSLContext();
  for (auto& listener : listeners) {
    TAsyncSocket& socket = listener->Socket;
    socket.LocalAddr = listener->Addr;
    socket.LocalPort = std::to_string(listener->Port);
    socket.ReuseAddr = ReuseAddr;
    socket.TcpNoDelay = UseTcpNoDelay();  // passed on to the connections it accepts
    // The listener lives on the heap, so this pointer stays valid when the vector is moved into
    // listeners_.
    TListener* target = listener.get();
    socket.OnSessionAvailable = [this, target](TAsyncSocket&) {
      TSocketEventScope scope;
      Accepted(*target);
    };
    // Those opened before a failure close with the vector.
    if (const int error = socket.Listen()) throw dossiva::platform::net::ESocketError(error, "Listen");
  }
  listeners_ = std::move(listeners);
}

void TSocketServer::StopListen() {
  // A listener whose own event stops it goes once that event has returned.
  for (auto& listener : listeners_) {
    // The object itself may outlive this call through FreeAfterSocketEvents.
    listener->Socket.Close();  // the port is free again at once
    FreeAfterSocketEvents(std::shared_ptr<TListener>(std::move(listener)));
  }
  listeners_.clear();
}

bool TSocketServer::IsListening() const {
  // Checks only the first listener, the plain IPv4 one.
  return !listeners_.empty() && listeners_.front()->Socket.State() == dossiva::platform::net::wsListening;
}

const std::string& TSocketServer::ListenerAddr(int index) const {
  return listeners_.at(static_cast<std::size_t>(index))->Addr;
}
int TSocketServer::ListenerPort(int index) const {
  // Reports the bound port; with ListenPort 0, this is the port the system chose. at throws for an
  // index out of range.
  return listeners_.at(static_cast<std::size_t>(index))->Socket.BoundPort();
}
bool TSocketServer::ListenerSSL(int index) const { return listeners_.at(static_cast<std::size_t>(index))->SSL; }

void TSocketServer::Accepted(TListener& listener) {
  const std::shared_ptr<bool> alive = alive_;
  // Accepts until Accept answers null, taking every pending connection for one signal. TLS
  // listeners hand over the server's context.
  while (auto socket = listener.Socket.Accept(listener.SSL ? sslContext_.get() : nullptr)) {
    // The client is owned before the handler runs, and its reference stays valid because it lives
    // on the heap.
    clients_.push_back(std::make_unique<TServerSocketClient>(*this, std::move(socket)));
    TServerSocketClient& client = *clients_.back();
    Call(OnClientConnect, *this, client, 0);
    // The handler may have freed the server (the listener then waits on this
    // thread's loop, closed).
    if (!*alive) return;
  }
}

void TSocketServer::Closed(TServerSocketClient& client, int errCode) {
  const std::shared_ptr<bool> alive = alive_;
  // The handler runs first, while the client is still owned and its socket can still be read.
  Call(OnClientDisconnect, *this, client, errCode);
  if (!*alive) return;  // the handler freed the server, and with it the client
  // Freed from the loop: the client's own event is still on the stack.
  auto released = ReleaseClient(client);
  // Null when the client is no longer in clients_, for instance when the handler already released
  // it; there is then nothing to free here.
  if (!released) return;
  std::shared_ptr<TServerSocketClient> owner(std::move(released));
  // etPost runs the release later from the loop, once the client's close event has returned.
  deferred_->Execute([owner]() mutable { owner.reset(); }, sentrova::base::TExecuteType::etPost);
}

// Linear search by address. The released client no longer reaches this server; null means this
// server does not own it.
std::unique_ptr<TServerSocketClient> TSocketServer::ReleaseClient(TServerSocketClient& client) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->get() != &client) continue;
    auto released = std::move(*it);
    clients_.erase(it);
    released->server_ = nullptr;
    return released;
  }
  return nullptr;
}

}  // namespace sentrova::net

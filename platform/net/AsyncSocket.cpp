/*
 * A non-blocking TCP and UDP socket driven by the io_context of a thread's message loop, with
 * optional TLS through OpenSSL memory BIOs. TAsyncSocket is the facade; its loop-side state lives
 * in a TImpl that pending waits keep alive through shared_from_this, and an epoch counter makes
 * callbacks of an ended connection do nothing. A send from any thread appends to TShared::Queued
 * under its mutex and posts one Kick; Flush moves the queue into out_, encrypting when TLS is on,
 * and WriteOut sends it. Read readiness raises OnDataAvailable, and the owner pulls bytes with
 * Receive. ThreadDetach and ThreadAttach hand the descriptor, unsent bytes and TLS state to a
 * fresh TImpl through MoveTo, leaving the old one without an owner.
 */
#include "platform/net/AsyncSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "base/Encoding.h"
#include "platform/messages/MessageLoop.h"
#include "platform/net/SocketErrors.h"
#include "platform/net/detail/TlsContext.h"

namespace dossiva::platform::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

namespace {

// MSG_DONTWAIT keeps a send from blocking the loop; MSG_NOSIGNAL makes a closed peer give EPIPE
// instead of SIGPIPE.
constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
// Cipher bytes read per recv in PullCipher, taken on the stack.
constexpr std::size_t kChunk = 65536;

int ErrorNumber(const boost::system::error_code& ec) {
  if (!ec) return 0;
  // An end of stream reported as an error is mapped to a reset connection.
  if (ec == asio::error::eof) return WSAECONNRESET;
  return SocketErrorFromErrno(ec.value());
}

// EINTR is treated like would-block: the caller waits for the next readiness instead of failing.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool ParsePort(const std::string& port, unsigned short& value) {
  unsigned parsed = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed);
  // The whole text must be a number up to 65535: "80x", "70000", "-1" and "" all fail.
  if (error != std::errc{} || end != port.data() + port.size() || parsed > 65535) return false;
  value = static_cast<unsigned short>(parsed);
  return true;
}

bool ParseAddress(const std::string& addr, const std::string& port, asio::ip::address& address,
                  unsigned short& portValue) {
  boost::system::error_code ec;
  address = asio::ip::make_address(addr, ec);
  return !ec && ParsePort(port, portValue);
}

// The local end a socket that connects to remote binds first, from localAddr
// and localPort: none (nothing bound) when they name neither an address nor a
// port (an empty text names none); an unspecified address is any address of
// remote's family. 0, or the error that refuses them: WSAEINVAL for a text that
// is no address or port, WSAEAFNOSUPPORT for an address of the other family.
template <typename Endpoint>
int LocalEndFor(const Endpoint& remote, const std::string& localAddr, const std::string& localPort,
                std::optional<Endpoint>& local) {
  local.reset();
  asio::ip::address address;
  unsigned short port = 0;
  // Empty texts become the unspecified address and port 0, which return 0 with nothing bound. With
  // localAddr "" and localPort "5000" and an IPv6 remote, the address becomes the IPv6 any address
  // and the socket binds port 5000.
  if (!ParseAddress(localAddr.empty() ? "0.0.0.0" : localAddr, localPort.empty() ? "0" : localPort, address, port))
    return WSAEINVAL;
  const bool v6 = remote.address().is_v6();
  if (address.is_unspecified()) {
    if (port == 0) return 0;
    address = v6 ? asio::ip::address(asio::ip::address_v6::any()) : asio::ip::address(asio::ip::address_v4::any());
  }
  if (address.is_v6() != v6) return WSAEAFNOSUPPORT;
  local.emplace(address, port);
  return 0;
}

// The bytes of a fingerprint written in hexadecimal, pairs optionally apart by
// ":" or blanks; empty for any other text.
std::string FingerprintBytes(const std::string& text) {
  std::string bytes;
  int high = -1;
  for (const char c : text) {
    const int value = dossiva::base::HexDigitValue(c);
    if (value < 0) {
      // A separator is allowed only between pairs: "A:B" gives empty, and so does any other
      // character.
      if (high >= 0 || (c != ':' && c != ' ')) return {};
      continue;
    }
    if (high < 0) {
      high = value;
    } else {
      // "AB:cd 01" yields the three bytes 0xAB, 0xCD and 0x01.
      bytes += static_cast<char>(high << 4 | value);
      high = -1;
    }
  }
  // An odd digit count such as "ABC" leaves a half byte, so the whole text is refused.
  return high < 0 ? bytes : std::string();
}

bool FingerprintMatches(X509* cert, const std::string& wanted) {
  const std::string bytes = FingerprintBytes(wanted);
  // A 20-byte fingerprint is taken as SHA-1 and a 32-byte one as SHA-256; any other length,
  // including the empty result of bad text, matches nothing.
  const EVP_MD* md = bytes.size() == 20 ? EVP_sha1() : bytes.size() == 32 ? EVP_sha256() : nullptr;
  if (!cert || !md) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!X509_digest(cert, md, digest, &length)) return false;
  // The length check comes first, so memcmp never reads past the digest.
  return bytes.size() == length && std::memcmp(bytes.data(), digest, length) == 0;
}

// One TLS connection over memory buffers: cipher bytes go in and out through
// the socket layer, so the state is bound to no thread and no loop.
struct TTls {
  SSL* Ssl = nullptr;
  BIO* In = nullptr;   // owned by Ssl
  BIO* Out = nullptr;  // owned by Ssl
  bool Done = false;
  bool PeerClosed = false;  // close_notify received
  std::string Fingerprint;
  std::string Plain;  // decrypted, not yet taken
  std::size_t PlainOff = 0;

  ~TTls() { SSL_free(Ssl); }

  static std::unique_ptr<TTls> Make(TSslContext& context, bool server) {
    const auto& impl = context.Impl();
    auto tls = std::make_unique<TTls>();
    tls->Ssl = SSL_new(impl->Ctx);
    // On failure the caller gets nullptr; StartTls then returns with tls_ empty.
    if (!tls->Ssl) return nullptr;
    tls->In = BIO_new(BIO_s_mem());
    tls->Out = BIO_new(BIO_s_mem());
    // With -1 an empty input BIO reads as retry rather than end of file, so the engine reports
    // WANT_READ while cipher bytes have not yet arrived.
    BIO_set_mem_eof_return(tls->In, -1);
    SSL_set_bio(tls->Ssl, tls->In, tls->Out);
    if (server) SSL_set_accept_state(tls->Ssl);
    else SSL_set_connect_state(tls->Ssl);
    return tls;
  }

  void Feed(const char* data, std::size_t size) { BIO_write(In, data, static_cast<int>(size)); }
  void Drain(std::string& out) {
    char buffer[16384];
    // Empties the output BIO into out, appending so earlier bytes keep their order.
    for (int got; (got = BIO_read(Out, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
  }
  // Plain is consumed from PlainOff onward, not erased byte by byte.
  std::size_t PlainSize() const { return Plain.size() - PlainOff; }

  // 1 done, 0 more bytes needed, -1 failed.
  int Handshake() {
    const int result = SSL_do_handshake(Ssl);
    if (result == 1) {
      // A fingerprint, when set, replaces chain verification, which StartTls turned off; a
      // mismatch fails the handshake.
      if (!Fingerprint.empty() && !FingerprintMatches(SSL_get0_peer_certificate(Ssl), Fingerprint)) return -1;
      Done = true;
      return 1;
    }
    const int error = SSL_get_error(Ssl, result);
    // Clears the thread's OpenSSL error queue so a stale error cannot affect the next
    // SSL_get_error.
    ERR_clear_error();
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
  }

  // Decrypts what the cipher bytes fed so far hold; false on a TLS failure.
  bool Decrypt() {
    // The buffer is compacted only once fully taken; otherwise new plain text is appended after
    // the unread bytes.
    if (PlainOff == Plain.size()) {
      Plain.clear();
      PlainOff = 0;
    }
    char buffer[16384];
    for (;;) {
      const int got = SSL_read(Ssl, buffer, sizeof buffer);
      if (got > 0) {
        Plain.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      const int error = SSL_get_error(Ssl, got);
      ERR_clear_error();
      // All cipher fed so far is used up: success with whatever was decrypted.
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
      if (error == SSL_ERROR_ZERO_RETURN) {
        // The peer sent close_notify; the plain bytes already decrypted are still delivered.
        PeerClosed = true;
        return true;
      }
      return false;
    }
  }

  bool Encrypt(const std::string& plain, std::string& out) {
    std::size_t done = 0;
    while (done < plain.size()) {
      // Loops because a write may take less than asked; each part is drained so out keeps records
      // in order.
      const int wrote = SSL_write(Ssl, plain.data() + done, static_cast<int>(plain.size() - done));
      // Any non-positive result is taken as failure.
      if (wrote <= 0) {
        ERR_clear_error();
        return false;
      }
      done += static_cast<std::size_t>(wrote);
      Drain(out);
    }
    Drain(out);
    return true;
  }
};

enum class TKind { None, Stream, Listener, Datagram };

}  // namespace

// What any thread may touch: the queue of bytes to send and where to flush it.
struct TAsyncSocket::TShared {
  std::mutex Lock;
  std::string Queued;           // under Lock
  bool Connected = false;       // under Lock: sends accepted
  bool Kicked = false;          // under Lock: a flush is posted
  std::weak_ptr<TImpl> Target;  // under Lock: the loop side that flushes
  int DatagramFd = -1;          // under Lock: a UDP socket sends from any thread
  std::atomic<TSocketState> State{wsClosed};  // the loop side's state, for State() on any thread
  // Bytes of out_ not yet on the wire after the last WriteOut, read by IsSendBufferEmpty without
  // the loop.
  std::atomic<std::size_t> Unwritten{0};
};

class TAsyncSocket::TImpl : public std::enable_shared_from_this<TImpl> {
 public:
  TImpl(TAsyncSocket* owner, std::shared_ptr<TShared> shared, asio::io_context* context)
      : owner_(owner), shared_(std::move(shared)), context_(context) {
    // Recorded only when attached; ThreadDetach compares it with the calling thread.
    if (context_) thread_ = std::this_thread::get_id();
  }

  TAsyncSocket* owner_;  // none once the facade is gone or has moved on: no more events
  std::shared_ptr<TShared> shared_;
  asio::io_context* context_;  // none while detached
  std::thread::id thread_;
  std::optional<tcp::socket> stream_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<udp::socket> datagram_;
  // The raw descriptor held while detached, with its family in detachedV6_, until ThreadAttach
  // wraps it again.
  int detachedFd_ = -1;
  bool detachedV6_ = false;
  TKind kind_ = TKind::None;
  std::deque<tcp::socket> waiting_;  // accepted, not yet taken
  TSocketState state_ = wsClosed;
  int lastError_ = 0;
  bool closeReported_ = false;
  bool readArmed_ = false;
  bool writeArmed_ = false;
  // Bumped by Shut; each wait captures it and ignores a completion from an earlier value.
  unsigned epoch_ = 0;
  // Set when a read found the end of the stream; the close is reported once the remaining data is
  // delivered.
  bool peerClosed_ = false;
  bool serverTls_ = false;
  std::string out_;    // bytes for the wire, loop side
  std::string spare_;  // taken from the queue, loop side
  // Bytes at the front of out_ already sent.
  std::size_t outOff_ = 0;
  std::unique_ptr<TTls> tls_;

  // Tried in the order stream, datagram, acceptor; -1 when none is open.
  int Fd() {
    if (stream_ && stream_->is_open()) return stream_->native_handle();
    if (datagram_ && datagram_->is_open()) return datagram_->native_handle();
    if (acceptor_ && acceptor_->is_open()) return acceptor_->native_handle();
    return -1;
  }

  void SetState(TSocketState state) {
    const TSocketState old = state_;
    if (old == state) return;
    state_ = state;
    // Mirrored before the event, so a handler calling State() sees the new value.
    shared_->State = state;
    if (owner_ && owner_->OnChangeState) owner_->OnChangeState(*owner_, old, state);
  }

  // The event is a pointer to a member handler; nothing happens without an owner or a handler.
  void Raise(const TErrorEvent TAsyncSocket::*event, int error) {
    if (owner_ && owner_->*event) (owner_->*event)(*owner_, error);
  }

  void CountIn(std::size_t bytes) {
    if (owner_ && owner_->OnRawReceived) owner_->OnRawReceived(bytes);
  }

  void ApplyBufferSizes() {
    if (!owner_) return;
    const int fd = Fd();
    if (fd < 0) return;
    // Only positive sizes are applied; the setters call this again, and so does each later open.
    if (owner_->rcvBufSize_ > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &owner_->rcvBufSize_, sizeof(int));
    if (owner_->sndBufSize_ > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &owner_->sndBufSize_, sizeof(int));
  }

  void SetConnected(bool connected) {
    std::lock_guard lock(shared_->Lock);
    shared_->Connected = connected;
    // Disconnecting drops bytes that are queued but not taken.
    if (!connected) shared_->Queued.clear();
  }

  void Connected() {
    SetConnected(true);
    SetState(wsConnected);
  }

  // ---- Reading

  void ArmRead() {
    // A detached side has no context, so it arms no waits.
    if (readArmed_ || !context_) return;
    const auto done = [self = shared_from_this(), epoch = epoch_](const boost::system::error_code& ec) {
      if (epoch != self->epoch_) return;  // a wait of a connection that has ended
      self->readArmed_ = false;
      // readArmed_ is cleared first so Readable can arm again; an error such as a cancel by close
      // ends here.
      if (ec || !self->owner_) return;
      self->Readable();
    };
    // A TLS stream reads while connecting too, since the handshake's bytes arrive before the
    // connection counts as connected.
    if (kind_ == TKind::Stream && (state_ == wsConnected || (state_ == wsConnecting && tls_))) {
      readArmed_ = true;
      stream_->async_wait(tcp::socket::wait_read, done);
    } else if (kind_ == TKind::Datagram && (state_ == wsConnected || state_ == wsListening)) {
      readArmed_ = true;
      datagram_->async_wait(udp::socket::wait_read, done);
    }
  }

  // Bytes the owner can take now.
  std::size_t Available() {
    if (tls_) return tls_->PlainSize();
    int count = 0;
    // A failing ioctl counts as nothing available.
    if (::ioctl(Fd(), FIONREAD, &count) < 0) return 0;
    return static_cast<std::size_t>(count);
  }

  void Readable() {
    if (kind_ == TKind::Datagram) {
      char probe;
      const auto got = ::recv(Fd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      // Zero also counts, so an empty datagram still raises the event.
      if (got >= 0) DataAvailable();
      else if (!WouldBlock(errno)) Raise(&TAsyncSocket::OnDataAvailable, SocketErrorFromErrno(errno));
      else ArmRead();
      return;
    }
    if (tls_) {
      TlsReadable();
      return;
    }
    char probe;
    const auto got = ::recv(Fd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) {
      DataAvailable();
      // If Receive saw the end of the stream meanwhile, the close is reported now, after the data.
      if (state_ == wsConnected && peerClosed_) Closed(0);
      return;
    }
    if (got < 0 && WouldBlock(errno)) {
      ArmRead();
      return;
    }
    // 0 is an orderly shutdown by the peer; any other failure closes with its error.
    Closed(got == 0 ? 0 : SocketErrorFromErrno(errno));
  }

  // Raises OnDataAvailable; with the receive loop, again while the handler takes
  // data and some is left. A handler that takes nothing is asked again only
  // after its next Receive (which arms the wait).
  void DataAvailable() {
    if (!owner_ || !owner_->OnDataAvailable) return;  // nobody reads: wait for Close
    for (;;) {
      const std::size_t before = Available();
      Raise(&TAsyncSocket::OnDataAvailable, 0);
      // The handler may have closed the socket or moved it to another loop.
      if (!owner_ || (state_ != wsConnected && state_ != wsListening)) return;
      const std::size_t after = Available();
      // Before 100, after 60: the handler took some, so the loop asks again unless NoReceiveLoop.
      // After 0 arms the next wait; after 100, nothing taken, returns without arming, except for
      // datagrams.
      if (after == 0 || after >= before) {
        if (after < before || kind_ == TKind::Datagram) ArmRead();
        return;
      }
      if (owner_->NoReceiveLoop) {
        // Decrypted bytes wait in the engine, not on the wire: ask again from the loop.
        if (tls_) PostDataAvailable();
        else ArmRead();
        return;
      }
    }
  }

  void PostDataAvailable() {
    // Posted so other loop work runs between rounds; the epoch, owner and state are checked again
    // on arrival.
    asio::post(*context_, [self = shared_from_this(), epoch = epoch_] {
      if (epoch != self->epoch_ || !self->owner_ || self->state_ != wsConnected) return;
      if (self->Available() > 0) self->DataAvailable();
      else self->ArmRead();
    });
  }

  // Cipher bytes waiting on the socket go into the TLS engine; false when the
  // connection failed (handled). eof tells the peer has shut the connection.
  bool PullCipher(bool& eof) {
    char buffer[kChunk];
    const auto got = ::recv(Fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      CountIn(static_cast<std::size_t>(got));
      tls_->Feed(buffer, static_cast<std::size_t>(got));
      return true;
    }
    // End of stream still returns true: the caller decides what it means.
    if (got == 0) eof = true;
    else if (!WouldBlock(errno)) {
      Fail(SocketErrorFromErrno(errno));
      return false;
    }
    return true;
  }

  void TlsReadable() {
    bool eof = false;
    if (!PullCipher(eof)) return;
    // Until the handshake is done, the cipher bytes go to it.
    if (!tls_->Done) {
      Handshake(eof);
      return;
    }
    if (!tls_->Decrypt()) {
      Closed(WSAECONNABORTED);
      return;
    }
    WriteOut();  // a key update may want to answer
    if (state_ != wsConnected) return;
    if (tls_->PlainSize() > 0) {
      DataAvailable();
      if (state_ != wsConnected) return;
    }
    // The close waits until all decrypted bytes are taken; with plain text left, the next Receive
    // arms the wait.
    if ((eof || tls_->PeerClosed || peerClosed_) && tls_->PlainSize() == 0) Closed(0);
    else if (tls_->PlainSize() == 0) ArmRead();
  }

  void StartTls(TSslContext& context, bool server) {
    serverTls_ = server;
    tls_ = TTls::Make(context, server);
    if (!tls_) return;
    // Only a client configures the peer check: SNI, then either the fingerprint, verification
    // against SslVerifyName, or none.
    if (!server && owner_) {
      if (!owner_->SslServerName.empty()) SSL_set_tlsext_host_name(tls_->Ssl, owner_->SslServerName.c_str());
      if (!owner_->SslPeerFingerprint.empty()) {
        tls_->Fingerprint = owner_->SslPeerFingerprint;
        SSL_set_verify(tls_->Ssl, SSL_VERIFY_NONE, nullptr);
      } else if (owner_->SslVerifyPeer) {
        SSL_set_verify(tls_->Ssl, SSL_VERIFY_PEER, nullptr);
        const std::string& name = owner_->SslVerifyName;
        boost::system::error_code ec;
        asio::ip::make_address(name, ec);
        X509_VERIFY_PARAM* param = SSL_get0_param(tls_->Ssl);
        // A name that parses as an IP address is checked as one; any other non-empty name as a
        // host name; an empty one checks only the chain.
        if (!ec) X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
        else if (!name.empty()) SSL_set1_host(tls_->Ssl, name.c_str());
      } else {
        SSL_set_verify(tls_->Ssl, SSL_VERIFY_NONE, nullptr);
      }
    }
    // Starts the handshake: a client's first flight goes out through Handshake's WriteOut.
    Handshake(false);
  }

  void Handshake(bool eof) {
    const int result = tls_->Handshake();
    // Sends whatever the engine produced, also on failure, so an alert reaches the peer.
    WriteOut();
    if (result < 0 || (result == 0 && eof)) {
      // A peer that shuts the connection mid-handshake gives WSAECONNRESET; an engine failure
      // gives WSAECONNABORTED.
      Fail(result < 0 ? WSAECONNABORTED : WSAECONNRESET);
      return;
    }
    if (result == 0) {
      ArmRead();
      return;
    }
    // A client becomes connected only now; a server side was set connected by Accept.
    if (!serverTls_) {
      Connected();
      Raise(&TAsyncSocket::OnSessionConnected, 0);
    }
    if (state_ != wsConnected) return;
    Flush();
    TlsReadable();  // application data may have come with the last flight
  }

  // A connection that fails before it is connected reports a connect error; one
  // that is connected closes.
  void Fail(int error) {
    // Before connecting, the failure goes to OnSessionConnected and no close is reported.
    if (state_ == wsConnecting) {
      lastError_ = error;
      Shut();
      SetState(wsClosed);
      Raise(&TAsyncSocket::OnSessionConnected, error);
      return;
    }
    Closed(error);
  }

  // ---- Writing

  void Kick() {
    // Under shared_->Lock, with Kicked just set.
    asio::post(*context_, [self = shared_from_this()] {
      {
        std::lock_guard lock(self->shared_->Lock);
        // After MoveTo the target is another loop side: this post is stale.
        if (self->shared_->Target.lock() != self) return;  // moved on
        // Cleared under the lock before flushing, so a Send after the swap posts a new kick and
        // its bytes are not lost.
        self->shared_->Kicked = false;
      }
      self->Flush();
    });
  }

  void Flush() {
    // Only a connected stream flushes; with TLS, queued bytes wait in Queued until the handshake's
    // own Flush.
    if (state_ != wsConnected || kind_ != TKind::Stream) return;
    if (tls_ && !tls_->Done) return;
    // The three buffers (queue, taken, wire) trade places and keep their room.
    spare_.clear();
    {
      std::lock_guard lock(shared_->Lock);
      // The swap keeps the lock held only for an exchange of buffers.
      spare_.swap(shared_->Queued);
    }
    if (!spare_.empty()) {
      if (tls_) {
        if (!tls_->Encrypt(spare_, out_)) {
          Closed(WSAECONNABORTED);
          return;
        }
      } else if (out_.size() == outOff_) {
        out_.swap(spare_);
        outOff_ = 0;
      } else {
        // Unsent bytes remain: the sent prefix is dropped, then the new bytes follow.
        out_.erase(0, outOff_);
        outOff_ = 0;
        out_.append(spare_);
      }
    } else if (out_.size() == outOff_) {
      return;
    }
    WriteOut();
    // All written at once raises OnDataSent here; otherwise the write wait's completion raises it.
    if (state_ == wsConnected && out_.size() == outOff_ && !writeArmed_) Raise(&TAsyncSocket::OnDataSent, 0);
  }

  // Writes what the wire can take now; waits for room for the rest.
  void WriteOut() {
    // Engine output such as handshake records, alerts or key updates goes ahead of the application
    // bytes.
    if (tls_) tls_->Drain(out_);  // what the TLS engine has to say goes first
    while (outOff_ < out_.size()) {
      const auto wrote = ::send(Fd(), out_.data() + outOff_, out_.size() - outOff_, kSendFlags);
      if (wrote > 0) {
        outOff_ += static_cast<std::size_t>(wrote);
        if (owner_ && owner_->OnRawSent) owner_->OnRawSent(static_cast<std::size_t>(wrote));
        continue;
      }
      if (wrote < 0 && WouldBlock(errno)) {
        // The rest waits for room; Unwritten lets IsSendBufferEmpty see it.
        shared_->Unwritten = out_.size() - outOff_;
        ArmWrite();
        return;
      }
      // A connected socket closes; one still in its handshake reports a connect failure.
      if (state_ == wsConnected) Closed(SocketErrorFromErrno(errno));
      else Fail(SocketErrorFromErrno(errno));
      return;
    }
    out_.clear();
    outOff_ = 0;
    shared_->Unwritten = 0;
  }

  void ArmWrite() {
    // Only a stream waits for write room.
    if (writeArmed_ || !context_ || !stream_) return;
    writeArmed_ = true;
    const auto done = [self = shared_from_this(), epoch = epoch_](const boost::system::error_code& ec) {
      if (epoch != self->epoch_) return;
      self->writeArmed_ = false;
      if (ec || !self->owner_) return;
      self->WriteOut();
      // Bytes still in out_ mean WriteOut armed another wait.
      if (self->state_ != wsConnected || !self->out_.empty()) return;
      bool more;
      {
        std::lock_guard lock(self->shared_->Lock);
        more = !self->shared_->Queued.empty();
      }
      // Bytes queued meanwhile are flushed now, and Flush raises OnDataSent when they are written.
      if (more) self->Flush();
      else self->Raise(&TAsyncSocket::OnDataSent, 0);  // all written, after waiting for room
    };
    stream_->async_wait(tcp::socket::wait_write, done);
  }

  // ---- Ending

  // The connection has ended: the socket closes, and the owner hears it once.
  void Closed(int error) {
    // An error of 0 keeps the earlier lastError_.
    if (error) lastError_ = error;
    Shut();
    SetState(wsClosed);
    // One close event per connection; Connect and Listen reset the flag.
    if (!closeReported_) {
      closeReported_ = true;
      Raise(&TAsyncSocket::OnSessionClosed, error);
    }
  }

  // Releases the connection without changing state_ or raising events; callers do those.
  void Shut() {
    {
      std::lock_guard lock(shared_->Lock);
      shared_->Connected = false;
      shared_->Queued.clear();
      // Under the same lock as Send and SendTo, so other threads stop using the descriptor before
      // it closes.
      shared_->DatagramFd = -1;
    }
    boost::system::error_code ignored;
    if (stream_) stream_->close(ignored);
    if (acceptor_) acceptor_->close(ignored);
    if (datagram_) datagram_->close(ignored);
    waiting_.clear();
    ++epoch_;  // waits still pending belong to what has ended
    readArmed_ = false;
    writeArmed_ = false;
    out_.clear();
    outOff_ = 0;
    shared_->Unwritten = 0;
    // The TLS engine ends with the connection.
    tls_.reset();
    kind_ = TKind::None;
  }

  void ArmAccept() {
    // Each accepted socket waits in waiting_ until Accept takes it; a failed accept other than a
    // cancel still arms the next.
    acceptor_->async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket peer) {
      if (ec == asio::error::operation_aborted || self->state_ != wsListening || !self->owner_) return;
      if (!ec) {
        self->waiting_.push_back(std::move(peer));
        if (self->owner_->OnSessionAvailable) self->owner_->OnSessionAvailable(*self->owner_);
      }
      if (self->state_ == wsListening && self->acceptor_->is_open()) self->ArmAccept();
    });
  }

  // ---- Connecting

  // Starts connecting to the first of endpoints from index on that opens; 0
  // while a connect is under way, otherwise the last failure (none opened).
  // A connect that fails goes on to the next endpoint; the failure of the last
  // is reported.
  int ConnectStream(std::shared_ptr<const std::vector<tcp::endpoint>> endpoints, std::size_t index, int error) {
    // Each endpoint gets a fresh socket; an open or bind failure moves on, keeping that error for
    // the end.
    for (; index < endpoints->size(); ++index) {
      const tcp::endpoint& endpoint = (*endpoints)[index];
      boost::system::error_code ec;
      stream_.emplace(*context_);
      stream_->open(endpoint.protocol(), ec);
      if (!ec) error = BindLocalEnd(*stream_, endpoint, ec);
      if (ec || error) {
        if (ec) error = ErrorNumber(ec);
        stream_->close(ec);
        continue;
      }
      ApplyBufferSizes();
      // The endpoint list is shared into the callback so the chain of tries keeps it alive.
      stream_->async_connect(endpoint, [self = shared_from_this(), endpoints, index,
                                        epoch = epoch_](const boost::system::error_code& ec) {
        if (ec == asio::error::operation_aborted || epoch != self->epoch_ || self->state_ != wsConnecting ||
            !self->owner_)
          return;
        if (!ec) {
          self->StreamConnected();
          return;
        }
        // A later endpoint may start another connect and give 0; otherwise the last failure is
        // reported.
        if (const int failed = self->ConnectStream(endpoints, index + 1, ErrorNumber(ec))) self->Fail(failed);
      });
      return 0;
    }
    return error;
  }

  void StreamConnected() {
    boost::system::error_code ignored;
    stream_->set_option(tcp::no_delay(owner_->TcpNoDelay), ignored);
    // With TLS the state stays connecting until the handshake ends; an ESslContextError while
    // starting it fails the connect.
    if (TSslContext* context = owner_->SslContext) {
      try {
        StartTls(*context, false);
      } catch (const ESslContextError&) {
        Fail(WSAECONNABORTED);
      }
      return;
    }
    // Connected before the event, and Flush last, so bytes queued while connecting go out.
    Connected();
    Raise(&TAsyncSocket::OnSessionConnected, 0);
    ArmRead();
    Flush();
  }

  // Opens a datagram socket towards remote, bound as the owner asks, and
  // connects it; 0 or the failure.
  int ConnectDatagram(const udp::endpoint& remote) {
    const TAsyncSocket& owner = *owner_;
    boost::system::error_code ec;
    datagram_.emplace(*context_);
    datagram_->open(remote.protocol(), ec);
    if (!ec && owner.ReuseAddr) datagram_->set_option(udp::socket::reuse_address(true), ec);
    if (!ec) {
      // A refused local end gives its own error; a failed bind is left in ec.
      if (const int error = BindLocalEnd(*datagram_, remote, ec)) return error;
    }
    // The hop limit is set only for a multicast remote.
    if (!ec && owner.MultiCast && remote.address().is_multicast())
      datagram_->set_option(asio::ip::multicast::hops(owner.MultiCastIpTTL), ec);
    // Connecting fixes the peer, so plain send and recv go to it.
    if (!ec) datagram_->connect(remote, ec);
    return ErrorNumber(ec);
  }

  // Binds a socket about to connect to remote to the owner's local end, when
  // it names one (a TCP socket with address reuse when the owner asks for it).
  // The error that refuses the local end, or 0 with ec telling how the bind went.
  template <typename Socket>
  int BindLocalEnd(Socket& socket, const typename Socket::endpoint_type& remote, boost::system::error_code& ec) {
    const TAsyncSocket& owner = *owner_;
    std::optional<typename Socket::endpoint_type> local;
    if (const int error = LocalEndFor(remote, owner.LocalAddr, owner.LocalPort, local)) return error;
    if (!local) return 0;
    if constexpr (std::is_same_v<Socket, tcp::socket>) {
      if (owner.ReuseAddr) socket.set_option(tcp::socket::reuse_address(true), ec);
      // A failed option ends here with ec set and no bind tried.
      if (ec) return 0;
    }
    socket.bind(*local, ec);
    // Returns 0 even when the bind failed; the caller reads ec.
    return 0;
  }

  // ---- Moving between loops

  // A fresh loop side on context (none: detached) that takes over this one's
  // connection; this one is left inert.
  std::shared_ptr<TImpl> MoveTo(asio::io_context* context) {
    auto next = std::make_shared<TImpl>(owner_, shared_, context);
    // A detached side passes on its held descriptor; an attached one releases it so closing the
    // old socket leaves it open.
    int fd = detachedFd_;
    bool v6 = detachedV6_;
    boost::system::error_code ec;
    if (stream_ && stream_->is_open()) {
      // The family is read before release, to rebuild the socket on the other side.
      v6 = stream_->local_endpoint(ec).address().is_v6();
      fd = stream_->release(ec);
    } else if (datagram_ && datagram_->is_open()) {
      v6 = datagram_->local_endpoint(ec).address().is_v6();
      fd = datagram_->release(ec);
    }
    detachedFd_ = -1;
    if (context) {
      // A descriptor of any other kind, such as a listener's, is closed.
      if (kind_ == TKind::Stream && fd >= 0) next->stream_.emplace(*context, v6 ? tcp::v6() : tcp::v4(), fd);
      else if (kind_ == TKind::Datagram && fd >= 0) next->datagram_.emplace(*context, v6 ? udp::v6() : udp::v4(), fd);
      else if (fd >= 0) ::close(fd);
    } else {
      // Detaching keeps the raw descriptor until a later attach.
      next->detachedFd_ = fd;
      next->detachedV6_ = v6;
    }
    next->kind_ = kind_;
    next->state_ = state_;
    next->lastError_ = lastError_;
    next->closeReported_ = closeReported_;
    next->peerClosed_ = peerClosed_;
    next->serverTls_ = serverTls_;
    next->out_ = std::move(out_);
    next->outOff_ = outOff_;
    // Unsent bytes and the TLS engine move on; the old side's pending waits find owner_ empty.
    next->tls_ = std::move(tls_);
    owner_ = nullptr;
    kind_ = TKind::None;
    {
      std::lock_guard lock(shared_->Lock);
      // Detached there is no target: Send queues without posting, and ThreadAttach's post flushes.
      shared_->Target = context ? next : std::weak_ptr<TImpl>();
      // Reset so the next Send posts a kick to the new side.
      shared_->Kicked = false;
    }
    return next;
  }
};

bool IsIPv6Available() {
  // Probed once per process by opening an IPv6 TCP socket; the static's initialisation runs once
  // even across threads.
  static const bool available = [] {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return available;
}

TAsyncSocket::TAsyncSocket() : shared_(std::make_shared<TShared>()) {
  impl_ = std::make_shared<TImpl>(this, shared_, &messages::ThreadContext());
  // Send needs the target to post its kick.
  shared_->Target = impl_;
}

TAsyncSocket::TAsyncSocket(TDetached) : shared_(std::make_shared<TShared>()) {
  // Without a context, Connect does nothing and Listen fails until ThreadAttach.
  impl_ = std::make_shared<TImpl>(this, shared_, nullptr);
}

TAsyncSocket::~TAsyncSocket() {
  // The owner is cleared first, so Shut raises no event on an object being destroyed.
  impl_->owner_ = nullptr;
  impl_->Shut();
  if (impl_->detachedFd_ >= 0) ::close(impl_->detachedFd_);
  impl_->detachedFd_ = -1;
}

TSocketState TAsyncSocket::State() const { return shared_->State; }
int TAsyncSocket::LastError() const { return impl_->lastError_; }
bool TAsyncSocket::SslActive() const { return impl_->tls_ != nullptr; }
bool TAsyncSocket::Attached() const { return impl_->context_ != nullptr; }

void TAsyncSocket::Connect() {
  // The copy keeps this loop side alive inside the posted reports.
  auto impl = impl_;
  if (!impl->context_) return;
  impl->Shut();
  impl->closeReported_ = false;
  impl->peerClosed_ = false;
  impl->SetState(wsConnecting);
  // Every outcome is posted, never raised inside Connect. An error is dropped if the state has
  // left connecting, and success raises OnSessionConnected only while still connected.
  const auto report = [impl](int error) {
    asio::post(*impl->context_, [impl, error] {
      if (impl->state_ != wsConnecting && error) return;
      if (error) impl->Fail(error);
      else if (impl->state_ == wsConnected) impl->Raise(&TAsyncSocket::OnSessionConnected, 0);
    });
  };
  unsigned short port = 0;
  std::vector<asio::ip::address> addresses;
  // Only address literals are taken: a host name fails make_address and is skipped; a bad port
  // leaves no address, which gives WSAHOST_NOT_FOUND.
  if (ParsePort(Port, port)) {
    const auto add = [&addresses](const std::string& text) {
      boost::system::error_code ec;
      const auto address = asio::ip::make_address(text, ec);
      if (!ec) addresses.push_back(address);
    };
    add(Addr);
    for (const std::string& text : FallbackAddrs) add(text);
  }
  if (addresses.empty()) {
    report(WSAHOST_NOT_FOUND);  // from the loop, like every other outcome
    return;
  }
  // Exactly "udp" selects a datagram socket; any other text is TCP.
  if (Proto == "udp") {
    impl->kind_ = TKind::Datagram;
    int error = 0;
    // Each address is tried in order; the first success wins, otherwise the last error is
    // reported.
    for (const auto& address : addresses) {
      error = impl->ConnectDatagram(udp::endpoint(address, port));
      if (!error) break;
    }
    if (error) {
      report(error);
      return;
    }
    {
      std::lock_guard lock(shared_->Lock);
      // With DatagramFd set, Send goes straight to the socket from any thread.
      shared_->DatagramFd = impl->datagram_->native_handle();
    }
    impl->ApplyBufferSizes();
    impl->Connected();
    report(0);
    impl->ArmRead();
    return;
  }
  impl->kind_ = TKind::Stream;
  auto endpoints = std::make_shared<std::vector<tcp::endpoint>>();
  for (const auto& address : addresses) endpoints->emplace_back(address, port);
  // Every endpoint failed at once: the last failure is reported.
  if (const int error = impl->ConnectStream(std::move(endpoints), 0, 0)) report(error);
}

int TAsyncSocket::Listen() {
  auto& impl = *impl_;
  // A detached socket cannot listen.
  if (!impl.context_) return impl.lastError_ = WSAEINVAL;
  impl.Shut();
  impl.closeReported_ = false;
  asio::ip::address address;
  unsigned short port = 0;
  // Unlike a local end for connecting, both texts must parse here: an empty one is refused.
  if (!ParseAddress(LocalAddr, LocalPort, address, port)) return impl.lastError_ = WSAEINVAL;
  boost::system::error_code ec;
  if (Proto == "udp") {
    const udp::endpoint endpoint(address, port);
    impl.datagram_.emplace(*impl.context_);
    impl.kind_ = TKind::Datagram;
    impl.datagram_->open(endpoint.protocol(), ec);
    // Multicast implies address reuse, so several listeners may share the port.
    if (!ec && (ReuseAddr || MultiCast)) impl.datagram_->set_option(udp::socket::reuse_address(true), ec);
    if (!ec) impl.datagram_->bind(endpoint, ec);
    if (!ec && MultiCast) {
      const auto group = asio::ip::make_address(MultiCastAddrStr, ec);
      if (!ec) impl.datagram_->set_option(asio::ip::multicast::join_group(group), ec);
    }
    if (!ec) {
      std::lock_guard lock(shared_->Lock);
      shared_->DatagramFd = impl.datagram_->native_handle();
    }
  } else {
    const tcp::endpoint endpoint(address, port);
    impl.acceptor_.emplace(*impl.context_);
    impl.kind_ = TKind::Listener;
    impl.acceptor_->open(endpoint.protocol(), ec);
    // An IPv6 listener takes no IPv4-mapped connections.
    if (!ec && address.is_v6()) impl.acceptor_->set_option(asio::ip::v6_only(true), ec);
    // On this system the option lets a listener come back while connections of
    // its last run linger; it never lets two listen on one port.
    if (!ec) impl.acceptor_->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.acceptor_->bind(endpoint, ec);
    if (!ec) impl.acceptor_->listen(asio::socket_base::max_listen_connections, ec);
  }
  // A failure at any step closes what was opened and returns its error.
  if (ec) {
    impl.lastError_ = ErrorNumber(ec);
    impl.Shut();
    return impl.lastError_;
  }
  impl.ApplyBufferSizes();
  impl.SetState(wsListening);
  if (impl.kind_ == TKind::Listener) impl.ArmAccept();
  else impl.ArmRead();
  return 0;
}

// The port of the first open socket among acceptor, stream and datagram, for example after
// listening on port 0; 0 when none or on error.
int TAsyncSocket::BoundPort() const {
  boost::system::error_code ec;
  if (impl_->acceptor_ && impl_->acceptor_->is_open()) {
    const auto endpoint = impl_->acceptor_->local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }
  if (impl_->stream_ && impl_->stream_->is_open()) {
    const auto endpoint = impl_->stream_->local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }
  if (impl_->datagram_ && impl_->datagram_->is_open()) {
    const auto endpoint = impl_->datagram_->local_endpoint(ec);
    return ec ? 0 : endpoint.port();
  }
  return 0;
}

std::unique_ptr<TAsyncSocket> TAsyncSocket::Accept(TSslContext* context) {
  // nullptr when no accepted connection waits.
  if (impl_->waiting_.empty()) return nullptr;
  auto accepted = std::make_unique<TAsyncSocket>();
  TImpl& peer = *accepted->impl_;
  tcp::socket socket = std::move(impl_->waiting_.front());
  impl_->waiting_.pop_front();
  // The descriptor moves from the listener's socket to one on the new object's context, the
  // calling thread's; the family comes from the listener's end.
  const int fd = socket.release();
  boost::system::error_code ec;
  const bool v6 = impl_->acceptor_->local_endpoint(ec).address().is_v6();
  peer.stream_.emplace(*peer.context_, v6 ? tcp::v6() : tcp::v4(), fd);
  peer.kind_ = TKind::Stream;
  accepted->TcpNoDelay = TcpNoDelay;
  boost::system::error_code ignored;
  peer.stream_->set_option(tcp::no_delay(TcpNoDelay), ignored);
  // Set connected at once, with TLS too: the handshake then runs while Flush holds back queued
  // bytes.
  peer.Connected();
  // The handshake and reading start from the loop, once the caller has set the events.
  asio::post(*peer.context_, [impl = accepted->impl_, context] {
    if (!impl->owner_ || impl->state_ != wsConnected) return;
    if (context) {
      try {
        impl->StartTls(*context, true);
      } catch (const ESslContextError&) {
        impl->Closed(WSAECONNABORTED);
      }
      return;
    }
    impl->ArmRead();
  });
  return accepted;
}

int TAsyncSocket::Send(const void* data, int len) {
  // A null buffer or a length up to 0 sends nothing and answers 0.
  if (len <= 0 || data == nullptr) return 0;
  std::unique_lock lock(shared_->Lock);
  // Bytes given while not connected are dropped and 0 returned.
  if (!shared_->Connected) return 0;
  if (shared_->DatagramFd >= 0) {
    // Sent under the lock, so Shut cannot close the descriptor meanwhile; OnRawSent is called
    // after unlocking.
    const auto sent = ::send(shared_->DatagramFd, data, static_cast<std::size_t>(len), kSendFlags);
    lock.unlock();
    if (sent > 0 && OnRawSent) OnRawSent(static_cast<std::size_t>(sent));
    return sent < 0 ? -1 : static_cast<int>(sent);
  }
  // The length is answered as accepted although the bytes are only queued.
  shared_->Queued.append(static_cast<const char*>(data), static_cast<std::size_t>(len));
  // One kick at a time; with no target, detached, the bytes wait.
  if (!shared_->Kicked) {
    if (auto target = shared_->Target.lock()) {
      shared_->Kicked = true;
      target->Kick();
    }
  }
  return len;
}

int TAsyncSocket::SendTo(const sockaddr* dest, socklen_t destLen, const void* data, int len) {
  if (len < 0 || dest == nullptr) return -1;
  std::unique_lock lock(shared_->Lock);
  // Works for a listening UDP socket as well as a connected one, since Listen sets DatagramFd.
  if (shared_->DatagramFd < 0) return -1;
  const auto sent = ::sendto(shared_->DatagramFd, data, static_cast<std::size_t>(len), kSendFlags, dest, destLen);
  lock.unlock();
  if (sent > 0 && OnRawSent) OnRawSent(static_cast<std::size_t>(sent));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

bool TAsyncSocket::IsSendBufferEmpty() const {
  std::lock_guard lock(shared_->Lock);
  // Counts both the queue and the loop side's unsent bytes.
  return shared_->Queued.empty() && shared_->Unwritten == 0;
}

int TAsyncSocket::Receive(void* buffer, int len) {
  TImpl& impl = *impl_;
  // -1 when nothing is open or the socket is neither connected nor listening.
  if (impl.Fd() < 0 || (impl.state_ != wsConnected && impl.state_ != wsListening)) return -1;
  if (len <= 0) return 0;
  if (impl.kind_ == TKind::Datagram) {
    const auto got = ::recv(impl.Fd(), buffer, static_cast<std::size_t>(len), MSG_DONTWAIT);
    if (got >= 0) impl.CountIn(static_cast<std::size_t>(got));
    if (got < 0 && !WouldBlock(errno)) impl.lastError_ = SocketErrorFromErrno(errno);
    // Arms again after each read, so the next datagram raises the event.
    impl.ArmRead();
    return got < 0 ? (WouldBlock(errno) ? 0 : -1) : static_cast<int>(got);
  }
  if (impl.kind_ != TKind::Stream) return -1;
  // Armed first: a handler that takes nothing is asked again only after this.
  impl.ArmRead();
  if (impl.tls_) {
    TTls& tls = *impl.tls_;
    // While the handshake runs nothing can be read: 0.
    if (!tls.Done) return 0;
    // With no decrypted bytes, one chunk is pulled at once, so a caller looping on Receive need
    // not wait for the event.
    if (tls.PlainSize() == 0 && !tls.PeerClosed) {
      bool eof = false;
      if (!impl.PullCipher(eof)) return -1;
      // Recorded, so TlsReadable closes once the plain text is taken.
      if (eof) impl.peerClosed_ = true;
      if (!tls.Decrypt()) {
        impl.lastError_ = WSAECONNABORTED;
        return -1;
      }
    }
    // At most len bytes; the rest stays for the next call.
    const std::size_t take = std::min(tls.PlainSize(), static_cast<std::size_t>(len));
    std::memcpy(buffer, tls.Plain.data() + tls.PlainOff, take);
    tls.PlainOff += take;
    return static_cast<int>(take);
  }
  const auto got = ::recv(impl.Fd(), buffer, static_cast<std::size_t>(len), MSG_DONTWAIT);
  if (got > 0) {
    impl.CountIn(static_cast<std::size_t>(got));
    return static_cast<int>(got);
  }
  // 0 is answered both for end of stream and for no data; peerClosed_ lets Readable tell them
  // apart.
  if (got == 0) {
    impl.peerClosed_ = true;
    return 0;
  }
  if (WouldBlock(errno)) return 0;
  impl.lastError_ = SocketErrorFromErrno(errno);
  return -1;
}

int TAsyncSocket::ReceiveFrom(void* buffer, int len, sockaddr* from, socklen_t* fromLen) {
  TImpl& impl = *impl_;
  if (impl.kind_ != TKind::Datagram || impl.Fd() < 0 || len < 0) return -1;
  const auto got = ::recvfrom(impl.Fd(), buffer, static_cast<std::size_t>(len), MSG_DONTWAIT, from, fromLen);
  if (got >= 0) impl.CountIn(static_cast<std::size_t>(got));
  else if (!WouldBlock(errno)) impl.lastError_ = SocketErrorFromErrno(errno);
  impl.ArmRead();
  // Unlike Receive, a would-block here also answers -1.
  return got < 0 ? -1 : static_cast<int>(got);
}

namespace {

// The peer of a connected stream or datagram socket; none otherwise.
template <typename Fn>
std::string OfPeer(TAsyncSocket::TImpl& impl, Fn&& text) {
  // A listening datagram socket has no peer: remote_endpoint fails and the text is empty.
  boost::system::error_code ec;
  if (impl.stream_ && impl.stream_->is_open()) {
    const auto endpoint = impl.stream_->remote_endpoint(ec);
    if (!ec) return text(endpoint.address(), endpoint.port());
  } else if (impl.datagram_ && impl.datagram_->is_open()) {
    const auto endpoint = impl.datagram_->remote_endpoint(ec);
    if (!ec) return text(endpoint.address(), endpoint.port());
  }
  return {};
}

}  // namespace

std::string TAsyncSocket::GetPeerAddr() const {
  return OfPeer(*impl_, [](const asio::ip::address& address, unsigned short) { return address.to_string(); });
}

std::string TAsyncSocket::GetPeerPort() const {
  return OfPeer(*impl_, [](const asio::ip::address&, unsigned short port) { return std::to_string(port); });
}

void TAsyncSocket::SetRcvBufSize(int bytes) {
  rcvBufSize_ = bytes;
  // Applied now if a socket is open; each later open applies it again.
  impl_->ApplyBufferSizes();
}

void TAsyncSocket::SetSndBufSize(int bytes) {
  sndBufSize_ = bytes;
  impl_->ApplyBufferSizes();
}

bool TAsyncSocket::ThreadDetach() {
  TImpl& impl = *impl_;
  // Only on the thread whose context this side runs on, and not while connecting or listening.
  if (!impl.context_ || impl.thread_ != std::this_thread::get_id()) return false;
  if (impl.state_ == wsConnecting || impl.kind_ == TKind::Listener) return false;
  impl_ = impl.MoveTo(nullptr);
  return true;
}

bool TAsyncSocket::ThreadAttach() {
  // Already attached: nothing to do.
  if (impl_->context_) return false;
  impl_ = impl_->MoveTo(&messages::ThreadContext());
  TImpl& impl = *impl_;
  if (impl.kind_ == TKind::Datagram) {
    std::lock_guard lock(shared_->Lock);
    // Restores direct sends from any thread.
    shared_->DatagramFd = impl.datagram_->native_handle();
  }
  // Posted onto the new loop: a handshake in progress resumes; otherwise reads are armed, leftover
  // bytes are written and bytes queued while detached are flushed.
  asio::post(*impl.context_, [impl = impl_] {
    if (!impl->owner_) return;
    if (impl->tls_ && !impl->tls_->Done && impl->state_ == wsConnected) {
      impl->Handshake(false);
      return;
    }
    impl->ArmRead();
    impl->WriteOut();
    if (impl->state_ == wsConnected) impl->Flush();
  });
  return true;
}

void TAsyncSocket::Close() {
  // Read before Shut, since the close event depends on it.
  const bool wasConnected = impl_->state_ == wsConnected;
  if (wasConnected && impl_->tls_ && impl_->tls_->Done) {
    // The peer hears a TLS close when the wire takes it now; the socket closes anyway.
    SSL_shutdown(impl_->tls_->Ssl);
    ERR_clear_error();
    // A single non-blocking attempt; what the wire does not take is lost with the close.
    impl_->WriteOut();
  }
  impl_->Shut();
  impl_->SetState(wsClosed);
  // Only a connection that was connected and not yet reported hears OnSessionClosed; one closed
  // while connecting hears nothing.
  if (wasConnected && !impl_->closeReported_) {
    impl_->closeReported_ = true;
    impl_->Raise(&TAsyncSocket::OnSessionClosed, 0);
  }
}

}  // namespace dossiva::platform::net

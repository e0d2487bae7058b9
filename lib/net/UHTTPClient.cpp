// THTTPProtocol: the asynchronous HTTP/1.1 client.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "lib/base/UDeferredExecute.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTraducao.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/UReceiveBuffer.h"
#include "lib/net/UTTCPSocketThread.h"
#include "lib/net/UURLFunctions.h"
#include "platform/net/SocketErrors.h"

namespace sentrova::net {

namespace {

using dossiva::base::EqualsIgnoreCase;
using dossiva::base::LowerAscii;
using sentrova::base::TExecuteType;
using sentrova::base::Trim;

constexpr const char* kConnectError = "IDS_42000";
constexpr const char* kParseError = "IDS_42001";
constexpr const char* kBufferFull = "IDS_42003";
constexpr const char* kTimedOut = "IDS_42004";
constexpr const char* kAuthorizationValue = "IDS_42005";

// A reply or part head, and a chunk-size line, are short: one that has not ended
// within these many bytes is not waited for.
constexpr int kMaxHeadSize = 65536;
constexpr int kMaxChunkLine = 1024;

// What one read round takes in at most: a peer that sends without pause must
// not keep the client's thread in one read, and the time-out and other work
// get their turn between rounds.
constexpr int kReadRound = 1024 * 1024;
// The reply buffers' arrays grow geometrically up to what they can come to hold
// before the cap fails the reply.
constexpr std::int64_t kBufferCeiling = std::int64_t{THTTPProtocol::kMaxBufferSize} + kReadRound;

// A length from a peer: a decimal (or, for chunks, hexadecimal) number that
// fits 64 bits; anything else is no number.
bool ParseNumber(std::string_view text, int base, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// A line end from pos: the index of its CR or LF, and where the next line
// starts; false while the line end (or the LF after a final CR) has not arrived.
bool FindLineEnd(const std::uint8_t* data, int size, int pos, int& end, int& next) {
  end = pos;
  while (end < size && data[end] != '\r' && data[end] != '\n') ++end;
  if (end >= size || (data[end] == '\r' && end + 1 >= size)) return false;
  next = end + 1;
  if (data[end] == '\r' && data[next] == '\n') ++next;
  return true;
}

int FindText(const sentrova::base::TBuffer& buffer, int from, std::string_view text) {
  if (text.empty() || from >= buffer.GetSize()) return -1;
  const int at = sentrova::base::FindBytes(buffer.Memory() + from, buffer.GetSize() - from, text);
  return at < 0 ? -1 : from + at;
}

// The "boundary" parameter of a Content-Type value, without its quotes.
bool BoundaryOf(const std::string& contentType, std::string& boundary) {
  std::size_t start = 0;
  while (start <= contentType.size()) {
    std::size_t end = contentType.find(';', start);
    if (end == std::string::npos) end = contentType.size();
    const std::string item = contentType.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos || !EqualsIgnoreCase(Trim(item.substr(0, eq)), "boundary")) continue;
    boundary = Trim(item.substr(eq + 1));
    for (char quote : {'"', '\''})
      if (boundary.size() >= 2 && boundary.front() == quote && boundary.back() == quote)
        boundary = boundary.substr(1, boundary.size() - 2);
    return true;
  }
  return false;
}

std::string HeaderLine(const std::string& line) { return line.substr(0, line.find_first_of("\r\n")); }

// One of the comma-separated tokens of a header value, case-insensitive.
bool HasToken(const std::string& value, std::string_view token) {
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    if (EqualsIgnoreCase(Trim(std::string_view(value).substr(start, end - start)), token)) return true;
    start = end + 1;
  }
  return false;
}

// Methods that may be sent once more when a kept connection closes before any
// byte of their reply came (the server may have dropped them unread).
bool IsIdempotent(THTTPRequestMethod method) {
  return method == rmGet || method == rmHead || method == rmPut || method == rmDelete || method == rmOptions ||
         method == rmTrace;
}

}  // namespace

// A piece of work runs while the gate is open, holding its lock; closing it
// waits for a piece under way. Pieces nest (a socket event raised inside posted
// work), and a piece may free the client on its own thread: the lock is
// re-entrant.
struct THTTPProtocol::TWorkGate {
  std::recursive_mutex Lock;
  bool Open = true;  // under Lock

  template <typename Work>
  static void Run(const std::shared_ptr<TWorkGate>& gate, Work&& work) {
    std::lock_guard lock(gate->Lock);
    if (gate->Open) work();
  }
  void Close() {
    std::lock_guard lock(Lock);
    Open = false;
  }
};

THTTPProtocol::THTTPProtocol(THTTPSocketType socketType)
    : socketType_(socketType),
      deferred_(std::make_unique<sentrova::base::TDeferredExecute>()),
      timer_(sentrova::base::CreateSharedTimer()),
      gate_(std::make_shared<TWorkGate>()) {
  const auto gated = [this](auto handler) {
    return [gate = gate_, handler](auto&&... args) {
      TWorkGate::Run(gate, [&] { handler(std::forward<decltype(args)>(args)...); });
    };
  };
  timer_->OnTimer = gated([this](sentrova::base::TSharedTimer&) { TimeoutElapsed(); });
  if (socketType_ == hsNormal) {
    socket_ = std::make_unique<TTCPSocket>();
    socket_->Owner = this;
    // One read round per readiness of the socket: the loop runs in between.
    socket_->SetNoReceiveLoop(true);
    socket_->OnSessionConnected = gated([this](TBaseSocket&, int code) { SocketConnected(code); });
    socket_->OnDataAvailable = gated([this](TBaseSocket&, int code) { SocketDataAvailable(code); });
    socket_->OnSessionClosed = gated([this](TBaseSocket&, int code) { SocketClosed(code); });
    socket_->OnBgException = gated([this](TBaseSocket&, const std::exception& e, bool& canClose) {
      if (OnBgException) OnBgException(*this, e, canClose);
    });
    return;
  }
  socketThread_ = std::make_unique<TTCPSocketThread>();
  socketThread_->BufferedReceive = true;
  // The socket thread's events run on the scheduler; they are handed to this
  // client's own thread, in order.
  const auto handOver = [this](void (THTTPProtocol::*handler)(int)) {
    return [this, handler](TTCPSocketThread&, int code) { Post([this, handler, code] { (this->*handler)(code); }); };
  };
  // The client's thread reads what has arrived from the socket thread itself, at
  // its own pace: while it does not, the socket thread's bounded buffer fills,
  // the socket is no longer read and TCP holds the peer back. What the socket
  // thread still holds when a connection ends is taken over before the thread
  // lets that socket (and its buffer) go, unless the client has dropped the
  // connection itself.
  socketThread_->OnConnected = handOver(&THTTPProtocol::SocketConnected);
  const auto closed = handOver(&THTTPProtocol::SocketClosed);
  socketThread_->OnDisconnected = [this, closed](TTCPSocketThread& sender, int code) {
    if (!closeAsked_) {
      std::lock_guard lock(inbox_);
      sender.Receive(inbox_);
    }
    closed(sender, code);
  };
  socketThread_->OnDataAvailable = handOver(&THTTPProtocol::SocketDataAvailable);
}

THTTPProtocol::~THTTPProtocol() {
  // The client's own work first: none of it runs from here on (a piece under
  // way on the client's thread is waited for), and the socket thread's events,
  // which hand work over to that thread, end (one under way is waited for).
  gate_->Close();
  if (socketThread_) socketThread_->Terminate();
  // Then its parts.
  socketThread_.reset();  // frees its socket, waiting for the socket's worker
  sentrova::base::FreeSharedTimer(timer_);
  if (socket_ && std::this_thread::get_id() != deferred_->ThreadID()) {
    // The socket lives on the client's thread and may be raising an event there
    // right now (it reaches the client no more): it is freed there, by the
    // client's queue, which goes with it. When that thread has ended, both go
    // here at once.
    std::shared_ptr<sentrova::base::TDeferredExecute> queue(std::move(deferred_));
    queue->Execute([queue, socket = std::shared_ptr<TTCPSocket>(std::move(socket_))]() mutable { socket.reset(); },
                   TExecuteType::etPost);
    return;
  }
  socket_.reset();
  deferred_.reset();
}

void THTTPProtocol::SetUseSSL(bool value) {
  useSSL_ = value;
  if (socket_) socket_->SetUseSSL(value);
  if (socketThread_) socketThread_->SetUseSSL(value);
}

void THTTPProtocol::SetUsername(const std::string& value) {
  username_ = value;
  digest_.Username = value;
}

void THTTPProtocol::SetPassword(const std::string& value) {
  password_ = value;
  digest_.Password = value;
}

// ---------------------------------------------------------------------------
// Requests

void THTTPProtocol::Get(const std::string& url, const THTTPStringArray& headers) { Request(rmGet, url, nullptr, headers); }

void THTTPProtocol::Get(const std::string& url, const std::string& data, const THTTPStringArray& headers) {
  const THTTPBytes body(data.begin(), data.end());
  Request(rmGet, url, &body, headers);
}

void THTTPProtocol::Post(const std::string& url, const std::string& data, const THTTPStringArray& headers) {
  const THTTPBytes body(data.begin(), data.end());
  Request(rmPost, url, &body, headers);
}

void THTTPProtocol::Post(const std::string& url, const THTTPBytes& data, const THTTPStringArray& headers) {
  Request(rmPost, url, &data, headers);
}

void THTTPProtocol::Put(const std::string& url, const std::string& data, const THTTPStringArray& headers) {
  const std::string ansi = sentrova::base::Utf8ToAnsi(data);
  const THTTPBytes body(ansi.begin(), ansi.end());
  Request(rmPut, url, &body, headers);
}

void THTTPProtocol::Patch(const std::string& url, const std::string& data, const THTTPStringArray& headers) {
  const std::string ansi = sentrova::base::Utf8ToAnsi(data);
  const THTTPBytes body(ansi.begin(), ansi.end());
  Request(rmPatch, url, &body, headers);
}

void THTTPProtocol::Delete(const std::string& url, const THTTPStringArray& headers) { Request(rmDelete, url, nullptr, headers); }
void THTTPProtocol::Subscribe(const std::string& url, const THTTPStringArray& headers) { Request(rmSubscribe, url, nullptr, headers); }
void THTTPProtocol::Renew(const std::string& url, const THTTPStringArray& headers) { Request(rmRenew, url, nullptr, headers); }
void THTTPProtocol::Unsubscribe(const std::string& url, const THTTPStringArray& headers) { Request(rmUnsubscribe, url, nullptr, headers); }

void THTTPProtocol::Request(THTTPRequestMethod method, const std::string& url, const THTTPBytes* body,
                            const THTTPStringArray& headers) {
  PrepareRequest();
  pendingRequest_.Clear();
  pendingRequest_.Method = method;
  pendingRequest_.SetURL(url);
  if (body) {
    pendingRequest_.Data = *body;
    pendingRequest_.DataAssigned = true;
  }
  for (const std::string& line : headers) pendingRequest_.Headers.push_back(HeaderLine(line));
  authenticationRetries_ = 0;
  responseDelivered_ = true;
  resent_ = false;
  ConnectDelayed();
}

void THTTPProtocol::PrepareRequest() {
  if (ConnectionMode == 0) {
    Disconnect();
    if (!KeepDigestOnClose) digest_.Reset();
  } else if (ConnectionMode == 1 && MaxKeepAliveRequests > 0 && ++keepAliveRequests_ > MaxKeepAliveRequests) {
    keepAliveRequests_ = 1;
    Disconnect();
    if (!KeepDigestOnClose) digest_.Reset();
  }
  timer_->Stop();
  if (Timeout > 0) {
    timer_->SetInterval(static_cast<std::uint32_t>(Timeout));
    timer_->Start();
  }
}

void THTTPProtocol::Post(std::function<void()> work) {
  // Work that outlives the client is dropped.
  deferred_->Execute([gate = gate_, work = std::move(work)] { TWorkGate::Run(gate, work); }, TExecuteType::etPost);
}

bool THTTPProtocol::ConnectionUp() const {
  if (socket_) return socket_->GetSocketState() == dossiva::platform::net::wsConnected && !socket_->Closing;
  return threadConnected_;
}

void THTTPProtocol::ConnectDelayed() {
  if (connectPosted_) return;
  connectPosted_ = true;
  Post([this] { DoConnect(); });
}

void THTTPProtocol::DoConnect() {
  connectPosted_ = false;
  if (ConnectionUp()) {
    if ((ConnectionMode == 1 && (state_ == 2 || state_ == 5)) || ConnectionMode == 0) SendRequest();
    return;
  }
  // A connection under way takes the request when it is made.
  if (state_ == 1 && !closeAsked_ &&
      (!socket_ || socket_->GetSocketState() == dossiva::platform::net::wsConnecting))
    return;
  const std::string host = SocketHost(FormatURLHost(Address));
  if (socket_) {
    socket_->Addr = host;
    socket_->Port = std::to_string(Port);
    socket_->SSLVerifyPeer = SSLVerifyPeer;
    socket_->SSLPeerFingerprint = SSLPeerFingerprint;
    socket_->SSLCALines = SSLCALines;
    socket_->Connect();
  } else {
    socketThread_->Host = host;
    socketThread_->Port = Port;
    socketThread_->SSLVerifyPeer = SSLVerifyPeer;
    socketThread_->SSLPeerFingerprint = SSLPeerFingerprint;
    socketThread_->SSLCALines = SSLCALines;
    // Always a fresh socket: the socket thread may not yet have let go of the
    // one the server closed, and a plain connect would keep it.
    socketThread_->Reconnect();
  }
  state_ = 1;
  keepAliveRequests_ = 1;
  closeAsked_ = false;
}

void THTTPProtocol::SendRequestDelayed() { Post([this] { SendRequest(); }); }

void THTTPProtocol::SendRequest() {
  const THTTPRequestData& request = pendingRequest_;
  if (request.Method == rmUnknown || request.URL().empty()) return;
  switch (request.Method) {
    case rmGet: case rmPost: case rmPut: case rmPatch: case rmDelete: case rmSubscribe: case rmRenew:
    case rmUnsubscribe:
      break;
    default: return;  // no request line for it: it stays pending
  }
  // Only on a connection that is up and free: a request issued while a
  // connection is made, or while a reply is read, waits for it.
  if (!ConnectionUp() || (state_ != 2 && state_ != 5)) return;
  std::string authorization;
  if (!username_.empty() || !password_.empty()) {
    if (AuthenticationType == atBasic) {
      authorization = "Authorization: Basic " + dossiva::base::Base64Encode(sentrova::base::Utf8ToAnsi(username_ + ":" + password_));
    } else if (AuthenticationType == atDigest && digest_.HasChallenge()) {
      std::string credentials;
      try {
        credentials = digest_.MakeAuthentication(request.Method, request.URL());
      } catch (const EDigestHeaderValue&) {
        // A value that would break the head: the request is refused, not sent without it.
        pendingRequest_.Clear();
        Fail(498, kAuthorizationValue);
        Disconnect();
        return;
      }
      if (!credentials.empty()) authorization = "Authorization: " + credentials;
    }
  }
  const std::string connection = ConnectionMode == 0 ? "Close" : ConnectionMode == 1 ? "Keep-Alive" : "";
  const std::string host = "Host: " + FormatHTTPHost(Address, Port, useSSL_);
  const std::string length = std::to_string(request.Data.size());
  std::string text = HTTPRequestMethodName(request.Method) + " " + request.URL() + " HTTP/1.1\r\n";
  const auto line = [&text](const std::string& value) {
    if (!value.empty()) text += value + "\r\n";
  };
  if (request.Method == rmGet) {
    line("Accept: */*");
    line("User-Agent: Sentrova");
    if (request.DataAssigned) line("Content-Length: " + length);
    line(host);
  } else {
    line("User-Agent: Sentrova");
    line(host);
    if (request.Method == rmPost)
      line("Content-Length: " + (request.DataAssigned ? length : std::to_string(ChannelContentLength)));
    else if (request.Method == rmPut || request.Method == rmPatch)
      line("Content-Length: " + length);
  }
  line(authorization);
  for (const std::string& extra : request.Headers) line(extra);
  text += "Connection: " + connection + "\r\n";
  text += "Cache-Control: no-cache\r\n\r\n";
  const std::string ansi = sentrova::base::Utf8ToAnsi(text);
  // What an earlier connection left at its close is dropped before the request
  // goes out: once it has, the server may answer and close at once, and the
  // socket thread then hands the whole reply over through the same inbox.
  DropInbox();
  // A socket that takes nothing has just lost its connection: the request
  // stays pending and goes out on the next one.
  if (SendBytes(ansi.data(), static_cast<int>(ansi.size())) <= 0) return;
  receiveBuffer_.ClearBuffer(false);
  contentBuffer_.ClearBuffer(false);
  reusedConnection_ = state_ == 5;
  serverCloses_ = false;
  currentRequest_ = pendingRequest_;
  pendingRequest_.Clear();
  state_ = 3;
  responseDelivered_ = false;
  if (currentRequest_.DataAssigned && !currentRequest_.Data.empty())
    SendBytes(currentRequest_.Data.data(), static_cast<int>(currentRequest_.Data.size()));
}

int THTTPProtocol::SendBytes(const void* data, int len) {
  if (socket_) return socket_->Send(data, len);
  return socketThread_->Send(data, len);
}

// ---------------------------------------------------------------------------
// Upload channel

void THTTPProtocol::OpenChannel(THTTPRequestMethod requestMethod, const std::string& url,
                                const THTTPStringArray& headers, const std::string& postData) {
  Disconnect();
  channel_ = true;
  pendingRequest_.Clear();
  pendingRequest_.Method = requestMethod;
  pendingRequest_.SetURL(url);
  if (!postData.empty()) {
    pendingRequest_.Data.assign(postData.begin(), postData.end());
    pendingRequest_.DataAssigned = true;
  }
  for (const std::string& line : headers) pendingRequest_.Headers.push_back(HeaderLine(line));
  authenticationRetries_ = 0;
  responseDelivered_ = true;
  digest_.Reset();
  timer_->Stop();
  ConnectDelayed();
}

THTTPSendDataResult THTTPProtocol::SendAnswer(const std::string& head, const THTTPBytes& data) {
  if (state_ == 0 || state_ == 5 || state_ == 6) return sdNotConnected;
  if (state_ == 1) return sdConnecting;
  std::string bytes = head;
  bytes.append(data.begin(), data.end());
  const int sent = SendBytes(bytes.data(), static_cast<int>(bytes.size()));
  return sent == static_cast<int>(bytes.size()) ? sdOK : sdError;
}

THTTPSendDataResult THTTPProtocol::SendData(const THTTPBytes& data) { return SendAnswer({}, data); }

void THTTPProtocol::OpenMultipartChannel(THTTPRequestMethod requestMethod, const std::string& url,
                                         const THTTPStringArray& headers, const std::string& boundary) {
  THTTPStringArray all{"Content-Type: multipart/x-mixed-replace;boundary=" + boundary};
  all.insert(all.end(), headers.begin(), headers.end());
  OpenChannel(requestMethod, url, all, {});
  boundary_ = boundary;
}

THTTPSendDataResult THTTPProtocol::SendMultipartData(const std::string& contentType, const THTTPBytes& data) {
  return SendAnswer("--" + boundary_ + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                        std::to_string(data.size()) + "\r\n\r\n",
                    data);
}

void THTTPProtocol::CopyAuthentication(const THTTPProtocol& source) {
  AuthenticationType = source.AuthenticationType;
  MaxAuthenticationRetries = source.MaxAuthenticationRetries;
  username_ = source.username_;
  password_ = source.password_;
  digest_.CopyAuthentication(source.digest_);
}

void THTTPProtocol::Disconnect() {
  closeAsked_ = true;
  if (socket_) return socket_->Close();
  // The thread reports the close later; a request issued meanwhile connects anew.
  threadConnected_ = false;
  socketThread_->Disconnect();
}

void THTTPProtocol::DisconnectDelayed() { Post([this] { Disconnect(); }); }

void THTTPProtocol::TerminateThread() {
  if (socketThread_) socketThread_->Terminate();
}

// ---------------------------------------------------------------------------
// Socket events

void THTTPProtocol::SocketConnected(int errCode) {
  reconnecting_ = false;
  if (errCode != 0) {
    ReportLocalError(499, sentrova::base::FormatPlaceholders(
                              sentrova::base::TranslateText(kConnectError),
                              {std::to_string(errCode), dossiva::platform::net::SocketErrorDesc(errCode)}));
    state_ = 6;
    return;
  }
  threadConnected_ = true;
  state_ = 2;
  if (OnConnected) OnConnected(*this, 0);
  bodyEndsAtClose_ = false;
  SendRequestDelayed();
}

int THTTPProtocol::ReadSocket(bool drain) {
  // One round at a time (what is left raises the event again, or is read by the
  // next round); nothing beyond the cap is taken in.
  const auto more = [this, drain](int total) {
    return (drain || total < kReadRound) && receiveBuffer_.GetSize() + contentBuffer_.GetSize() <= kMaxBufferSize;
  };
  int total = 0;
  if (socketThread_) {
    // What was taken over at the close of a connection comes before anything
    // the socket thread holds now; the lock keeps a close from taking over in
    // between. Then what the socket thread holds, in as few pieces as it can
    // (each piece taken moves what is left in its buffer).
    std::lock_guard lock(inbox_);
    total = inbox_.GetSize();
    AppendReceived(receiveBuffer_, inbox_.Memory(), total, kBufferCeiling);
    inbox_.ClearBuffer(true);
    while (more(total)) {
      const int want = std::min(drain ? kReadRound : kReadRound - total, socketThread_->ReceivedSize());
      const int got = ReceiveInto(receiveBuffer_, want, kBufferCeiling,
                                  [this](std::uint8_t* into, int len) { return socketThread_->Receive(into, len); });
      if (got <= 0) break;
      total += got;
    }
    return total;
  }
  readArea_.resize(65536);
  while (more(total)) {
    const int got = socket_->Receive(readArea_.data(), static_cast<int>(readArea_.size()));
    if (got <= 0) break;
    AppendReceived(receiveBuffer_, readArea_.data(), got, kBufferCeiling);
    total += got;
  }
  return total;
}

void THTTPProtocol::DropInbox() {
  if (!socketThread_) return;
  std::lock_guard lock(inbox_);
  inbox_.ClearBuffer(true);
}

void THTTPProtocol::SocketDataAvailable(int errCode) { ReadAndProcess(errCode, false); }

void THTTPProtocol::ReadAndProcess(int errCode, bool drain) {
  if (errCode != 0) return;
  // The reply has failed and its connection is being dropped: what still
  // arrives on it is of no use, and must not fail the reply a second time.
  if (state_ == 6) {
    DropInbox();
    return;
  }
  ++processing_;
  const int count = ReadSocket(drain);
  if (count > 0 && OnDataReceived) OnDataReceived(*this, count);
  if (receiveBuffer_.GetSize() + contentBuffer_.GetSize() > kMaxBufferSize) {
    receiveBuffer_.ClearBuffer(true);
    contentBuffer_.ClearBuffer(true);
    Fail(498, kBufferFull);
  } else {
    ProcessReceived(false);
  }
  --processing_;
  if (state_ == 6) {
    Disconnect();
  } else if (state_ == 5 && serverCloses_ && ConnectionMode != 0) {
    // The server closes after this reply: the connection is not used again,
    // and a request waiting for it goes out on a new one.
    serverCloses_ = false;
    Disconnect();
    if (pendingRequest_.Method != rmUnknown) ConnectDelayed();
  } else if (socketThread_ && !readPosted_ && !closeAsked_ && socketThread_->ReceivedSize() > 0) {
    // The socket thread holds more than this round took. With its buffer full
    // it reads nothing more and raises no event: the next round is queued
    // behind what else waits for this thread.
    readPosted_ = true;
    Post([this] {
      readPosted_ = false;
      ReadAndProcess(0, false);
    });
  }
}

void THTTPProtocol::SocketClosed(int errCode) {
  // With no connection (0) or a new one asked for (1), this is the late report
  // of a connection already dropped: the socket thread reports it before
  // anything of the next connection.
  if (state_ == 0 || state_ == 1) return;
  threadConnected_ = false;
  if (!reconnecting_ && processing_ == 0) {
    // What arrived with the close has not been read yet.
    ReadAndProcess(0, true);
    if (RetryOnNewConnection()) return;
    if (bodyEndsAtClose_ || !responseDelivered_) ProcessReceived(true);
  }
  ConnectionGone(errCode, reconnecting_);
}

bool THTTPProtocol::RetryOnNewConnection() {
  if (state_ != 3 || receiveBuffer_.GetSize() > 0 || !reusedConnection_ || resent_ || closeAsked_ || channel_ ||
      !IsIdempotent(currentRequest_.Method) || pendingRequest_.Method != rmUnknown)
    return false;
  resent_ = true;
  pendingRequest_ = currentRequest_;
  responseDelivered_ = true;
  ConnectionGone(0, true);
  return true;
}

void THTTPProtocol::ConnectionGone(int errCode, bool quiet) {
  state_ = 0;
  threadConnected_ = false;
  serverCloses_ = false;
  if (quiet) {
    if (!reconnecting_) ConnectDelayed();
    return;
  }
  // A request that waited for this connection goes out on a new one.
  if (pendingRequest_.Method != rmUnknown) ConnectDelayed();
  if (OnDisconnected) OnDisconnected(*this, static_cast<std::uint16_t>(errCode));
}

void THTTPProtocol::TimeoutElapsed() {
  timer_->Stop();
  pendingRequest_.Clear();  // the request the failure answers
  bodyEndsAtClose_ = false;
  authenticationRetries_ = 0;
  responseDelivered_ = true;
  ReportLocalError(499, sentrova::base::TranslateText(kTimedOut));
  // A reply being read has failed: what of it is still on its way (the socket
  // thread lets the connection go later) is not read.
  if (state_ == 3 || state_ == 4) state_ = 6;
  Disconnect();
}

// ---------------------------------------------------------------------------
// Replies

void THTTPProtocol::ProcessReceived(bool final) {
  // After a complete reply only the close still counts: it ends a chunked body
  // of a closing connection. Other bytes wait to be discarded with the next request.
  if (state_ == 3) ProcessResponseHeader(final);
  else if (state_ == 4 || (state_ == 5 && final)) ProcessBody(final);
}

void THTTPProtocol::ProcessResponseHeader(bool final) {
  const int used = ParseHTTPMessage(receiveBuffer_.Memory(), receiveBuffer_.GetSize(), &response_);
  if (used < 0) {
    if (receiveBuffer_.GetSize() > kMaxHeadSize) Fail(498, kBufferFull);
    else if (final) Fail(498, kParseError);
    return;
  }
  if (response_.MessageType == 0) return Fail(498, kParseError);
  const std::string connection = response_.GetHeaderValue(gfConnection);
  serverCloses_ = HasToken(connection, "close") || (response_.Version == 1 && !HasToken(connection, "keep-alive"));
  if (response_.StatusCode == 401 && RetryWithAuthentication()) return;
  chunked_ = AllowChunked && EqualsIgnoreCase(response_.GetHeaderValue(gfTransferEncoding), "chunked");
  std::string boundary;
  multipart_ = AllowMultipart && BoundaryOf(response_.GetHeaderValue(efContentType), boundary);
  if (multipart_) {
    boundary_ = boundary;
    DeliverResponse(response_, 0, nullptr, 0);
    if (boundary_.rfind("--", 0) != 0) boundary_ = "--" + boundary_;
  } else if (channel_) {
    DeliverResponse(response_, 0, nullptr, 0);
  }
  if (state_ == 6 || state_ == 0) return;
  state_ = 4;
  receiveBuffer_.DeleteBuffer(used);
  ProcessBody(final);
}

void THTTPProtocol::ProcessBody(bool final) {
  if (!chunked_) {
    AppendReceived(contentBuffer_, receiveBuffer_.Memory(), receiveBuffer_.GetSize(), kBufferCeiling);
    receiveBuffer_.ClearBuffer(false);
  } else {
    ProcessChunks();
    // After the last chunk the body has gone out, or goes out at the close.
    if (state_ == 5 && !final) return;
    // A close before the last chunk cuts the body short, as with a length.
    if (final && state_ == 4 && !multipart_ && !channel_) return Fail(498, kParseError);
  }
  if (state_ == 6) return;
  if (multipart_) ProcessMultipart();
  else FinishBody(final);
}

void THTTPProtocol::ProcessChunks() {
  const std::uint8_t* data = receiveBuffer_.Memory();
  const int size = receiveBuffer_.GetSize();
  int pos = 0;
  while (state_ == 4) {
    int end = 0, next = 0;
    if (!FindLineEnd(data, size, pos, end, next)) {
      if (size - pos > kMaxChunkLine) Fail(498, kParseError);
      break;
    }
    std::string_view line(reinterpret_cast<const char*>(data) + pos, static_cast<std::size_t>(end - pos));
    const std::string sizeText = Trim(line.substr(0, line.find(';')));
    if (sizeText.empty()) {
      pos = next;
      continue;
    }
    std::uint64_t chunk = 0;
    if (!ParseNumber(sizeText, 16, chunk)) {
      Fail(498, kParseError);
      break;
    }
    if (chunk > static_cast<std::uint64_t>(kMaxBufferSize)) {
      Fail(498, kBufferFull);
      break;
    }
    if (chunk == 0) {
      pos = next;
      if (ConnectionMode != 0) DeliverContent(2, contentBuffer_.GetSize());
      else DisconnectDelayed();
      ResponseFinished();
      break;
    }
    if (static_cast<std::uint64_t>(size - next) < chunk + 2) break;
    AppendReceived(contentBuffer_, data + next, static_cast<std::int32_t>(chunk), kBufferCeiling);
    pos = next + static_cast<int>(chunk) + 2;
  }
  if (state_ != 6) receiveBuffer_.DeleteBuffer(pos);
}

void THTTPProtocol::FinishBody(bool final) {
  if (channel_) {
    if (contentBuffer_.GetSize() > 0) DeliverContent(2, contentBuffer_.GetSize());
    return;
  }
  if (response_.IsHeaderPresent(efContentLength)) {
    std::uint64_t length = 0;
    if (!ParseNumber(Trim(response_.GetHeaderValue(efContentLength)), 10, length) ||
        length > static_cast<std::uint64_t>(kMaxBufferSize))
      return Fail(498, kParseError);
    if (static_cast<std::uint64_t>(contentBuffer_.GetSize()) >= length) {
      DeliverContent(1, static_cast<int>(length));
      ResponseFinished();
    } else if (final) {
      Fail(498, kParseError);  // the connection closed before the announced body was in
    }
    return;
  }
  const bool endsNow = (LowerAscii(response_.GetHeaderValue(gfConnection)).find("keep-alive") != std::string::npos ||
                        response_.ResultCode == 204) &&
                       !chunked_;
  if (final || endsNow) {
    DeliverContent(1, contentBuffer_.GetSize());
    ResponseFinished();
  } else {
    bodyEndsAtClose_ = true;
  }
}

void THTTPProtocol::ProcessMultipart() {
  // The next boundary line at or after from: the index where it starts and where
  // the part head after it starts; false when none has fully arrived.
  const auto findBoundaryLine = [this](int from, int& start, int& after) {
    for (;;) {
      int at = FindText(contentBuffer_, from, ExpectedBoundary);
      if (at < 0) at = FindText(contentBuffer_, from, boundary_);
      if (at < 0) return false;
      int end = 0;
      if (!FindLineEnd(contentBuffer_.Memory(), contentBuffer_.GetSize(), at, end, after)) return false;
      const std::string line = Trim(std::string_view(reinterpret_cast<const char*>(contentBuffer_.Memory()) + at,
                                                     static_cast<std::size_t>(end - at)));
      for (const std::string& candidate : {ExpectedBoundary, "--" + ExpectedBoundary, boundary_, "--" + boundary_}) {
        if (!candidate.empty() && candidate != "--" && EqualsIgnoreCase(line, candidate)) {
          start = at;
          return true;
        }
      }
      from = after;
    }
  };
  int consumed = 0;
  while (state_ != 0 && state_ != 6) {
    int start = 0, headStart = 0;
    if (!findBoundaryLine(consumed, start, headStart)) break;
    THTTPMessage part;
    const int used = ParseHTTPMessage(contentBuffer_.Memory() + headStart, contentBuffer_.GetSize() - headStart, &part);
    if (used < 0) {
      if (contentBuffer_.GetSize() - headStart > kMaxHeadSize) Fail(498, kBufferFull);
      break;
    }
    const int bodyStart = headStart + used;
    if (part.IsHeaderPresent(efContentLength)) {
      std::uint64_t length = 0;
      if (!ParseNumber(Trim(part.GetHeaderValue(efContentLength)), 10, length) ||
          length > static_cast<std::uint64_t>(kMaxBufferSize)) {
        Fail(498, kParseError);
        break;
      }
      if (static_cast<std::uint64_t>(contentBuffer_.GetSize() - bodyStart) < length) break;
      DeliverResponse(part, 2, contentBuffer_.Memory() + bodyStart, static_cast<int>(length));
      consumed = bodyStart + static_cast<int>(length);
    } else {
      int next = FindText(contentBuffer_, bodyStart, ExpectedBoundary);
      if (next < 0) next = FindText(contentBuffer_, bodyStart, boundary_);
      if (next < 0) break;
      int end = next;
      const std::uint8_t* data = contentBuffer_.Memory();
      if (end - 2 >= bodyStart && data[end - 2] == '\r' && data[end - 1] == '\n') end -= 2;
      DeliverResponse(part, 2, data + bodyStart, end - bodyStart);
      consumed = next;
    }
  }
  if (state_ != 6) contentBuffer_.DeleteBuffer(consumed);
}

void THTTPProtocol::ResponseFinished() {
  if (state_ == 6 || state_ == 0) return;  // failed, or closed by the owner's handler
  state_ = 5;
  bodyEndsAtClose_ = false;
  if (ConnectionMode == 1) SendRequestDelayed();
}

bool THTTPProtocol::RetryWithAuthentication() {
  if (authenticationRetries_ < MaxAuthenticationRetries) {
    const THTTPAuthenticationHeaderRecord challenge = response_.AuthenticationHeaders.Default();
    AuthenticationType = challenge.AuthenticationType;
    if (challenge.AuthenticationType == atDigest) digest_.SetChallenge(challenge.AuthenticationChallenge);
    ++authenticationRetries_;
    pendingRequest_ = currentRequest_;
    reconnecting_ = true;
    if (socket_) {
      Disconnect();
      ConnectDelayed();
    } else {
      socketThread_->Reconnect();
    }
    return true;
  }
  if (FullUnauthorizedReply) return false;
  DeliverResponse(response_, 0, nullptr, 0);
  state_ = 6;
  return true;
}

void THTTPProtocol::Fail(int code, const char* textId) {
  ReportLocalError(code, sentrova::base::TranslateText(textId));
  state_ = 6;
}

void THTTPProtocol::ReportLocalError(int code, const std::string& text) {
  THTTPMessage message;
  message.MessageType = 2;
  message.StatusClass = 4;
  message.Success = false;
  message.StatusText = text;
  message.StatusCode = static_cast<std::uint16_t>(code);
  message.ResultCode = code;
  DeliverResponse(message, 0, nullptr, 0);
}

void THTTPProtocol::DeliverContent(std::uint8_t kind, int len) {
  // The bytes leave the buffer before the owner sees them: its handler may send
  // the next request, which empties the buffers.
  THTTPBytes body(contentBuffer_.Memory(), contentBuffer_.Memory() + len);
  contentBuffer_.DeleteBuffer(len);
  DeliverResponse(response_, kind, body.data(), len);
}

void THTTPProtocol::DeliverResponse(THTTPMessage& message, std::uint8_t kind, const std::uint8_t* data, int len) {
  responseDelivered_ = true;
  timer_->Stop();
  sentrova::base::TDecompressResult unpacked;
  if (len > 0 && EqualsIgnoreCase(message.GetHeaderValue(efContentEncoding), "gzip")) {
    unpacked = sentrova::base::DecompressBytes(std::span(data, static_cast<std::size_t>(len)), kMaxBufferSize);
    if (!unpacked.Ok()) return Fail(498, kParseError);
    data = unpacked.Data.data();
    len = static_cast<int>(unpacked.Data.size());
  }
  const bool utf8 = LowerAscii(message.GetHeaderValue(efContentType)).find("utf-8") != std::string::npos;
  THTTPResponseData body(data, len, utf8);
  if (OnResponse) OnResponse(*this, message, kind, &body);
}

}  // namespace sentrova::net

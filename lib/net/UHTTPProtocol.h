#pragma once
// The HTTP vocabulary of the library (methods, header fields and status codes
// with their wire names), the parsed message head THTTPMessage with its parser
// ParseHTTPMessage, the authentication challenges of a reply, the body view
// handed to the owner, the queued request, the Digest adapter, and THTTPProtocol,
// the asynchronous HTTP/1.1 client of the device drivers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/base/UTBuffer.h"
#include "lib/net/UDigestAuthentication.h"

namespace sentrova::base {
class TDeferredExecute;
class TSharedTimer;
}  // namespace sentrova::base

namespace sentrova::net {

class TTCPSocket;
class TTCPSocketThread;

using THTTPBytes = std::vector<std::uint8_t>;
using THTTPStringArray = std::vector<std::string>;

enum THTTPRequestMethod : std::uint8_t {
  rmUnknown, rmOptions, rmGet, rmHead, rmPost, rmPut, rmPatch, rmDelete, rmTrace, rmConnect,
  rmSubscribe, rmRenew, rmUnsubscribe
};
enum THTTPGeneralHeaderField : std::uint8_t {
  gfUnknown, gfCacheControl, gfConnection, gfDate, gfPragma, gfTrailer, gfTransferEncoding, gfUpgrade, gfVia,
  gfWarning
};
enum THTTPRequestHeaderField : std::uint8_t {
  qfUnknown, qfAccept, qfAcceptCharset, qfAcceptEncoding, qfAcceptLanguage, qfAuthorization, qfExpect, qfFrom,
  qfHost, qfIfMatch, qfIfModifiedSince, qfIfNoneMatch, qfIfRange, qfIfUnmodifiedSince, qfMaxForwards,
  qfProxyAuthorization, qfRange, qfRefer, qfTE, qfUserAgent
};
enum THTTPResponseHeaderField : std::uint8_t {
  pfUnknown, pfAcceptRanges, pfAge, pfETag, pfLocation, pfProxyAuthenticate, pfRetryAfter, pfServer, pfVary,
  pfWWWAuthenticate
};
enum THTTPEntityHeaderField : std::uint8_t {
  efUnknown, efAllow, efContentEncoding, efContentLanguage, efContentLength, efContentLocation, efContentMD5,
  efContentRange, efContentType, efExpires, efLastModified
};
enum THTTPAuthenticationType : std::uint8_t { atUnknown, atBasic, atDigest };
enum THTTPSocketType : std::uint8_t { hsNormal, hsThreaded };
enum THTTPSendDataResult : std::uint8_t { sdOK, sdConnecting, sdNotConnected, sdError };

// Wire names ("" for value 0) and lookups (case-insensitive; unknown gives 0).
std::string HTTPRequestMethodName(THTTPRequestMethod method);
THTTPRequestMethod HTTPRequestMethodByName(std::string_view name);
std::string HTTPGeneralHeaderName(THTTPGeneralHeaderField field);
std::string HTTPRequestHeaderName(THTTPRequestHeaderField field);
std::string HTTPResponseHeaderName(THTTPResponseHeaderField field);
std::string HTTPEntityHeaderName(THTTPEntityHeaderField field);
// One of the 41 known status codes (498 and 499 are the client's own).
bool IsKnownHTTPStatusCode(int code);

template <typename TField>
struct THTTPHeaderRecord {
  TField Field{};
  std::string FieldValue;
};
using THTTPGeneralHeader = THTTPHeaderRecord<THTTPGeneralHeaderField>;
using THTTPRequestHeader = THTTPHeaderRecord<THTTPRequestHeaderField>;
using THTTPResponseHeader = THTTPHeaderRecord<THTTPResponseHeaderField>;
using THTTPEntityHeader = THTTPHeaderRecord<THTTPEntityHeaderField>;

struct THTTPAuthenticationHeaderRecord {
  THTTPAuthenticationType AuthenticationType = atUnknown;
  std::string AuthenticationChallenge;
  void SetData(THTTPAuthenticationType type, const std::string& challenge) {
    AuthenticationType = type;
    AuthenticationChallenge = challenge;
  }
  void Clear() { SetData(atUnknown, {}); }
};

// The challenges of a reply's "WWW-Authenticate" headers, in arrival order.
class THTTPAuthenticationHeaders {
 public:
  THTTPAuthenticationType PreferredType = atDigest;

  void Add(THTTPAuthenticationType type, const std::string& challenge);
  int IndexOf(THTTPAuthenticationType type) const;
  bool HasType(THTTPAuthenticationType type) const { return IndexOf(type) >= 0; }
  std::string GetChallenge(THTTPAuthenticationType type) const;
  // The preferred type's first record, else the first Digest, else the first
  // Basic, else Basic with no challenge.
  THTTPAuthenticationHeaderRecord Default() const;
  int Count() const { return static_cast<int>(items_.size()); }
  const THTTPAuthenticationHeaderRecord& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<THTTPAuthenticationHeaderRecord> items_;
};

// A parsed request or reply head.
class THTTPMessage {
 public:
  THTTPMessage() { Clear(); }

  std::vector<std::string> Lines;
  std::vector<THTTPGeneralHeader> GeneralHeaders;
  std::vector<THTTPRequestHeader> RequestHeaders;
  std::vector<THTTPResponseHeader> ResponseHeaders;
  std::vector<THTTPEntityHeader> EntityHeaders;
  std::uint8_t MessageType = 0;  // 0 none, 1 request, 2 reply
  std::uint8_t Version = 0;      // 0 unknown, 1 "1.0", 2 "1.1"
  THTTPRequestMethod Method = rmUnknown;
  std::string URI;
  std::uint16_t StatusCode = 0;
  int ResultCode = -1;
  std::uint8_t StatusClass = 0;
  bool Success = false;
  std::string StatusText;
  THTTPAuthenticationHeaders AuthenticationHeaders;

  void Clear();
  // Keeps the trimmed line when something is left.
  void AddLine(const std::string& line);
  // Reads the start line and the recognised headers from Lines.
  void Interpret();

  bool IsHeaderPresent(THTTPGeneralHeaderField header) const;
  bool IsHeaderPresent(THTTPRequestHeaderField header) const;
  bool IsHeaderPresent(THTTPResponseHeaderField header) const;
  bool IsHeaderPresent(THTTPEntityHeaderField header) const;
  std::string GetHeaderValue(THTTPGeneralHeaderField header) const;
  std::string GetHeaderValue(THTTPRequestHeaderField header) const;
  std::string GetHeaderValue(THTTPResponseHeaderField header) const;
  std::string GetHeaderValue(THTTPEntityHeaderField header) const;
  bool IsCustomHeaderPresent(std::string_view header) const;
  std::string GetCustomHeaderValue(std::string_view header) const;

 private:
  const std::string* FindCustomHeader(std::string_view header, std::string& value) const;
};

// Parses one head; the bytes it occupies (its empty line included), or -1 when
// the bytes hold no complete head yet (the message is then cleared) or an
// argument is missing.
int ParseHTTPMessage(const void* data, int len, THTTPMessage* message);

// A view of reply bytes, valid while the event that carries it runs.
class THTTPResponseData {
 public:
  THTTPResponseData(const void* data, int len, bool forceUTF8) : Data(data), Size(len), ForceUTF8(forceUTF8) {}
  const void* Data;
  int Size;
  bool ForceUTF8;

  // UTF-8 text: decoded as UTF-8 when ForceUTF8, otherwise from Windows-1252.
  std::string DataStringAnsi() const;
  std::string DataStringUTF8() const;
  THTTPBytes DataBytes() const;
  const void* DataPointer() const { return Data; }
  int DataSize() const { return Size; }
};

struct THTTPRequestData {
  THTTPRequestMethod Method = rmUnknown;
  THTTPStringArray Headers;
  THTTPBytes Data;
  bool DataAssigned = false;

  const std::string& URL() const { return url_; }
  // Stores the text URL-encoded.
  void SetURL(const std::string& url);
  void Assign(const THTTPRequestData& source) { *this = source; }
  void AssignHeaders(const THTTPStringArray& source) { Headers = source; }
  void Clear() { *this = THTTPRequestData(); }

 private:
  std::string url_;
};

class THTTPDigestAuthentication : public TDigestAuthentication {
 public:
  using TDigestAuthentication::MakeAuthentication;
  std::string MakeAuthentication(THTTPRequestMethod method, const std::string& uri) {
    return TDigestAuthentication::MakeAuthentication(HTTPRequestMethodName(method), uri);
  }
  std::string MakeAuthorizationHeader(THTTPRequestMethod method, const std::string& uri) {
    return "Authorization: " + MakeAuthentication(method, uri);
  }
};

// The asynchronous HTTP/1.1 client: one server, one request at a time. Its
// deferred work and its time-out run on the message loop of the thread that
// creates it; with hsNormal the socket lives there too, with hsThreaded the
// socket thread's events are handed over to that loop, so the client's state is
// only ever touched on that one thread. Owner events are raised there.
//
// The client may be freed on any thread. Its destructor first stops its own
// work: nothing of it runs once the destructor has begun, and a piece under way
// on the client's thread is waited for. Freed on another thread, an hsNormal
// socket is then left to the client's thread, which frees it when it next
// dispatches (or when it ends).
//
// What arrives is read on the client's thread in rounds (of 1 MiB while a
// connection lasts), with the loop running in between; with hsThreaded the
// socket thread buffers at most its receive limit beyond that and then stops
// reading until the client's thread has caught up. A peer is so held back by
// TCP, and a client takes in at most about kMaxBufferSize and that buffer,
// however long its thread is held up.
//
// Under keep-alive, a connection whose reply says the server closes it (or an
// HTTP/1.0 reply without keep-alive) is not used again; a request that waits
// for a connection that closes goes out on a new one; a GET, PUT or DELETE
// sent on a reused connection that closes before any byte of its reply is sent
// once more on a new one.
class THTTPProtocol {
 public:
  using TErrorEvent = std::function<void(THTTPProtocol& sender, std::uint16_t errCode)>;
  using TCountEvent = std::function<void(THTTPProtocol& sender, int count)>;
  using TResponseEvent =
      std::function<void(THTTPProtocol& sender, THTTPMessage& response, std::uint8_t kind, THTTPResponseData* data)>;
  using TBgExceptionEvent = std::function<void(THTTPProtocol& sender, const std::exception& e, bool& canClose)>;

  // Bytes of a reply the client holds at most; also the cap of an unpacked gzip body.
  static constexpr int kMaxBufferSize = 0xA00000;

  explicit THTTPProtocol(THTTPSocketType socketType);
  virtual ~THTTPProtocol();
  THTTPProtocol(const THTTPProtocol&) = delete;
  THTTPProtocol& operator=(const THTTPProtocol&) = delete;

  THTTPSocketType SocketType() const { return socketType_; }
  std::string Address;
  int Port = 80;
  bool UseSSL() const { return useSSL_; }
  void SetUseSSL(bool value);
  // The TLS peer check (see TBaseSocket), passed to the socket on each connect.
  bool SSLVerifyPeer = true;
  std::string SSLPeerFingerprint;
  // CA certificates (PEM) trusted besides the system store.
  std::string SSLCALines;
  const std::string& Username() const { return username_; }
  void SetUsername(const std::string& value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value);
  THTTPAuthenticationType AuthenticationType = atDigest;
  int MaxAuthenticationRetries = 2;
  bool KeepDigestOnClose = true;
  std::uint8_t ConnectionMode = 0;
  int MaxKeepAliveRequests = 50;
  int Timeout = 30000;
  bool AllowChunked = true;
  bool AllowMultipart = true;
  int ChannelContentLength = 9999999;
  std::string ExpectedBoundary;
  bool FullUnauthorizedReply = false;

  TErrorEvent OnConnected;
  TCountEvent OnDataReceived;
  TResponseEvent OnResponse;
  TErrorEvent OnDisconnected;
  TBgExceptionEvent OnBgException;

  std::uint8_t State() const { return state_; }
  THTTPDigestAuthentication& Digest() { return digest_; }
  const std::string& Boundary() const { return boundary_; }

  void Get(const std::string& url, const THTTPStringArray& headers = {});
  void Get(const std::string& url, const std::string& data, const THTTPStringArray& headers);
  void Post(const std::string& url, const std::string& data, const THTTPStringArray& headers = {});
  void Post(const std::string& url, const THTTPBytes& data, const THTTPStringArray& headers = {});
  void Put(const std::string& url, const std::string& data, const THTTPStringArray& headers = {});
  void Patch(const std::string& url, const std::string& data, const THTTPStringArray& headers = {});
  void Delete(const std::string& url, const THTTPStringArray& headers = {});
  void Subscribe(const std::string& url, const THTTPStringArray& headers = {});
  void Renew(const std::string& url, const THTTPStringArray& headers = {});
  void Unsubscribe(const std::string& url, const THTTPStringArray& headers = {});

  void OpenChannel(THTTPRequestMethod requestMethod, const std::string& url, const THTTPStringArray& headers,
                   const std::string& postData);
  THTTPSendDataResult SendData(const THTTPBytes& data);
  void OpenMultipartChannel(THTTPRequestMethod requestMethod, const std::string& url, const THTTPStringArray& headers,
                            const std::string& boundary);
  THTTPSendDataResult SendMultipartData(const std::string& contentType, const THTTPBytes& data);

  void CopyAuthentication(const THTTPProtocol& source);
  void Disconnect();
  void DisconnectDelayed();
  void TerminateThread();

 private:
  // The fuzz target feeds reply bytes straight to the reply processing.
  friend struct THTTPProtocolFuzzAccess;

  void Request(THTTPRequestMethod method, const std::string& url, const THTTPBytes* body,
               const THTTPStringArray& headers);
  void PrepareRequest();
  // Queues work for this client's thread.
  void Post(std::function<void()> work);
  void ConnectDelayed();
  void DoConnect();
  bool ConnectionUp() const;
  void SendRequestDelayed();
  void SendRequest();
  int SendBytes(const void* data, int len);
  THTTPSendDataResult SendAnswer(const std::string& head, const THTTPBytes& data);

  void SocketConnected(int errCode);
  // One read round into the receive buffer (drain: everything, up to the cap).
  int ReadSocket(bool drain);
  void DropInbox();
  void SocketDataAvailable(int errCode);
  void ReadAndProcess(int errCode, bool drain);
  void SocketClosed(int errCode);
  bool RetryOnNewConnection();
  void ConnectionGone(int errCode, bool quiet);
  void TimeoutElapsed();

  void ProcessReceived(bool final);
  void ProcessResponseHeader(bool final);
  void ProcessBody(bool final);
  void ProcessChunks();
  void FinishBody(bool final);
  void ProcessMultipart();
  void ResponseFinished();
  bool RetryWithAuthentication();
  void Fail(int code, const char* textId);
  void DeliverResponse(THTTPMessage& message, std::uint8_t kind, const std::uint8_t* data, int len);
  void DeliverContent(std::uint8_t kind, int len);
  void ReportLocalError(int code, const std::string& text);

  const THTTPSocketType socketType_;
  bool useSSL_ = false;
  std::string username_, password_;
  std::unique_ptr<sentrova::base::TDeferredExecute> deferred_;
  std::unique_ptr<TTCPSocket> socket_;
  std::unique_ptr<TTCPSocketThread> socketThread_;
  std::unique_ptr<sentrova::base::TSharedTimer> timer_;
  std::vector<std::uint8_t> readArea_;  // hsNormal reads pass through it
  sentrova::base::TBuffer receiveBuffer_;
  sentrova::base::TBuffer contentBuffer_;
  THTTPRequestData pendingRequest_;
  THTTPRequestData currentRequest_;
  THTTPMessage response_;
  std::uint8_t state_ = 0;
  bool bodyEndsAtClose_ = false;
  bool responseDelivered_ = true;
  bool reconnecting_ = false;
  bool chunked_ = false;
  bool multipart_ = false;
  bool channel_ = false;
  std::string boundary_;
  int authenticationRetries_ = 0;
  int keepAliveRequests_ = 0;
  THTTPDigestAuthentication digest_;
  // The reply read says the server closes the connection after it.
  bool serverCloses_ = false;
  // The client itself closed the connection (cleared by the next connect). Also
  // read by the socket thread's close event: what it still holds of a connection
  // the client has given up is dropped with it.
  std::atomic<bool> closeAsked_{false};
  // A DoConnect is queued.
  bool connectPosted_ = false;
  // The request read went out on a connection that had carried a reply before,
  // and whether the current request has been sent once more already.
  bool reusedConnection_ = false;
  bool resent_ = false;
  // Reply processing is running: a close raised inside it (the owner's handler
  // disconnecting) leaves the buffers to it.
  int processing_ = 0;
  // hsThreaded: what the socket thread still held when a connection ended,
  // taken over on its own thread so nothing is lost when the socket is released
  // (while a connection lasts, this thread reads from the socket thread); whether
  // the socket thread last reported a connection; and whether a read round is
  // queued.
  sentrova::base::TBuffer inbox_;
  bool threadConnected_ = false;
  bool readPosted_ = false;
  // Every piece of the client's own work (posted work, the time-out, socket
  // events) runs through it; the destructor closes it first, waiting for a
  // piece under way.
  struct TWorkGate;
  std::shared_ptr<TWorkGate> gate_;
};

}  // namespace sentrova::net

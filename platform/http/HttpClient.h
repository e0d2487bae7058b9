#pragma once
// A small blocking HTTP(S) client for GET exchanges with outside servers: extra
// request headers, Basic credentials sent up front or only after a challenge, the
// body kept in memory or handed to a sink chunk by chunk, progress and abort from
// callbacks, connect and low-speed time-outs. One client serves one thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::platform::http {

struct THttpHeader {
  std::string Name;
  std::string Value;
};
using THttpHeaders = std::vector<THttpHeader>;

enum class TAuthMode {
  None,         // never send credentials
  Preemptive,   // "Authorization: Basic ..." with the first request
  OnChallenge,  // first request without credentials; answer a 401 challenge
};

struct TTlsOptions {
  // Verify the server certificate and host name against the system trust store
  // (plus CaFile when set). False accepts every certificate.
  bool VerifyPeer = true;
  std::string CaFile;
};

struct THttpResponse {
  int StatusCode = 0;
  std::string StatusText;   // reason phrase of the final status line
  THttpHeaders Headers;     // headers of the final answer, in order
  std::string Body;         // only when no sink was given
  std::int64_t ContentLength = -1;  // announced length, -1 when none
  std::int64_t BytesReceived = 0;   // body bytes received

  // Value of the first header of that name (letter case ignored).
  std::optional<std::string> Header(std::string_view name) const;
};

// Failures of the exchange itself (no answer to report).
class EHttpError : public std::runtime_error {
 public:
  enum class TKind { Aborted, Connect, Timeout, Tls, Resolve, TooLarge, Other };
  EHttpError(TKind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
  TKind Kind() const { return kind_; }

 private:
  TKind kind_;
};

struct THttpRequestOptions {
  THttpHeaders Headers;
  TAuthMode Auth = TAuthMode::None;
  std::string Username;
  std::string Password;
  TTlsOptions Tls;
  std::chrono::milliseconds ConnectTimeout{15000};
  // The transfer fails when fewer than LowSpeedBytes per second arrive for LowSpeedTime.
  long LowSpeedBytes = 1;
  std::chrono::seconds LowSpeedTime{60};
  // An answer cut short (fewer body bytes than announced) is handed back as it is
  // instead of raising; the caller compares BytesReceived with ContentLength.
  bool AcceptShortBody = false;
  // Limit of the whole exchange; zero means none.
  std::chrono::milliseconds TotalTimeout{0};
  // Cap of a body kept in memory (EHttpError TooLarge above it); 0 means no cap.
  std::size_t MaxMemoryBody = 64 * 1024 * 1024;

  // Receives each chunk of the final answer's body; without it the body goes to
  // THttpResponse::Body. An exception thrown here ends the transfer and is rethrown.
  std::function<void(std::string_view chunk)> Sink;
  // After each chunk: announced length (-1 when none) and bytes received so far.
  std::function<void(std::int64_t contentLength, std::int64_t received)> OnProgress;
  // Asked after each chunk and about once a second while waiting; true stops the
  // transfer with EHttpError Aborted.
  std::function<bool()> ShouldAbort;
};

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // Sends GET to url; returns the final answer whatever its status.
  // Raises EHttpError for network, TLS, time-out and abort failures; its text names the
  // specific cause first ("Server certificate expired", "Connection refused by host
  // port N", ...), then curl's own words in brackets.
  THttpResponse Get(const std::string& url, const THttpRequestOptions& options);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};



// "Basic " + Base64 of user ":" password.
std::string BasicAuthorization(std::string_view username, std::string_view password);

}  // namespace dossiva::platform::http

/*
 * Performs blocking HTTP(S) GET exchanges on one reused libcurl easy handle, and turns curl
 * failures into EHttpError texts that name their cause. Get resets the handle and sets its
 * options. It points the header, write and progress callbacks at a TTransfer on its own stack,
 * which collects the answer and the flags those callbacks raise. No callback lets an exception
 * pass through curl: each stores it or sets a flag, then returns a value that stops the transfer.
 * After the transfer, Get reads the failure details, resets the handle and raises in a fixed
 * order.
 */
#include "platform/http/HttpClient.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "platform/http/Curl.h"

namespace dossiva::platform::http {

namespace {

// Leading space and tab are removed; trailing CR and LF go too, since curl hands each header line
// over with its line ending.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Everything one Get shares with its callbacks. It lives on Get's stack, and Options points at the
// caller's options, so it must not outlive the call.
struct TTransfer {
  const THttpRequestOptions* Options = nullptr;
  THttpResponse Response;
  bool Aborted = false;
  bool TooLarge = false;
  std::exception_ptr SinkError;
};

// Called by curl for each header line, including status lines and the closing blank line;
// returning anything but the line's size fails the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a challenge, for example): forget the previous one.
    t->Response.Headers.clear();
    t->Response.StatusText.clear();
    t->Response.ContentLength = -1;
    // Example: "HTTP/1.1 401 Unauthorized" gives code 401 and text "Unauthorized"; "HTTP/2 200"
    // has no second space, so the text stays empty.
    std::string_view rest = Trim(line);
    auto sp = rest.find(' ');
    if (sp != std::string_view::npos) {
      rest.remove_prefix(sp + 1);
      auto sp2 = rest.find(' ');
      std::string_view code = rest.substr(0, sp2);
      int value = 0;
      std::from_chars(code.data(), code.data() + code.size(), value);
      t->Response.StatusCode = value;
      if (sp2 != std::string_view::npos) t->Response.StatusText = std::string(Trim(rest.substr(sp2 + 1)));
    }
    return line.size();
  }
  // Lines without a colon, such as the blank line that ends the headers, are not kept.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    THttpHeader h{std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))};
    if (base::EqualsIgnoreCase(h.Name, "Content-Length")) {
      std::int64_t len = -1;
      auto [p, ec] = std::from_chars(h.Value.data(), h.Value.data() + h.Value.size(), len);
      // Only a whole non-negative number counts: "12abc" stops parsing early and "-5" is negative,
      // so both give -1.
      t->Response.ContentLength = (ec == std::errc() && p == h.Value.data() + h.Value.size() && len >= 0) ? len : -1;
    }
    t->Response.Headers.push_back(std::move(h));
  }
  return line.size();
}

// Called by curl for each body chunk. Returning 0 instead of n makes curl fail the transfer, and
// the flag or exception set beforehand tells Get what to raise.
std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const std::size_t n = size * count;
  const auto& o = *t->Options;
  try {
    if (o.Sink) {
      o.Sink(std::string_view(data, n));
    } else {
      // Example: with a cap of 10, 8 bytes kept and a 4-byte chunk give 12 > 10, so the chunk is
      // refused whole. A sink has no cap.
      if (o.MaxMemoryBody != 0 && t->Response.Body.size() + n > o.MaxMemoryBody) {
        t->TooLarge = true;
        return 0;
      }
      t->Response.Body.append(data, n);
    }
    t->Response.BytesReceived += static_cast<std::int64_t>(n);
    if (o.OnProgress) o.OnProgress(t->Response.ContentLength, t->Response.BytesReceived);
    if (o.ShouldAbort && o.ShouldAbort()) {
      t->Aborted = true;
      return 0;
    }
  } catch (...) {
    t->SinkError = std::current_exception();
    return 0;
  }
  return n;
}

// Called by curl at intervals even while no data arrives, so an abort request is seen during a
// stalled wait. A nonzero return ends the transfer as aborted by callback.
int OnXferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(user);
  try {
    if (t->Options->ShouldAbort && t->Options->ShouldAbort()) {
      t->Aborted = true;
      return 1;
    }
  } catch (...) {
    t->SinkError = std::current_exception();
    return 1;
  }
  return 0;
}

EHttpError::TKind KindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return EHttpError::TKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return EHttpError::TKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
      return EHttpError::TKind::Resolve;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ISSUER_ERROR:
      return EHttpError::TKind::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
      return EHttpError::TKind::Aborted;
    default:
      return EHttpError::TKind::Other;
  }
}

// A text of curl's (an error buffer that may be empty) that names the failure.
std::string CurlText(CURLcode code, const char* errbuf) {
  return errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(code));
}

// The host and port of a request's address, for the texts of its failures.
struct TAddress {
  std::string Host;
  std::string Port;
  std::string Text() const { return Host + " port " + Port; }
};

// Splits the URL with curl's own parser; an unparsable URL leaves Host and Port empty.
// CURLU_DEFAULT_PORT supplies the scheme's port when none is written.
TAddress AddressOf(const std::string& url) {
  TAddress address;
  CURLU* u = curl_url();
  if (u == nullptr) return address;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) address.Host = host;
    if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) address.Port = port;
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return address;
}

// What the certificate check of a TLS exchange needs besides the system's trust store.
struct TTlsCheck {
  // A reference to the options' CaFile, so the check must not outlive the options it was built
  // from.
  const std::string& CaFile;  // extra authorities; empty when none
  std::string Host;           // as the address names it (an IPv6 address in brackets)
};

// A CURLOPT_SSL_CTX_FUNCTION: adds the extra authorities, and has OpenSSL check the
// certificate's names while it checks the chain (curl checks them again afterwards), so
// that a certificate for another host fails with a verification result of its own.
CURLcode PrepareTlsCheck(CURL* handle, void* sslContext, void* data) {
  const auto* check = static_cast<const TTlsCheck*>(data);
  if (!check->CaFile.empty()) {
    // The const_cast only fits the void* parameter; AddExtraCAs reads the string through a const
    // pointer.
    const CURLcode added = AddExtraCAs(handle, sslContext, const_cast<std::string*>(&check->CaFile));
    if (added != CURLE_OK) return added;
  }
  std::string host = check->Host;
  // "[::1]" becomes "::1" before it goes to OpenSSL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return CURLE_OK;
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(sslContext));
  // The text is tried as an IP address first; when it is not one, it is set as a host name
  // instead. Only when both calls fail does the handshake stop.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
    return CURLE_SSL_CONNECT_ERROR;
  return CURLE_OK;
}

// The specific reason of a failed exchange, in words an administrator acts on; empty
// when there is none beyond curl's own text.
std::string FailureCause(CURL* h, CURLcode code, const TAddress& address) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = X509_V_OK;
      // The result of OpenSSL's chain check as curl kept it; its X509_V_ERR code chooses the
      // wording below.
      curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
      switch (verify) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
          return "Server certificate expired";
        case X509_V_ERR_CERT_NOT_YET_VALID:
          return "Server certificate not yet valid";
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
          return "Server certificate self-signed, not trusted";
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
          return "Server certificate from an unknown issuer, not trusted";
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
          return "Server certificate for another host than " + address.Host;
        default:
          return std::string("Server certificate refused: ") + X509_verify_cert_error_string(verify);
      }
    }
    case CURLE_COULDNT_CONNECT: {
      long error = 0;
      // The operating system's error number of the failed connect; it stays 0 when curl recorded
      // none.
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &error);
      if (error == ECONNREFUSED) return "Connection refused by " + address.Text();
      if (error == ETIMEDOUT) return "Connection to " + address.Text() + " timed out";
      if (error != 0) return "No connection to " + address.Text() + ": " + std::strerror(static_cast<int>(error));
      return "No connection to " + address.Text();
    }
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      // A connect time of 0 means no connection was completed, so the time-out struck while
      // connecting rather than while waiting for the answer.
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected == 0) return "Connection to " + address.Text() + " timed out";
      return "Timed out waiting for the server";
    }
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Host name not found: " + address.Host;
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS handshake with the server failed";
    case CURLE_GOT_NOTHING:
      return "Server closed the connection without an answer";
    case CURLE_PARTIAL_FILE:
      return "Server's answer cut short";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "Connection to the server broken";
    default:
      return {};
  }
}

// The text of a failed exchange: its specific cause first, then curl's own words, so
// that a text cut to a column's width still says what went wrong.
std::string FailureText(CURL* h, CURLcode code, const char* errbuf, const TAddress& address) {
  // Example: a refused connection gives "Connection refused by host port 443" and then curl's text
  // in brackets. An unlisted code gives curl's message, plus the error buffer when it holds text.
  const std::string cause = FailureCause(h, code, address);
  if (cause.empty()) {
    std::string text = curl_easy_strerror(code);
    if (errbuf[0] != '\0') text += std::string(": ") + errbuf;
    return text;
  }
  return cause + " (" + CurlText(code, errbuf) + ")";
}

// Owns one Get's header list and frees it on every exit, a throw included. List changes only after
// a successful append.
struct TSList {
  curl_slist* List = nullptr;
  ~TSList() { curl_slist_free_all(List); }
  void Add(const std::string& line) {
    curl_slist* next = curl_slist_append(List, line.c_str());
    if (next == nullptr) throw EHttpError(EHttpError::TKind::Other, "Out of memory");
    List = next;
  }
};

}  // namespace

std::optional<std::string> THttpResponse::Header(std::string_view name) const {
  for (const auto& h : Headers)
    if (base::EqualsIgnoreCase(h.Name, name)) return h.Value;
  return std::nullopt;
}

struct THttpClient::TImpl {
  CURL* Handle = nullptr;
};

THttpClient::THttpClient() : impl_(std::make_unique<TImpl>()) {
  InitializeCurl();
  impl_->Handle = curl_easy_init();
  if (impl_->Handle == nullptr) throw EHttpError(EHttpError::TKind::Other, "Unable to create the HTTP client");
}

THttpClient::~THttpClient() { curl_easy_cleanup(impl_->Handle); }

THttpResponse THttpClient::Get(const std::string& url, const THttpRequestOptions& options) {
  CURL* h = impl_->Handle;
  // Clears whatever options the previous Get left on the shared handle.
  curl_easy_reset(h);
  TTransfer t;
  t.Options = &options;
  char errbuf[CURL_ERROR_SIZE] = {};
  TSList headers;
  for (const auto& hd : options.Headers) {
    // A header without a value is sent as "Name;" so that curl keeps it.
    headers.Add(hd.Value.empty() ? hd.Name + ";" : hd.Name + ": " + hd.Value);
  }
  // Sent as a plain header, so the credentials go with the very first request while curl's own
  // authentication stays off.
  if (options.Auth == TAuthMode::Preemptive)
    headers.Add("Authorization: " + BasicAuthorization(options.Username, options.Password));

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http and https URLs are accepted. No redirect option is set, so a redirect answer comes
  // back as the final answer.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "DossivaServer");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.List);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // Progress must be on, or curl never calls OnXferInfo and ShouldAbort is asked only when a chunk
  // arrives.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnXferInfo);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.LowSpeedBytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.LowSpeedTime.count()));
  if (options.TotalTimeout.count() > 0)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.TotalTimeout.count()));
  if (options.Auth == TAuthMode::OnChallenge) {
    // More than one scheme makes curl ask first and answer the server's challenge.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
    curl_easy_setopt(h, CURLOPT_USERNAME, options.Username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options.Password.c_str());
  }
  const TAddress address = AddressOf(url);
  // Built before the transfer and kept in place until the reset below, because the TLS callback
  // reads it during the handshake.
  const TTlsCheck tlsCheck{options.Tls.CaFile, address.Host};
  if (options.Tls.VerifyPeer) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // If curl refuses the context callback, the extra file is given to curl as its CA file
    // instead, and curl alone checks the name.
    if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &PrepareTlsCheck) == CURLE_OK) {
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tlsCheck);
    } else if (!options.Tls.CaFile.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, options.Tls.CaFile.c_str());
    }
  } else {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }

  const CURLcode rc = curl_easy_perform(h);
  // A body cut short still counts as success when the caller accepts it and a status line was
  // parsed (StatusCode is not 0).
  const bool failed =
      rc != CURLE_OK && !(rc == CURLE_PARTIAL_FILE && options.AcceptShortBody && t.Response.StatusCode != 0);
  // Read while the handle still holds the transfer's information.
  const std::string failure = failed ? FailureText(h, rc, errbuf, address) : std::string();
  curl_easy_reset(h);  // drops the pointers into this call's locals

  // Callback causes come first, since curl reports them only as write or callback-abort errors. A
  // sink's exception wins over the flags.
  if (t.SinkError) std::rethrow_exception(t.SinkError);
  if (t.Aborted) throw EHttpError(EHttpError::TKind::Aborted, "Transfer aborted");
  if (t.TooLarge) throw EHttpError(EHttpError::TKind::TooLarge, "Answer too large");
  if (failed) throw EHttpError(KindOf(rc), failure);
  return std::move(t.Response);
}

std::string BasicAuthorization(std::string_view username, std::string_view password) {
  std::string pair;
  pair.reserve(username.size() + 1 + password.size());
  pair.append(username).append(":").append(password);
  return "Basic " + base::Base64Encode(pair);
}

}  // namespace dossiva::platform::http

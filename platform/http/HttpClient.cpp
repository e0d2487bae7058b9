#include "platform/http/HttpClient.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <mutex>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "platform/http/Curl.h"

namespace dossiva::platform::http {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct TTransfer {
  const THttpRequestOptions* Options = nullptr;
  THttpResponse Response;
  bool Aborted = false;
  bool TooLarge = false;
  std::exception_ptr SinkError;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a challenge, for example): forget the previous one.
    t->Response.Headers.clear();
    t->Response.StatusText.clear();
    t->Response.ContentLength = -1;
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
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    THttpHeader h{std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))};
    if (base::EqualsIgnoreCase(h.Name, "Content-Length")) {
      std::int64_t len = -1;
      auto [p, ec] = std::from_chars(h.Value.data(), h.Value.data() + h.Value.size(), len);
      t->Response.ContentLength = (ec == std::errc() && p == h.Value.data() + h.Value.size() && len >= 0) ? len : -1;
    }
    t->Response.Headers.push_back(std::move(h));
  }
  return line.size();
}

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const std::size_t n = size * count;
  const auto& o = *t->Options;
  try {
    if (o.Sink) {
      o.Sink(std::string_view(data, n));
    } else {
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
  curl_easy_reset(h);
  TTransfer t;
  t.Options = &options;
  char errbuf[CURL_ERROR_SIZE] = {};
  TSList headers;
  for (const auto& hd : options.Headers) {
    // A header without a value is sent as "Name;" so that curl keeps it.
    headers.Add(hd.Value.empty() ? hd.Name + ";" : hd.Name + ": " + hd.Value);
  }
  if (options.Auth == TAuthMode::Preemptive)
    headers.Add("Authorization: " + BasicAuthorization(options.Username, options.Password));

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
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
  if (options.Tls.VerifyPeer) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.Tls.CaFile.empty()) {
      if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCAs) == CURLE_OK) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &options.Tls.CaFile);
      } else {
        curl_easy_setopt(h, CURLOPT_CAINFO, options.Tls.CaFile.c_str());
      }
    }
  } else {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  }

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_reset(h);  // drops the pointers into this call's locals

  if (t.SinkError) std::rethrow_exception(t.SinkError);
  if (t.Aborted) throw EHttpError(EHttpError::TKind::Aborted, "Transfer aborted");
  if (t.TooLarge) throw EHttpError(EHttpError::TKind::TooLarge, "Answer too large");
  if (rc != CURLE_OK && !(rc == CURLE_PARTIAL_FILE && options.AcceptShortBody && t.Response.StatusCode != 0)) {
    std::string message = curl_easy_strerror(rc);
    if (errbuf[0] != '\0') message += std::string(": ") + errbuf;
    throw EHttpError(KindOf(rc), message);
  }
  return std::move(t.Response);
}

std::string BasicAuthorization(std::string_view username, std::string_view password) {
  std::string pair;
  pair.reserve(username.size() + 1 + password.size());
  pair.append(username).append(":").append(password);
  return "Basic " + base::Base64Encode(pair);
}

}  // namespace dossiva::platform::http

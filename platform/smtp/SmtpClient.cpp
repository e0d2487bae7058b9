#include "platform/smtp/SmtpClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/http/Curl.h"

namespace dossiva::platform::smtp {
namespace {

struct TCurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TCurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct TUploadSource {
  std::string_view Data;
  std::size_t Position = 0;
};

// curl's read callback copies at most size*count bytes from the current position and moves the
// position on. It returns 0 once all of Data has been copied, which ends the upload. For example,
// a 10000-byte message read in 4096-byte calls gives 4096, 4096, 1808, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* source = static_cast<TUploadSource*>(user);
  const std::size_t length = std::min(size * count, source->Data.size() - source->Position);
  std::memcpy(buffer, source->Data.data() + source->Position, length);
  source->Position += length;
  return length;
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// "smtp://host:port" with an IPv6 address in brackets; any other text than a host name
// or an address is refused, so that the setting cannot change the URL's meaning.
std::string BuildUrl(const std::string& host, std::int32_t port) {
  if (host.empty()) throw std::invalid_argument("the mail server host is empty");
  if (port < 1 || port > 65535) throw std::invalid_argument("the mail server port is out of range");
  const bool ipv6 = host.find(':') != std::string::npos;
  for (char c : host) {
    if (!(IsHostChar(c) || (ipv6 && c == ':'))) throw std::invalid_argument("the mail server host is invalid");
  }
  return "smtp://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void Check(CURLcode code) {
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

}  // namespace

// The sockets of a send, known to its stop object from their opening to their closing,
// so that Stop() can shut them down: every wait of the exchange (connect, an answer,
// the closing QUIT) then ends at once with an error.
struct TSmtpStopAccess {
  static curl_socket_t Open(void* stop, curlsocktype, curl_sockaddr* address) {
    auto& self = *static_cast<TSmtpStop*>(stop);
    std::lock_guard guard(self.lock_);
    // Once stopped, no new socket is opened, so a connect that starts after Stop() fails at once.
    if (self.stopped_) return CURL_SOCKET_BAD;
    // With SOCK_CLOEXEC, programs started meanwhile do not inherit the socket.
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    try {
      self.sockets_.push_back(fd);
    } catch (...) {
      ::close(fd);
      return CURL_SOCKET_BAD;
    }
    return fd;
  }

  static int Close(void* stop, curl_socket_t fd) {
    auto& self = *static_cast<TSmtpStop*>(stop);
    {
      // Forgotten before it is closed: its number may be reused at once.
      std::lock_guard guard(self.lock_);
      std::erase(self.sockets_, fd);
    }
    return ::close(fd);
  }

  // Forgets whatever the send left (nothing, when curl closed every socket it opened).
  static void Forget(TSmtpStop& self) {
    std::lock_guard guard(self.lock_);
    self.sockets_.clear();
  }
};

void TSmtpStop::Stop() {
  std::lock_guard guard(lock_);
  stopped_ = true;
  for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}

bool TSmtpStop::Stopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

namespace {

// Forgets the send's sockets when it ends, after its transfer is freed.
class TStopScope {
 public:
  explicit TStopScope(TSmtpStop* stop) : stop_(stop) {
    // A send on an already stopped object fails before any transfer is created.
    if (stop_ != nullptr && stop_->Stopped()) throw std::runtime_error(std::string(kSmtpStoppedMessage));
  }
  ~TStopScope() {
    if (stop_ != nullptr) TSmtpStopAccess::Forget(*stop_);
  }
  TStopScope(const TStopScope&) = delete;
  TStopScope& operator=(const TStopScope&) = delete;

 private:
  TSmtpStop* stop_;
};

}  // namespace

void SendMail(const TSmtpServer& server, std::string_view sender, const std::vector<std::string>& recipients,
              std::string_view message, const TSmtpSendOptions& options) {
  http::InitializeCurl();
  // Declared before the transfer, so it is destroyed after curl_easy_cleanup, which may still
  // close sockets through the close callback.
  const TStopScope stopScope(options.Stop);
  std::unique_ptr<CURL, TCurlEasyDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("libcurl could not create a transfer");
  CURL* h = curl.get();

  std::unique_ptr<curl_slist, TCurlListDeleter> rcpt;
  for (const auto& address : recipients) {
    curl_slist* next = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
    if (next == nullptr) throw std::bad_alloc();
    // curl_slist_append returns the list's head, which after the first append is the same pointer.
    // Releasing first keeps reset from freeing the list it is about to own.
    rcpt.release();
    rcpt.reset(next);
  }

  char errorText[CURL_ERROR_SIZE] = {};
  TUploadSource upload{message, 0};
  const std::string url = BuildUrl(server.Host, server.Port);
  const std::string from = "<" + std::string(sender) + ">";
  const std::string caFile = options.ExtraCAFile.string();

  Check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText));
  // Keeps curl from using signals for its time-outs, which matters when other threads run.
  Check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  Check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  // Only SMTP is allowed, so the URL cannot switch the transfer to another protocol.
  Check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp"));
  Check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count())));
  Check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.SendTimeout.count())));
  // The count is passed as whole seconds and raised to at least 1, so a count of 0 still gives a
  // one-second response limit.
  Check(curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(std::max<std::int64_t>(1, options.ResponseTimeout.count()))));
  if (server.StartTls) {
    // With CURLUSESSL_ALL the send fails unless the connection is upgraded with STARTTLS; TLS 1.2
    // is the lowest version accepted.
    Check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)));
    Check(curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    Check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    Check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!caFile.empty()) {
      Check(curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &http::AddExtraCAs));
      // The callback gets a pointer to caFile, which lives until the function returns.
      Check(curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFile));
    }
  } else {
    Check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE)));
  }
  Check(curl_easy_setopt(h, CURLOPT_USERNAME, server.Username.c_str()));
  {
    // curl keeps its own copy; the plain text lives only for this call.
    std::string password = server.Password.AsString();
    const CURLcode code = curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    // Overwrites this copy of the password whether or not the option was accepted, before any
    // error is thrown.
    std::fill(password.begin(), password.end(), '\0');
    Check(code);
  }
  Check(curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str()));
  Check(curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get()));
  Check(curl_easy_setopt(h, CURLOPT_UPLOAD, 1L));
  Check(curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload));
  Check(curl_easy_setopt(h, CURLOPT_READDATA, &upload));
  // Gives curl the message length in advance of the upload.
  Check(curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())));
  if (options.Stop != nullptr) {
    Check(curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &TSmtpStopAccess::Open));
    Check(curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, options.Stop));
    Check(curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &TSmtpStopAccess::Close));
    Check(curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, options.Stop));
  }

  const CURLcode result = curl_easy_perform(h);
  // After a stop, any failure is reported as a stop, not as the socket error the shutdown caused.
  if (result != CURLE_OK && options.Stop != nullptr && options.Stop->Stopped())
    throw std::runtime_error(std::string(kSmtpStoppedMessage));
  if (result != CURLE_OK)
    throw std::runtime_error(errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result)));
}

}  // namespace dossiva::platform::smtp

#include "server/model/mail/SMTPClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/core/Log.h"
#include "base/Settings.h"
#include "server/model/mail/MimeMessage.h"

namespace dossiva::server::model {

using dossiva::server::core::LogError;

namespace {

constexpr std::string_view kSenderName = "Dossiva";
constexpr std::string_view kMailerName = "Dossiva mail";
constexpr std::string_view kNotConfigured = "The SMTP is not configured correctly";
constexpr std::string_view kSendError = "Error sending email: ";

// ---------------------------------------------------------------------------------
// The registered settings source.

std::mutex& SourceLock() {
  static std::mutex lock;
  return lock;
}

TMailSettingsSource& SourceSlot() {
  static TMailSettingsSource source;
  return source;
}

// ---------------------------------------------------------------------------------
// libcurl transfer of one message.

void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not be initialised");
  });
}

struct TCurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TCurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct TUploadSource {
  const std::string* Data = nullptr;
  std::size_t Position = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* source = static_cast<TUploadSource*>(user);
  const std::size_t room = size * count;
  const std::size_t left = source->Data->size() - source->Position;
  const std::size_t length = std::min(room, left);
  std::memcpy(buffer, source->Data->data() + source->Position, length);
  source->Position += length;
  return length;
}

// Adds the extra certificate authorities to the store curl set up from the system's.
CURLcode AddExtraCAs(CURL*, void* sslContext, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (store == nullptr || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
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
  bool ipv6 = host.find(':') != std::string::npos;
  for (char c : host) {
    if (!(IsHostChar(c) || (ipv6 && c == ':'))) throw std::invalid_argument("the mail server host is invalid");
  }
  return "smtp://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void Check(CURLcode code) {
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

void Transfer(const TSMTPSettingsData& settings, const std::vector<std::string>& recipients,
              const std::string& message, const TSMTPClientOptions& options) {
  InitializeCurl();
  std::unique_ptr<CURL, TCurlEasyDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("libcurl could not create a transfer");
  CURL* h = curl.get();

  std::unique_ptr<curl_slist, TCurlListDeleter> rcpt;
  for (const auto& address : recipients) {
    curl_slist* next = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
    if (next == nullptr) throw std::bad_alloc();
    rcpt.release();
    rcpt.reset(next);
  }

  char errorText[CURL_ERROR_SIZE] = {};
  TUploadSource upload{&message, 0};
  const std::string url = BuildUrl(settings.Host, settings.Port);
  const std::string from = "<" + settings.Sender + ">";
  const std::string caFile = options.ExtraCAFile.string();

  Check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText));
  Check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  Check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  Check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp"));
  Check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count())));
  Check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.SendTimeout.count())));
  Check(curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(std::max<std::int64_t>(1, options.ResponseTimeout.count()))));
  if (settings.SSL) {
    // STARTTLS is required: the transfer fails when the server does not offer it.
    Check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)));
    Check(curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    Check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    Check(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!caFile.empty()) {
      Check(curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCAs));
      Check(curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &caFile));
    }
  } else {
    Check(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE)));
  }
  Check(curl_easy_setopt(h, CURLOPT_USERNAME, settings.Username.c_str()));
  {
    // curl keeps its own copy; the plain text lives only for this call.
    std::string password = settings.Password.AsString();
    const CURLcode code = curl_easy_setopt(h, CURLOPT_PASSWORD, password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    Check(code);
  }
  Check(curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str()));
  Check(curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get()));
  Check(curl_easy_setopt(h, CURLOPT_UPLOAD, 1L));
  Check(curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload));
  Check(curl_easy_setopt(h, CURLOPT_READDATA, &upload));
  Check(curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())));

  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) {
    std::string text = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(result));
    throw std::runtime_error(text);
  }
}

}  // namespace

// -------------------------------------------------------------------------------------
// Settings

void TSMTPSettingsData::Assign(const TSMTPSettingsColumns& value) {
  Host = value.Host.value_or(std::string());
  Port = value.Port.value_or(0);
  Sender = value.Sender.value_or(std::string());
  Username = value.Username.value_or(std::string());
  Password = dossiva::base::TSafeString(value.Password.value_or(std::string()));
  SSL = value.SSL.value_or(false);
}

TSMTPSettingsData TSMTPSettingsData::From(const TSMTPSettingsColumns& value) {
  TSMTPSettingsData data;
  data.Assign(value);
  return data;
}

void SetMailSettingsSource(TMailSettingsSource source) {
  std::lock_guard guard(SourceLock());
  SourceSlot() = std::move(source);
}

TMailSettingsSource GetMailSettingsSource() {
  std::lock_guard guard(SourceLock());
  return SourceSlot();
}

TSMTPClientOptions TSMTPClientOptions::FromProgramSettings() {
  TSMTPClientOptions options;
  const auto file = dossiva::base::ProgramSettings().Get(kSMTPCAFileKey);
  if (file && !file->empty()) {
    std::filesystem::path path(*file);
    options.ExtraCAFile = path.is_absolute() ? path : dossiva::base::ProgramFolder() / path;
  }
  return options;
}

TSMTPSettings::TSMTPSettings(const TSMTPSettingsLoader& loader) {
  if (!loader) return;
  if (auto data = loader()) data_ = std::move(*data);
}

void TSMTPSettings::GetData(const std::function<void(const TSMTPSettingsData&)>& proc) const {
  std::lock_guard guard(lock_);
  proc(data_);
}

TSMTPSettingsData TSMTPSettings::Data() const {
  std::lock_guard guard(lock_);
  return data_;
}

void TSMTPSettings::SetData(const TSMTPSettingsData& value) {
  std::lock_guard guard(lock_);
  data_ = value;
}

void TSMTPSettings::SetData(const TSMTPSettingsColumns& value) { SetData(TSMTPSettingsData::From(value)); }

bool TSMTPSettings::IsValid() const {
  std::lock_guard guard(lock_);
  return !data_.Host.empty() && data_.Port > 0 && !data_.Sender.empty() && !data_.Username.empty() &&
         !data_.Password.IsEmpty();
}

// -------------------------------------------------------------------------------------
// One mail on its own thread

class TSMTPMessage {
 public:
  TSMTPMessage(TSMTPClient& client, TSMTPMessageData data)
      : client_(client), data_(std::move(data)), thread_([this](std::stop_token stop) { Execute(stop); }) {}
  ~TSMTPMessage() = default;  // the jthread asks the thread to stop and joins it

  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  void RequestStop() { thread_.request_stop(); }

 private:
  void Execute(const std::stop_token& stop) {
    if (client_.AcquireSlot(stop)) {
      try {
        Deliver();
      } catch (const std::exception& error) {
        LogError(std::string(kSendError) + error.what());
      } catch (...) {
        LogError(std::string(kSendError) + "unknown error");
      }
      client_.ReleaseSlot();
    }
    finished_.store(true, std::memory_order_release);
  }

  void Deliver() {
    // One snapshot of the settings serves both the message and the connection.
    const TSMTPSettingsData settings = client_.settings_.Data();
    TMimeMessageData mime;
    mime.SenderAddress = settings.Sender;
    mime.SenderName = std::string(kSenderName);
    mime.Recipients = ParseRecipients(data_.EmailAddress);
    mime.Subject = data_.Subject;
    mime.HtmlBody = data_.Body;
    mime.Mailer = std::string(kMailerName);
    mime.Date = std::chrono::system_clock::now();
    const std::string message = BuildMimeMessage(mime);
    Transfer(settings, mime.Recipients, message, client_.options_);
  }

  TSMTPClient& client_;
  TSMTPMessageData data_;
  std::atomic<bool> finished_{false};
  std::jthread thread_;  // last: starts once everything above is set
};

// -------------------------------------------------------------------------------------
// Client

TSMTPClient::TSMTPClient(const TSMTPSettingsLoader& loader, TSMTPClientOptions options)
    : options_(std::move(options)), settings_(loader), freeSlots_(std::max(1, options_.MaxConcurrentSends)) {
  InitializeCurl();
}

TSMTPClient::~TSMTPClient() {
  std::lock_guard guard(listLock_);
  for (auto& message : messages_) message->RequestStop();
  {
    // Wake the threads waiting for a place, so they see the stop.
    std::lock_guard slotGuard(slotLock_);
  }
  slotFree_.notify_all();
  messages_.clear();  // joins each thread in list order
}

bool TSMTPClient::AcquireSlot(const std::stop_token& stop) {
  std::unique_lock lock(slotLock_);
  ++waitingForSlot_;
  const bool acquired = slotFree_.wait(lock, stop, [this] { return freeSlots_ > 0; });
  --waitingForSlot_;
  if (!acquired) return false;
  --freeSlots_;
  return true;
}

int TSMTPClient::MailsWaitingForPlace() {
  std::lock_guard lock(slotLock_);
  return waitingForSlot_;
}

void TSMTPClient::ReleaseSlot() {
  {
    std::lock_guard lock(slotLock_);
    ++freeSlots_;
  }
  slotFree_.notify_one();
}

void TSMTPClient::DropFinishedLocked() {
  messages_.remove_if([](const std::unique_ptr<TSMTPMessage>& message) { return message->Finished(); });
}

void TSMTPClient::Send(std::string_view emailAddress, std::string_view subject, std::string_view body) {
  if (!settings_.IsValid()) {
    LogError(kNotConfigured);
    return;
  }
  if (emailAddress.empty()) return;
  TSMTPMessageData data{std::string(subject), std::string(emailAddress), std::string(body)};
  std::lock_guard guard(listLock_);
  DropFinishedLocked();
  messages_.push_back(std::make_unique<TSMTPMessage>(*this, std::move(data)));
}

void TSMTPClient::SetSMTPSettings(const TSMTPSettingsData& value) { settings_.SetData(value); }
void TSMTPClient::SetSMTPSettings(const TSMTPSettingsColumns& value) { settings_.SetData(value); }

std::size_t TSMTPClient::MessageThreadCount() {
  std::lock_guard guard(listLock_);
  DropFinishedLocked();
  return messages_.size();
}

// -------------------------------------------------------------------------------------
// Process-wide instance

namespace {

std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<TSMTPClient>& InstanceSlot() {
  static std::shared_ptr<TSMTPClient> instance;
  return instance;
}

}  // namespace

void TSMTPClientManager::InitializeInstance() {
  std::lock_guard guard(InstanceLock());
  if (InstanceSlot()) return;
  InstanceSlot() = std::make_shared<TSMTPClient>(GetMailSettingsSource().SMTPSettings,
                                                 TSMTPClientOptions::FromProgramSettings());
}

void TSMTPClientManager::InitializeInstance(const TSMTPClientOptions& options) {
  std::lock_guard guard(InstanceLock());
  if (InstanceSlot()) return;
  InstanceSlot() = std::make_shared<TSMTPClient>(GetMailSettingsSource().SMTPSettings, options);
}

std::shared_ptr<TSMTPClient> TSMTPClientManager::GetInstance() {
  std::lock_guard guard(InstanceLock());
  if (!InstanceSlot()) {
    InstanceSlot() = std::make_shared<TSMTPClient>(GetMailSettingsSource().SMTPSettings,
                                                   TSMTPClientOptions::FromProgramSettings());
  }
  return InstanceSlot();
}

void TSMTPClientManager::ReleaseInstance() {
  std::shared_ptr<TSMTPClient> instance;
  {
    std::lock_guard guard(InstanceLock());
    instance.swap(InstanceSlot());
  }
  // Destroyed here (threads joined) unless a caller still holds it.
}

}  // namespace dossiva::server::model

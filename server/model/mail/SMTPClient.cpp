#include "server/model/mail/SMTPClient.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "platform/smtp/SmtpClient.h"
#include "server/core/Log.h"
#include "server/model/mail/MimeMessage.h"

namespace dossiva::server::model::mail {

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

// Hands one message to the mail server of the settings.
void Transfer(const TSMTPSettingsData& settings, const std::vector<std::string>& recipients,
              const std::string& message, const TSMTPClientOptions& options) {
  platform::smtp::TSmtpServer server;
  server.Host = settings.Host;
  server.Port = settings.Port;
  server.Username = settings.Username;
  server.Password = settings.Password;
  server.StartTls = settings.SSL;
  platform::smtp::TSmtpSendOptions send;
  send.ExtraCAFile = options.ExtraCAFile;
  send.ConnectTimeout = options.ConnectTimeout;
  send.SendTimeout = options.SendTimeout;
  send.ResponseTimeout = options.ResponseTimeout;
  platform::smtp::SendMail(server, settings.Sender, recipients, message, send);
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
    : options_(std::move(options)), settings_(loader), freeSlots_(std::max(1, options_.MaxConcurrentSends)) {}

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

}  // namespace dossiva::server::model::mail

/*
 * Queues mails and sends them on worker threads through the platform SMTP sender. Send appends to
 * queue_ under queueLock_ and starts a thread when no idle one can take the mail. Each thread
 * loops in Run, and Deliver builds the MIME text from one settings snapshot before Transfer hands
 * it over. The counters idleSenders_ and busySenders_ and the flags closing_ and stopped_, all
 * guarded by queueLock_, tie Send, Run and the destructor together. The process-wide client is
 * built from the source that SetMailSettingsSource must register first.
 */
#include "server/model/mail/SMTPClient.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "platform/smtp/SmtpClient.h"
#include "server/core/Log.h"
#include "server/model/mail/MimeMessage.h"

namespace dossiva::server::model::mail {

using dossiva::server::core::LogError;

namespace {

// The display name and X-Mailer value of every mail, then the log texts for unusable settings and
// for a failed send; the latter is followed by the exception's text.
constexpr std::string_view kSenderName = "Dossiva";
constexpr std::string_view kMailerName = "Dossiva mail";
constexpr std::string_view kNotConfigured = "The SMTP is not configured correctly";
constexpr std::string_view kSendError = "Error sending email: ";

// ---------------------------------------------------------------------------------
// The registered settings source.

std::mutex& SourceLock() {
  // A function-local static is built on first use, so the lock and the slot exist whatever order
  // other files' statics are initialised in.
  static std::mutex lock;
  return lock;
}

// Holds empty loaders until SetMailSettingsSource runs; a client created then reads no settings,
// and IsValid stays false.
TMailSettingsSource& SourceSlot() {
  static TMailSettingsSource source;
  return source;
}

// Hands one message to the mail server of the settings.
void Transfer(const TSMTPSettingsData& settings, const std::vector<std::string>& recipients,
              const std::string& message, const TSMTPClientOptions& options, platform::smtp::TSmtpStop& stop) {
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
  // The sender's stop lets the destructor cut this send short; the TSender stays in senders_ until
  // the threads are joined, so the pointer outlives the call.
  send.Stop = &stop;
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
  // An absent or empty value leaves ExtraCAFile empty; a relative value such as certs/ca.pem
  // becomes ProgramFolder()/certs/ca.pem, and an absolute one is kept.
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
  // proc runs with lock_ held, so it must not call another member of this object: std::mutex is
  // not recursive and the call would deadlock.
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
// Client

// One sending thread with the stop of its current send.
struct TSMTPClient::TSender {
  platform::smtp::TSmtpStop Stop;
  std::thread Thread;
};

TSMTPClient::TSMTPClient(const TSMTPSettingsLoader& loader, TSMTPClientOptions options)
    : options_(std::move(options)), settings_(loader) {
  // Clamps to at least one thread, so a zero or negative option still sends mails and the size_t
  // casts below never see a negative number.
  options_.MaxConcurrentSends = std::max(1, options_.MaxConcurrentSends);
}

TSMTPClient::~TSMTPClient() {
  {
    std::unique_lock lock(queueLock_);
    closing_ = true;
    // The mails that would wait for a sending thread are dropped; those a free thread
    // takes are still sent.
    const std::size_t places = static_cast<std::size_t>(options_.MaxConcurrentSends) - busySenders_;
    // Keeps as many queued mails as there are thread places not busy. With MaxConcurrentSends 5,
    // two busy senders and seven queued mails, the first three stay and four are dropped.
    if (queue_.size() > places) queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(places), queue_.end());
    queueChanged_.notify_all();
    senderDone_.wait_for(lock, options_.StopGrace, [this] { return queue_.empty() && busySenders_ == 0; });
    // From here every waking thread returns at once, so whatever is still queued after the grace
    // wait is cleared and never sent.
    stopped_ = true;
    queue_.clear();
    // Ends the sends still under way, so the joins below do not wait for a silent server.
    for (auto& sender : senders_) sender.Stop.Stop();
  }
  queueChanged_.notify_all();
  for (auto& sender : senders_) sender.Thread.join();
}

void TSMTPClient::Send(std::string_view emailAddress, std::string_view subject, std::string_view body) {
  // The settings are checked first, so with unusable settings even an empty address logs the
  // error.
  if (!settings_.IsValid()) {
    LogError(kNotConfigured);
    return;
  }
  if (emailAddress.empty()) return;
  {
    std::lock_guard guard(queueLock_);
    if (closing_) return;
    if (queue_.size() >= options_.MaxQueuedMails) {
      LogError(kMailDroppedMessage);
      return;
    }
    queue_.push_back({std::string(subject), std::string(emailAddress), std::string(body)});
    // A thread starts only when queued mails outnumber the waiting threads. With two idle threads
    // and a third mail queued, a third thread starts unless MaxConcurrentSends is reached.
    if (queue_.size() > idleSenders_ && senders_.size() < static_cast<std::size_t>(options_.MaxConcurrentSends)) {
      // senders_ is a list, so the reference handed to the new thread stays valid as more senders
      // are added.
      auto& sender = senders_.emplace_back();
      try {
        sender.Thread = std::thread([this, &sender] { Run(sender); });
      } catch (const std::system_error&) {
        // Thread creation failed; the mail stays queued when another thread exists to take it.
        senders_.pop_back();
        if (senders_.empty()) {
          // No thread would ever take it.
          queue_.pop_back();
          LogError(kMailDroppedMessage);
          return;
        }
      }
    }
  }
  queueChanged_.notify_one();
}

void TSMTPClient::Run(TSender& sender) {
  for (;;) {
    TSMTPMessageData mail;
    {
      std::unique_lock lock(queueLock_);
      ++idleSenders_;
      queueChanged_.wait(lock, [this] { return stopped_ || closing_ || !queue_.empty(); });
      --idleSenders_;
      // After stopped_ the thread ends even with mails queued; while only closing, it still takes
      // mails and ends once the queue is empty.
      if (stopped_ || queue_.empty()) return;
      mail = std::move(queue_.front());
      queue_.pop_front();
      // Counted as busy until the mail is done, so the destructor's grace wait does not end while
      // a send is under way.
      ++busySenders_;
    }
    // Any failure, including a malformed address refused by ParseRecipients, ends in one log line.
    // The mail is lost and the thread goes on with the next.
    try {
      Deliver(mail, sender);
    } catch (const std::exception& error) {
      LogError(std::string(kSendError) + error.what());
    } catch (...) {
      LogError(std::string(kSendError) + "unknown error");
    }
    {
      std::lock_guard guard(queueLock_);
      --busySenders_;
    }
    senderDone_.notify_all();
  }
}

void TSMTPClient::Deliver(const TSMTPMessageData& mail, TSender& sender) {
  // One snapshot of the settings serves both the message and the connection.
  const TSMTPSettingsData settings = settings_.Data();
  TMimeMessageData mime;
  mime.SenderAddress = settings.Sender;
  mime.SenderName = std::string(kSenderName);
  // Throws std::invalid_argument for a malformed address before any connection is made, so such a
  // mail reaches none of its recipients.
  mime.Recipients = ParseRecipients(mail.EmailAddress);
  mime.Subject = mail.Subject;
  mime.HtmlBody = mail.Body;
  mime.Mailer = std::string(kMailerName);
  mime.Date = std::chrono::system_clock::now();
  const std::string message = BuildMimeMessage(mime);
  Transfer(settings, mime.Recipients, message, options_, sender.Stop);
}

void TSMTPClient::SetSMTPSettings(const TSMTPSettingsData& value) { settings_.SetData(value); }
void TSMTPClient::SetSMTPSettings(const TSMTPSettingsColumns& value) { settings_.SetData(value); }

std::size_t TSMTPClient::SenderThreadCount() {
  std::lock_guard guard(queueLock_);
  return senders_.size();
}

std::size_t TSMTPClient::QueuedMails() {
  std::lock_guard guard(queueLock_);
  return queue_.size();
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
  // The first creation wins. The client's constructor reads the settings once through the
  // registered loader, and later calls with other options change nothing.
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
    // The slot is emptied under the lock, but the client is destroyed outside it. Its shutdown, up
    // to StopGrace plus the joins, therefore does not block GetInstance in other threads.
    instance.swap(InstanceSlot());
  }
  // Destroyed here (threads joined) unless a caller still holds it.
}

}  // namespace dossiva::server::model::mail

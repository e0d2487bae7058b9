#pragma once
// The server's mail client. A mail is queued and sent by one of at most five sending
// threads through the mail server kept in the system settings; the queue holds at most
// kMaxQueuedMails mails, and a mail beyond it is dropped with one error line in the log.
// Sending never reports to the caller: a failure ends in one error line in the log and
// the mail is lost. Every exchange with the mail server has its time limits, so a
// silent server holds a sending thread only for a while.
//
// The mail-server settings are read once, when the client is created, from the source
// that the settings layer registers (SetMailSettingsSource); afterwards only
// SetSMTPSettings replaces them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/SafeString.h"

namespace dossiva::server::model::mail {

// Key of the settings file DossivaServer.conf: a PEM file of certificate authorities
// trusted for the mail server in addition to the system's trust store. A relative path
// is taken from the program folder.
inline constexpr std::string_view kSMTPCAFileKey = "smtp_ca_file";

// The mails that may wait for a sending thread; more are dropped (at five mails at a
// time against a mail server that never answers, the queue drains in minutes).
inline constexpr std::size_t kMaxQueuedMails = 200;
// The error line of a dropped mail.
inline constexpr std::string_view kMailDroppedMessage = "The mail was dropped: too many mails are waiting to be sent";

// The mail-server columns of the settings row as stored (every one may be null).
struct TSMTPSettingsColumns {
  std::optional<std::string> Host;
  std::optional<std::int32_t> Port;
  std::optional<std::string> Sender;
  std::optional<std::string> Username;
  std::optional<std::string> Password;
  std::optional<bool> SSL;
};

// The mail-server settings the client works with. The password is held masked.
struct TSMTPSettingsData {
  std::string Host;
  std::int32_t Port = 0;
  std::string Sender;
  std::string Username;
  dossiva::base::TSafeString Password;
  bool SSL = false;

  // Copies the stored columns; a null column gives the empty text, 0 or false.
  void Assign(const TSMTPSettingsColumns& value);
  static TSMTPSettingsData From(const TSMTPSettingsColumns& value);
};

// One mail as queued by TSMTPClient::Send.
struct TSMTPMessageData {
  std::string Subject;
  std::string EmailAddress;
  std::string Body;
};

// Reads the stored mail-server settings; nothing when the settings row is missing.
using TSMTPSettingsLoader = std::function<std::optional<TSMTPSettingsData>()>;
// Reads the stored server address (its full form "https://host:4433"); nothing when unset.
using TServerAddressLoader = std::function<std::optional<std::string>()>;

// Where the mail code reads the stored settings from. The settings layer registers its
// readers at start-up, before the mail client is created.
struct TMailSettingsSource {
  TSMTPSettingsLoader SMTPSettings;
  TServerAddressLoader ServerAddress;
};
void SetMailSettingsSource(TMailSettingsSource source);
TMailSettingsSource GetMailSettingsSource();

struct TSMTPClientOptions {
  // Trusted for the mail server's certificate in addition to the system's trust store.
  std::filesystem::path ExtraCAFile;
  std::chrono::milliseconds ConnectTimeout{4000};
  // Upper limit of one whole send (connect, TLS, login, transfer).
  std::chrono::milliseconds SendTimeout{30000};
  // Upper limit of the wait for one answer of the server, in whole seconds. It bounds
  // also the waits for the final answer to the message and to QUIT, which come after
  // the transfer and are not covered by SendTimeout.
  std::chrono::seconds ResponseTimeout{20};
  int MaxConcurrentSends = 5;
  std::size_t MaxQueuedMails = kMaxQueuedMails;
  // How long the client's end lets the sending threads finish their mails; the sends
  // still under way then are stopped.
  std::chrono::milliseconds StopGrace{5000};

  // The defaults with ExtraCAFile from the settings file's kSMTPCAFileKey.
  static TSMTPClientOptions FromProgramSettings();
};

// The in-memory copy of the mail-server settings, guarded by its own lock.
class TSMTPSettings {
 public:
  // Reads the settings once through the loader; no loader or no stored row leaves every
  // field empty, 0 or false.
  explicit TSMTPSettings(const TSMTPSettingsLoader& loader);

  // Calls proc with the settings while holding the lock.
  void GetData(const std::function<void(const TSMTPSettingsData&)>& proc) const;
  TSMTPSettingsData Data() const;
  void SetData(const TSMTPSettingsData& value);
  void SetData(const TSMTPSettingsColumns& value);
  // Host, sender, user name and password set and a port above 0.
  bool IsValid() const;

 private:
  mutable std::mutex lock_;
  TSMTPSettingsData data_;
};

class TSMTPClient {
 public:
  explicit TSMTPClient(const TSMTPSettingsLoader& loader = {},
                       TSMTPClientOptions options = TSMTPClientOptions());
  // Takes no more mails and drops the queued ones that no free sending thread takes,
  // lets the sending threads finish their mails for at most StopGrace, then stops the
  // sends still under way (their connections are shut down, so a silent server cannot
  // hold them) and joins the threads.
  ~TSMTPClient();
  TSMTPClient(const TSMTPClient&) = delete;
  TSMTPClient& operator=(const TSMTPClient&) = delete;

  // Queues one mail and returns at once. Invalid settings log "The SMTP is not
  // configured correctly"; an empty address does nothing; a full queue drops the mail
  // with the line kMailDroppedMessage. The address text may hold several addresses
  // separated by commas.
  void Send(std::string_view emailAddress, std::string_view subject, std::string_view body);

  // Replaces the in-memory settings; the next mail uses them.
  void SetSMTPSettings(const TSMTPSettingsData& value);
  void SetSMTPSettings(const TSMTPSettingsColumns& value);

  const TSMTPSettings& Settings() const { return settings_; }
  const TSMTPClientOptions& Options() const { return options_; }

  // The sending threads started so far: one more each time a mail finds none free, up
  // to MaxConcurrentSends; they run until the client is destroyed.
  std::size_t SenderThreadCount();
  // The mails waiting for a sending thread.
  std::size_t QueuedMails();

 private:
  struct TSender;
  void Run(TSender& sender);
  void Deliver(const TSMTPMessageData& mail, TSender& sender);

  TSMTPClientOptions options_;
  TSMTPSettings settings_;

  std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::condition_variable senderDone_;  // a mail sent or failed while closing
  std::deque<TSMTPMessageData> queue_;
  std::list<TSender> senders_;
  std::size_t idleSenders_ = 0;  // senders waiting for a mail
  std::size_t busySenders_ = 0;  // senders with a mail
  bool closing_ = false;         // no more mails taken; senders end once the queue is empty
  bool stopped_ = false;         // senders end now
};

// The process-wide mail client. The service host creates it at start-up and releases it
// at the stop, while no request is being served.
class TSMTPClientManager {
 public:
  // Creates the client when there is none, reading the settings through the registered
  // source (options from the settings file, or the given ones).
  static void InitializeInstance();
  static void InitializeInstance(const TSMTPClientOptions& options);
  // InitializeInstance, then the client.
  static std::shared_ptr<TSMTPClient> GetInstance();
  // Drops the client; it is destroyed (its threads joined) once no caller holds it.
  static void ReleaseInstance();
};

}  // namespace dossiva::server::model::mail

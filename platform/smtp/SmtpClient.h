#pragma once
// SMTP transport: one message handed to a mail server over libcurl (curl.h stays inside
// the platform layers), with STARTTLS required when asked for.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeString.h"

namespace dossiva::platform::smtp {

struct TSmtpServer {
  std::string Host;  // a host name or an address (IPv6 without brackets)
  std::int32_t Port = 0;
  std::string Username;
  base::TSafeString Password;
  // TLS 1.2 or later through STARTTLS, the server's certificate and name checked; the
  // send fails when the server does not offer it.
  bool StartTls = false;
};

// Ends a send under way from another thread: once Stop() is called, the send that uses
// this object fails at once, whatever it is waiting for (its connections are shut
// down), and so does every later send with it. One object serves one send at a time.
class TSmtpStop {
 public:
  TSmtpStop() = default;
  TSmtpStop(const TSmtpStop&) = delete;
  TSmtpStop& operator=(const TSmtpStop&) = delete;

  void Stop();
  bool Stopped() const;

 private:
  friend struct TSmtpStopAccess;
  mutable std::mutex lock_;
  bool stopped_ = false;
  std::vector<int> sockets_;  // the open sockets of the send under way
};

struct TSmtpSendOptions {
  // Trusted for the server's certificate in addition to the system's trust store.
  std::filesystem::path ExtraCAFile;
  std::chrono::milliseconds ConnectTimeout{4000};
  // Upper limit of the whole send (connect, TLS, login, transfer).
  std::chrono::milliseconds SendTimeout{30000};
  // Upper limit of the wait for one answer of the server (whole seconds, at least one).
  std::chrono::seconds ResponseTimeout{20};
  // Ends the send when stopped (see TSmtpStop); none: the send runs to its time limits.
  TSmtpStop* Stop = nullptr;
};

// Sends the message (its whole text, headers included) from sender to the recipients.
// A host that is no host name or address, or a port outside 1..65535, raises
// std::invalid_argument; any failure of the exchange raises std::runtime_error with its
// reason, a stop too (kSmtpStoppedMessage).
inline constexpr std::string_view kSmtpStoppedMessage = "the send was stopped";

void SendMail(const TSmtpServer& server, std::string_view sender, const std::vector<std::string>& recipients,
              std::string_view message, const TSmtpSendOptions& options);

}  // namespace dossiva::platform::smtp

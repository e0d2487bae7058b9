#pragma once
// SMTP transport: one message handed to a mail server over libcurl (curl.h stays inside
// the platform layers), with STARTTLS required when asked for.
#include <chrono>
#include <cstdint>
#include <filesystem>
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

struct TSmtpSendOptions {
  // Trusted for the server's certificate in addition to the system's trust store.
  std::filesystem::path ExtraCAFile;
  std::chrono::milliseconds ConnectTimeout{4000};
  // Upper limit of the whole send (connect, TLS, login, transfer).
  std::chrono::milliseconds SendTimeout{30000};
  // Upper limit of the wait for one answer of the server (whole seconds, at least one).
  std::chrono::seconds ResponseTimeout{20};
};

// Sends the message (its whole text, headers included) from sender to the recipients.
// A host that is no host name or address, or a port outside 1..65535, raises
// std::invalid_argument; any failure of the exchange raises std::runtime_error with its
// reason.
void SendMail(const TSmtpServer& server, std::string_view sender, const std::vector<std::string>& recipients,
              std::string_view message, const TSmtpSendOptions& options);

}  // namespace dossiva::platform::smtp

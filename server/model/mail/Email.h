#pragma once
// The two mails the server sends: the new-account mail and the password-recovery mail.
// Both carry a link into the built-in web client where the user sets a password; the
// link starts with the stored server address when one is set. The mails go out through
// the process-wide mail client (TSMTPClientManager).
#include <string>
#include <string_view>

#include "server/core/DateTimeUtils.h"

namespace dossiva::server::model::mail {

class TEmail {
 public:
  // Joins the server address and the path with one "/" (one leading "/" of the path and
  // one trailing "/" of the address are dropped); without an address the link is the
  // path with a leading "/".
  static std::string BuildLink(std::string_view path, std::string_view serverAddress);
  // The stored server address ("https://host:4433"), or the empty text.
  static std::string GetServerAddress();
  // "YYYY-MM-DD hh:mm:ss" in local time.
  static std::string FormatDateTime(core::TDateTimeValue value);
  // "&", "<", ">", '"' and "'" as character references.
  static std::string HtmlEscape(std::string_view text);

 protected:
  static void SendEmail(std::string_view emailAddress, std::string_view subject, std::string_view body);
};

class TEmailNewUser : public TEmail {
 public:
  static constexpr std::string_view Subject = "New user account";
  static std::string Body(std::string_view username, std::string_view token,
                          core::TDateTimeValue tokenExpiration, std::string_view serverAddress);
  static void Send(std::string_view recipient, std::string_view username, std::string_view token,
                   core::TDateTimeValue tokenExpiration);
};

class TEmailForgotPassword : public TEmail {
 public:
  static constexpr std::string_view Subject = "Password recover";
  static std::string Body(std::string_view token, core::TDateTimeValue tokenExpiration,
                          std::string_view serverAddress);
  static void Send(std::string_view recipient, std::string_view token, core::TDateTimeValue tokenExpiration);
};

}  // namespace dossiva::server::model::mail
